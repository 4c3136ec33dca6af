/*
 * Checks that measure_allocated_bytes adds up the blocks held by every entry under a location that
 * is not a folder, sizes symbolic links as links without going through them, and reaches trees
 * deeper than one path can spell. Each expected total is built from allocated_size of the very
 * entries created, so the tests hold whatever block size the file system uses.
 */
#include "cleanup/xcode_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// The scratch folder's clean-up works with whole paths, which this tree is too deep for.
void remove_chain(int at, const std::string& name) {
  // Each level is opened relative to its parent's descriptor, so no whole path is ever spelled;
  // the file is unlinked where it exists, the deeper levels are removed by the recursive call, and
  // then this one.
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    unlinkat(fd, "bottom", 0);
    remove_chain(fd, name);
    close(fd);
  }
  // At the deepest call the name does not exist, so both the open and this removal fail with no
  // effect; higher up, the folder is already empty by this point.
  unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

TEST(AllocatedWalk, CountsEveryNonDirectoryOnceAPathAndNeverFollowsLinks) {
  ScratchDir dir;
  ScratchDir elsewhere;
  // The 1 MiB files outside the tree would lift the total past the bound checked at the end if
  // either link were followed.
  std::string big_outside = elsewhere.write("big", 1 << 20);
  std::string folder_outside = elsewhere.mkdir("folder");
  elsewhere.write("folder/inner", 1 << 20);

  std::string root = dir.mkdir("root");
  std::uint64_t expected = 0;
  for (const char* rel : {"root/a", "root/.hidden", "root/sub/b", "root/sub/deeper/c", "root/.dot-dir/d"})
    expected += allocated_size(dir.write(rel, 30000));
  dir.mkdir("root/empty/also-empty");
  // A second path to the same data adds its blocks again, since the count goes by path.
  ASSERT_EQ(link((dir / "root/a").c_str(), (dir / "root/sub/hard-link-to-a").c_str()), 0);
  expected += allocated_size(dir / "root/sub/hard-link-to-a");
  // A link with blocks of its own, which count.
  expected += allocated_size(dir.symlink(long_spelling(big_outside), "root/link-to-file"));
  expected += allocated_size(dir.symlink(folder_outside, "root/link-to-folder"));
  // A FIFO holds no blocks and adds nothing to the expected total.
  ASSERT_EQ(mkfifo((dir / "root/fifo").c_str(), 0644), 0);

  // A sparse file counts the blocks it holds, not its length.
  int fd = open((dir / "root/sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
  close(fd);
  expected += allocated_size(dir / "root/sparse");

  EXPECT_EQ(measure_allocated_bytes(root), expected);
  EXPECT_LT(measure_allocated_bytes(root), 1u << 20);  // nothing behind the links was counted
}

TEST(AllocatedWalk, TheLocationItself) {
  ScratchDir dir;
  std::string file = dir.write("file", 5000);
  std::string folder = dir.mkdir("folder");
  dir.write("folder/x", 1 << 20);
  std::string link = dir.symlink(folder, "link");

  EXPECT_EQ(measure_allocated_bytes(file), allocated_size(file));
  EXPECT_EQ(measure_allocated_bytes(link), allocated_size(link));
  // A missing location measures 0 rather than failing, and a chain of empty folders also measures
  // 0.
  EXPECT_EQ(measure_allocated_bytes(dir / "missing"), 0u);
  EXPECT_EQ(measure_allocated_bytes(dir.mkdir("only/folders/here")), 0u);
}

TEST(AllocatedWalk, WideAndDeepTrees) {
  ScratchDir dir;
  std::string wide = dir.mkdir("wide");
  std::uint64_t expected = 0;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 5; ++j)
      expected += allocated_size(dir.write("wide/d" + std::to_string(i) + "/s" + std::to_string(j) + "/f", 100));
  EXPECT_EQ(measure_allocated_bytes(wide), expected);

  // Deeper than any path the system would accept in one piece: built and measured relative to
  // open folders.
  std::string deep = dir.mkdir("deep");
  int at = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  const std::string name(200, 'n');
  for (int depth = 0; depth < 40; ++depth) {
    ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
    int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    ASSERT_GE(next, 0);
    at = next;
  }
  int file = openat(at, "bottom", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(file, 0);
  std::string data(10000, 'z');
  ASSERT_EQ(write(file, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  struct stat st;
  ASSERT_EQ(fstat(file, &st), 0);
  close(file);
  close(at);
  // st_blocks counts 512-byte units: with 4096-byte blocks, the 10000 bytes take three blocks,
  // st_blocks is 24 and the total is 12288.
  EXPECT_EQ(measure_allocated_bytes(deep), static_cast<std::uint64_t>(st.st_blocks) * 512);

  int top = open(deep.c_str(), O_RDONLY | O_DIRECTORY);
  remove_chain(top, name);
  close(top);
}
