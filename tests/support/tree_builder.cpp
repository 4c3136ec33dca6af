#include "support/tree_builder.h"

namespace orvane::test {

std::uint32_t append(ScanTree& tree, std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir) {
  ScanTree::Batch batch;
  if (name.empty() || name.size() > ScanTree::kMaxName || !tree.reserve_batch(1, is_dir ? 1 : 0, name.size(), batch))
    return kNoEntry;
  batch.add(parent, name, size, is_dir);
  return batch.first();
}

void set_children(ScanTree& tree, std::uint32_t dir, std::uint32_t first, std::uint32_t count) {
  tree.set_folder_children(tree.folder_of(dir), first, count);
}

void sum_totals(ScanTree& tree) {
  auto batch_total = [&](FolderRange r) {
    std::uint64_t total = 0;
    if (r.first == kNoEntry) return total;
    for (std::uint32_t k = r.first; k < r.first + r.count; ++k)
      total += tree.is_dir(k) ? tree.dir_size_at(k) : tree.entry_size(k);
    return total;
  };
  // Every entry comes after its parent, so from the last entry back every subfolder's total is
  // written before its parent sums it.
  for (auto k = static_cast<std::uint32_t>(tree.size()); k-- > 0;)
    if (tree.is_dir(k)) tree.set_total(*tree.total_place(k), batch_total(tree.child_range(k)));
  tree.set_total(*tree.root_total_place(), batch_total(tree.root_children()));
}

}  // namespace orvane::test
