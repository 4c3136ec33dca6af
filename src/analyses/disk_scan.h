#pragma once
// The disk tree scan behind `start_scan`: the folder's own listing at once, then the size of every
// subfolder from the whole tree below it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

struct FolderSize {
  std::string path;  // as text, spelled as the listing spells it
  std::uint64_t size = 0;
};

// What the tree tells of the folder at `path`: the size of each child folder in children order, and
// the files and bytes of everything below it.
struct DiskTreeSizes {
  std::vector<FolderSize> folders;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

DiskTreeSizes measure_disk_tree(const ScanTree& tree, std::string_view path);

// The worker: "scan:listed", ticks, "scan:child" for each subfolder and "scan:done"; true when the
// run ended (also when cancelled), or the error of an unreadable folder.
Expected<bool> start_scan_task(const ScanRequest& req, const AppHandle& app);

// Seams for tests.
namespace disk_scan_testing {
// Called right after "scan:listed" is sent, before the tree is obtained (nullptr removes it).
void set_after_listing(std::function<void(const std::string& path)> hook);
}  // namespace disk_scan_testing

}  // namespace orvane
