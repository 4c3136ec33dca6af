#pragma once
// The large-file search behind `scan_largefiles`: every file under the root of at least `minBytes`
// allocated bytes, streamed as it is found.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

// The flag is looked at before every this many entries.
inline constexpr std::uint32_t kLargeFilesCancelStride = 4096;

struct LargeFile {
  std::string path;  // as text
  std::string name;
  std::uint64_t size = 0;
  // Seconds since the epoch of its modification, following a link; none when unknown or before 1970.
  std::optional<std::uint64_t> modified;
};

// Hands `found` every file under `root` of at least `min_bytes` allocated bytes, in walk order, until
// the run is cancelled.
void find_large_files(const ScanTree& tree, std::string_view root, std::uint64_t min_bytes, const CancelFlag& cancel,
                      const std::function<void(const LargeFile&)>& found);

// The worker: "large:item" for each file, ticks, and "large:done"; true when the run ended (also
// when cancelled), or the error of an unreadable root.
Expected<bool> scan_largefiles_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
