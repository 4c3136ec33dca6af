// The walker on small trees built in code, at one thread and at several: the
// recorded list, the counters, the entry cap and cancellation must not depend on scheduling.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "scan/walker.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

CancelFlag fresh_flag() { return std::make_shared<std::atomic<bool>>(false); }

struct WalkResult {
  std::shared_ptr<ScanTree> tree;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool truncated = false;
  std::uint64_t progress_calls = 0;
};

// Walks `root` inside an arena of `threads` threads.
WalkResult walk(int threads, const std::string& root, const CancelFlag& cancel, std::size_t cap = kEntryCap,
                WalkProgress progress = nullptr) {
  WalkResult r;
  r.tree = std::make_shared<ScanTree>(root);
  std::atomic<std::uint64_t> calls{0};
  WalkProgress counted = [&](std::uint64_t f, std::uint64_t b, std::string_view d) {
    calls.fetch_add(1);
    if (progress) progress(f, b, d);
  };
  WalkContext ctx;
  ctx.tree = r.tree.get();
  ctx.entry_cap = cap;
  ctx.progress = &counted;
  tbb::task_arena arena(threads);
  arena.execute([&] { walk_directory(root, cancel, ctx); });
  r.files = ctx.files.load();
  r.bytes = ctx.bytes.load();
  r.truncated = ctx.truncated.load();
  r.tree->finish(r.files, r.truncated);
  r.progress_calls = calls.load();
  return r;
}

// Every entry's path, for set comparisons.
std::set<std::string> paths_of(const ScanTree& t) {
  std::set<std::string> out;
  for (std::uint32_t i = 0; i < t.size(); ++i) out.insert(t.path(i));
  return out;
}

// A tree of `dirs` folders, each holding `files` files of one block and the next folder.
void make_chain(const ScratchDir& d, int dirs, int files) {
  std::string rel;
  for (int i = 0; i < dirs; ++i) {
    rel += (rel.empty() ? "" : "/") + std::string("d") + std::to_string(i);
    for (int f = 0; f < files; ++f) d.write(rel + "/f" + std::to_string(f), 100);
  }
}

class Walker : public ::testing::TestWithParam<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Threads, Walker, ::testing::Values(1, 4), [](const auto& info) {
  return std::to_string(info.param) + "threads";
});

TEST_P(Walker, EmptyRootGivesNothing) {
  ScratchDir d;
  auto r = walk(GetParam(), d.path(), fresh_flag());
  EXPECT_EQ(r.tree->size(), 0u);
  EXPECT_EQ(r.files, 0u);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.progress_calls, 1u);  // the root was read
}

TEST_P(Walker, RecordsEveryEntryAfterItsParentWithAllocatedSizes) {
  ScratchDir d;
  std::uint64_t want_bytes = 0;
  for (std::string rel : {"a/one", "a/b/two", "a/b/c/three", "top", "x/y/z/deep"})
    want_bytes += allocated_size(d.write(rel, 3000 + rel.size()));
  d.mkdir("empty");
  d.write("zero", 0);
  // A second name of one file counts its full size again.
  ASSERT_EQ(link((d / "top").c_str(), (d / "a/hard").c_str()), 0);
  want_bytes += allocated_size(d / "top");
  d.symlink(d / "a", "link-dir");
  d.symlink("/nonexistent", "a/dangling");

  auto r = walk(GetParam(), d.path(), fresh_flag());
  const ScanTree& t = *r.tree;
  EXPECT_EQ(paths_of(t), (std::set<std::string>{d / "a", d / "a/one", d / "a/b", d / "a/b/two", d / "a/b/c",
                                               d / "a/b/c/three", d / "top", d / "x", d / "x/y", d / "x/y/z",
                                               d / "x/y/z/deep", d / "empty", d / "zero", d / "a/hard"}));
  EXPECT_EQ(r.files, 7u);
  EXPECT_EQ(r.bytes, want_bytes);
  EXPECT_EQ(r.progress_calls, 8u);  // root, a, a/b, a/b/c, x, x/y, x/y/z, empty
  for (std::uint32_t i = 0; i < t.size(); ++i) {
    // Walk order: a parent precedes everything below it.
    if (t.parent(i) != kNoEntry) {
      EXPECT_LT(t.parent(i), i);
    }
    if (t.is_dir(i))
      EXPECT_EQ(t.entry_size(i), 0u) << t.path(i);
    else
      EXPECT_EQ(t.entry_size(i), allocated_size(t.path(i))) << t.path(i);
  }
}

