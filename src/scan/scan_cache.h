#pragma once
// The process-wide cache of scanned trees and the walks in progress, and the build protocol every
// scan worker runs to obtain the tree of its root: a cached tree of the root or of a folder holding
// it (stored less than 90 s ago), a running walk of such a folder to wait for, or a walk of its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "scan/cancel_registry.h"
#include "scan/scan_tree.h"
#include "scan/walker.h"

namespace orvane {

using TreePtr = std::shared_ptr<const ScanTree>;

// How long a request waiting on another walk sleeps between looks at it.
inline constexpr std::chrono::milliseconds kJoinWaitStep{150};

// One walk being built, shared by its builder and every request that joins it.
struct ScanSlot {
  enum class State { Pending, DoneWithTree, DoneWithoutTree };
  std::mutex mutex;
  std::condition_variable done_signal;
  State state = State::Pending;
  TreePtr tree;
  WalkTotals totals;
  std::uint64_t generation = 0;  // of the cache when the walk was registered
};
using SlotPtr = std::shared_ptr<ScanSlot>;

struct AcquireOutcome {
  enum class Kind { Cached, Join, Build };
  Kind kind;
  TreePtr tree;  // Cached
  SlotPtr slot;  // Join, Build
};

AcquireOutcome acquire_scan(std::string_view root, bool force);
TreePtr lookup_cached_tree(std::string_view root);
// Stores the tree unless the cache was cleared since `generation` (a walk that ran during a removal
// must not serve what was removed).
void store_cached_tree(TreePtr tree, std::uint64_t generation);
void publish_scan(const SlotPtr& slot, TreePtr tree);

// Empties the cache of scanned trees. Walks still running go on for their builders and joiners but
// no longer store their trees, and later requests do not join them. Called by the removal commands
// after their last path.
void clear_scan_cache();

// The text for a root that cannot be opened as a directory listing.
std::string unreadable_root_text(std::string_view root);
// Opens the root as a directory listing and closes it again.
bool root_is_readable(std::string_view root);

// Step 3 of the build protocol: a cached tree, a joined walk's tree, or a walk of its own. A request
// cancelled while it waits on another walk gets an empty tree of the root.
TreePtr obtain_tree(std::string_view root, bool force, const CancelFlag& cancel, const WalkProgress& progress);

// Seams for tests.
namespace scan_testing {
// Replaces the monotonic clock (nullptr restores CLOCK_BOOTTIME).
void set_clock(std::function<std::chrono::nanoseconds()> clock);
void set_entry_cap(std::size_t cap);  // 0 restores the default
// Called by a builder right before it walks (for holding a walk on a latch).
void set_before_walk(std::function<void(std::string_view root)> hook);
// Called by a request that the cache serves, as it takes the tree (for holding that run on a latch).
void set_on_cached(std::function<void(std::string_view root)> hook);
std::uint64_t walks_started();
void reset();  // clears the cache and restores every seam
}  // namespace scan_testing

}  // namespace orvane
