#include "scan/walker.h"

#include <tbb/task_group.h>

#include <string>
#include <vector>

#include "common/utf8.h"
#include "platform/bulk_dir.h"

namespace orvane {

namespace {

class Walk {
 public:
  Walk(const CancelFlag& cancel, WalkContext& ctx) : cancel_(cancel), ctx_(ctx) {}

  void run(std::string_view root) {
    visit(std::string(root), kNoEntry, FollowLast::Yes);
    tasks_.wait();
  }

 private:
  void visit(const std::string& dir, std::uint32_t dir_entry, FollowLast follow) {
    if (is_cancelled(cancel_)) return;
    thread_local std::vector<BulkEntry> listing;
    if (bulk_read_dir(dir, listing, follow) != 0) return;

    std::uint64_t batch_files = 0, batch_bytes = 0;
    for (const auto& e : listing) {
      if (e.is_symlink || e.is_dir) continue;
      ++batch_files;
      batch_bytes += e.alloc_size;
    }
    std::uint64_t files = ctx_.files.fetch_add(batch_files, std::memory_order_relaxed) + batch_files;
    std::uint64_t bytes = ctx_.bytes.fetch_add(batch_bytes, std::memory_order_relaxed) + batch_bytes;
    if (ctx_.totals) {
      ctx_.totals->files.store(files, std::memory_order_relaxed);
      ctx_.totals->bytes.store(bytes, std::memory_order_relaxed);
      ctx_.totals->current_dir.try_set_utf8(dir);
    }
    if (ctx_.progress && *ctx_.progress) (*ctx_.progress)(files, bytes, dir);

    // Subdirectories with the positions their entries got (kNoEntry once the cap dropped them).
    std::vector<std::pair<std::string, std::uint32_t>> subdirs;
    {
      std::lock_guard lock(ctx_.entries_mutex);
      ScanTree& tree = *ctx_.tree;
      bool record = tree.size() < ctx_.entry_cap;
      if (!record) ctx_.truncated.store(true, std::memory_order_relaxed);
      std::uint32_t first = static_cast<std::uint32_t>(tree.size());
      std::uint32_t count = 0;
      for (const auto& e : listing) {
        if (e.is_symlink) continue;
        std::uint32_t pos = kNoEntry;
        if (record) {
          pos = tree.append(dir_entry, e.name, e.is_dir ? 0 : e.alloc_size, e.is_dir);
          ++count;
        }
        if (e.is_dir) subdirs.emplace_back(std::string(), pos);
      }
      if (record) {
        if (dir_entry == kNoEntry)
          tree.set_root_children(first, count);
        else
          tree.set_children(dir_entry, first, count);
        if (tree.size() >= ctx_.entry_cap) ctx_.truncated.store(true, std::memory_order_relaxed);
      }
    }
    std::size_t k = 0;
    for (const auto& e : listing) {
      if (e.is_symlink || !e.is_dir) continue;
      std::string& sub = subdirs[k++].first;
      sub.reserve(dir.size() + 1 + e.name.size());
      sub = dir;
      if (sub.empty() || sub.back() != '/') sub.push_back('/');
      sub += e.name;
    }
    for (auto& [sub, pos] : subdirs) {
      tasks_.run([this, sub = std::move(sub), pos] { visit(sub, pos, FollowLast::No); });
    }
  }

  const CancelFlag& cancel_;
  WalkContext& ctx_;
  tbb::task_group tasks_;
};

}  // namespace

void walk_directory(std::string_view root, const CancelFlag& cancel, WalkContext& context) {
  Walk walk(cancel, context);
  walk.run(root);
}

}  // namespace orvane
