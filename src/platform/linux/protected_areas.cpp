// The Linux places of the guard's protected kinds of data. Each group answers one or more fixed rows:
// Application Support by the XDG data and settings folders, Keychains by the SSH and GnuPG keys and
// the keyrings, Containers by the Flatpak and Snap application folders, Mail by the mail clients'
// stores, and Documents, Desktop, Pictures, Movies and Music by the desktop's special folders.
#include "platform/protected_areas.h"

#include <glib.h>

#include <cstdlib>
#include <mutex>

#include "common/path.h"
#include "platform/trash.h"

namespace orvane::platform {

namespace {

std::mutex lookup_mutex;
SpecialDirsLookup& lookup_override() {
  static SpecialDirsLookup fn;
  return fn;
}

std::vector<std::string> glib_special_dirs() {
  std::vector<std::string> out;
  for (GUserDirectory d : {G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_PICTURES,
                           G_USER_DIRECTORY_VIDEOS, G_USER_DIRECTORY_MUSIC}) {
    if (const gchar* dir = g_get_user_special_dir(d)) out.emplace_back(dir);
  }
  return out;
}

}  // namespace

std::string xdg_base_dir(const char* variable, std::string_view home, std::string_view fallback) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? std::string(value) : join_path(home, fallback);
}

std::vector<std::string> native_protected_paths(std::string_view home) {
  const std::string data = xdg_base_dir("XDG_DATA_HOME", home, ".local/share");
  const std::string config = xdg_base_dir("XDG_CONFIG_HOME", home, ".config");
  std::vector<std::string> out = {
      data,
      config,
      join_path(home, ".ssh"),
      join_path(home, ".gnupg"),
      join_path(data, "keyrings"),
      join_path(home, ".thunderbird"),
      join_path(data, "evolution"),
      // Sandboxed applications keep their own data, settings and caches here, as they do in the
      // containers folder of the fixed rows: Flatpak per application, Snap per package.
      join_path(home, ".var/app"),
      join_path(home, "snap"),
      // The default name of the videos folder, protected also where no desktop configured it.
      join_path(home, "Videos"),
  };
  SpecialDirsLookup fn;
  {
    std::lock_guard lock(lookup_mutex);
    fn = lookup_override();
  }
  for (std::string& dir : fn ? fn() : glib_special_dirs()) out.push_back(std::move(dir));
  return out;
}

std::vector<std::string> native_removable_folders(std::string_view home) {
  return {home_trash_dir(home), join_path(xdg_base_dir("XDG_DATA_HOME", home, ".local/share"), "pnpm/store")};
}

void set_special_dirs_lookup(SpecialDirsLookup lookup) {
  std::lock_guard lock(lookup_mutex);
  lookup_override() = std::move(lookup);
}

}  // namespace orvane::platform
