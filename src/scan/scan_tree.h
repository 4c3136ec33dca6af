#pragma once
// The result of one walk: every entry below the root, in walk order, stored compactly. Entries are
// immutable once the tree is built. Directory sizes are summed by the walk as folders finish, each
// written once into the folder's node.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/chunked_array.h"

namespace orvane {

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// One child as the scan kinds see it.
struct ChildEntry {
  std::string path;
  std::string name;  // last component as UTF-8, invalid bytes replaced
  std::uint64_t size = 0;
  bool is_dir = false;
};

// The compact node, 20 bytes. A directory's own entries are appended as one batch, so its
// children are a contiguous range, kept in the folder table with the rest of what only folders
// need; a directory's node holds its place in that table where a file's holds its size, and the
// total of its recorded files in the bits a file's size leaves over.
struct TreeNode {
  static constexpr std::uint8_t kDir = 1;
  // A regular file; devices, FIFOs and sockets are recorded as files without it, so that what
  // would read their content can pass them over without opening them.
  static constexpr std::uint8_t kRegular = 2;
  // A directory's node holds totals below this value (256 TiB less one byte) itself; the value
  // marks a total kept in the tree's table of larger ones.
  static constexpr std::uint64_t kTotalElsewhere = (std::uint64_t{1} << 48) - 1;

  std::uint32_t size_lo;      // a file: allocated bytes (low half); a directory: its folder number
  std::uint32_t size_hi;      // a file: allocated bytes (high half); a directory: its total, bits 0-31
  std::uint32_t parent;       // kNoEntry for the root's children
  std::uint32_t name_offset;  // into the name arena
  std::uint8_t name_length;   // names are at most 255 bytes
  std::uint8_t flags;
  std::uint16_t total_hi;     // a directory: its total, bits 32-47; a file: 0

  bool is_dir() const { return (flags & kDir) != 0; }
  std::uint64_t size() const { return is_dir() ? 0 : (std::uint64_t{size_hi} << 32) | size_lo; }
  std::uint32_t folder() const { return size_lo; }
  std::uint64_t total() const { return (std::uint64_t{total_hi} << 32) | size_hi; }
};
static_assert(sizeof(TreeNode) == 20, "tree nodes stay compact");

// A folder's recorded children: [first, first + count), first kNoEntry when no batch was recorded.
struct FolderRange {
  std::uint32_t first = kNoEntry;
  std::uint32_t count = 0;
};

class ScanTree {
 public:
  ScanTree() = default;
  explicit ScanTree(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }
  std::size_t size() const { return nodes_.size(); }
  std::uint64_t file_count() const { return file_count_; }
  bool truncated() const { return truncated_; }

  // Entry accessors, by position in walk order.
  std::string path(std::uint32_t i) const;
  std::string_view name(std::uint32_t i) const {
    const TreeNode& n = nodes_[i];
    return std::string_view(&names_[n.name_offset], n.name_length);
  }
  std::uint64_t entry_size(std::uint32_t i) const { return nodes_[i].size(); }
  bool is_dir(std::uint32_t i) const { return nodes_[i].is_dir(); }
  bool is_regular(std::uint32_t i) const { return (nodes_[i].flags & TreeNode::kRegular) != 0; }
  std::uint32_t parent(std::uint32_t i) const { return nodes_[i].parent; }
  // A directory's recorded batch; {kNoEntry, 0} for a file and for a folder without one.
  FolderRange child_range(std::uint32_t i) const {
    return nodes_[i].is_dir() ? folders_[nodes_[i].folder()] : FolderRange{};
  }

  // The position of the directory at `path` (component-wise), kNoEntry when the path is the root
  // itself or not a recorded entry; `is_root` tells the two apart.
  std::uint32_t find(std::string_view path, bool* is_root = nullptr) const;

  // The recorded entries whose parent is `path`, in entry order; empty for a file, an unknown path
  // or a folder without recorded entries.
  std::vector<ChildEntry> children_of(std::string_view path) const;
  // Total allocated bytes of the recorded files below `path`; 0 when it has none.
  std::uint64_t dir_size(std::string_view path) const;
  std::uint64_t dir_size_at(std::uint32_t i) const;

  // Positions of the entries that lie under `root` (a folder of this tree or the tree's root), in
  // walk order. When `root` is not in the tree the list is empty.
  std::vector<std::uint32_t> entries_within(std::string_view root) const;