TEST_P(Walker, FolderOfOnlyLinksContributesItsOwnEntry) {
  ScratchDir d;
  d.mkdir("links");
  d.write("target", 10);
  d.symlink(d / "target", "links/file");
  d.symlink(d.path(), "links/up");
  d.symlink("missing", "links/dangling");
  auto r = walk(GetParam(), d / "links", fresh_flag());
  EXPECT_EQ(r.tree->size(), 0u);
  EXPECT_EQ(r.files, 0u);
  auto all = walk(GetParam(), d.path(), fresh_flag());
  EXPECT_EQ(paths_of(*all.tree), (std::set<std::string>{d / "links", d / "target"}));
}

TEST_P(Walker, CancelledBeforeTheWalkReadsNothing) {
  ScratchDir d;
  make_chain(d, 3, 2);
  auto cancel = fresh_flag();
  cancel->store(true);
  auto r = walk(GetParam(), d.path(), cancel);
  EXPECT_EQ(r.tree->size(), 0u);
  EXPECT_EQ(r.files, 0u);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(r.progress_calls, 0u);
}

TEST_P(Walker, CancelledDuringTheWalkKeepsWhatWasRecorded) {
  ScratchDir d;
  make_chain(d, 30, 2);
  auto cancel = fresh_flag();
  // Set from the first directory's report: the root's batch is still appended, and the chain below
  // it is never read (each directory looks at the flag before it reads).
  auto r = walk(GetParam(), d.path(), cancel, kEntryCap, [&](auto, auto, auto) { cancel->store(true); });
  EXPECT_EQ(paths_of(*r.tree), (std::set<std::string>{d / "d0"}));
  EXPECT_EQ(r.progress_calls, 1u);
}

TEST_P(Walker, EntryCapStopsRecordingNotCounting) {
  ScratchDir d;
  // Ten folders of five entries each below the root's one folder.
  make_chain(d, 10, 4);
  auto full = walk(GetParam(), d.path(), fresh_flag());
  ASSERT_EQ(full.tree->size(), 50u);
  for (std::size_t cap : {1u, 12u, 25u, 49u}) {
    auto r = walk(GetParam(), d.path(), fresh_flag(), cap);
    const ScanTree& t = *r.tree;
    EXPECT_TRUE(r.truncated) << cap;
    EXPECT_GE(t.size(), cap);
    EXPECT_LT(t.size(), cap + 5) << "exceeds the cap by less than one batch";
    EXPECT_EQ(r.files, full.files) << "every file is still counted";
    EXPECT_EQ(r.bytes, full.bytes);
    // A folder whose batch fell past the cap has no children and no size.
    for (std::uint32_t i = 0; i < t.size(); ++i) {
      if (t.is_dir(i) && t.child_range(i).first == kNoEntry) {
        EXPECT_TRUE(t.children_of(t.path(i)).empty());
        EXPECT_EQ(t.dir_size(t.path(i)), 0u);
      }
    }
  }
  auto exact = walk(GetParam(), d.path(), fresh_flag(), 51);
  EXPECT_FALSE(exact.truncated);
  auto reached = walk(GetParam(), d.path(), fresh_flag(), 50);
  EXPECT_TRUE(reached.truncated) << "reaching the cap counts as truncated";
  EXPECT_EQ(reached.tree->size(), 50u);
}

