#include "scan/walker.h"

#include <tbb/task_group.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dir_reader.h"

namespace orvane {

using platform::DirEntry;
using platform::DirListing;
using platform::FollowLast;

void SpinMutex::lock() {
  // The entry list is held for one batch append, far shorter than a sleep and a wake-up, so a
  // waiter spins a little first; it yields after that in case the holder was preempted.
  for (int spins = 0;; ++spins) {
    if (!locked_.exchange(true, std::memory_order_acquire)) return;
    while (locked_.load(std::memory_order_relaxed)) {
      if (spins < 64) {
        __builtin_ia32_pause();
        ++spins;
      } else {
        std::this_thread::yield();
      }
    }
  }
}

namespace {

// Open parent descriptors kept for their children's openat, across all walks of the process.
// Past this many, children open by full path instead, so a wide tree cannot exhaust descriptors.
constexpr int kHeldDescriptors = 128;
std::atomic<int> held_descriptors{0};

constexpr std::size_t kKeptListingBytes = 1 << 20;

// A folder whose subfolders are still being walked: the total of the recorded files found below it
// so far, and how many of its subfolders (and itself, while it hands them out) are not done yet.
// The last one done writes the total into the tree and adds it to the parent's, so every folder's
// size is known when the walk returns, with no pass over the tree after it.
//
// Until the last of its subfolders is opened it also holds its full path, from which each of them
// builds its own only when it is read, and its descriptor for their openat while few enough are
// held: the queued subfolders of a wide folder hold one copy of its path, not one apiece. Their
// names are read where the tree holds them, or, when the cap dropped this folder's batch, from a
// copy of its listing's names kept after the path.
struct Subtree {
  // What the subfolders need to be opened, let go when the last of them was.
  struct Opening {
    UniqueFd handle;  // counted in held_descriptors while open
    std::uint32_t path_length = 0;
    std::string text;  // the path, then the listing's names when the batch was not recorded
    ~Opening() {
      if (handle.ok()) held_descriptors.fetch_sub(1, std::memory_order_relaxed);
    }
    std::string_view path() const { return std::string_view(text).substr(0, path_length); }
  };

  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint32_t> pending{0};
  std::atomic<std::uint32_t> unopened{0};  // subfolders that still need `opening`
  Subtree* parent = nullptr;  // holds one of the parent's pending counts
  ScanTree* tree = nullptr;
  TreeNode* total = nullptr;  // where the tree keeps the folder's size; nullptr when its batch was not recorded
  std::unique_ptr<Opening> opening;

  // One subfolder is done with the path and the descriptor; the last one lets them go.
  void opened() {
    if (unopened.fetch_sub(1, std::memory_order_acq_rel) == 1) opening.reset();
  }
};

// Finishes one pending count of `s`, and a folder that this leaves with none, then its parent
// likewise: a loop rather than a recursion, however deep the tree.
void finish_pending(Subtree* s) {
  while (s != nullptr && s->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    std::uint64_t total = s->bytes.load(std::memory_order_relaxed);
    if (s->total) s->tree->set_total(*s->total, total);
    Subtree* up = s->parent;
    if (up) up->bytes.fetch_add(total, std::memory_order_relaxed);
    delete s;
    s = up;
  }
}

// One pending count of a folder, held by a subfolder that is still to be read; finished when the
// subfolder's own work is done, whatever way its visit ends.
class PendingRef {
 public:
  PendingRef() = default;
  explicit PendingRef(Subtree* s) : s_(s) {}
  PendingRef(PendingRef&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  PendingRef& operator=(PendingRef&& other) noexcept {
    if (this != &other) {
      finish_pending(s_);
      s_ = std::exchange(other.s_, nullptr);
    }
    return *this;
  }
  PendingRef(const PendingRef&) = delete;
  PendingRef& operator=(const PendingRef&) = delete;
  ~PendingRef() { finish_pending(s_); }

  Subtree* get() const { return s_; }
  // Hands the count over to the caller, who finishes it.
  Subtree* release() { return std::exchange(s_, nullptr); }

 private:
  Subtree* s_ = nullptr;
};

// One folder to read: its own name (for the root, its path as given), its parent's pending count
// (through which it finds the parent's path and descriptor) and its entry.
struct Folder {
  std::string_view name;
  PendingRef up;  // the parent's pending count; empty for the root
  std::uint32_t entry = kNoEntry;   // kNoEntry for the root and when the cap dropped it
  std::uint32_t folder = kNoEntry;  // its folder number in the tree, likewise
  bool is_root = false;
  std::uint32_t entry_of_children() const { return is_root ? kNoEntry : entry; }
};

class Walk {
 public:
  Walk(const CancelFlag& cancel, WalkContext& ctx) : cancel_(cancel), ctx_(ctx) {}

