// The scanned tree's queries: path matching by components, directory sizes as the builder wrote
// them, restriction to a folder, and readers side by side.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "scan/scan_tree.h"
#include "support/tree_builder.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// /r: a/ (f1 100, b/ (f2 20), empty/), ab/ (f3 7), top 1. Built as the walker does: one batch per
// directory, before the batches of its subdirectories.
void fill(ScanTree& t) {
  std::uint32_t a = append(t, kNoEntry, "a", 0, true);
  std::uint32_t ab = append(t, kNoEntry, "ab", 0, true);
  append(t, kNoEntry, "top", 1, false);
  t.set_root_children(0, 3);
  std::uint32_t first = append(t, a, "f1", 100, false);
  std::uint32_t b = append(t, a, "b", 0, true);
  std::uint32_t empty = append(t, a, "empty", 0, true);
  set_children(t, a, first, 3);
  set_children(t, empty, static_cast<std::uint32_t>(t.size()), 0);
  set_children(t, ab, append(t, ab, "f3", 7, false), 1);
  set_children(t, b, append(t, b, "f2", 20, false), 1);
  sum_totals(t);
  t.finish(4, false);
}

std::vector<std::string> child_paths(const ScanTree& t, std::string_view p) {
  std::vector<std::string> out;
  for (auto& c : t.children_of(p)) out.push_back(c.path);
  return out;
}

}  // namespace

TEST(Tree, ChildrenAndSizesMatchByComponents) {
  ScanTree t("/r");
  fill(t);
  const std::vector<std::string> top{"/r/a", "/r/ab", "/r/top"};
  for (const char* spelling : {"/r", "/r/", "//r//", "/r/."}) EXPECT_EQ(child_paths(t, spelling), top) << spelling;
  for (const char* spelling : {"/r/a", "/r/a/", "/r//a", "/r/./a"})
    EXPECT_EQ(child_paths(t, spelling), (std::vector<std::string>{"/r/a/f1", "/r/a/b", "/r/a/empty"})) << spelling;

  auto kids = t.children_of("/r");
  std::uint64_t sum = 0;
  for (auto& c : kids) sum += c.size;
  EXPECT_EQ(sum, 128u);
  EXPECT_EQ(t.dir_size("/r"), 128u);
  EXPECT_EQ(kids[0].size, 120u);
  EXPECT_EQ(kids[0].name, "a");
  EXPECT_TRUE(kids[0].is_dir);
  EXPECT_EQ(t.dir_size("/r/a/b/"), 20u);
  EXPECT_EQ(t.dir_size("/r/ab"), 7u);

  struct Empty {
    const char* path;
    const char* why;
  };
  for (Empty e : {Empty{"/r/a/empty", "an empty folder"}, Empty{"/r/top", "a file"},
                  Empty{"/r/abc", "a sibling that extends a name"}, Empty{"/elsewhere", "outside the tree"},
                  Empty{"/", "the folder above the root"}, Empty{"/r/a/../ab", "'..' is not resolved"}}) {
    EXPECT_TRUE(t.children_of(e.path).empty()) << e.why;
    EXPECT_EQ(t.dir_size(e.path), 0u) << e.why;
  }
}

TEST(Tree, PathsKeepTheRootAsRequested) {
  ScanTree t("/r/");
  fill(t);
  EXPECT_EQ(t.path(3), "/r/a/f1");
  EXPECT_EQ(child_paths(t, "/r")[0], "/r/a");
  ScanTree slash("/");
  slash.set_root_children(0, 1);
  append(slash, kNoEntry, "etc", 0, true);
  EXPECT_EQ(slash.path(0), "/etc");
  EXPECT_EQ(child_paths(slash, "/"), std::vector<std::string>{"/etc"});
}

TEST(Tree, EntriesWithinAFolder) {
  ScanTree t("/r");
  fill(t);
  auto paths = [&](std::string_view root) {
    std::vector<std::string> out;
    for (auto i : t.entries_within(root)) out.push_back(t.path(i));
    return out;
  };
  EXPECT_EQ(paths("/r/a/"), (std::vector<std::string>{"/r/a/f1", "/r/a/b", "/r/a/empty", "/r/a/b/f2"}));
  EXPECT_EQ(paths("/r/ab"), std::vector<std::string>{"/r/ab/f3"});
  EXPECT_EQ(paths("/r").size(), t.size());
  EXPECT_TRUE(paths("/r/top").empty());
  EXPECT_TRUE(paths("/x").empty());
}

