#include "app/full_disk_access.h"

#include <fcntl.h>

#include <string>

#include "common/path.h"
#include "common/unique_fd.h"
#include "platform/deep_path.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

constexpr const char* kProbedLocations[] = {
    "Library/Application Support/com.apple.TCC/TCC.db",
    "Library/Safari/Bookmarks.plist",
    "Library/Safari/CloudTabs.db",
    "Library/Application Support/MobileSync",
};

// A folder opens as a listing would; non-blocking, so that a FIFO standing at a probed path cannot
// hold the main thread.
bool can_open(const std::string& path) { return UniqueFd(deep_open(path, O_RDONLY | O_NONBLOCK)).ok(); }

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
