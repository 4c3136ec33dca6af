/*
 * Builds a nested size map of the root down to four levels below it, with small children pooled
 * into one "기타" node. Each folder's children are sorted largest first and kept only while they
 * reach a size threshold; the rest are summed. The worker walks the tree with file and byte ticks,
 * builds the map and returns it.
 */
#include "analyses/treemap.h"

#include <algorithm>

#include "analyses/texts.h"
#include "common/path.h"
#include "common/utf8.h"
#include "scan/walk_counters.h"

namespace orvane {

namespace {

constexpr std::uint32_t kDepthLimit = 4;
constexpr std::size_t kChildrenKept = 24;
constexpr std::uint64_t kSizeDivisor = 200;
constexpr std::uint64_t kSizeFloor = 1'000'000;
constexpr const char* kRestName = "기타";

}  // namespace

TreemapNode build_treemap_node(const ScanTree& tree, std::string_view path, std::string name, std::uint64_t size,
                               bool is_dir, std::uint32_t depth, const CancelFlag& cancel) {
  TreemapNode node{std::move(name), lossy_utf8(path), size, is_dir, {}};
  // Files, nodes at depth four and a cancelled run all end without children, so cancelling yields
  // a partial map.
  if (!is_dir || depth >= kDepthLimit || is_cancelled(cancel)) return node;

  auto children = tree.children_of(path);
  // The stable sort keeps equal sizes in the tree's order, and it means that once one child misses
  // the threshold, every later child misses it too.
  std::stable_sort(children.begin(), children.end(),
                   [](const ChildEntry& a, const ChildEntry& b) { return a.size > b.size; });
  // For a folder of 1,000,000,000 bytes the threshold is 5,000,000; for 100,000,000 bytes it would
  // be 500,000, so the floor raises it to 1,000,000.
  const std::uint64_t threshold = std::max(size / kSizeDivisor, kSizeFloor);
  std::uint64_t rest = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto& child = children[i];
    // A child past the 24th goes to the rest even when it is large enough.
    if (i < kChildrenKept && child.size >= threshold) {
      node.children.push_back(build_treemap_node(tree, child.path, std::move(child.name), child.size,
                                                 child.is_dir, depth + 1, cancel));
    } else {
      rest += child.size;
    }
  }
  // The pooled node has no path and no children, and it is left out when the pooled sizes add up
  // to zero.
  if (rest != 0) node.children.push_back(TreemapNode{kRestName, "", rest, false, {}});
  return node;
}

TreemapNode build_treemap(const ScanTree& tree, std::string_view root, const CancelFlag& cancel) {
  // The walk summed the root's size as it went; listing its children would only add them up again.
  const std::uint64_t root_size = tree.dir_size(root);
  std::string root_name = lossy_utf8(path_last_component(root));
  // A root with no last component is named by its whole text.
  if (root_name.empty()) root_name = lossy_utf8(root);
  return build_treemap_node(tree, root, std::move(root_name), root_size, true, 0, cancel);
}

Expected<TreemapNode> treemap_data_task(const ScanRequest& req, const AppHandle& app) {
  WalkCounters counters;
  ScanRun run(req, app);
  auto tick = run.counter_tick("treemap:tick", {{"files", &counters.files}, {"bytes", &counters.bytes}});
  auto tree = run.begin({kTreemapInterrupted}, tick, count_files_and_bytes(counters));
  if (!tree) return Failure{tree.error()};
  TreemapNode root = build_treemap(**tree, req.root, req.cancel);
  run.stop();
  return root;
}

}  // namespace orvane
