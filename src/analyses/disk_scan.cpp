#include "analyses/disk_scan.h"

#include <functional>
#include <mutex>

#include "analyses/texts.h"
#include "common/path.h"
#include "common/sys_error.h"
#include "common/utf8.h"
#include "platform/dir_reader.h"
#include "scan/walk_counters.h"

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

DiskTreeSizes measure_disk_tree(const ScanTree& tree, std::string_view path) {
  DiskTreeSizes sizes;
  // Each child's path is spelled as the listing spelled it: a tree of a containing folder may
  // write the root differently, and the page matches the two texts exactly.
  const std::string path_text = lossy_utf8(path);
  for (const auto& child : tree.children_of(path)) {
    sizes.bytes += child.size;
    if (child.is_dir) sizes.folders.push_back({join_path(path_text, child.name), child.size});
  }
  if (path_equal(tree.root(), path)) {
    sizes.files = tree.file_count();
  } else {
    for (auto i : tree.entries_within(path))
      if (!tree.is_dir(i)) ++sizes.files;
  }
  return sizes;
}

Expected<bool> start_scan_task(const ScanRequest& req, const AppHandle& app) {
  const std::string& path = req.root;
  json entries;
  {
    UniqueFd dir;
    if (int err = platform::open_dir(path, platform::FollowLast::yes, dir))
      return Failure{unreadable_folder_text(path, err)};
    entries = read_listing(dir.get(), path);
  }
  const std::uint64_t total_children = entries.size();
  WalkCounters counters;
  ScanRun run(req, app);
  json listed = run.payload();
  listed["entries"] = std::move(entries);
  listed["total_children"] = total_children;
  app.emit("scan:listed", listed);
  if (auto hook = after_listing_hook()) hook(path);

  auto tick = [&] {
    json t = run.payload();
    t["files"] = counters.files.load(std::memory_order_relaxed);
    t["bytes"] = counters.bytes.load(std::memory_order_relaxed);
    t["done_children"] = 0;
    t["total_children"] = total_children;
    t["current_dir"] = relative_dir_text(path, counters.dir.get());
    app.emit("scan:tick", t);
  };
  // The listing above was the readability check. Should the folder vanish or turn unreadable
  // before the walk opens it, the walk is empty: no failure may follow "scan:listed".
  auto tree = run.begin({kStartScanInterrupted, /*root_already_read=*/true}, tick, count_files_bytes_and_dir(counters));
  if (!tree) return Failure{tree.error()};
  DiskTreeSizes sizes = measure_disk_tree(**tree, path);
  run.stop();

  for (const FolderSize& folder : sizes.folders) {
    json c = run.payload();
    c["path"] = folder.path;
    c["size"] = folder.size;
    app.emit("scan:child", c);
  }
  json done = run.payload();
  done["files"] = sizes.files;
  done["bytes"] = sizes.bytes;
  run.done("scan:done", std::move(done));
  return true;
}

namespace disk_scan_testing {

void set_after_listing(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(hook_mutex);
  after_listing = std::move(hook);
}

}  // namespace disk_scan_testing

}  // namespace orvane
