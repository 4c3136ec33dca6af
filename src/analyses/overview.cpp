#include "analyses/overview.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "analyses/categories.h"
#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/utf8.h"
#include "platform/volume.h"
#include "scan/scan_run.h"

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

json category_rows(const Figures& f) {
  json rows = json::array();
  for (std::size_t k = 0; k < kCategoryCount; ++k) {
    const Tally& t = f.tallies[k];
    // A category seen only in files of 0 bytes has no row, as one never seen.
    if (t.bytes == 0) continue;
    json row = json::object();
    row["key"] = kCategoryNames[k].key;
    row["label"] = kCategoryNames[k].label;
    row["bytes"] = t.bytes;
    row["count"] = t.count;
    rows.push_back(std::move(row));
  }
  return rows;
}

json top_folders(const ScanTree& tree, std::string_view root) {
  std::vector<ChildEntry> folders;
  for (auto& child : tree.children_of(root))
    if (child.is_dir) folders.push_back(std::move(child));
  std::stable_sort(folders.begin(), folders.end(),
                   [](const ChildEntry& a, const ChildEntry& b) { return a.size > b.size; });
  if (folders.size() > kTopFolders) folders.resize(kTopFolders);
  json out = json::array();
  for (const auto& folder : folders) {
    json row = json::object();
    row["name"] = folder.name;
    row["path"] = lossy_utf8(folder.path);
    row["bytes"] = folder.size;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

CommandResult scan_overview_task(const ScanRequest& req, const AppHandle& app) {
  WalkCounters counters;
  Ticker ticker;
  auto tick = [&] {
    json t = json::object();
    t["scan_id"] = req.scan_id;
    t["files"] = counters.files.load(std::memory_order_relaxed);
    t["bytes"] = counters.bytes.load(std::memory_order_relaxed);
    t["current_dir"] = relative_dir_text(req.root, counters.dir.get());
    app.emit("overview:tick", t);
  };
  auto tree = begin_scan(req, {{}, kOverviewInterrupted}, ticker, tick, count_files_bytes_and_dir(counters));
  if (!tree) return CommandResult::failure(tree.error());

  Figures figures = tally_categories(**tree, req.root);
  json categories = category_rows(figures);
  json folders = top_folders(**tree, req.root);
  ticker.stop();

  auto [total, available] = platform::volume_stats(req.root);
  json done = json::object();
  done["scan_id"] = req.scan_id;
  done["volume_total"] = total;
  done["volume_free"] = available;
  done["scanned_bytes"] = figures.scanned_bytes;
  done["files"] = figures.files;
  done["categories"] = std::move(categories);
  done["top_folders"] = std::move(folders);
  done["canceled"] = is_cancelled(req.cancel);
  app.emit("overview:done", done);
  return CommandResult::success();
}

}  // namespace orvane
