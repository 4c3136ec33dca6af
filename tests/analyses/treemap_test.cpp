/*
 * Checks how build_treemap_node turns a scanned tree into nested nodes for drawing. Children at or
 * above a size threshold are kept, largest first and at most 24 of them, and everything else is
 * folded into a single rest node with an empty path. The threshold is the parent's size divided by
 * 200, but never below 1,000,000. Expansion stops four levels below the root, and a cancel flag
 * that is already set leaves the root unexpanded. Synthetic builds trees in memory so that sizes
 * need no disk, while the last test runs the treemap_data command on real files.
 */
#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "analyses/treemap.h"
#include "analysis_test_util.h"
#include "app/answers.h"
#include "app/router.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/tree_builder.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// A tree built in memory: folders holding one file each, so that any size can be had without
// writing it to disk.
struct Synthetic {
  // Every path the tests ask for hangs from this root, "/r".
  ScanTree tree{"/r"};
  // Entry index of each folder, in the order of the sizes given, so folder i is the one named "d"
  // followed by i.
  std::vector<std::uint32_t> folders;

  // Adds folders directly under the root, each holding one file of the given size.
  explicit Synthetic(const std::vector<std::uint64_t>& sizes) {
    // All folders are appended before any file, so they form one run from the first entry;
    // set_root_children then names that run by its start, 0, and its count.
    for (std::size_t i = 0; i < sizes.size(); ++i)
      folders.push_back(append(tree, kNoEntry, "d" + std::to_string(i), 0, true));
    tree.set_root_children(0, static_cast<std::uint32_t>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Each folder gets exactly one child, its file, which carries the whole size given for that
      // folder.
      auto f = append(tree, folders[i], "file", sizes[i], false);
      set_children(tree, folders[i], f, 1);
    }
    // Folders were appended with size 0 and take their files' totals from this step.
    sum_totals(tree);
    tree.finish(sizes.size(), false);
  }
  // The root's size passed in is the sum of its direct children; for example, 30 folders of
  // 10,000,000 give 300,000,000.
  TreemapNode build(const CancelFlag& cancel = nullptr) const {
    std::uint64_t size = 0;
    for (const auto& c : tree.children_of("/r")) size += c.size;
    return build_treemap_node(tree, "/r", "r", size, true, 0, cancel);
  }
};

}  // namespace

// Thirty folders of 10,000,000 make 300,000,000 and a threshold of 1,500,000, so every folder
// qualifies by size; only the cap of 24 folds d24 to d29, 6 × 10,000,000 = 60,000,000, into the
// rest node.
TEST(Treemap, KeepsTheFirst24InEntryOrderAndFoldsTheRest) {
  Synthetic s(std::vector<std::uint64_t>(30, 10'000'000));
  TreemapNode root = s.build();
  EXPECT_EQ(root.size, 300'000'000u);
  ASSERT_EQ(root.children.size(), 25u);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(root.children[i].name, "d" + std::to_string(i));
  const auto& rest = root.children.back();
  EXPECT_EQ(to_json_text(to_json(rest)), R"({"name":"기타","path":"","size":60000000,"is_dir":false,"children":[]})");
  // A kept folder is expanded in turn: its one small file goes into its own rest node.
  ASSERT_EQ(root.children[0].children.size(), 1u);
  EXPECT_EQ(root.children[0].children[0].name, "file");  // 10 MB is above the 1 MB floor
}

