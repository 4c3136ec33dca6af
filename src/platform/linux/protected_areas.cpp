// The Linux places of the guard's protected kinds of data. Each group answers one or more fixed rows:
// Application Support by the XDG data and settings folders, Keychains by the SSH and GnuPG keys and
// the keyrings, Containers by the Flatpak and Snap application folders, Mail by the mail clients'
// stores, and Documents, Desktop, Pictures, Movies and Music by the desktop's special folders.
#include "platform/protected_areas.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "common/path.h"
#include "platform/linux/user_dirs.h"
#include "platform/trash.h"

namespace orvane::platform {

namespace {

std::mutex lookup_mutex;
SpecialDirsLookup& lookup_override() {
  static SpecialDirsLookup fn;
  return fn;
}

// The special folders that are protected areas; downloads, templates and the public folder are not.
constexpr std::string_view kProtectedDirKeys[] = {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR",
                                                  "XDG_VIDEOS_DIR", "XDG_MUSIC_DIR"};

// The variable's value when it is an absolute path; a relative one is ignored.
std::optional<std::string> folder_of_variable(const char* variable) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

// The data and settings folders the variables name, and the default places as well: programs that
// hard-code ~/.local/share or ~/.config keep their data there whatever the variables say.
std::vector<std::string> base_dirs(const char* variable, std::string_view home, std::string_view fallback) {
  std::vector<std::string> out = {xdg_base_dir(variable, home, fallback)};
  std::string plain = join_path(home, fallback);
  if (!path_equal(out.front(), plain)) out.push_back(std::move(plain));
  return out;
}

}  // namespace

std::string xdg_base_dir(const char* variable, std::string_view home, std::string_view fallback) {
  if (auto dir = folder_of_variable(variable)) return *std::move(dir);
  return join_path(home, fallback);
}

Expected<std::string> xdg_base_dir(const char* variable, const std::function<Expected<std::string>()>& home,
                                   std::string_view fallback) {
  if (auto dir = folder_of_variable(variable)) return *std::move(dir);
  auto found = home();
  if (!found) return Failure{found.error()};
  return join_path(*found, fallback);
}

std::vector<std::string> native_protected_paths(std::string_view home) {
  const auto data = base_dirs("XDG_DATA_HOME", home, ".local/share");
  const auto config = base_dirs("XDG_CONFIG_HOME", home, ".config");
  std::vector<std::string> out = {
      data.front(),
      config.front(),
      join_path(home, ".ssh"),
      join_path(home, ".gnupg"),
      join_path(data.front(), "keyrings"),
      join_path(home, ".thunderbird"),
      join_path(data.front(), "evolution"),
      // Sandboxed applications keep their own data, settings and caches here, as they do in the
      // containers folder of the fixed rows: Flatpak per application, Snap per package.
      join_path(home, ".var/app"),
      join_path(home, "snap"),
      // The default name of the videos folder, protected also where no desktop configured it.
      join_path(home, "Videos"),
  };
  for (std::size_t i = 1; i < data.size(); ++i) {
    out.push_back(data[i]);
    out.push_back(join_path(data[i], "keyrings"));
    out.push_back(join_path(data[i], "evolution"));
  }
  for (std::size_t i = 1; i < config.size(); ++i) out.push_back(config[i]);
  SpecialDirsLookup fn;
  {
    std::lock_guard lock(lookup_mutex);
    fn = lookup_override();
  }
  if (fn) {
    for (std::string& dir : fn()) out.push_back(std::move(dir));
  } else {
    // Read from the settings folders protected above, never from one the guard does not know of. A
    // file that names none leaves the default folders, protected by the fixed rows and Videos above.
    for (const auto& folder : config)
      for (std::string& dir : user_dirs_in(folder, home, kProtectedDirKeys)) out.push_back(std::move(dir));
  }
  return out;
}

std::vector<std::string> native_removable_folders(std::string_view home) {
  std::vector<std::string> out = {home_trash_dir(home)};
  for (const auto& data : base_dirs("XDG_DATA_HOME", home, ".local/share")) out.push_back(join_path(data, "pnpm/store"));
  return out;
}

void set_special_dirs_lookup(SpecialDirsLookup lookup) {
  std::lock_guard lock(lookup_mutex);
  lookup_override() = std::move(lookup);
}

}  // namespace orvane::platform
