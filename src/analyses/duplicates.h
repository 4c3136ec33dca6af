#pragma once
// The duplicate search behind `scan_duplicates`: files under the root with the same allocated size
// and the same BLAKE3 content hash, reported group by group.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

struct DuplicateCopy {
  std::string path;  // as text
  std::string name;
};

struct DuplicateGroup {
  std::string hash;       // the content's BLAKE3 hash, 64 lower-case hexadecimal digits
  std::uint64_t size = 0;  // the allocated size of each copy
  std::vector<DuplicateCopy> copies;  // in walk order, at least two
};

// Hands `found` every group of copies among the regular files under `root` of at least `min_bytes`
// allocated bytes: the largest sizes first, the groups of one size by their first copy's walk
// position. Stops once the run is cancelled.
void find_duplicates(const ScanTree& tree, std::string_view root, std::uint64_t min_bytes, const CancelFlag& cancel,
                     const std::function<void(const DuplicateGroup&)>& found);

// The worker: "dup:group" for each group, ticks, and "dup:done"; true when the run ended (also when
// cancelled), or the error of an unreadable root.
Expected<bool> scan_duplicates_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
