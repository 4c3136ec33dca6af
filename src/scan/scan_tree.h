#pragma once
// The result of one walk: every entry below the root, in walk order, stored compactly. Entries are
// immutable once the tree is built; the index (directory sizes) is built once, on first use.
#include <cstdint>
#include <cstring>
#include <memory>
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
  std::uint8_t flags;  // kRegularFile
};
static_assert(sizeof(TreeNode32) == 32, "tree nodes stay compact");

// Set for a regular file; devices, FIFOs and sockets are recorded as files without it, so that
// what would read their content can pass them over without opening them.
inline constexpr std::uint8_t kRegularFile = 1;

// Grows by fixed chunks: appending never moves what is already stored (no copy, no doubling
// slack), so a tree's memory stays close to what it holds while the walk appends under its lock.
template <class T, unsigned Shift>
class ChunkedArray {
 public:
  static constexpr std::size_t kChunk = std::size_t{1} << Shift;

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return chunks_[i >> Shift][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> Shift][i & (kChunk - 1)]; }
  void push_back(const T& v) {
    if ((size_ >> Shift) == chunks_.size()) chunks_.emplace_back(new T[kChunk]);
    (*this)[size_++] = v;
  }
  std::size_t memory_bytes() const {
    return chunks_.size() * kChunk * sizeof(T) + chunks_.capacity() * sizeof(chunks_[0]);
  }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
};

// Names packed back to back in 256 KiB chunks; a name never straddles two chunks (names are at
// most 255 bytes), so an offset is the chunk number and the place in it.
class NameArena {
 public:
  static constexpr unsigned kShift = 18;
  static constexpr std::size_t kChunk = std::size_t{1} << kShift;

  std::string_view get(std::uint32_t offset, std::size_t length) const {
    return std::string_view(chunks_[offset >> kShift].get() + (offset & (kChunk - 1)), length);
  }
  std::uint32_t append(std::string_view name) {
    if (chunks_.empty() || used_ + name.size() > kChunk) {
      chunks_.emplace_back(new char[kChunk]);
      used_ = 0;
    }
    std::uint32_t offset = static_cast<std::uint32_t>(((chunks_.size() - 1) << kShift) | used_);
    std::memcpy(chunks_.back().get() + used_, name.data(), name.size());
    used_ += name.size();
    return offset;
  }
  std::size_t memory_bytes() const { return chunks_.size() * kChunk + chunks_.capacity() * sizeof(chunks_[0]); }

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t used_ = 0;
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
    const auto& n = nodes_[i];
    return names_.get(n.name_offset, n.name_length);
  }
  std::uint64_t entry_size(std::uint32_t i) const { return nodes_[i].size; }
  bool is_dir(std::uint32_t i) const { return nodes_[i].is_dir != 0; }
  bool is_regular(std::uint32_t i) const { return (nodes_[i].flags & kRegularFile) != 0; }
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
  std::uint32_t append(std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir,
                       bool is_regular = false);
  void set_children(std::uint32_t dir, std::uint32_t first, std::uint32_t count);
  void set_root_children(std::uint32_t first, std::uint32_t count) {
    root_first_ = first;
    root_count_ = count;
  }
  void finish(std::uint64_t file_count, bool truncated) {
    file_count_ = file_count;
    truncated_ = truncated;
  }
  // Storage grows by chunks, so there is nothing to reserve; kept for callers that size ahead.
  void reserve(std::size_t entries, std::size_t name_bytes) {}
  // Bytes the entries, their names and the index hold (allocated, whether touched or not).
  std::size_t memory_bytes() const;

 private:
  void build_index() const;
  std::vector<ChildEntry> children_range(const std::string& parent_path, std::uint32_t first,
                                         std::uint32_t count) const;

  std::string root_;
  ChunkedArray<TreeNode32, 13> nodes_;  // 256 KiB chunks
  NameArena names_;
  std::uint32_t root_first_ = kNoEntry;
  std::uint32_t root_count_ = 0;
  std::uint64_t file_count_ = 0;
  bool truncated_ = false;

  mutable std::once_flag index_once_;
  mutable std::vector<std::uint64_t> dir_sizes_;
  mutable std::uint64_t root_size_ = 0;
};

}  // namespace orvane