  void run(std::string_view root) {
    Folder top;
    top.name = root;
    top.is_root = true;
    visit(std::move(top));
    // Batches and totals are written outside the entry lock; the wait orders every task's writes
    // before the return, so the finished tree is whole for whoever reads it next.
    tasks_.wait();
  }

 private:
  // Writes the folder's full path into `path` and opens it, then lets go of the parent's path and
  // descriptor.
  static int open_folder(Folder& f, std::string& path, UniqueFd& out) {
    Subtree* parent = f.up.get();
    if (!parent) {
      path = f.name;
      // The root follows a link in its last component, as the readability check did; folders
      // below it never do.
      return platform::open_dir(path, f.is_root ? FollowLast::yes : FollowLast::no, out);
    }
    const Subtree::Opening& from = *parent->opening;
    path = from.path();
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(f.name);
    int err = EINVAL;
    if (from.handle.ok()) err = platform::open_dir_at(from.handle.get(), f.name, out);
    parent->opened();
    if (err != EINVAL) return err;
    return platform::open_dir(path, FollowLast::no, out);
  }

  // Links are neither recorded, counted nor followed. Linux hands out no name longer than the
  // tree stores; one that came anyway could be neither opened nor recorded.
  static bool left_out(const DirEntry& e) { return e.is_symlink() || e.name_length > ScanTree::kMaxName; }

