#pragma once
// The treemap tree behind `treemap_data`: a bounded tree of the larger children, returned as the
// command's value.
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "scan/scan_run.h"
#include "scan/scan_tree.h"

namespace orvane {

struct TreemapNode {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  bool is_dir = false;
  std::vector<TreemapNode> children;
};

// The node of `path` and, while `depth` is below the limit and the run is not cancelled, its larger
// children, largest first, the rest summed up in one "기타".
TreemapNode build_treemap_node(const ScanTree& tree, std::string_view path, std::string name, std::uint64_t size,
                               bool is_dir, std::uint32_t depth, const CancelFlag& cancel);
// The tree of `root`, named after its last component (its whole text when it has none).
TreemapNode build_treemap(const ScanTree& tree, std::string_view root, const CancelFlag& cancel);

// The worker: ticks, then the tree as the command's value, or the error of an unreadable root.
Expected<TreemapNode> treemap_data_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
