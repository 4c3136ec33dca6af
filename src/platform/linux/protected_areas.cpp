// The Linux places of the guard's protected kinds of data. Each group answers one or more fixed rows:
// Application Support by the XDG data and settings folders, Keychains by the SSH and GnuPG keys and
// the keyrings, Containers by the Flatpak and Snap application folders, Mail by the mail clients'
// stores, and Documents, Desktop, Pictures, Movies and Music by the desktop's special folders.
#include "platform/protected_areas.h"

#include <cstdlib>
#include <sstream>
#include <optional>
#include <utility>
#include <mutex>

#include "common/path.h"
#include "platform/small_file.h"
#include "platform/trash.h"

namespace orvane::platform {

namespace {

std::mutex lookup_mutex;
SpecialDirsLookup& lookup_override() {
  static SpecialDirsLookup fn;
  return fn;
}

constexpr std::string_view kSpecialDirKeys[] = {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR",
                                                "XDG_VIDEOS_DIR", "XDG_MUSIC_DIR"};

// One line of user-dirs.dirs: KEY="$HOME/..." or KEY="/...", a backslash taking the next character
// as it is. Anything else names no folder.
std::optional<std::pair<std::string_view, std::string>> special_dir_line(std::string_view line,
                                                                         std::string_view home) {
  auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  std::string_view key;
  for (std::string_view k : kSpecialDirKeys)
    if (line.starts_with(k)) key = k;
  if (key.empty()) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  std::string dir;
  if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
    dir = home;
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return std::pair{key, dir};
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    dir.push_back(line[i]);
  }
  return std::nullopt;
}

// The desktop writes a few hundred bytes; a file far beyond that is none of its.
constexpr std::size_t kSettingsLimit = 64 << 10;

// The special folders named in `config`/user-dirs.dirs; a later line for the same folder wins. A file
// that cannot be read names none, as for the desktop itself, which then uses the default folders
// (protected by the fixed rows and Videos whatever the file says).
std::vector<std::string> special_dirs_in(const std::string& config, std::string_view home) {
  std::vector<std::pair<std::string_view, std::string>> found;
  std::string text;
  if (read_small_file(join_path(config, "user-dirs.dirs"), kSettingsLimit, FileLinks::follow, text) != 0) return {};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    auto entry = special_dir_line(line, home);
    if (!entry) continue;
    std::erase_if(found, [&](const auto& f) { return f.first == entry->first; });
    found.push_back(std::move(*entry));
  }
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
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
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? std::string(value) : join_path(home, fallback);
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
    // Read from the settings folders protected above, never from one the guard does not know of.
    for (const auto& folder : config)
      for (std::string& dir : special_dirs_in(folder, home)) out.push_back(std::move(dir));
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
