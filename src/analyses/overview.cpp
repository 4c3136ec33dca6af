#include "analyses/overview.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "analyses/texts.h"
#include "common/utf8.h"
#include "platform/volume.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

constexpr std::size_t kTopFolders = 8;

struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

struct Figures {
  std::array<Tally, kCategoryCount> tallies{};
  std::uint64_t files = 0;
  std::uint64_t scanned_bytes = 0;

  void add(const Figures& o) {
    for (std::size_t k = 0; k < kCategoryCount; ++k) {
      tallies[k].bytes += o.tallies[k].bytes;
      tallies[k].count += o.tallies[k].count;
    }
    files += o.files;
    scanned_bytes += o.scanned_bytes;
  }
};

// What the figures need to know of a folder: whether it lies under the requested root, and whether
// the paths below it contain ".app/" (the tree's root text or a folder on the way opens a bundle).
// Each folder's state is found once, from its parent's, and kept.
class FolderStates {
 public:
  static constexpr std::uint8_t kKnown = 1, kUnder = 2, kApp = 4;

  // `start`: the requested root's position, kNoEntry when it is the tree's root.
  FolderStates(const ScanTree& tree, std::uint32_t start)
      : tree_(tree), start_(start), states_(new std::atomic<std::uint8_t>[tree.folder_count()]()) {
    root_ = static_cast<std::uint8_t>(kKnown | (start == kNoEntry ? kUnder : 0) |
                                      (opens_app_bundle(tree.root()) ? kApp : 0));
  }

  std::uint8_t root() const { return root_; }

  // The state of the directory at `dir`. Threads that meet the same unknown folder at once find the
  // same state and store the same byte.
  std::uint8_t of(std::uint32_t dir) const {
    thread_local std::vector<std::uint32_t> chain;
    chain.clear();
    std::uint8_t above = root_;
    for (std::uint32_t k = dir; k != kNoEntry; k = tree_.parent(k)) {
      std::uint8_t s = states_[tree_.folder_of(k)].load(std::memory_order_relaxed);
      if (s & kKnown) {
        above = s;
        break;
      }
      chain.push_back(k);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      bool under = (above & kUnder) != 0 || *it == start_;
      bool app = (above & kApp) != 0 || opens_app_bundle(tree_.name(*it));
      above = static_cast<std::uint8_t>(kKnown | (under ? kUnder : 0) | (app ? kApp : 0));
      states_[tree_.folder_of(*it)].store(above, std::memory_order_relaxed);
    }
    return above;
  }

 private:
  const ScanTree& tree_;
  std::uint32_t start_;
  std::uint8_t root_ = 0;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;  // by folder number
};

// One pass over the tree, folder by folder on the pool: every recorded batch under the root adds
// its files to the figures of the thread that reads it, and the threads' figures are added up at
// the end. Sums of whole numbers, so the figures do not depend on how the folders were shared out.
Figures tally_categories(const ScanTree& tree, std::string_view root) {
  bool is_root = false;
  std::uint32_t start = tree.find(root, &is_root);
  if (!is_root && (start == kNoEntry || !tree.is_dir(start))) return {};
  FolderStates states(tree, is_root ? kNoEntry : start);

  // The root's own batch goes last, as number folder_count().
  const auto folders = static_cast<std::uint32_t>(tree.folder_count());
  tbb::enumerable_thread_specific<Figures> partial;
  tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, folders + 1, 256), [&](const auto& range) {
    Figures& f = partial.local();
    for (std::uint32_t folder = range.begin(); folder != range.end(); ++folder) {
      FolderRange batch = folder == folders ? tree.root_children() : tree.folder_children(folder);
      if (batch.first == kNoEntry || batch.count == 0) continue;
      std::uint8_t state = folder == folders ? states.root() : states.of(tree.parent(batch.first));
      if ((state & FolderStates::kUnder) == 0) continue;
      const bool app = (state & FolderStates::kApp) != 0;
      for (std::uint32_t i = batch.first; i < batch.first + batch.count; ++i) {
        if (tree.is_dir(i)) continue;
        Category c = app ? Category::Apps : category_by_name(tree.name(i));
        std::uint64_t size = tree.entry_size(i);
        auto& t = f.tallies[static_cast<std::size_t>(c)];
        t.bytes += size;
        t.count += 1;
        f.files += 1;
        f.scanned_bytes += size;
      }
    }
  });
  Figures total;
  for (const Figures& f : partial) total.add(f);
  return total;
}

std::vector<TopFolder> top_folders(const ScanTree& tree, std::string_view root) {
  std::vector<ChildEntry> folders;
  for (auto& child : tree.children_of(root))
    if (child.is_dir) folders.push_back(std::move(child));
  std::stable_sort(folders.begin(), folders.end(),
                   [](const ChildEntry& a, const ChildEntry& b) { return a.size > b.size; });
  if (folders.size() > kTopFolders) folders.resize(kTopFolders);
  std::vector<TopFolder> out;
  for (auto& folder : folders) out.push_back({std::move(folder.name), lossy_utf8(folder.path), folder.size});
  return out;
}

}  // namespace

Overview build_overview(const ScanTree& tree, std::string_view root) {
  Figures figures = tally_categories(tree, root);
  Overview o;
  o.scanned_bytes = figures.scanned_bytes;
  o.files = figures.files;
  for (std::size_t k = 0; k < kCategoryCount; ++k) {
    const Tally& t = figures.tallies[k];
    if (t.bytes != 0) o.categories.push_back({static_cast<Category>(k), t.bytes, t.count});
  }
  o.top_folders = top_folders(tree, root);
  return o;
}

Expected<bool> scan_overview_task(const ScanRequest& req, const AppHandle& app) {
  WalkCounters counters;
  ScanRun run(req, app);
  auto tick = [&] {
    json t = run.payload();
    t["files"] = counters.files.load(std::memory_order_relaxed);
    t["bytes"] = counters.bytes.load(std::memory_order_relaxed);
    t["current_dir"] = relative_dir_text(req.root, counters.dir.get());
    app.emit("overview:tick", t);
  };
  auto tree = run.begin({kOverviewInterrupted}, tick, count_files_bytes_and_dir(counters));
  if (!tree) return Failure{tree.error()};
  Overview o = build_overview(**tree, req.root);
  run.stop();

  json categories = json::array();
  for (const CategoryFigures& c : o.categories) {
    json row = json::object();
    row["key"] = kCategoryNames[static_cast<std::size_t>(c.category)].key;
    row["label"] = kCategoryNames[static_cast<std::size_t>(c.category)].label;
    row["bytes"] = c.bytes;
    row["count"] = c.count;
    categories.push_back(std::move(row));
  }
  json folders = json::array();
  for (const TopFolder& f : o.top_folders) {
    json row = json::object();
    row["name"] = f.name;
    row["path"] = f.path;
    row["bytes"] = f.bytes;
    folders.push_back(std::move(row));
  }
  auto [total, available] = platform::volume_stats(req.root);
  json done = run.payload();
  done["volume_total"] = total;
  done["volume_free"] = available;
  done["scanned_bytes"] = o.scanned_bytes;
  done["files"] = o.files;
  done["categories"] = std::move(categories);
  done["top_folders"] = std::move(folders);
  run.done("overview:done", std::move(done));
  return true;
}

}  // namespace orvane
