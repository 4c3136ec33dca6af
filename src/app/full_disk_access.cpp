#include "app/full_disk_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/path.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

constexpr const char* kProbedLocations[] = {
    "Library/Application Support/com.apple.TCC/TCC.db",
    "Library/Safari/Bookmarks.plist",
    "Library/Safari/CloudTabs.db",
    "Library/Application Support/MobileSync",
};

bool can_open(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    closedir(dir);
    return true;
  }
  // Non-blocking, so that a FIFO standing at a probed path cannot hold the main thread.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

bool check_full_disk_access() {
  auto home = home_folder();
  if (!home) return false;
  for (const char* rel : kProbedLocations) {
    if (can_open(join_path(*home, rel))) return true;
  }
  return false;
}

}  // namespace orvane