  // The folder table, for passes that go through a tree folder by folder: every directory entry has
  // a folder number below folder_count(), its batch is folder_children(number), and a folder's
  // number is always above its parent's.
  std::size_t folder_count() const { return folders_.size(); }
  FolderRange folder_children(std::uint32_t folder) const { return folders_[folder]; }
  FolderRange root_children() const { return FolderRange{root_first_, root_count_}; }
  std::uint32_t folder_of(std::uint32_t i) const { return nodes_[i].is_dir() ? nodes_[i].folder() : kNoEntry; }

  static constexpr std::size_t kMaxName = 255;

  // Building. One directory's batch is reserved whole and then written entry by entry; the walker
  // reserves under its lock and writes after releasing it, so batches are written in parallel.
  class Batch {
   public:
    std::uint32_t first() const { return first_; }
    // Writes the batch's next entry (a name of 1 to kMaxName bytes) and returns a directory's
    // folder number, kNoEntry for any other entry.
    std::uint32_t add(std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir,
                      bool is_regular = false);
    // The name the last add wrote, where it stays for the tree's lifetime.
    std::string_view added_name() const { return added_name_; }

   private:
    friend class ScanTree;
    ChunkedArray<TreeNode, 17>::Writer nodes_;
    ChunkedArray<char, 21, kMaxName>::Writer names_;
    std::uint32_t first_ = kNoEntry;
    std::uint32_t next_node_ = 0;
    std::uint32_t next_folder_ = 0;
    std::uint32_t next_name_ = 0;
    std::string_view added_name_;
  };
  // Reserves `count` entries, `dirs` of them directories, whose names take `name_bytes` in all.
  // False, with nothing reserved, when positions or name offsets would pass 32 bits.
  bool reserve_batch(std::size_t count, std::size_t dirs, std::size_t name_bytes, Batch& out);
  // A directory's recorded batch, by its folder number (from Batch::add).
  void set_folder_children(std::uint32_t folder, std::uint32_t first, std::uint32_t count) {
    folders_[folder] = FolderRange{first, count};
  }
  void set_root_children(std::uint32_t first, std::uint32_t count) {
    root_first_ = first;
    root_count_ = count;
  }
  // Where the total of a folder's recorded files goes (the folder's node; the root's own). Taken
  // under the builder's lock, as the room is; written once through set_total, when the folder's
  // whole subtree is done. A folder whose total is never written has none (0).
  TreeNode* total_place(std::uint32_t dir) { return &nodes_[dir]; }
  TreeNode* root_total_place() { return &root_node_; }
  // May run for different folders at once.
  void set_total(TreeNode& place, std::uint64_t total) { write_total(place, total); }
  // Records the walk's outcome and hands back the untouched rest of the last chunks.
  void finish(std::uint64_t file_count, bool truncated);
  // Bytes the entries, their names and the index hold (allocated, whether touched or not).
  std::size_t memory_bytes() const;

 private:
  void write_total(TreeNode& dir, std::uint64_t total);
  std::uint64_t total_of(const TreeNode& dir) const;
  std::vector<ChildEntry> children_range(const std::string& parent_path, std::uint32_t first,
                                         std::uint32_t count) const;

  std::string root_;
  ChunkedArray<TreeNode, 17> nodes_;  // 2.5 MiB chunks
  ChunkedArray<FolderRange, 15> folders_;  // 256 KiB chunks
  // Names back to back; one may run on into its chunk's padding, so each stays contiguous.
  ChunkedArray<char, 21, kMaxName> names_;  // 2 MiB chunks
  std::uint32_t root_first_ = kNoEntry;
  std::uint32_t root_count_ = 0;
  std::uint64_t file_count_ = 0;
  bool truncated_ = false;

  // The root's total, kept as a directory's node keeps its own; its folder number is kNoEntry.
  TreeNode root_node_{kNoEntry, 0, kNoEntry, 0, 0, TreeNode::kDir, 0};
  // Totals too large for a node, by folder number: only folders past 256 TiB, so it stays tiny.
  // Written by the walk's threads as folders finish.
  mutable std::mutex large_totals_mutex_;
  std::unordered_map<std::uint32_t, std::uint64_t> large_totals_;
};

}  // namespace orvane