TEST(Tree, ConcurrentReadersSeeTheSameSizes) {
  // Wide enough that a listing takes a moment.
  ScanTree t("/w");
  const std::uint32_t dirs = 2000;
  for (std::uint32_t i = 0; i < dirs; ++i) append(t, kNoEntry, std::string("d").append(std::to_string(i)), 0, true);
  t.set_root_children(0, dirs);
  for (std::uint32_t i = 0; i < dirs; ++i) {
    auto first = static_cast<std::uint32_t>(t.size());
    for (std::uint32_t k = 0; k < 50; ++k) append(t, i, std::string("f").append(std::to_string(k)), i + k, false);
    set_children(t, i, first, 50);
  }
  sum_totals(t);
  std::atomic<bool> go{false};
  std::vector<std::vector<ChildEntry>> seen(8);
  std::vector<std::thread> threads;
  for (auto& out : seen)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      out = t.children_of("/w");
    });
  go.store(true);
  for (auto& th : threads) th.join();
  for (auto& out : seen) {
    ASSERT_EQ(out.size(), dirs);
    for (std::uint32_t i = 0; i < dirs; ++i) {
      EXPECT_EQ(out[i].size, 50u * i + 1225u);
      EXPECT_EQ(out[i].path, seen[0][i].path);
    }
  }
}

TEST(Tree, PackedFieldsHoldTheirLimitsAcrossChunks) {
  // More folders and entries than one storage chunk holds, names of every length up to 255 bytes
  // (their arena crosses several chunks) and sizes above 32 bits, in folders and in their totals.
  ScanTree t("/big");
  const std::uint32_t dirs = 40'000;
  auto dir_name = [](std::uint32_t i) {
    std::string n = std::to_string(i) + "-";
    n.resize(1 + i % ScanTree::kMaxName, 'a' + i % 26);
    return n;
  };
  for (std::uint32_t i = 0; i < dirs; ++i) ASSERT_EQ(append(t, kNoEntry, dir_name(i), 0, true), i);
  t.set_root_children(0, dirs);
  const std::uint64_t big = (std::uint64_t{1} << 33) + 5;
  for (std::uint32_t i = 0; i < dirs; ++i) {
    auto first = static_cast<std::uint32_t>(t.size());
    append(t, i, "f", big + i, false);
    append(t, i, std::string(ScanTree::kMaxName, 'z'), 1, false);
    set_children(t, i, first, 2);
  }
  EXPECT_EQ(append(t, kNoEntry, std::string(ScanTree::kMaxName + 1, 'x'), 0, false), kNoEntry)
      << "a name longer than the tree stores is refused";
  ASSERT_EQ(t.size(), 3u * dirs);
  sum_totals(t);

  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < dirs; ++i) {
    ASSERT_EQ(t.name(i), dir_name(i)) << i;
    ASSERT_TRUE(t.is_dir(i));
    ASSERT_EQ(t.entry_size(i), 0u);
    ASSERT_EQ(t.dir_size_at(i), big + i + 1) << i;
    std::uint32_t f = t.child_range(i).first;
    ASSERT_EQ(t.entry_size(f), big + i);
    ASSERT_EQ(t.name(f + 1).size(), ScanTree::kMaxName);
    ASSERT_EQ(t.parent(f + 1), i);
    total += big + i + 1;
  }
  EXPECT_EQ(t.dir_size("/big"), total);
  std::uint32_t last = dirs - 1;
  auto kids = t.children_of("/big/" + dir_name(last));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].size, big + last);
  EXPECT_EQ(kids[1].path, "/big/" + dir_name(last) + "/" + std::string(ScanTree::kMaxName, 'z'));
}

// The tail of the last chunk is handed back once the tree is complete; an array that grows again
// afterwards still keeps what it held and takes new elements in that room.
TEST(ChunkedArray, GrowsAgainAfterGivingBackItsTail) {
  ChunkedArray<std::uint32_t, 20> a;  // 4 MiB chunks, mapped as huge pages where the kernel can
  for (std::uint32_t i = 0; i < 1000; ++i) a.push_back(i * 3);
  std::size_t before = a.memory_bytes();
  a.release_unused();
  EXPECT_LT(a.memory_bytes(), before);
  for (std::uint32_t i = 1000; i < (1u << 20) + 5; ++i) a.push_back(i * 3);
  for (std::uint32_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], i * 3) << i;
  ChunkedArray<FolderRange, 4> ranges;  // constructed elements: their room is never given back
  ranges.grow(3);
  ranges.release_unused();
  ranges.grow(20);
  for (std::size_t i = 0; i < ranges.size(); ++i) EXPECT_EQ(ranges[i].first, kNoEntry);
}

