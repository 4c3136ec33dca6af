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
    auto mine = hash_file(p, buffer);
    ASSERT_TRUE(mine) << size;
    EXPECT_EQ(digest_hex(*mine), *b3sum_of(p)) << size;

    // A pass that stops after the first buffer agrees on whatever it read in full.
    CandidateFile f(p);
    HashOutcome h = hash_open_file(f, buffer, true);
    if (size <= k) {
      EXPECT_EQ(h.kind, HashOutcome::Kind::Complete) << size;
      EXPECT_EQ(h.digest, *mine) << size;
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
    EXPECT_FALSE(CandidateFile(p).ok()) << p;
    EXPECT_FALSE(hash_file(p, buffer)) << p;
  }
  EXPECT_TRUE(CandidateFile(target).ok());
}