TEST_P(Walker, SubfolderThatCannotBeReadIsRecordedWithoutChildren) {
  ScratchDir d;
  d.write("keep/file", 10);
  d.write("gone/inner/file", 4096);
  d.write("gone/other", 4096);
  // Root ignores permissions, so the folder vanishes instead: its parent has listed it, and it is
  // removed before the walker reads it.
  auto r = walk(GetParam(), d.path(), fresh_flag(), kEntryCap, [&](auto, auto, std::string_view dir) {
    if (dir == d.path()) std::filesystem::remove_all(d / "gone");
  });
  EXPECT_EQ(paths_of(*r.tree), (std::set<std::string>{d / "keep", d / "keep/file", d / "gone"}));
  EXPECT_EQ(r.files, 1u);
  EXPECT_TRUE(r.tree->children_of(d / "gone").empty());
}

TEST_P(Walker, RootThatIsNotAFolderGivesAnEmptyWalk) {
  ScratchDir d;
  std::string file = d.write("file", 10);
  for (const std::string& root : {file, d / "missing"}) {
    auto r = walk(GetParam(), root, fresh_flag());
    EXPECT_EQ(r.tree->size(), 0u);
    EXPECT_EQ(r.files, 0u);
  }
}

TEST_P(Walker, NamesThatAreNotUtf8KeepTheirBytes) {
  ScratchDir d;
  std::string bad = "caf\xe9";
  d.write(bad + "/x\xff.txt", 10);
  auto r = walk(GetParam(), d.path(), fresh_flag());
  EXPECT_EQ(paths_of(*r.tree), (std::set<std::string>{d / bad, d / (bad + "/x\xff.txt")}));
  auto top = r.tree->children_of(d.path());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].path, d / bad);
  EXPECT_EQ(top[0].name, "caf\xef\xbf\xbd");
}

TEST_P(Walker, BatchesWrittenAtOnceKeepEveryEntryInItsPlace) {
  // Many folders read at the same time: each batch is written while others are being written, so
  // every entry must still sit under its own parent with its own name and size.
  ScratchDir d;
  std::set<std::string> want;
  std::map<std::string, std::uint64_t> sizes;
  for (int g = 0; g < 12; ++g) {
    for (int k = 0; k < 25; ++k) {
      std::string dir = "g" + std::to_string(g) + "/folder-" + std::to_string(k);
      want.insert(d / ("g" + std::to_string(g)));
      want.insert(d / dir);
      for (int f = 0; f < 1 + (g * 25 + k) % 13; ++f) {
        std::string p = d.write(dir + "/file" + std::to_string(f), 512 * (f + 1));
        want.insert(p);
        sizes[d / dir] += allocated_size(p);
      }
    }
  }
  auto r = walk(GetParam(), d.path(), fresh_flag());
  const ScanTree& t = *r.tree;
  EXPECT_EQ(paths_of(t), want);
  for (const auto& [dir, total] : sizes) {
    EXPECT_EQ(t.dir_size(dir), total) << dir;
    for (const auto& c : t.children_of(dir)) {
      EXPECT_FALSE(c.is_dir);
      EXPECT_EQ(c.size, allocated_size(c.path)) << c.path;
    }
  }
}

namespace {

// Every folder's size as the serial reference sums it: each recorded file adds its size to every
// folder above it. The walk sums the same totals as folders finish, on whatever threads.
void expect_totals_as_summed_afterwards(const ScanTree& t, const std::string& why) {
  std::vector<std::uint64_t> want(t.size(), 0);
  std::uint64_t root = 0;
  for (std::uint32_t i = 0; i < t.size(); ++i) {
    if (t.is_dir(i)) continue;
    root += t.entry_size(i);
    for (std::uint32_t p = t.parent(i); p != kNoEntry; p = t.parent(p)) want[p] += t.entry_size(i);
  }
  EXPECT_EQ(t.dir_size(t.root()), root) << why;
  for (std::uint32_t i = 0; i < t.size(); ++i)
    if (t.is_dir(i)) ASSERT_EQ(t.dir_size_at(i), want[i]) << why << ": " << t.path(i);
}

}  // namespace

