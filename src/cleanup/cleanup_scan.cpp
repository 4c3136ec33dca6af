#include "cleanup/cleanup_scan.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "common/path.h"
#include "common/utf8.h"
#include "removal/removal_guard.h"
#include "scan/home_volume.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

// How many entries the classification pass looks at between two reads of the cancellation flag.
constexpr std::uint64_t kCancelCheckEvery = 8192;

// Folders that hold an entry named ".git" (file or folder), built only when a bytecode cache needs
// its repository. Only entries under the requested root count, so that a cached tree of a
// containing folder gives the same groups as a walk of the root itself.
class RepositoryRoots {
 public:
  RepositoryRoots(const ScanTree& tree, const std::vector<std::uint32_t>& entries) : tree_(tree), entries_(entries) {}

  // The nearest repository folder above `path`, never the home folder or anything outside it.
  std::optional<std::string> root_of(std::string_view path, std::string_view home) {
    if (!built_) build();
    for (std::string folder = path_parent(path); !folder.empty(); folder = path_parent(folder)) {
      if (path_equal(folder, home) || !path_within(folder, home)) return std::nullopt;
      if (roots_.count(folder)) return folder;
    }
    return std::nullopt;
  }

 private:
  void build() {
    built_ = true;
    for (std::uint32_t i : entries_)
      if (tree_.name(i) == ".git") roots_.insert(path_parent(tree_.path(i)));
  }

  const ScanTree& tree_;
  const std::vector<std::uint32_t>& entries_;
  bool built_ = false;
  std::unordered_set<std::string> roots_;  // normalised, so equal paths are equal strings
};

struct RepositoryGroup {
  std::string root;
  const CleanupKind* kind;
  std::vector<std::pair<std::string, std::uint64_t>> members;
};

std::string merged_reason(std::string_view reason, std::size_t count) {
  return std::string(reason) + " " + std::to_string(count) + "개 — 저장소 전체 묶음";
}

}  // namespace

CleanupItem make_cleanup_item(std::string_view path, const CleanupKind& kind, std::uint64_t size,
                              const std::vector<std::string>& member_paths) {
  CleanupItem item;
  item.path = lossy_utf8(path);
  std::string_view last = path_last_component(path);
  item.name = last == "/" ? std::string() : lossy_utf8(last);
  item.category = kind.id;
  item.group = kind.group;
  item.safety = kind.safety;
  item.reason = kind.reason;
  item.size = size;
  item.paths.reserve(member_paths.size());
  for (const auto& p : member_paths) item.paths.push_back(lossy_utf8(p));
  return item;
}

void sort_candidates_by_path(std::vector<CleanupCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const CleanupCandidate& a, const CleanupCandidate& b) { return path_less(a.path, b.path); });
}

std::vector<CleanupItem> find_cleanup_candidates(const ScanTree& tree, std::string_view root, std::string_view home,
                                                 const CancelFlag& cancel,
                                                 const std::function<void(const CleanupItem&)>& found) {
  // The removal's own verdict: nothing in a protected area however it is reached, nothing that
  // holds one (the home folder's Library taken for a Unity library because the home holds Assets
  // and ProjectSettings), no repository root, nothing of another user's Trash, nothing the removal
  // would refuse for a mount, and nothing a lookup could not decide.
  const HomeGuard guard(home);
  const std::vector<std::uint32_t> entries = tree.entries_within(root);

  std::vector<CleanupCandidate> candidates;
  std::uint64_t counted = 0;
  for (std::uint32_t i : entries) {
    if (++counted % kCancelCheckEvery == 0 && is_cancelled(cancel)) break;
    if (!tree.is_dir(i) || tree.name(i) == ".git") continue;
    std::string path = tree.path(i);
    const CleanupKind* kind = match_cleanup_kind(path);
    if (!kind) continue;
    candidates.push_back({std::move(path), i, kind});
  }
  if (candidates.size() >= 2) sort_candidates_by_path(candidates);

  std::vector<CleanupItem> items;
  auto add_item = [&](CleanupItem item) {
    found(item);
    items.push_back(std::move(item));
  };

  RepositoryRoots repositories(tree, entries);
  std::vector<RepositoryGroup> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  const std::string* last_kept = nullptr;
  for (const auto& c : candidates) {
    if (is_cancelled(cancel)) break;
    // Sorted by path, a nested match always follows the outermost one that holds it.
    if (last_kept && path_within(c.path, *last_kept)) continue;
    // Tested here, where only the outermost matches arrive; one left out never becomes the last
    // kept path, so that the matches inside it still count on their own.
    if (!guard.offers(c.path)) continue;
    std::uint64_t size = tree.dir_size_at(c.entry);
    last_kept = &c.path;
    if (c.kind->id == "pycache") {
      if (auto root = repositories.root_of(c.path, home)) {
        auto [at, added] = group_of.try_emplace(*root, groups.size());
        if (added) groups.push_back({*root, c.kind, {}});
        groups[at->second].members.emplace_back(c.path, size);
        continue;
      }
    }
    add_item(make_cleanup_item(c.path, *c.kind, size, {c.path}));
  }

  for (const auto& g : groups) {
    if (g.members.size() == 1) {
      const auto& [path, size] = g.members.front();
      add_item(make_cleanup_item(path, *g.kind, size, {path}));
      continue;
    }
    std::uint64_t total = 0;
    std::vector<std::string> paths;
    for (const auto& [path, size] : g.members) {
      total += size;
      paths.push_back(path);
    }
    std::string reason = merged_reason(g.kind->reason, g.members.size());
    CleanupKind merged = *g.kind;
    merged.reason = reason;
    add_item(make_cleanup_item(g.root, merged, total, paths));
  }

  return items;
}

Expected<std::vector<CleanupItem>> scan_cleanup_task(const ScanRequest& req, const AppHandle& app) {
  auto home = home_folder();
  if (!home) return Failure{home.error()};

  std::atomic<std::uint64_t> dirs_scanned{0}, found{0}, reclaimable{0};
  ScanRun run(req, app);
  auto tick = run.counter_tick("cleanup:tick",
                                {{"dirs_scanned", &dirs_scanned}, {"found", &found}, {"reclaimable", &reclaimable}});
  auto tree = run.begin({kCleanupInterruptedText}, tick, count_files_into(dirs_scanned));
  if (!tree) return Failure{tree.error()};
  // From here on this carries the tree's file count, also for a tree of a containing folder.
  dirs_scanned.store((*tree)->file_count(), std::memory_order_relaxed);

  auto items = find_cleanup_candidates(**tree, req.root, *home, req.cancel, [&](const CleanupItem& item) {
    found.fetch_add(1, std::memory_order_relaxed);
    reclaimable.fetch_add(item.size, std::memory_order_relaxed);
  });
  run.stop();
  return items;
}

}  // namespace orvane
