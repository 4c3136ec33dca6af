#include "analyses/overview.h"

#include <algorithm>
#include <array>
#include <vector>

#include "analyses/categories.h"
#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/utf8.h"
#include "scan/home_volume.h"
#include "scan/scan_run.h"

namespace orvane {

namespace {

constexpr std::size_t kTopFolders = 8;

struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
  bool seen = false;
};

struct Figures {
  std::array<Tally, kCategoryCount> tallies{};
  std::uint64_t files = 0;
  std::uint64_t scanned_bytes = 0;
};

// One pass over the tree. A path contains ".app/" exactly when the tree's root text or a folder on
// the way opens a bundle, so the rule is carried down from parent to child instead of building
// every path.
Figures tally_categories(const ScanTree& tree, std::string_view root) {
  Figures f;
  const bool root_in_app = opens_app_bundle(tree.root());
  std::vector<std::uint8_t> in_app(tree.size(), 0);
  for (std::uint32_t i = 0; i < tree.size(); ++i) {
    if (!tree.is_dir(i)) continue;
    std::uint32_t p = tree.parent(i);
    bool above = p == kNoEntry ? root_in_app : in_app[p] != 0;
    in_app[i] = (above || opens_app_bundle(tree.name(i))) ? 1 : 0;
  }
  for (std::uint32_t i : tree.entries_within(root)) {
    if (tree.is_dir(i)) continue;
    std::uint32_t p = tree.parent(i);
    bool app = p == kNoEntry ? root_in_app : in_app[p] != 0;
    Category c = app ? Category::Apps : category_by_name(tree.name(i));
    std::uint64_t size = tree.entry_size(i);
    auto& t = f.tallies[static_cast<std::size_t>(c)];
    t.seen = true;
    t.bytes += size;
    t.count += 1;
    f.files += 1;
    f.scanned_bytes += size;
  }
  return f;
}

json category_rows(const Figures& f) {
  json rows = json::array();
  for (std::size_t k = 0; k < kCategoryCount; ++k) {
    const Tally& t = f.tallies[k];
    if (!t.seen || t.bytes == 0) continue;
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

  auto [total, available] = volume_stats(req.root);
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
