#pragma once
// The result of one walk: every entry below the root, in walk order, stored compactly. Entries are
// immutable once the tree is built; the index (directory sizes) is built once, on first use.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// One child as the scan kinds see it.
struct ChildEntry {
  std::string path;
  std::string name;  // last component as UTF-8, invalid bytes replaced
  std::uint64_t size = 0;
  bool is_dir = false;
};

// The compact node. A directory's own entries are appended as one batch, so its children are the
// contiguous range [first_child, first_child + child_count).
struct TreeNode32 {
  std::uint64_t size;         // allocated bytes of a file; 0 for a directory
  std::uint32_t parent;       // kNoEntry for the root's children
  std::uint32_t name_offset;  // into the name arena
  std::uint32_t first_child;  // kNoEntry when no batch was recorded
  std::uint32_t child_count;
  std::uint16_t name_length;
  std::uint8_t is_dir;
  std::uint8_t reserved;
};
static_assert(sizeof(TreeNode32) == 32, "tree nodes stay compact");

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
    const auto& n = nodes_[i];
    return std::string_view(names_.data() + n.name_offset, n.name_length);
  }
  std::uint64_t entry_size(std::uint32_t i) const { return nodes_[i].size; }
  bool is_dir(std::uint32_t i) const { return nodes_[i].is_dir != 0; }
  std::uint32_t parent(std::uint32_t i) const { return nodes_[i].parent; }
  const TreeNode32& node(std::uint32_t i) const { return nodes_[i]; }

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

  // Building (walker only).
  std::uint32_t append(std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir);
  void set_children(std::uint32_t dir, std::uint32_t first, std::uint32_t count);
  void set_root_children(std::uint32_t first, std::uint32_t count) {
    root_first_ = first;
    root_count_ = count;
  }
  void finish(std::uint64_t file_count, bool truncated) {
    file_count_ = file_count;
    truncated_ = truncated;
  }
  void reserve(std::size_t entries, std::size_t name_bytes) {
    nodes_.reserve(entries);
    names_.reserve(name_bytes);
  }
  std::size_t memory_bytes() const;

 private:
  void build_index() const;
  std::vector<ChildEntry> children_range(const std::string& parent_path, std::uint32_t first,
                                         std::uint32_t count) const;

  std::string root_;
  std::vector<TreeNode32> nodes_;
  std::vector<char> names_;
  std::uint32_t root_first_ = kNoEntry;
  std::uint32_t root_count_ = 0;
  std::uint64_t file_count_ = 0;
  bool truncated_ = false;

  mutable std::once_flag index_once_;
  mutable std::vector<std::uint64_t> dir_sizes_;
  mutable std::uint64_t root_size_ = 0;
};

}  // namespace orvane
