#include "scan/scan_tree.h"

#include <algorithm>

#include "common/path.h"
#include "common/utf8.h"

namespace orvane {

std::uint32_t ScanTree::append(std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir,
                               bool is_regular) {
  TreeNode32 n{};
  n.size = size;
  n.parent = parent;
  n.name_offset = names_.append(name);
  n.name_length = static_cast<std::uint16_t>(name.size());
  n.first_child = kNoEntry;
  n.child_count = 0;
  n.is_dir = is_dir ? 1 : 0;
  n.flags = is_regular ? kRegularFile : 0;
  nodes_.push_back(n);
  return static_cast<std::uint32_t>(nodes_.size() - 1);
}

void ScanTree::set_children(std::uint32_t dir, std::uint32_t first, std::uint32_t count) {
  nodes_[dir].first_child = first;
  nodes_[dir].child_count = count;
}

std::string ScanTree::path(std::uint32_t i) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t k = i; k != kNoEntry; k = nodes_[k].parent) chain.push_back(k);
  std::string out = root_;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name(*it));
  }
  return out;
}

std::uint32_t ScanTree::find(std::string_view p, bool* is_root) const {
  if (is_root) *is_root = false;
  if (!path_within(p, root_)) return kNoEntry;
  auto want = path_components(p);
  std::size_t skip = path_components(root_).size();
  std::uint32_t first = root_first_, count = root_count_, at = kNoEntry;
  for (std::size_t c = skip; c < want.size(); ++c) {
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
    first = nodes_[found].first_child;
    count = nodes_[found].child_count;
  }
  if (at == kNoEntry && is_root) *is_root = true;
  return at;
}

std::vector<ChildEntry> ScanTree::children_range(const std::string& parent_path, std::uint32_t first,
                                                 std::uint32_t count) const {
  std::vector<ChildEntry> out;
  if (first == kNoEntry) return out;
  build_index();
  out.reserve(count);
  for (std::uint32_t k = first; k < first + count; ++k) {
    ChildEntry c;
    c.path = join_path(parent_path, name(k));
    c.name = lossy_utf8(name(k));
    c.is_dir = is_dir(k);
    c.size = c.is_dir ? dir_sizes_[k] : nodes_[k].size;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<ChildEntry> ScanTree::children_of(std::string_view p) const {
  bool is_root = false;
  std::uint32_t at = find(p, &is_root);
  if (is_root) return children_range(root_, root_first_, root_count_);
  if (at == kNoEntry || !is_dir(at)) return {};
  return children_range(path(at), nodes_[at].first_child, nodes_[at].child_count);
}

void ScanTree::build_index() const {
  std::call_once(index_once_, [this] {
    // Every directory precedes its contents, so one reverse pass completes each directory's total
    // before it is added to its parent.
    dir_sizes_.assign(nodes_.size(), 0);
    std::uint64_t root_total = 0;
    for (std::size_t i = nodes_.size(); i-- > 0;) {
      const auto& n = nodes_[i];
      std::uint64_t v = n.is_dir ? dir_sizes_[i] : n.size;
      if (n.parent == kNoEntry)
        root_total += v;
      else
        dir_sizes_[n.parent] += v;
    }
    root_size_ = root_total;
  });
}

std::uint64_t ScanTree::dir_size_at(std::uint32_t i) const {
  build_index();
  return nodes_[i].is_dir ? dir_sizes_[i] : 0;
}

std::uint64_t ScanTree::dir_size(std::string_view p) const {
  bool is_root = false;
  std::uint32_t at = find(p, &is_root);
  build_index();
  if (is_root) return root_size_;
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
  return nodes_.memory_bytes() + names_.memory_bytes() + dir_sizes_.capacity() * sizeof(dir_sizes_[0]) +
         root_.capacity();
}

}  // namespace orvane
