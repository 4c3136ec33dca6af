/*
 * Lists the files under the root of at least a given allocated size and streams each one as
 * "large:item" while the run ticks scanned and matched counts. The worker walks the tree through
 * the run, searches it with find_large_files, stops the run, then sends "large:done" with the
 * match count.
 */
#include "analyses/largefiles.h"

#include <sys/stat.h>

#include "analyses/texts.h"
#include "common/utf8.h"
#include "platform/deep_path.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

std::optional<std::uint64_t> modified_seconds(const std::string& path) {
  struct stat st;
  // A failed stat or a modification time before the epoch both give no value.
  if (deep_stat(path, st, /*follow_last=*/true) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

void find_large_files(const ScanTree& tree, std::string_view root, std::uint64_t min_bytes, const CancelFlag& cancel,
                      const std::function<void(const LargeFile&)>& found) {
  // The cadence counts the tree's entries, also those of a containing folder outside the root.
  const auto within = tree.entries_within(root);
  // Cursor into `within`; it only moves forward, so the positions must come in ascending order for
  // every entry under the root to be matched.
  std::size_t next = 0;
  const auto entries = static_cast<std::uint32_t>(tree.size());
  for (std::uint32_t i = 0; i < entries && next < within.size(); ++i) {
    // The check runs when i+1 is a multiple of the stride, first at i=4095, then at i=8191, before
    // that entry is looked at.
    if ((i + 1) % kLargeFilesCancelStride == 0 && is_cancelled(cancel)) break;
    if (within[next] != i) continue;
    ++next;
    if (tree.is_dir(i) || tree.entry_size(i) < min_bytes) continue;
    std::string path = tree.path(i);
    found(LargeFile{lossy_utf8(path), lossy_utf8(tree.name(i)), tree.entry_size(i), modified_seconds(path)});
  }
}

Expected<bool> scan_largefiles_task(const ScanRequest& req, const AppHandle& app) {
  std::atomic<std::uint64_t> scanned{0}, matched{0};
  ScanRun run(req, app);
  auto tick = run.counter_tick("large:tick", {{"scanned", &scanned}, {"matched", &matched}});
  auto tree = run.begin({kLargeFilesInterrupted}, tick, count_files_into(scanned));
  if (!tree) return Failure{tree.error()};
  // Replaces whatever the walk's counter reached with the tree's own file count.
  scanned.store((*tree)->file_count(), std::memory_order_relaxed);

  // Each match bumps `matched` before its item is emitted, so the closing count equals the number
  // of "large:item" events.
  find_large_files(**tree, req.root, req.min_bytes, req.cancel, [&](const LargeFile& file) {
    matched.fetch_add(1, std::memory_order_relaxed);
    json item = run.payload();
    item["path"] = file.path;
    item["name"] = file.name;
    item["size"] = file.size;
    item["modified"] = file.modified ? json(*file.modified) : json(nullptr);
    app.emit("large:item", item);
  });
  run.stop();

  json done = run.payload();
  done["matched"] = matched.load(std::memory_order_relaxed);
  run.done("large:done", std::move(done));
  return true;
}

}  // namespace orvane
