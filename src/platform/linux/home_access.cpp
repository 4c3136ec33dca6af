#include "platform/home_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/path.h"
#include "platform/linux/user_dirs.h"
#include "platform/protected_areas.h"

namespace orvane::platform {

namespace {

constexpr std::string_view kSpecialDirKeys[] = {"XDG_DESKTOP_DIR",  "XDG_DOWNLOAD_DIR",    "XDG_TEMPLATES_DIR",
                                                "XDG_PUBLICSHARE_DIR", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR",
                                                "XDG_PICTURES_DIR", "XDG_VIDEOS_DIR"};

// The names xdg-user-dirs gives the special folders where no language of its own applies; a desktop
// in another language names them in user-dirs.dirs, read as well.
constexpr std::string_view kDefaultSpecialDirs[] = {"Desktop", "Downloads", "Templates", "Public",
                                                    "Documents", "Music", "Pictures", "Videos"};

enum class Access { readable, absent, refused };

Access folder_access(const std::string& path) {
  // Non-blocking, so that a FIFO in a folder's place cannot hold the main thread; O_DIRECTORY turns
  // it away before it is opened.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Access::absent : Access::refused;
  // Listing needs the folder's read permission, which the open showed; measuring what is in it needs
  // its search permission too, which looking up "." through it takes.
  struct stat st;
  bool searchable = fstatat(fd, ".", &st, 0) == 0;
  close(fd);
  return searchable ? Access::readable : Access::refused;
}

std::vector<std::string> usual_folders(std::string_view home) {
  const std::string config = xdg_base_dir("XDG_CONFIG_HOME", home, ".config");
  std::vector<std::string> out = {config, xdg_base_dir("XDG_DATA_HOME", home, ".local/share"),
                                  xdg_base_dir("XDG_CACHE_HOME", home, ".cache")};
  for (std::string_view name : kDefaultSpecialDirs) out.push_back(join_path(home, name));
  for (std::string& dir : user_dirs_in(config, home, kSpecialDirKeys)) out.push_back(std::move(dir));
  return out;
}

}  // namespace

bool home_is_readable(std::string_view home) {
  if (folder_access(std::string(home)) != Access::readable) return false;
  for (const std::string& folder : usual_folders(home))
    if (folder_access(folder) == Access::refused) return false;
  return true;
}

}  // namespace orvane::platform