TEST_P(Walker, FolderSizesSummedDuringTheWalkMatchASumAfterIt) {
  ScratchDir d;
  // Wide and deep: folders that finish before, after and while their siblings are read, empty
  // folders, a chain deeper than any thread's share, and sizes of several blocks.
  for (int g = 0; g < 8; ++g)
    for (int k = 0; k < 20; ++k) {
      std::string dir = "w" + std::to_string(g) + "/f" + std::to_string(k);
      for (int f = 0; f <= (g + k) % 5; ++f) d.write(dir + "/x" + std::to_string(f), 700 * (f + 1));
      if (k % 7 == 0) d.mkdir(dir + "/empty");
    }
  make_chain(d, 60, 1);
  auto full = walk(GetParam(), d.path(), fresh_flag());
  expect_totals_as_summed_afterwards(*full.tree, "whole");
  std::uint64_t all = 0;
  for (const auto& c : full.tree->children_of(d.path())) all += c.size;
  EXPECT_EQ(all, full.bytes) << "the root's children hold every byte counted";

  // A truncated tree sums only what it recorded; so does a cancelled one.
  for (std::size_t cap : {1u, 40u, 300u, 700u}) {
    auto r = walk(GetParam(), d.path(), fresh_flag(), cap);
    expect_totals_as_summed_afterwards(*r.tree, "cap " + std::to_string(cap));
  }
  auto cancel = fresh_flag();
  std::atomic<int> reads{0};
  auto r = walk(GetParam(), d.path(), cancel, kEntryCap, [&](auto, auto, auto) {
    if (reads.fetch_add(1) == 30) cancel->store(true);
  });
  expect_totals_as_summed_afterwards(*r.tree, "cancelled");
}

TEST_P(Walker, EveryFolderIsReadByItsFullPathPastTheCapAndTheHeldDescriptors) {
  ScratchDir d;
  // More folders with subfolders than parents keep their descriptor open, names short and long
  // (past any inline string), and a path ending in "/" for the root.
  std::set<std::string> expected{d.path()};
  for (int i = 0; i < 300; ++i) {
    std::string top = (i % 3 == 0 ? "a-folder-with-a-rather-long-name-" : "t") + std::to_string(i);
    expected.insert(d.mkdir(top));
    for (const char* sub : {"s", "a-subfolder-name-longer-than-sixteen"}) {
      std::string rel = top + "/" + sub;
      d.write(rel + "/f", 100);
      expected.insert(d / rel);
    }
  }
  for (std::size_t cap : {kEntryCap, std::size_t{1}, std::size_t{500}}) {
    for (const std::string& root : {d.path(), d.path() + "/"}) {
      std::mutex m;
      std::set<std::string> read;
      auto r = walk(GetParam(), root, fresh_flag(), cap, [&](auto, auto, std::string_view dir) {
        std::lock_guard lock(m);
        std::string p(dir);
        if (p.size() > 1 && p.back() == '/') p.pop_back();
        read.insert(p);
      });
      EXPECT_EQ(read, expected) << "cap " << cap << ", root " << root;
      EXPECT_EQ(r.files, 600u) << "cap " << cap;
      expect_totals_as_summed_afterwards(*r.tree, "cap " + std::to_string(cap));
    }
  }
}

TEST_P(Walker, FolderLargerThanOneReadBufferIsReadWhole) {
  ScratchDir d;
  d.mkdir("big");
  // 64-byte records: 6,000 of them need two 256 KiB buffers.
  std::set<std::string> want;
  std::string pad(40, 'n');
  for (int i = 0; i < 6000; ++i) {
    std::string p = d / ("big/" + pad + std::to_string(i));
    int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    want.insert(p);
  }
  auto r = walk(GetParam(), d / "big", fresh_flag());
  EXPECT_EQ(r.files, 6000u);
  EXPECT_EQ(paths_of(*r.tree), want);
}