// A directory's node holds a total of up to 48 bits; larger ones live in a table beside the nodes.
// Totals on both sides of that edge, one of them summed into its parent's, stay exact, whether they
// are written one after another, each folder's summed from its entries, or at once from several
// threads, as the walker writes them.
TEST(Tree, FolderTotalsPastANodesBitsStayExact) {
  constexpr std::uint64_t k48 = std::uint64_t{1} << 48;
  struct Folder {
    const char* name;
    std::vector<std::uint64_t> files;
    std::uint64_t total;
  };
  const std::vector<Folder> folders = {
      {"largest-held", {k48 - 3, 1}, k48 - 2},
      {"the-marker-itself", {k48 - 2, 1}, k48 - 1},
      {"just-past", {k48}, k48},
      {"far-past", {std::uint64_t{1} << 62, std::uint64_t{1} << 62, 7}, (std::uint64_t{1} << 63) + 7},
      {"small", {5}, 5},
      {"empty", {}, 0},
  };
  // outer/ holds inner/ (a total past the edge) and a file of its own.
  const std::uint64_t inner_total = k48 + 1, outer_total = inner_total + 9;
  std::uint64_t root_total = outer_total;
  for (const auto& f : folders) root_total += f.total;

  for (bool from_threads : {false, true}) {
    SCOPED_TRACE(from_threads ? "written from several threads" : "summed folder by folder");
    ScanTree t("/big");
    std::vector<std::uint32_t> dirs;
    for (const auto& f : folders) dirs.push_back(append(t, kNoEntry, f.name, 0, true));
    std::uint32_t outer = append(t, kNoEntry, "outer", 0, true);
    t.set_root_children(0, static_cast<std::uint32_t>(t.size()));
    for (std::size_t i = 0; i < folders.size(); ++i) {
      auto first = static_cast<std::uint32_t>(t.size());
      for (std::size_t k = 0; k < folders[i].files.size(); ++k)
        append(t, dirs[i], "f" + std::to_string(k), folders[i].files[k], false);
      set_children(t, dirs[i], first, static_cast<std::uint32_t>(folders[i].files.size()));
    }
    std::uint32_t inner = append(t, outer, "inner", 0, true);
    append(t, outer, "own", 9, false);
    set_children(t, outer, inner, 2);
    auto first = static_cast<std::uint32_t>(t.size());
    append(t, inner, "a", k48, false);
    append(t, inner, "b", 1, false);
    set_children(t, inner, first, 2);

    if (from_threads) {
      std::vector<std::thread> writers;
      for (std::size_t i = 0; i < folders.size(); ++i)
        writers.emplace_back([&, i] { t.set_total(*t.total_place(dirs[i]), folders[i].total); });
      writers.emplace_back([&] { t.set_total(*t.total_place(inner), inner_total); });
      writers.emplace_back([&] { t.set_total(*t.total_place(outer), outer_total); });
      writers.emplace_back([&] { t.set_total(*t.root_total_place(), root_total); });
      for (auto& w : writers) w.join();
    } else {
      sum_totals(t);
    }
    t.finish(0, false);

    auto top = t.children_of("/big");
    ASSERT_EQ(top.size(), folders.size() + 1);
    for (std::size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(top[i].size, folders[i].total) << folders[i].name;
      EXPECT_EQ(t.dir_size_at(dirs[i]), folders[i].total) << folders[i].name;
      EXPECT_EQ(t.dir_size("/big/" + std::string(folders[i].name)), folders[i].total) << folders[i].name;
      EXPECT_EQ(t.entry_size(dirs[i]), 0u) << folders[i].name;
    }
    EXPECT_EQ(top.back().size, outer_total);
    auto below = t.children_of("/big/outer");
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].size, inner_total);
    EXPECT_EQ(below[1].size, 9u);
    EXPECT_EQ(t.dir_size("/big"), root_total);
  }
}
