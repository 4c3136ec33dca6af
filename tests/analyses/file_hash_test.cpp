#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "analyses/file_hash.h"
#include "hash_test_util.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

TEST(FileHash, MatchesB3sumAroundTheChunkBoundary) {
  if (!b3sum_of("/dev/null")) GTEST_SKIP() << "b3sum is not installed";
  ScratchDir d;
  std::vector<std::uint8_t> buffer(kHashReadSize);
  const std::size_t k = kHashReadSize;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{1025},
                           k - 1, k, k + 1, 2 * k - 1, 2 * k, 2 * k + 1, 16 * k + 3}) {
    std::string p = d.write_text("f" + std::to_string(size), seeded_bytes(size, size));
    HashOutcome whole = hash_open_file(platform::RegularFile(p), buffer, false);
    ASSERT_EQ(whole.kind, HashOutcome::Kind::Complete) << size;
    EXPECT_EQ(digest_hex(whole.digest), *b3sum_of(p)) << size;

    // A pass that stops after the first buffer agrees on whatever it read in full.
    HashOutcome h = hash_open_file(platform::RegularFile(p), buffer, true);
    if (size <= k) {
      EXPECT_EQ(h.kind, HashOutcome::Kind::Complete) << size;
      EXPECT_EQ(h.digest, whole.digest) << size;
    } else {
      EXPECT_EQ(h.kind, HashOutcome::Kind::Prefix) << size;
      std::string head = d.write_text("head", seeded_bytes(size, size).substr(0, k));
      EXPECT_EQ(digest_hex(h.digest), *b3sum_of(head)) << size;
    }
  }
}

// A FIFO without a writer would block a plain open for ever; such candidates, directories and
// links are refused at once, like files that cannot be opened.
TEST(FileHash, RefusesAnythingButRegularFilesWithoutBlocking) {
  ScratchDir d;
  std::string fifo = d / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::string dir = d.mkdir("dir");
  std::string target = d.write("target", 10);
  std::string link = d.symlink(target, "link");
  std::vector<std::uint8_t> buffer(kHashReadSize);
  for (const std::string& p : {fifo, dir, link, d / "missing", std::string("/dev/null")}) {
    EXPECT_FALSE(platform::RegularFile(p).ok()) << p;
    EXPECT_EQ(hash_open_file(platform::RegularFile(p), buffer, false).kind, HashOutcome::Kind::Failed) << p;
  }
  EXPECT_TRUE(platform::RegularFile(target).ok());
}

// A pass reads the length the file had when it was opened and not a byte more: a file that grows
// or shrinks meanwhile, or a pseudo-file that reports length 0 but has content, is not the file
// of that length and fails.
TEST(FileHash, HashesExactlyTheOpenedLength) {
  ScratchDir d;
  std::vector<std::uint8_t> buffer(kHashReadSize);
  const std::size_t k = kHashReadSize;
  enum class Change { None, Grow, Shrink };
  struct Case {
    std::size_t size;
    Change change;
    bool prefix_only;
    HashOutcome::Kind expected;
  } cases[] = {
      {10, Change::None, false, HashOutcome::Kind::Complete},
      {10, Change::Grow, false, HashOutcome::Kind::Failed},
      {10, Change::Shrink, false, HashOutcome::Kind::Failed},
      {0, Change::Grow, false, HashOutcome::Kind::Failed},
      {k, Change::Grow, false, HashOutcome::Kind::Failed},
      {3 * k, Change::Grow, false, HashOutcome::Kind::Failed},
      {3 * k, Change::Shrink, false, HashOutcome::Kind::Failed},
      // The first buffer of a longer file says nothing about its end.
      {3 * k, Change::Grow, true, HashOutcome::Kind::Prefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << static_cast<int>(c.change) << " " << c.prefix_only);
    std::string p = d.write_text("f", seeded_bytes(c.size, 3));
    platform::RegularFile f(p);
    ASSERT_TRUE(f.ok());
    if (c.change == Change::Grow) d.write_text("f", seeded_bytes(c.size + 1, 3));
    if (c.change == Change::Shrink) ASSERT_EQ(truncate(p.c_str(), static_cast<off_t>(c.size - 1)), 0);
    EXPECT_EQ(hash_open_file(f, buffer, c.prefix_only).kind, c.expected);
  }
  // Length 0, yet it has content and might never end.
  platform::RegularFile status("/proc/self/status");
  if (!status.ok()) GTEST_SKIP() << "no /proc here";
  ASSERT_EQ(status.status().st_size, 0);
  EXPECT_EQ(hash_open_file(status, buffer, false).kind, HashOutcome::Kind::Failed);
}

// A set stop flag ends a long pass within a few MiB rather than at the end of the file.
TEST(FileHash, AStopFlagEndsALongPass) {
  ScratchDir d;
  std::string p = d / "sparse";
  int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
  close(fd);
  std::vector<std::uint8_t> buffer(kHashReadSize);
  std::atomic<bool> stop{false};
  platform::RegularFile going(p);
  EXPECT_EQ(hash_open_file(going, buffer, false, &stop).kind, HashOutcome::Kind::Complete);
  stop = true;
  platform::RegularFile stopped(p);
  EXPECT_EQ(hash_open_file(stopped, buffer, false, &stop).kind, HashOutcome::Kind::Failed);
  EXPECT_LE(lseek(stopped.fd(), 0, SEEK_CUR), static_cast<off_t>(kHashStopCheckBytes + kHashReadSize));
}
