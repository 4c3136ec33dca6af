#pragma once
// The treemap tree behind `treemap_data`: a bounded tree of the larger children, returned as the
// command's value.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command.h"
#include "app/tasks.h"
#include "scan/scan_tree.h"

namespace orvane {

struct TreemapNode {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  bool is_dir = false;
  std::vector<TreemapNode> children;
};

TreemapNode build_treemap_node(const ScanTree& tree, std::string_view path, std::string name, std::uint64_t size,
                               bool is_dir, std::uint32_t depth, const CancelFlag& cancel);
json serialize_tree_node(const TreemapNode& node);

CommandResult treemap_data_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
