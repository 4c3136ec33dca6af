#pragma once
// Trees built in memory, entry by entry, with every folder's total written as a walk writes it.
#include <cstdint>
#include <string_view>

#include "scan/scan_tree.h"

namespace orvane::test {

// One entry as a batch of its own; kNoEntry when the tree refuses it (an empty name, or one longer
// than ScanTree::kMaxName).
std::uint32_t append(ScanTree& tree, std::uint32_t parent, std::string_view name, std::uint64_t size, bool is_dir);
// The recorded batch of the directory at position `dir`.
void set_children(ScanTree& tree, std::uint32_t dir, std::uint32_t first, std::uint32_t count);
// Writes the total of every folder and of the root, from the recorded files below each, as the
// walker does when a folder's subtree is done.
void sum_totals(ScanTree& tree);

}  // namespace orvane::test