  void visit(Folder f) {
    if (is_cancelled(cancel_)) {
      if (Subtree* parent = f.up.get()) parent->opened();
      return;
    }
    // The path is needed only during this call (the subfolders get a copy when there are any),
    // and a pool thread runs no other task inside this function.
    thread_local std::string folder_path;
    std::string& path = folder_path;
    UniqueFd dir;
    if (open_folder(f, path, dir) != 0) return;
    // Only this call uses the listing between its read and the spawning of its subfolders: a
    // pool thread runs no other task inside this function.
    thread_local DirListing listing;
    if (platform::read_dir(dir.get(), listing) != 0) return;

    std::uint64_t batch_files = 0, batch_bytes = 0;
    std::size_t subdirs = 0, kept = 0, name_bytes = 0;
    for (const auto& e : listing.entries) {
      if (left_out(e)) continue;
      ++kept;
      name_bytes += e.name_length;
      if (e.is_dir()) {
        ++subdirs;
      } else {
        ++batch_files;
        batch_bytes += e.alloc_size;
      }
    }
    std::uint64_t files = ctx_.files.fetch_add(batch_files, std::memory_order_relaxed) + batch_files;
    std::uint64_t bytes = ctx_.bytes.fetch_add(batch_bytes, std::memory_order_relaxed) + batch_bytes;
    if (ctx_.totals) {
      ctx_.totals->files.store(files, std::memory_order_relaxed);
      ctx_.totals->bytes.store(bytes, std::memory_order_relaxed);
      ctx_.totals->current_dir.try_set_utf8(path);
    }
    if (ctx_.progress && *ctx_.progress) (*ctx_.progress)(files, bytes, path);

    // Only the room for the batch is taken under the lock; the batch is written after it.
    ScanTree::Batch batch;
    bool recorded = false;
    TreeNode* total = nullptr;
    {
      std::lock_guard lock(ctx_.entries_mutex);
      ScanTree& tree = *ctx_.tree;
      // A folder whose own entry was dropped drops its batch too: the list never shrinks, so
      // the cap was reached before it.
      bool dropped = !f.is_root && f.entry == kNoEntry;
      if (dropped || tree.size() >= ctx_.entry_cap || !tree.reserve_batch(kept, subdirs, name_bytes, batch)) {
        ctx_.truncated.store(true, std::memory_order_relaxed);
      } else {
        recorded = true;
        auto count = static_cast<std::uint32_t>(kept);
        if (f.is_root) {
          tree.set_root_children(batch.first(), count);
          total = tree.root_total_place();
        } else if (f.folder != kNoEntry) {
          tree.set_folder_children(f.folder, batch.first(), count);
          total = tree.total_place(f.entry);
        }
        if (tree.size() >= ctx_.entry_cap) ctx_.truncated.store(true, std::memory_order_relaxed);
      }
    }
    // Folder numbers and names in the tree of the recorded subfolders, in listing order.
    struct Recorded {
      std::uint32_t folder;
      const char* name;
    };
    thread_local std::vector<Recorded> folders;
    folders.clear();
    if (recorded) {
      for (const auto& e : listing.entries) {
        if (left_out(e)) continue;
        std::uint32_t folder = batch.add(f.entry_of_children(), listing.name(e), e.alloc_size, e.is_dir(), e.is_regular());
        if (e.is_dir()) folders.push_back({folder, batch.added_name().data()});
      }
    }
    // One huge folder must not leave every pool thread holding its listing's memory for good.
    struct Trim {
      DirListing& l;
      ~Trim() {
        if (l.names.capacity() > kKeptListingBytes) {
          l.names = std::string();
          l.entries = std::vector<DirEntry>();
        }
      }
    } trim{listing};
    // Only recorded files count towards the sizes, as the tree holds nothing else.
    const std::uint64_t own = recorded ? batch_bytes : 0;
    if (subdirs == 0) {
      if (total) ctx_.tree->set_total(*total, own);
      if (Subtree* up = f.up.get()) up->bytes.fetch_add(own, std::memory_order_relaxed);
      return;  // `up` is finished with the folder
    }
    // This visit holds one count until every subfolder has its own.
    auto* subtree = new Subtree;
    subtree->bytes.store(own, std::memory_order_relaxed);
    subtree->pending.store(static_cast<std::uint32_t>(subdirs) + 1, std::memory_order_relaxed);
    subtree->unopened.store(static_cast<std::uint32_t>(subdirs), std::memory_order_relaxed);
    subtree->parent = f.up.release();
    subtree->tree = ctx_.tree;
    subtree->total = total;
    PendingRef self(subtree);
    subtree->opening = std::make_unique<Subtree::Opening>();
    Subtree::Opening& opening = *subtree->opening;
    opening.path_length = static_cast<std::uint32_t>(path.size());
    opening.text = path;
    if (!recorded) opening.text.append(listing.names);
    const char* names = opening.text.data() + path.size();
    if (held_descriptors.fetch_add(1, std::memory_order_relaxed) < kHeldDescriptors)
      opening.handle = std::move(dir);
    else
      held_descriptors.fetch_sub(1, std::memory_order_relaxed);
    dir.reset();

    std::uint32_t pos = recorded ? batch.first() : kNoEntry;
    std::size_t next_folder = 0;
    for (const auto& e : listing.entries) {
      if (left_out(e)) continue;
      std::uint32_t entry = recorded ? pos++ : kNoEntry;
      if (!e.is_dir()) continue;
      Folder sub;
      if (recorded) {
        sub.name = std::string_view(folders[next_folder].name, e.name_length);
      } else {
        sub.name = std::string_view(names + e.name_offset, e.name_length);
      }
      // A folder whose entry the cap dropped is still read, for the counts; its batch is dropped
      // too, since the list never shrinks.
      sub.entry = entry;
      sub.folder = recorded ? folders[next_folder++].folder : kNoEntry;
      sub.up = PendingRef(subtree);
      tasks_.run(FolderTask{this, std::move(sub)});
    }
  }

  // The pool calls tasks as const; the folder is moved out once, when the task runs.
  struct FolderTask {
    Walk* walk;
    mutable Folder folder;
    void operator()() const { walk->visit(std::move(folder)); }
  };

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
