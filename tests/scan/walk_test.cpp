/*
 * Checks obtain_tree, which walks a folder into a tree of entries with allocated sizes and leaves
 * symbolic links out. It hands back an already built tree for its root or for any folder recorded
 * inside it. scan_testing::walks_started counts walks, so an unchanged count shows a tree came
 * from the cache. Each test begins and ends with scan_testing::reset.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scan/scan_cache.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// A new unset flag for each call, so one walk's cancellation cannot reach another.
CancelFlag fresh_flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace

TEST(Walk, RecordsEntriesWithAllocatedSizesAndSkipsLinks) {
  scan_testing::reset();
  ScratchDir d;
  std::string a = d.write("a/one", 5000);
  std::string b = d.write("a/b/two", 70000);
  std::string c = d.write("three", 1);
  d.mkdir("empty");
  d.symlink(d / "a", "link-to-a");
  d.symlink("/nonexistent", "a/dangling");

  TreePtr tree = obtain_tree(d.path(), false, fresh_flag(), nullptr);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), 6u);  // a, a/one, a/b, a/b/two, three, empty
  EXPECT_EQ(tree->file_count(), 3u);
  EXPECT_FALSE(tree->truncated());

  // Asking for the root with a trailing "//" still matches it, giving its three children a, three
  // and empty.
  auto top = tree->children_of(d.path() + "//");
  std::uint64_t sum = 0;
  for (auto& child : top) sum += child.size;
  EXPECT_EQ(top.size(), 3u);
  // A folder's size holds everything below it, so a counts both a/one and a/b/two.
  EXPECT_EQ(sum, allocated_size(a) + allocated_size(b) + allocated_size(c));
  EXPECT_EQ(tree->dir_size(d / "a/"), allocated_size(a) + allocated_size(b));
  EXPECT_EQ(tree->dir_size(d / "empty"), 0u);
  EXPECT_TRUE(tree->children_of(d / "three").empty());
  EXPECT_TRUE(tree->children_of("/elsewhere").empty());
  auto in_a = tree->entries_within(d / "a");
  EXPECT_EQ(in_a.size(), 3u);
  for (auto i : in_a) EXPECT_EQ(tree->path(i).rfind(d / "a/", 0), 0u) << tree->path(i);

  // Served from the cache, also for a folder inside the root.
  auto before = scan_testing::walks_started();
  // d/a was recorded in the root's tree, so the same pointer comes back without a new walk.
  EXPECT_EQ(obtain_tree(d / "a", false, fresh_flag(), nullptr), tree);
  EXPECT_EQ(scan_testing::walks_started(), before);
  clear_scan_cache();
  EXPECT_NE(obtain_tree(d / "a", false, fresh_flag(), nullptr), tree);
  scan_testing::reset();
}

TEST(Walk, ALinkedFolderInsideACachedTreeIsWalkedItself) {
  scan_testing::reset();
  ScratchDir d;
  std::string inside = d.write("real/file", 9000);
  d.symlink(d / "real", "link");
  TreePtr outer = obtain_tree(d.path(), false, fresh_flag(), nullptr);
  ASSERT_EQ(outer->children_of(d / "link").size(), 0u);  // links are not recorded

  // The outer tree has no entry for the link, so its path is walked as a root of its own, and its
  // children carry the link's path.
  TreePtr linked = obtain_tree(d / "link", false, fresh_flag(), nullptr);
  ASSERT_NE(linked, outer);
  auto children = linked->children_of(d / "link");
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].path, d / "link/file");
  EXPECT_EQ(children[0].size, allocated_size(inside));
  // The real folder is still served from the outer tree.
  EXPECT_EQ(obtain_tree(d / "real", false, fresh_flag(), nullptr), outer);
  scan_testing::reset();
}
