// Permanent deletion: recursion that never follows a link, failures reported with the system's text,
// and the check right before acting that the approved item is still the one at its path.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/sys_error.h"
#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

using RemovalDelete = RemovalTest;

}  // namespace

// This covers a link to a file, a link to a folder nested one level down, and a dangling link.
// Each must go as a link while the things they point to stay.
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
  // Deleting app removes only app; its parent folder remains.
  EXPECT_TRUE(exists(H("Library/Caches")));
}

// A FIFO must be removed as an entry, and the deep tree is 300 levels of "d" under deep.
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
  // Marking a folder immutable can fail without privilege, and the test is skipped then instead of
  // failing.
  if (!locked.ok()) GTEST_SKIP() << "cannot mark a folder immutable here: " << locked.error();
  write("Library/Caches/other/file");
  auto got = outcomes("delete_paths", {H("Library/Caches/app"), H("Library/Caches/other")});
  EXPECT_FALSE(got[0].ok);
  // The failure carries the system's text for EPERM. The inner file stays, and the second path is
  // still removed.
  EXPECT_EQ(got[0].error, system_error_text(EPERM));
  EXPECT_TRUE(exists(H("Library/Caches/app/locked/inner")));
  EXPECT_TRUE(got[1].ok) << got[1].error;
  EXPECT_FALSE(exists(H("Library/Caches/other")));
}

TEST_F(RemovalDelete, AnItemSwappedAfterApprovalIsLeftAlone) {
  write("Library/Caches/app/file");
  write("Library/Caches/blob");
  // Both items are approved against the fixture home before anything is swapped.
  auto folder = HomeGuard(H("")).approve_deletable(H("Library/Caches/app"));
  auto blob = HomeGuard(H("")).approve_deletable(H("Library/Caches/blob"));
  ASSERT_TRUE(folder && blob);

  // The folder becomes a link to the documents, the file a different file of the same name.
  write("Documents/precious");
  std::filesystem::rename(H("Library/Caches/app"), H("Library/Caches/app.old"));
  symlink(H("Documents"), "Library/Caches/app");
  std::filesystem::rename(H("Library/Caches/blob"), H("Library/Caches/blob.old"));
  write("Library/Caches/blob", "new");

  FakeTrash trash;
  platform::MountWatch mounts;
  // Each call checks right before acting that the item at the path is still the approved one. A
  // link standing in for the folder, or a new file under the old name, fails that check with
  // kNotFoundText from both the delete and the trash path.
  EXPECT_EQ(delete_approved(*folder, mounts), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(trash_approved(*folder, mounts), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(delete_approved(*blob, mounts), std::optional<std::string>(kNotFoundText));
  EXPECT_EQ(trash_approved(*blob, mounts), std::optional<std::string>(kNotFoundText));
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(exists(H("Documents/precious")));
  // The replacement blob is untouched, as are the documents the new link points to.
  EXPECT_TRUE(exists(H("Library/Caches/blob")));
}

TEST_F(RemovalDelete, AParentSwappedForALinkAfterApprovalIsNotFollowed) {
  write("Library/Caches/app/sub/file");
  auto item = HomeGuard(H("")).approve_deletable(H("Library/Caches/app/sub"));
  ASSERT_TRUE(item);
  // Same names, but the parent now leads elsewhere: a lookup by the whole path would follow it.
  scratch().write_text("elsewhere/sub/file", "x");
  std::filesystem::rename(H("Library/Caches/app"), H("Library/Caches/app.old"));
  // The names are unchanged, but app is now a folder link, so a lookup by the whole path would
  // reach elsewhere/sub.
  std::filesystem::create_directory_symlink(outside("elsewhere"), H("Library/Caches/app"));
  platform::MountWatch mounts;
  EXPECT_EQ(delete_approved(*item, mounts), std::optional<std::string>(kNotFoundText));
  EXPECT_TRUE(exists(outside("elsewhere/sub/file")));
}

TEST_F(RemovalDelete, AFolderDeeperThanTheOpenFileLimitIsRemoved) {
  // Built by names relative to open folders: the whole path is far longer than PATH_MAX.
  constexpr int kDepth = 2000;
  std::string top = mkdir("Library/Caches/deep");
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    // A file is added at levels 0, 500, 1000 and 1500, so four folders are not empty.
    if (i % 500 == 0) close(openat(fd, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(fd);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // The soft limit is lowered to at most 1024 descriptors, below the 2000 levels. The removal
  // therefore cannot hold one open descriptor per level.
  low.rlim_cur = std::min<rlim_t>(1024, saved.rlim_cur);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  auto o = outcome("delete_paths", top);
  // The limit is restored before any check, so a failure cannot leave the process with a lowered
  // limit.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(o.ok) << o.error;
  EXPECT_FALSE(exists(top));
}

TEST_F(RemovalDelete, AFolderThatCouldNotGoItselfIsRefusedBeforeItsContentsGo) {
  // Root passes every permission check, so the locked parent stands for it; an unprivileged user
  // meets a parent it may not write.
  write("Library/Caches/held/app/sub/file");
  write("Library/Caches/held/app/top");
  {
    Immutable locked(H("Library/Caches/held"));
    if (!locked.ok()) GTEST_SKIP() << "cannot mark a folder immutable here: " << locked.error();
    // The parent is immutable, so app could not be unlinked. The answer is EPERM, and both files
    // remain, because this is checked before the contents go.
    auto o = outcome("delete_paths", H("Library/Caches/held/app"));
    EXPECT_EQ(o.error, system_error_text(EPERM));
    EXPECT_TRUE(exists(H("Library/Caches/held/app/sub/file")));
    EXPECT_TRUE(exists(H("Library/Caches/held/app/top")));
  }

  // A folder the unprivileged user can empty but not remove, in a parent it may only read.
  ASSERT_EQ(chmod(scratch().path().c_str(), 0755), 0);
  for (auto& e : std::filesystem::recursive_directory_iterator(H("")))
    ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(H("").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(H("Library/Caches/held").c_str(), 0555), 0);
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (!drop_privileges(kNobody)) return "\x01" "cannot drop to an unprivileged user";
        std::string out = answers("delete_paths", {H("Library/Caches/held/app")});
        out += exists(H("Library/Caches/held/app/sub/file")) && exists(H("Library/Caches/held/app/top")) ? " / kept"
                                                                                                        : " / emptied";
        return out;
      },
      false, why);
  // If the child could not run or could not drop privileges, the test is skipped.
  if (!got) GTEST_SKIP() << why;
  // The unprivileged delete is refused with EACCES before either file is removed.
  EXPECT_EQ(*got, system_error_text(EACCES) + " / kept");
}
