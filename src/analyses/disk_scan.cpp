#include "analyses/disk_scan.h"

#include <functional>
#include <mutex>

#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/path.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "platform/dir_reader.h"
#include "scan/scan_run.h"

namespace orvane {

namespace {

std::mutex hook_mutex;
std::function<void(const std::string&)> after_listing;

std::function<void(const std::string&)> after_listing_hook() {
  std::lock_guard lock(hook_mutex);
  return after_listing;
}

std::string unreadable_folder_text(std::string_view path, int err) {
  return "'" + std::string(path) + "' 을(를) 읽을 수 없습니다: " + system_error_text(err);
}

// The folder's own entries in the order the system returns them, each as it is itself (a link is
// no folder here, and counts its own blocks). An entry whose status cannot be read is left out; a
// failing read of the listing ends it with what was read so far.
json read_listing(int dir, const std::string& path) {
  platform::DirListing listing;
  platform::read_dir(dir, listing, {.size_links = true, .keep_on_failure = true});
  json entries = json::array();
  std::string path_text = lossy_utf8(path);
  for (const platform::DirEntry& e : listing.entries) {
    json entry = json::object();
    std::string name_text = lossy_utf8(listing.name(e));
    entry["name"] = name_text;
    entry["path"] = join_path(path_text, name_text);
    entry["is_dir"] = e.is_dir();
    entry["size"] = e.alloc_size;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

CommandResult start_scan_task(const ScanRequest& req, const AppHandle& app) {
  const std::string& path = req.root;
  json entries;
  {
    UniqueFd dir;
    if (int err = platform::open_dir(path, platform::FollowLast::yes, dir))
      return CommandResult::failure(unreadable_folder_text(path, err));
    entries = read_listing(dir.get(), path);
  }
  const std::uint64_t total_children = entries.size();
  json listed = json::object();
  listed["scan_id"] = req.scan_id;
  listed["entries"] = std::move(entries);
  listed["total_children"] = total_children;
  app.emit("scan:listed", listed);
  if (auto hook = after_listing_hook()) hook(path);

  WalkCounters counters;
  Ticker ticker;
  auto tick = [&] {
    json t = json::object();
    t["scan_id"] = req.scan_id;
    t["files"] = counters.files.load(std::memory_order_relaxed);
    t["bytes"] = counters.bytes.load(std::memory_order_relaxed);
    t["done_children"] = 0;
    t["total_children"] = total_children;
    t["current_dir"] = relative_dir_text(path, counters.dir.get());
    app.emit("scan:tick", t);
  };
  // The listing above was the readability check. Should the folder vanish or turn unreadable
  // before the walk opens it, the walk is empty: no failure may follow "scan:listed".
  auto tree = begin_scan(req, {{}, kStartScanInterrupted, /*root_already_read=*/true}, ticker, tick,
                         count_files_bytes_and_dir(counters));
  if (!tree) return CommandResult::failure(tree.error());

  auto children = (*tree)->children_of(path);
  ticker.stop();

  // Each child's path is spelled as the listing spelled it: a tree of a containing folder may
  // write the root differently, and the page matches the two texts exactly.
  const std::string path_text = lossy_utf8(path);
  std::uint64_t bytes = 0;
  for (const auto& child : children) {
    bytes += child.size;
    if (!child.is_dir) continue;
    json c = json::object();
    c["scan_id"] = req.scan_id;
    c["path"] = join_path(path_text, child.name);
    c["size"] = child.size;
    app.emit("scan:child", c);
  }

  std::uint64_t files = 0;
  if (path_equal((*tree)->root(), path)) {
    files = (*tree)->file_count();
  } else {
    for (auto i : (*tree)->entries_within(path))
      if (!(*tree)->is_dir(i)) ++files;
  }

  json done = json::object();
  done["scan_id"] = req.scan_id;
  done["files"] = files;
  done["bytes"] = bytes;
  done["canceled"] = is_cancelled(req.cancel);
  app.emit("scan:done", done);
  return CommandResult::success();
}

namespace disk_scan_testing {

void set_after_listing(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(hook_mutex);
  after_listing = std::move(hook);
}

}  // namespace disk_scan_testing

}  // namespace orvane
