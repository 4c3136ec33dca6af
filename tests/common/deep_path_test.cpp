#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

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

// The removal reaches the folder of an approved item this way right before it acts: a link anywhere
// on the way, the last folder included, is refused, whether the path is taken in one lookup or, past
// the system's limit, one folder at a time.
TEST(DeepPath, AFolderIsOpenedWithoutLinksOnTheWayAtAnyLength) {
  ScratchDir d;
  DeepChain chain(d.path(), 2 * PATH_MAX);
  for (const std::string& base : {d.path(), chain.bottom()}) {
    SCOPED_TRACE(base.size() < PATH_MAX ? "short" : "long");
    const bool deep = base.size() >= PATH_MAX;
    const std::string real = base + "/real", file = real + "/file";
    if (deep) {
      chain.mkdir("real/sub");
      chain.write("real/file", "x");
      chain.symlink("real", "link");
    } else {
      ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((real + "/sub").c_str(), 0755), 0);
      close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      ASSERT_EQ(::symlink(real.c_str(), (base + "/link").c_str()), 0);
    }
    struct Case {
      std::string path;
      int error;  // 0, or an errno a link or a non-folder may give
      int other;
    } cases[] = {
        {real + "/sub", 0, 0},
        {real + "//sub/", 0, 0},
        {base + "/link/sub", ENOTDIR, ELOOP},
        {base + "/link", ENOTDIR, ELOOP},
        {real + "/missing", ENOENT, ENOENT},
        {file, ENOTDIR, ENOTDIR},
        {"relative/path", EINVAL, EINVAL},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path.substr(c.path.size() > 30 ? c.path.size() - 30 : 0));
      const int fd = open_folder_without_links(c.path, O_PATH | O_DIRECTORY);
      if (c.error == 0) {
        ASSERT_GE(fd, 0) << std::strerror(-fd);
        struct stat held, named;
        EXPECT_EQ(fstat(fd, &held), 0);
        EXPECT_EQ(deep_stat(c.path, named, false), 0);
        EXPECT_EQ(held.st_ino, named.st_ino);
        close(fd);
      } else {
        EXPECT_TRUE(fd == -c.error || fd == -c.other) << fd;
        if (fd >= 0) close(fd);
      }
    }
  }
}
