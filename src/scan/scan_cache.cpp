#include "scan/scan_cache.h"

#include <time.h>

#include <list>
#include <vector>

#include "common/path.h"
#include "platform/dir_reader.h"

namespace orvane {

namespace {

constexpr std::size_t kCachedTrees = 2;
constexpr std::int64_t kMaxAgeSeconds = 89;

struct Seams {
  std::mutex mutex;
  std::function<std::chrono::nanoseconds()> clock;
  std::function<void(std::string_view)> before_walk;
  std::function<void(std::string_view)> on_cached;
  std::atomic<std::size_t> entry_cap{0};
  std::atomic<std::uint64_t> walks{0};
};

Seams& seams() {
  static Seams s;
  return s;
}

// A copy of one of the hooks, so that a test may replace it while a run calls it.
std::function<void(std::string_view)> hook_of(std::function<void(std::string_view)> Seams::*which) {
  std::lock_guard lock(seams().mutex);
  return seams().*which;
}

std::chrono::nanoseconds now() {
  {
    std::lock_guard lock(seams().mutex);
    if (seams().clock) return seams().clock();
  }
  // Counts suspend, so a tree does not outlive its 90 seconds across a sleep.
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

struct CachedTree {
  TreePtr tree;
  std::chrono::nanoseconds stored;
};

struct RunningWalk {
  std::string root;
  SlotPtr slot;
};

std::mutex running_mutex;  // running_scans; taken before cached_mutex when both are held
std::vector<RunningWalk> running_scans;
std::mutex cached_mutex;
std::list<CachedTree> cached_trees;
std::uint64_t cache_generation = 0;  // guarded by cached_mutex

std::uint64_t current_generation() {
  std::lock_guard lock(cached_mutex);
  return cache_generation;
}

SlotPtr register_slot(std::string_view root) {
  auto slot = std::make_shared<ScanSlot>();
  slot->generation = current_generation();
  running_scans.push_back({std::string(root), slot});
  return slot;
}

TreePtr empty_tree(std::string_view root) { return std::make_shared<ScanTree>(std::string(root)); }

TreePtr build(std::string_view root, const SlotPtr& slot, const CancelFlag& cancel, const WalkProgress& progress) {
  // Whatever way the builder leaves (a failing hook, a failed allocation), its joiners are released
  // without a tree and go back to acquire_scan instead of waiting forever.
  struct PublishOnUnwind {
    const SlotPtr& slot;
    bool armed = true;
    ~PublishOnUnwind() {
      if (armed) publish_scan(slot, nullptr);
    }
  } guard{slot};

  auto hook = hook_of(&Seams::before_walk);
  seams().walks.fetch_add(1);
  if (hook) hook(root);

  auto tree = std::make_shared<ScanTree>(std::string(root));
  WalkContext ctx;
  ctx.totals = &slot->totals;
  ctx.progress = &progress;
  ctx.tree = tree.get();
  if (std::size_t cap = seams().entry_cap.load()) ctx.entry_cap = cap;

  walk_directory(root, cancel, ctx);
  bool truncated = ctx.truncated.load();
  tree->finish(ctx.files.load(), truncated);
  TreePtr published;
  // A root that vanished or turned unreadable after its check walks as an empty tree; that tree
  // serves this request but is not kept, so the folder is read again once it is back.
  const bool root_lost = tree->size() == 0 && !root_is_readable(root);
  if (!is_cancelled(cancel) && !truncated && !root_lost) {
    store_cached_tree(tree, slot->generation);
    published = tree;
  }
  guard.armed = false;
  publish_scan(slot, std::move(published));
  return tree;
}

}  // namespace

// A tree of a containing folder serves a root only when the root is one of its recorded folders:
// a link to a folder inside it was never recorded, so its tree would hand the request nothing.
static bool tree_serves(const ScanTree& tree, std::string_view root) {
  bool is_root = false;
  std::uint32_t at = tree.find(root, &is_root);
  return is_root || (at != kNoEntry && tree.is_dir(at));
}

TreePtr lookup_cached_tree(std::string_view root) {
  auto t = now();
  std::lock_guard lock(cached_mutex);
  for (auto it = cached_trees.begin(); it != cached_trees.end(); ++it) {
    auto age = std::chrono::duration_cast<std::chrono::seconds>(t - it->stored).count();
    if (age <= kMaxAgeSeconds && path_within(root, it->tree->root()) && tree_serves(*it->tree, root)) {
      cached_trees.splice(cached_trees.begin(), cached_trees, it);
      return cached_trees.front().tree;
    }
  }
  return nullptr;
}

void store_cached_tree(TreePtr tree, std::uint64_t generation) {
  auto t = now();
  std::lock_guard lock(cached_mutex);
  if (generation != cache_generation) return;
  cached_trees.remove_if([&](const CachedTree& c) { return path_equal(c.tree->root(), tree->root()); });
  cached_trees.push_front({std::move(tree), t});
  while (cached_trees.size() > kCachedTrees) cached_trees.pop_back();
}

void publish_scan(const SlotPtr& slot, TreePtr tree) {
  {
    std::lock_guard lock(running_mutex);
    std::erase_if(running_scans, [&](const RunningWalk& w) { return w.slot == slot; });
  }
  std::lock_guard lock(slot->mutex);
  slot->state = tree ? ScanSlot::State::DoneWithTree : ScanSlot::State::DoneWithoutTree;
  slot->tree = std::move(tree);
  slot->done_signal.notify_all();
}

void clear_scan_cache() {
  std::lock_guard lock(cached_mutex);
  cached_trees.clear();
  ++cache_generation;
}

AcquireOutcome acquire_scan(std::string_view root, bool force) {
  using Kind = AcquireOutcome::Kind;
  if (force) {
    std::lock_guard lock(running_mutex);
    return {Kind::Build, nullptr, register_slot(root)};
  }
  if (auto tree = lookup_cached_tree(root)) return {Kind::Cached, tree, nullptr};
  std::lock_guard lock(running_mutex);
  // A walk that began before the cache was last cleared may hold removed items: it still serves
  // its builder and those that joined it in time, but a request made after the clear walks anew.
  std::uint64_t generation = current_generation();
  for (const auto& w : running_scans) {
    if (w.slot->generation == generation && path_within(root, w.root)) return {Kind::Join, nullptr, w.slot};
  }
  if (auto tree = lookup_cached_tree(root)) return {Kind::Cached, tree, nullptr};
  return {Kind::Build, nullptr, register_slot(root)};
}

std::string unreadable_root_text(std::string_view root) {
  std::string text(1, '\'');
  text.append(root).append("' 을(를) 읽을 수 없습니다.");
  return text;
}

bool root_is_readable(std::string_view root) {
  UniqueFd dir;
  return platform::open_dir(root, platform::FollowLast::yes, dir) == 0;
}

TreePtr obtain_tree(std::string_view root, bool force, const CancelFlag& cancel, const WalkProgress& progress) {
  using Kind = AcquireOutcome::Kind;
  while (true) {
    AcquireOutcome got = acquire_scan(root, force);
    if (got.kind == Kind::Cached) {
      if (auto hook = hook_of(&Seams::on_cached)) hook(root);
      return got.tree;
    }
    if (got.kind == Kind::Build) return build(root, got.slot, cancel, progress);

    SlotPtr slot = std::move(got.slot);
    if (is_cancelled(cancel)) return empty_tree(root);
    bool retry = false;
    while (true) {
      {
        std::unique_lock lock(slot->mutex);
        // The state is also looked at before the first wait, so a walk that ended just before
        // costs its joiner no full wait step.
        slot->done_signal.wait_for(lock, kJoinWaitStep, [&] { return slot->state != ScanSlot::State::Pending; });
        if (slot->state == ScanSlot::State::DoneWithTree) {
          if (tree_serves(*slot->tree, root)) return slot->tree;
          // The walk went past the root without recording it (a link): walk the root itself.
          force = true;
          retry = true;
        }
        if (slot->state == ScanSlot::State::DoneWithoutTree) {
          retry = true;
        }
      }
      if (retry) break;
      std::string dir = slot->totals.current_dir.get();
      if (progress)
        progress(slot->totals.files.load(std::memory_order_relaxed),
                 slot->totals.bytes.load(std::memory_order_relaxed), dir);
      if (is_cancelled(cancel)) return empty_tree(root);
    }
  }
}

namespace scan_testing {

void set_clock(std::function<std::chrono::nanoseconds()> clock) {
  std::lock_guard lock(seams().mutex);
  seams().clock = std::move(clock);
}

void set_entry_cap(std::size_t cap) { seams().entry_cap.store(cap); }

void set_before_walk(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(seams().mutex);
  seams().before_walk = std::move(hook);
}

void set_on_cached(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(seams().mutex);
  seams().on_cached = std::move(hook);
}

std::uint64_t walks_started() { return seams().walks.load(); }

void reset() {
  clear_scan_cache();
  set_clock(nullptr);
  set_entry_cap(0);
  set_before_walk(nullptr);
  set_on_cached(nullptr);
}

}  // namespace scan_testing

}  // namespace orvane
