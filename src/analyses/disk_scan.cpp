#include "analyses/disk_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "analyses/texts.h"
#include "analyses/walk_counters.h"
#include "common/path.h"
#include "common/sys_error.h"
#include "common/utf8.h"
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

// Opens the folder as a listing; the errno value on failure.
DIR* open_listing(const std::string& path, int* err) {
  if (path.find('\0') != std::string::npos) {
    *err = EINVAL;
    return nullptr;
  }
  DIR* d = opendir(path.c_str());
  if (!d) *err = errno;
  return d;
}

// The folder's own entries in the order the system returns them. An entry whose status cannot be
// read is left out; a failing read of the listing ends it with what was read so far.
std::vector<json> read_listing(DIR* d, const std::string& path) {
  std::vector<json> entries;
  std::string path_text = lossy_utf8(path);
  int dfd = dirfd(d);
  while (true) {
    errno = 0;
    dirent* e = readdir(d);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    json entry = json::object();
    std::string name_text = lossy_utf8(name);
    entry["name"] = name_text;
    entry["path"] = join_path(path_text, name_text);
    entry["is_dir"] = is_dir;
    entry["size"] = is_dir ? std::uint64_t{0} : static_cast<std::uint64_t>(st.st_blocks) * 512;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Roughly what an entry adds to the page's script: its texts and the quoted, escaped field names.
std::size_t listed_weight(const json& entry) {
  return entry["name"].get_ref<const std::string&>().size() + entry["path"].get_ref<const std::string&>().size() + 64;
}

// The web view takes in the events that reach it together in one go, without drawing in between:
// a burst (the pieces of a large listing, the sizes of thousands of subfolders) goes share by
// share with a pause after each, so the page draws in between.
class Pacer {
 public:
  Pacer(const Pacing& pacing, const ScanRequest& req, const AppHandle& app) : pacing_(pacing), req_(req), app_(app) {}

  // The page indexes a piece of the listing as it arrives, so pieces that pile up (a page slower
  // than the pause, as on a loaded machine) become one long task. A piece therefore also waits
  // until the page has taken in the piece before it; waiting for itself would leave the page idle
  // for the way there and back.
  void after_piece() {
    if (is_cancelled(req_.cancel)) return;
    app_.wait_taken_in(before_last_, pacing_.wait_limit);
    before_last_ = app_.emitted();
    rest();
  }

  // Subfolder sizes only queue up in the page, which applies them once per frame however many
  // came: waiting for it would only split them into more passes over the list.
  void after_share() {
    if (!is_cancelled(req_.cancel)) rest();
  }

 private:
  void rest() {
    if (pacing_.pause.count() > 0 && !is_cancelled(req_.cancel)) std::this_thread::sleep_for(pacing_.pause);
  }

  const Pacing& pacing_;
  const ScanRequest& req_;
  const AppHandle& app_;
  std::uint64_t before_last_ = 0;
};

}  // namespace

CommandResult start_scan_task(const ScanRequest& req, const AppHandle& app) {
  const std::string& path = req.root;
  int err = 0;
  DIR* d = open_listing(path, &err);
  if (!d) return CommandResult::failure(unreadable_folder_text(path, err));
  std::vector<json> entries = read_listing(d, path);
  closedir(d);
  const std::uint64_t total_children = entries.size();
  // A large folder goes out as consecutive pieces of the listing, each naming the whole count, so
  // the page never compiles and parses one script of many megabytes while it should be drawing.
  const Pacing pacing = disk_scan_testing::pacing();
  Pacer pacer(pacing, req, app);
  std::size_t next = 0;
  do {
    json listed = json::object();
    listed["scan_id"] = req.scan_id;
    json piece = json::array();
    for (std::size_t weight = 0; next < entries.size() && weight < pacing.listed_piece_bytes; ++next) {
      weight += listed_weight(entries[next]);
      piece.push_back(std::move(entries[next]));
    }
    listed["entries"] = std::move(piece);
    listed["total_children"] = total_children;
    app.emit("scan:listed", listed);
    if (next < entries.size()) pacer.after_piece();
  } while (next < entries.size());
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
  std::size_t sent = 0;
  for (const auto& child : children) {
    bytes += child.size;
    if (!child.is_dir) continue;
    if (sent > 0 && sent % pacing.children_per_pause == 0) pacer.after_share();
    ++sent;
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

namespace {
std::mutex pacing_mutex;
Pacing pacing_now;
}  // namespace

Pacing pacing() {
  std::lock_guard lock(pacing_mutex);
  return pacing_now;
}

void set_pacing(const Pacing& pacing) {
  std::lock_guard lock(pacing_mutex);
  pacing_now = pacing;
  if (pacing_now.listed_piece_bytes == 0) pacing_now.listed_piece_bytes = 1;
  if (pacing_now.children_per_pause == 0) pacing_now.children_per_pause = 1;
}

void set_after_listing(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(hook_mutex);
  after_listing = std::move(hook);
}

}  // namespace disk_scan_testing

}  // namespace orvane
