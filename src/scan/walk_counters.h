#pragma once
// The counters a walk feeds into a run's ticker, and the progress hooks that feed them.
// Hooks run on walker threads: they only store into atomics and try-lock the directory text.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/progress_text.h"
#include "scan/walker.h"

namespace orvane {

struct WalkCounters {
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> bytes{0};
  // The last directory as the walk reported it; made relative to the root only when a tick reads
  // it, so that a walker never builds text it may not get to store.
  ProgressText dir;
};

// Stores the running file and byte totals.
WalkProgress count_files_and_bytes(WalkCounters& counters);
// Also keeps the last directory when its lock is free.
WalkProgress count_files_bytes_and_dir(WalkCounters& counters);
// Stores the running file total alone (the large-file and duplicate searches' `scanned`).
WalkProgress count_files_into(std::atomic<std::uint64_t>& files);

// A directory as a tick shows it: relative to `root` ("" for the root itself), its full path when
// it lies outside the root, as text.
std::string relative_dir_text(std::string_view root, std::string_view dir);

}  // namespace orvane
