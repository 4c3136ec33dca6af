// Permanent deletion: recursion that never follows a link, failures reported with the system's text,
// and the check right before acting that the approved item is still the one at its path.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/sys_error.h"
#include "removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Root may remove anything but an immutable item, so that is how a folder that cannot be emptied is
// made. Cleared again at the end so that the scratch folder can go.
class Immutable {
 public:
  explicit Immutable(const std::string& path) : path_(path) { ok_ = set(true); }
  ~Immutable() {
    if (ok_) set(false);
  }
  bool ok() const { return ok_; }

 private:
  bool set(bool on) {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }
  std::string path_;
  bool ok_ = false;
};

using RemovalDelete = RemovalTest;

}  // namespace

TEST_F(RemovalDelete, LinksInsideAFolderGoAsLinksAndTheirTargetsStay) {
  write("Documents/precious");
  write("Library/Caches/app/data/file");
  symlink(H("Documents/precious"), "Library/Caches/app/to_file");
  symlink(H("Documents"), "Library/Caches/app/data/to_folder");
  symlink(H("nowhere"), "Library/Caches/app/dangling");
  auto o = outcome("delete_paths", H("Library/Caches/app"));
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(exists(H("Library/Caches/app")));
  EXPECT_TRUE(exists(H("Documents/precious")));
  EXPECT_TRUE(exists(H("Library/Caches")));
}

TEST_F(RemovalDelete, FilesFifosAndDeepTreesAreRemoved) {
  write("Library/Caches/one.bin");
  mkdir("Library/Caches/fifo_dir");
  ASSERT_EQ(mkfifo(H("Library/Caches/fifo_dir/pipe").c_str(), 0600), 0);
  std::string deep = "Library/Caches/deep";
  for (int i = 0; i < 300; ++i) deep += "/d";
  write(deep + "/leaf");
  auto got = outcomes("delete_paths",
                      {H("Library/Caches/one.bin"), H("Library/Caches/fifo_dir"), H("Library/Caches/deep")});
  for (auto& o : got) EXPECT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(exists(H("Library/Caches/one.bin")));
  EXPECT_FALSE(exists(H("Library/Caches/fifo_dir")));
  EXPECT_FALSE(exists(H("Library/Caches/deep")));
}

TEST_F(RemovalDelete, AFolderThatCannotBeEmptiedStopsWithTheSystemErrorAndKeepsTheRest) {
  write("Library/Caches/app/locked/inner");
  Immutable locked(H("Library/Caches/app/locked"));
  if (!locked.ok()) GTEST_SKIP() << "the file system here cannot mark a folder immutable";
  write("Library/Caches/other/file");
  auto got = outcomes("delete_paths", {H("Library/Caches/app"), H("Library/Caches/other")});
  EXPECT_FALSE(got[0].ok);
  EXPECT_EQ(got[0].error, system_error_text(EPERM));
  EXPECT_TRUE(exists(H("Library/Caches/app/locked/inner")));
  EXPECT_TRUE(got[1].ok) << got[1].error;
  EXPECT_FALSE(exists(H("Library/Caches/other")));
}

TEST_F(RemovalDelete, AnItemSwappedAfterApprovalIsLeftAlone) {
  write("Library/Caches/app/file");
  write("Library/Caches/blob");
  auto folder = approve_deletable(H("Library/Caches/app"), H(""));
  auto blob = approve_deletable(H("Library/Caches/blob"), H(""));
  ASSERT_TRUE(folder && blob);

  // The folder becomes a link to the documents, the file a different file of the same name.
  write("Documents/precious");
  std::filesystem::rename(H("Library/Caches/app"), H("Library/Caches/app.old"));
  symlink(H("Documents"), "Library/Caches/app");
  std::filesystem::rename(H("Library/Caches/blob"), H("Library/Caches/blob.old"));
  write("Library/Caches/blob", "new");

  FakeTrash trash;
  EXPECT_EQ(delete_approved(*folder), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(trash_approved(*folder), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(delete_approved(*blob), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(trash_approved(*blob), std::optional<std::string>(kNotFoundText));
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(exists(H("Documents/precious")));
  EXPECT_TRUE(exists(H("Library/Caches/blob")));
}

TEST_F(RemovalDelete, AParentSwappedForALinkAfterApprovalIsNotFollowed) {
  write("Library/Caches/app/sub/file");
  auto item = approve_deletable(H("Library/Caches/app/sub"), H(""));
  ASSERT_TRUE(item);
  // Same names, but the parent now leads elsewhere: a lookup by the whole path would follow it.
  scratch().write_text("elsewhere/sub/file", "x");
  std::filesystem::rename(H("Library/Caches/app"), H("Library/Caches/app.old"));
  std::filesystem::create_directory_symlink(outside("elsewhere"), H("Library/Caches/app"));
  EXPECT_EQ(delete_approved(*item), std::optional<std::string>(kNotFoundText));
  EXPECT_TRUE(exists(outside("elsewhere/sub/file")));
}
