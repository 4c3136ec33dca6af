#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

#include "platform/deep_path.h"
#include "support/deep_tree.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

TEST(DeepPath, ReachesPathsLongerThanTheSystemTakesWhole) {
  ScratchDir d;
  DeepChain chain(d.path(), 2 * PATH_MAX);
  const std::string file = chain.write("file", "content");
  struct stat st;
  ASSERT_NE(stat(file.c_str(), &st), 0);
  ASSERT_EQ(errno, ENAMETOOLONG);

  ASSERT_EQ(deep_stat(file, st, true), 0);
  EXPECT_EQ(st.st_size, 7);
  int fd = deep_open(file, O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(read(fd, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "content");
  close(fd);

  struct Case {
    std::string path;
    int error;
    bool dir;
  } cases[] = {
      {chain.bottom(), 0, true},
      {chain.bottom() + "//", 0, true},
      {chain.bottom() + "/./file", 0, false},
      {chain.bottom() + "/missing", ENOENT, false},
      {chain.bottom() + "/missing/file", ENOENT, false},
      {file + "/below", ENOTDIR, false},
      {d.path(), 0, true},
      {std::string("/tmp\0x", 6), EINVAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(c.path.size() > 40 ? c.path.size() - 40 : 0));
    EXPECT_EQ(deep_stat(c.path, st, true), c.error);
    if (c.error == 0) {
      EXPECT_EQ(S_ISDIR(st.st_mode), c.dir);
    }
    int fd2 = deep_open(c.path, O_RDONLY);
    EXPECT_EQ(fd2 < 0 ? -fd2 : 0, c.error);
    if (fd2 >= 0) close(fd2);
  }
}

// A walk never records a link as a folder, so a link that stands for a folder deep down is not
// gone through; a link in the last place is followed only when asked.
TEST(DeepPath, LinksAmongTheLowerFoldersAreNotFollowed) {
  ScratchDir d;
  DeepChain chain(d.path(), 2 * PATH_MAX);
  chain.write("real/file", "x");
  chain.symlink("real", "link");
  struct stat st;
  EXPECT_EQ(deep_stat(chain.bottom() + "/real/file", st, true), 0);
  EXPECT_NE(deep_stat(chain.bottom() + "/link/file", st, true), 0);
  ASSERT_EQ(deep_stat(chain.bottom() + "/link", st, false), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(deep_stat(chain.bottom() + "/link", st, true), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}
