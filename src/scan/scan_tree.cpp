/*
 * Builds and queries the compact scan tree. The walker reserves each directory's batch of nodes,
 * folder slots and name bytes at once, fills it through Batch::add, records the batch's range, and
 * calls finish when the walk ends. Lookups resolve a path component by component through those
 * ranges, and folder totals come from the node, or from a locked side table for the largest ones.
 */
#include "scan/scan_tree.h"

#include <algorithm>

#include "common/path.h"
#include "common/utf8.h"

namespace orvane {

// With 0xFFFFFFF0 nodes stored, a batch of 15 is refused because the node count would reach
// kNoEntry, while 14 fits.
bool ScanTree::reserve_batch(std::size_t count, std::size_t dirs, std::size_t name_bytes, Batch& out) {
  // Positions stop below kNoEntry; name offsets are 32-bit.
  if (count >= kNoEntry - nodes_.size() || name_bytes > 0xFFFFFFFFu - names_.size()) return false;
  // The batch's cursors start at the first place each grow reserved.
  out.first_ = out.next_node_ = static_cast<std::uint32_t>(nodes_.grow(count));
  out.next_folder_ = static_cast<std::uint32_t>(folders_.grow(dirs));
  out.next_name_ = static_cast<std::uint32_t>(names_.grow(name_bytes));
  out.nodes_ = nodes_.writer();
  out.names_ = names_.writer();
  return true;
}

void ScanTree::finish(std::uint64_t file_count, bool truncated) {
  file_count_ = file_count;
  truncated_ = truncated;
  nodes_.release_unused();
  folders_.release_unused();
  names_.release_unused();
}

std::uint32_t ScanTree::Batch::add(std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir,
                                   bool is_regular) {
  // The caller adds exactly the entries, directories and name bytes it reserved, each at the next
  // cursor.
  TreeNode& n = nodes_[next_node_++];
  std::uint32_t folder = kNoEntry;
  if (is_dir) {
    // A directory's folder number takes the place of a file's low size half; size_hi and total_hi
    // start at 0, so its total reads 0 until set_total.
    folder = next_folder_++;
    n.size_lo = folder;
    n.size_hi = 0;
    n.flags = TreeNode::kDir;
  } else {
    // Example: 5 GiB, 0x140000000 bytes, splits into size_lo 0x40000000 and size_hi 1.
    n.size_lo = static_cast<std::uint32_t>(size);
    n.size_hi = static_cast<std::uint32_t>(size >> 32);
    n.flags = is_regular ? TreeNode::kRegular : 0;
  }
  n.parent = parent;
  n.name_offset = next_name_;
  n.name_length = static_cast<std::uint8_t>(name.size());
  n.total_hi = 0;
  char* written = names_.at(next_name_);
  std::memcpy(written, name.data(), name.size());
  added_name_ = std::string_view(written, name.size());
  next_name_ += static_cast<std::uint32_t>(name.size());
  return folder;
}

// Collects the entry and its ancestors up to a root child, then appends their names after root_
// from the top down: root "/home" with docs then x gives "/home/docs/x".
std::string ScanTree::path(std::uint32_t i) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t k = i; k != kNoEntry; k = nodes_[k].parent) chain.push_back(k);
  std::string out = root_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    // No slash follows an empty root or one ending in '/', so root "/" gives "/docs", not
    // "//docs".
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name(*it));
  }
  return out;
}

// Matches each component past the root's own by a linear scan of the current range, then descends
// into the match's children. The last component may match a file, whose position is returned, so
// callers check is_dir.
std::uint32_t ScanTree::find(std::string_view p, bool* is_root) const {
  if (is_root) *is_root = false;
  if (!path_within(p, root_)) return kNoEntry;
  auto want = path_components(p);
  std::size_t skip = path_components(root_).size();
  std::uint32_t first = root_first_, count = root_count_, at = kNoEntry;
  for (std::size_t c = skip; c < want.size(); ++c) {
    // A file or a folder without a batch has range first kNoEntry, so any further component fails
    // here.
    if (first == kNoEntry) return kNoEntry;
    std::uint32_t found = kNoEntry;
    for (std::uint32_t k = first; k < first + count; ++k) {
      if (name(k) == want[c]) {
        found = k;
        break;
      }
    }
    if (found == kNoEntry) return kNoEntry;
    at = found;
    FolderRange r = child_range(found);
    first = r.first;
    count = r.count;
  }
  if (at == kNoEntry && is_root) *is_root = true;
  return at;
}

