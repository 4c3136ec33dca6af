#include "analyses/largefiles.h"

#include <sys/stat.h>

#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "scan/scan_run.h"

namespace orvane {

namespace {

// Seconds since the epoch of the file's modification, following a link; null when unknown or
// before 1970.
json modified_seconds(const std::string& path) {
  struct stat st;
  if (deep_stat(path, st, /*follow_last=*/true) != 0 || st.st_mtim.tv_sec < 0) return nullptr;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

CommandResult scan_largefiles_task(const ScanRequest& req, const AppHandle& app) {
  std::atomic<std::uint64_t> scanned{0}, matched{0};
  Ticker ticker;
  auto tick = [&] {
    json t = json::object();
    t["scan_id"] = req.scan_id;
    t["scanned"] = scanned.load(std::memory_order_relaxed);
    t["matched"] = matched.load(std::memory_order_relaxed);
    app.emit("large:tick", t);
  };
  auto got = begin_scan(req, {{}, kLargeFilesInterrupted}, ticker, tick, count_files_into(scanned));
  if (!got) return CommandResult::failure(got.error());
  const ScanTree& tree = **got;
  scanned.store(tree.file_count(), std::memory_order_relaxed);

  // The cadence counts the tree's entries, also those of a containing folder outside the root.
  const auto within = tree.entries_within(req.root);
  std::size_t next = 0;
  const auto entries = static_cast<std::uint32_t>(tree.size());
  for (std::uint32_t i = 0; i < entries && next < within.size(); ++i) {
    if ((i + 1) % kLargeFilesCancelStride == 0 && is_cancelled(req.cancel)) break;
    if (within[next] != i) continue;
    ++next;
    if (tree.is_dir(i) || tree.entry_size(i) < req.min_bytes) continue;
    matched.fetch_add(1, std::memory_order_relaxed);
    std::string path = tree.path(i);
    json item = json::object();
    item["scan_id"] = req.scan_id;
    item["path"] = lossy_utf8(path);
    item["name"] = lossy_utf8(tree.name(i));
    item["size"] = tree.entry_size(i);
    item["modified"] = modified_seconds(path);
    app.emit("large:item", item);
  }
  ticker.stop();

  json done = json::object();
  done["scan_id"] = req.scan_id;
  done["matched"] = matched.load(std::memory_order_relaxed);
  done["canceled"] = is_cancelled(req.cancel);
  app.emit("large:done", done);
  return CommandResult::success();
}

}  // namespace orvane
