#pragma once
// The parallel tree walk behind every scan kind. It knows nothing of JSON, the page or the cache:
// it takes a root, a stop signal and a context with a progress hook, and records into a ScanTree.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "scan/cancel_registry.h"
#include "scan/progress_text.h"
#include "scan/scan_tree.h"

namespace orvane {

inline constexpr std::size_t kEntryCap = 4'000'000;

// Called once per directory read, from many pool threads at once, with the running totals and the
// directory's full path. It may only store into atomics and try-lock texts.
using WalkProgress = std::function<void(std::uint64_t files, std::uint64_t bytes, std::string_view dir)>;

// The running totals a walk publishes for requests that wait on it.
struct WalkTotals {
  alignas(64) std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> bytes{0};
  alignas(64) ProgressText current_dir;
};

// The entry list's lock: held only for the cap test and one batch append.
class SpinMutex {
 public:
  void lock();
  bool try_lock() { return !locked_.exchange(true, std::memory_order_acquire); }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// Every pool thread writes the counters and takes the lock once per directory, so each of them has
// a cache line of its own, apart from the settings every thread only reads.
struct WalkContext {
  alignas(64) std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> bytes{0};
  alignas(64) SpinMutex entries_mutex;  // guards `tree` while the walk runs
  alignas(64) std::atomic<bool> truncated{false};
  alignas(64) WalkTotals* totals = nullptr;  // optional
  const WalkProgress* progress = nullptr;  // optional
  std::size_t entry_cap = kEntryCap;
  ScanTree* tree = nullptr;  // receives the entries
};

// Walks everything below `root` (the root itself is not recorded) on the data-parallel pool and
// returns when the whole tree is done. Links are neither recorded, counted nor followed; a link in
// the root's last component is followed, as the readability check does. Folders below the root are
// opened relative to their parent's descriptor while few enough are held, else by full path.
void walk_directory(std::string_view root, const CancelFlag& cancel, WalkContext& context);

}  // namespace orvane