std::vector<ChildEntry> ScanTree::children_range(const std::string& parent_path, std::uint32_t first,
                                                 std::uint32_t count) const {
  std::vector<ChildEntry> out;
  if (first == kNoEntry) return out;
  out.reserve(count);
  for (std::uint32_t k = first; k < first + count; ++k) {
    ChildEntry c;
    c.path = join_path(parent_path, name(k));
    c.name = lossy_utf8(name(k));
    c.is_dir = is_dir(k);
    // A directory child reports its subtree total, a file its allocated bytes.
    c.size = c.is_dir ? total_of(nodes_[k]) : nodes_[k].size();
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<ChildEntry> ScanTree::children_of(std::string_view p) const {
  bool is_root = false;
  std::uint32_t at = find(p, &is_root);
  if (is_root) return children_range(root_, root_first_, root_count_);
  if (at == kNoEntry || !is_dir(at)) return {};
  FolderRange r = child_range(at);
  return children_range(path(at), r.first, r.count);
}

void ScanTree::write_total(TreeNode& place, std::uint64_t total) {
  std::uint64_t held = total;
  // Totals of 2^48 - 1 bytes and up go to large_totals_ under the folder number, leaving the
  // marker in the node; smaller ones split into size_hi (bits 0-31) and total_hi (bits 32-47).
  if (total >= TreeNode::kTotalElsewhere) {
    std::lock_guard lock(large_totals_mutex_);
    large_totals_[place.folder()] = total;
    held = TreeNode::kTotalElsewhere;
  }
  place.size_hi = static_cast<std::uint32_t>(held);
  place.total_hi = static_cast<std::uint16_t>(held >> 32);
}

std::uint64_t ScanTree::total_of(const TreeNode& dir) const {
  std::uint64_t total = dir.total();
  if (total != TreeNode::kTotalElsewhere) return total;
  std::lock_guard lock(large_totals_mutex_);
  auto it = large_totals_.find(dir.folder());
  return it == large_totals_.end() ? total : it->second;
}

std::uint64_t ScanTree::dir_size_at(std::uint32_t i) const {
  return nodes_[i].is_dir() ? total_of(nodes_[i]) : 0;
}

std::uint64_t ScanTree::dir_size(std::string_view p) const {
  bool is_root = false;
  std::uint32_t at = find(p, &is_root);
  if (is_root) return total_of(root_node_);
  if (at == kNoEntry) return 0;
  return dir_size_at(at);
}

std::vector<std::uint32_t> ScanTree::entries_within(std::string_view r) const {
  std::vector<std::uint32_t> out;
  bool is_root = false;
  std::uint32_t at = find(r, &is_root);
  if (is_root) {
    out.resize(nodes_.size());
    for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  }
  if (at == kNoEntry || !is_dir(at)) return out;
  // One forward pass: an entry lies under `at` when its parent is `at` or lies under it.
  std::vector<bool> under(nodes_.size(), false);
  // The pass needs every entry placed after its parent, as a folder's batch is reserved after the
  // folder's own entry; each entry takes its mark from its parent's.
  for (std::uint32_t i = at + 1; i < nodes_.size(); ++i) {
    std::uint32_t p = nodes_[i].parent;
    if (p != kNoEntry && (p == at || under[p])) {
      under[i] = true;
      out.push_back(i);
    }
  }
  return out;
}

std::size_t ScanTree::memory_bytes() const {
  return nodes_.memory_bytes() + folders_.memory_bytes() + names_.memory_bytes() + root_.capacity();
}

}  // namespace orvane
