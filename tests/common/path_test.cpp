/*
 * Tests the path helpers: equality and ordering go by components, so repeated separators, a
 * trailing separator and "." are dropped, while ".." stays an ordinary component and letter case
 * and a leading "./" still count.
 */
#include <gtest/gtest.h>

#include "common/path.h"

using namespace orvane;

TEST(Path, EqualityIgnoresRepeatedTrailingSeparatorsAndDot) {
  struct Case { const char* a; const char* b; bool equal; };
  const Case cases[] = {
      {"/a/b", "/a/b", true},       {"/a/b/", "/a/b", true},     {"/a//b", "/a/b", true},
      {"/a/./b", "/a/b", true},     {"/a/b/.", "/a/b", true},    {"//a", "/a", true},
      {"./a", "a", false},          {"/a/../b", "/b", false},    {"/A", "/a", false},
      {"/a", "a", false},           {"/", "//", true},           {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// Whole components only: "/ab" is not within "/a", and "/a/.." is within "/a" because ".." is
// never resolved.
TEST(Path, WithinTakesWholeComponents) {
  struct Case { const char* path; const char* ancestor; bool within; };
  const Case cases[] = {
      {"/a/b", "/a", true},   {"/a", "/a", true},     {"/a/", "/a", true},  {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},  {"/ab", "/a", false},   {"/a/b", "/", true},  {"/a//b/c", "/a/b/", true},
      {"a/b", "/a", false},   {"/a/..", "/a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(path_within(c.path, c.ancestor), c.within) << c.path << " in " << c.ancestor;
}

TEST(Path, OrderingByComponentBytes) {
  // "a/x" orders before "a-b/x" by component, although '-' (0x2d) sorts before '/' (0x2f) as text.
  EXPECT_LT(path_compare("/h/a/node_modules", "/h/a-b/node_modules"), 0);
  EXPECT_LT(path_compare("/h/a", "/h/a/b"), 0);
  EXPECT_EQ(path_compare("/h/a/", "/h//a"), 0);
  // Bytes compare unsigned: a non-ASCII byte orders after every ASCII one.
  EXPECT_LT(path_compare("/h/z", "/h/\xc3\xa9"), 0);
  // The first differing component decides: "b" orders after "a", whatever follows.
  EXPECT_GT(path_compare("/h/b", "/h/a/z"), 0);
}

TEST(Path, PartsOfAPath) {
  EXPECT_EQ(path_parent("/a/b/"), "/a");
  EXPECT_EQ(path_parent("/a"), "/");
  // The root has no parent and yields an empty string, while its last component is "/" itself.
  EXPECT_EQ(path_parent("/"), "");
  EXPECT_EQ(path_last_component("/a/b//"), "b");
  EXPECT_EQ(path_last_component("/"), "/");
  EXPECT_EQ(normalize_path("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(normalize_path("//"), "/");
  EXPECT_EQ(normalize_path("/a/../b"), "/a/../b");
  EXPECT_EQ(join_path("/h", "x"), "/h/x");
  EXPECT_EQ(join_path("/h/", "x"), "/h/x");
  // An empty base gives the bare name, with no separator before it.
  EXPECT_EQ(join_path("", "x"), "x");
}