TEST(Treemap, ThresholdIsInclusiveAndNeverBelowTheFloor) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> kept;
    std::uint64_t rest;
  };
  // In the second case the total is 2,000,004, giving a threshold of 10,000, so the floor of
  // 1,000,000 applies instead: d0 at exactly 1,000,000 stays, and 999,999 + 5 = 1,000,004 is
  // folded.
  const Case cases[] = {
      // 400,000,000 / 200 = 2,000,000: the child at the threshold stays, one byte less is folded.
      {{396'000'001, 2'000'000, 1'999'999}, {"d0", "d1"}, 1'999'999},
      // Below 200 MB the floor of 1,000,000 decides.
      {{1'000'000, 999'999, 5}, {"d0"}, 1'000'004},
      {{999'999, 1}, {}, 1'000'000},
      {{0, 0}, {}, 0},
      // Largest first; equal sizes keep entry order.
      {{2'000'000, 3'000'000, 2'000'000}, {"d1", "d0", "d2"}, 0},
  };
  for (const auto& c : cases) {
    TreemapNode root = Synthetic(c.sizes).build();
    std::vector<std::string> kept;
    std::uint64_t rest = 0;
    // A child with an empty path is the rest node; every other child counts as kept, in the order
    // the node lists it.
    for (const auto& child : root.children) {
      if (child.path.empty())
        rest = child.size;
      else
        kept.push_back(child.name);
    }
    EXPECT_EQ(kept, c.kept) << c.sizes[0];
    EXPECT_EQ(rest, c.rest) << c.sizes[0];
    // No rest node is added when the folded total is 0: in the {0, 0} case both children are
    // dropped and the root has no children at all.
    EXPECT_EQ(root.children.size(), c.kept.size() + (c.rest ? 1 : 0));
  }
}

// Builds a chain l1 to l5 with one 5,000,000-byte file at the bottom; l4 is the deepest node
// produced, so l5 and the file never appear, though their size counts at every level above.
TEST(Treemap, StopsFourLevelsBelowTheRoot) {
  ScanTree tree("/r");
  std::uint32_t parent = kNoEntry;
  for (int depth = 1; depth <= 5; ++depth) {
    auto dir = append(tree, parent, "l" + std::to_string(depth), 0, true);
    if (parent == kNoEntry)
      tree.set_root_children(dir, 1);
    else
      set_children(tree, parent, dir, 1);
    parent = dir;
  }
  auto file = append(tree, parent, "big", 5'000'000, false);
  set_children(tree, parent, file, 1);
  sum_totals(tree);
  tree.finish(1, false);

  TreemapNode node = build_treemap_node(tree, "/r", "r", 5'000'000, true, 0, nullptr);
  for (int depth = 1; depth <= 4; ++depth) {
    ASSERT_EQ(node.children.size(), 1u) << depth;
    node = node.children[0];
    EXPECT_EQ(node.name, "l" + std::to_string(depth));
    EXPECT_EQ(node.size, 5'000'000u);
  }
  EXPECT_EQ(node.name, "l4");
  EXPECT_EQ(node.path, "/r/l1/l2/l3/l4");
  EXPECT_TRUE(node.children.empty());
}

TEST(Treemap, CancelledRunReturnsTheRootUnexpanded) {
  // The flag is set before building starts, so no child is expanded; the root's size still comes
  // from the sum taken in build, 5,000,000 + 6,000,000.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  TreemapNode root = Synthetic({5'000'000, 6'000'000}).build(cancel);
  EXPECT_EQ(root.size, 11'000'000u);
  EXPECT_TRUE(root.children.empty());
}

TEST(Treemap, CommandReturnsTheTreeOfAFixtureAndTicksBeforeAnswering) {
  // reset runs at both ends, keeping this run apart from other tests' scan state.
  scan_testing::reset();
  ScratchDir d;
  std::string big = d.write("media/big", 1'500'000);
  std::string small = d.write("small", 1000);
  Harness h;
  // The walk is held until the first tick is recorded, so at least one tick comes from the walk
  // itself; the assertion further down expects two or more.
  hold_until_first_tick(h, "treemap:tick");
  // The answer notes how many events had come before it.
  std::promise<std::pair<CommandResult, std::size_t>> answered;
  ASSERT_TRUE(dispatch_command(h.app(), CommandCall{"treemap_data", json::parse(scan_args("t", "root", d.path() + "/")),
                                                    [&](CommandResult result) {
                                                      answered.set_value({std::move(result), h.events().size()});
                                                    }}));
  // Blocks until the callback fires, which also fixes the event count at the moment of answering.
  auto [r, events_before_answer] = answered.get_future().get();
  ASSERT_TRUE(r.ok) << r.error;
  std::uint64_t b = allocated_size(big), s = allocated_size(small);
  // The root node is named by the last path component and keeps its path exactly as requested,
  // trailing slash included; the children's paths are built without that slash.
  std::string name = d.path().substr(d.path().rfind('/') + 1);
  // The allocated size of big clears the 1,000,000 floor, so big keeps its node; small falls below
  // it and is folded into the rest node with its allocated size.
  EXPECT_EQ(to_json_text(r.value),
            R"({"name":")" + name + R"(","path":")" + d.path() + R"(/","size":)" + std::to_string(b + s) +
                R"(,"is_dir":true,"children":[{"name":"media","path":")" + d / "media" + R"(","size":)" +
                std::to_string(b) + R"(,"is_dir":true,"children":[{"name":"big","path":")" + d / "media/big" +
                R"(","size":)" + std::to_string(b) + R"(,"is_dir":false,"children":[]}]},{"name":"기타","path":"","size":)" +
                std::to_string(s) + R"(,"is_dir":false,"children":[]}]})");
  // The tick the walk waited for and the last one, all before the answer and nothing after it.
  auto ticks = h.events_named("treemap:tick");
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_EQ(h.events().size(), ticks.size()) << "the treemap emits ticks only";
  EXPECT_EQ(events_before_answer, ticks.size()) << "a tick came after the answer";
  // Each tick payload has exactly three fields.
  for (const auto& t : ticks) EXPECT_EQ(t.size(), 3u);
  // Once the command has answered, its id "t" is no longer held in the shared registry.
  EXPECT_FALSE(common_scans().holds_for_testing("t"));
  scan_testing::reset();
}
