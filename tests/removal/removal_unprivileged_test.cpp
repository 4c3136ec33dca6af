// The removal commands as an ordinary user whose home lies below a folder it may only search, not
// list (mode 0711, as shared hosts and some home layouts have): renaming and unlinking need nothing
// more, so every command works there.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

using RemovalUnprivileged = RemovalTest;

// Hands `path` to the ordinary user: 0, or the error. Only root may give a folder away (EPERM
// elsewhere, where these tests cannot run).
int give_to_nobody(const std::string& path) { return chown(path.c_str(), kNobody, kNobody) == 0 ? 0 : errno; }
constexpr const char* kNeedsRoot = "only root can hand the home to another user";

}  // namespace

TEST_F(RemovalUnprivileged, AFolderAboveTheHomeThatMayOnlyBeSearchedIsEnough) {
  write("big.bin");
  write("old.log");
  write("proj/package.json", "{}");
  write("proj/node_modules/dep/index.js");
  write("Library/Caches/app/sub/blob");
  const std::string trash = H(".local/share/Trash");
  // The scratch folder holding the home is root's and only searchable by others.
  ASSERT_EQ(chmod(scratch().path().c_str(), 0711), 0);
  int handed = give_to_nobody(H(""));
  if (handed == EPERM) GTEST_SKIP() << kNeedsRoot;
  ASSERT_EQ(handed, 0) << std::strerror(handed);
  for (auto& e : std::filesystem::recursive_directory_iterator(H("")))
    ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);

  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (!drop_privileges(kNobody)) return "\x01" "cannot drop to an unprivileged user";
        if (access(scratch().path().c_str(), R_OK) == 0) return "\x01" "the folder above the home is still readable";
        // The home Trash, inside the home, as on a desktop without XDG variables.
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        std::string out = answers("trash_files", {H("big.bin")});
        out += " | " + answers("trash_paths", {H("proj/node_modules")});
        out += " | " + answers("delete_paths", {H("Library/Caches/app"), H("old.log")});
        auto in_trash = names_in(trash + "/files");
        out += in_trash == std::vector<std::string>{"big.bin", "node_modules"} ? " / in the Trash" : " / not moved";
        out += " | " + answers("trash_paths", {trash});
        out += names_in(trash + "/files").empty() && names_in(trash + "/info").empty() ? " / emptied" : " / not emptied";
        return out;
      },
      false, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, "ok | ok | ok | ok / in the Trash | ok / emptied");
  EXPECT_FALSE(exists(H("big.bin")));
  EXPECT_FALSE(exists(H("proj/node_modules")));
  EXPECT_FALSE(exists(H("Library/Caches/app")));
  EXPECT_FALSE(exists(H("old.log")));
  EXPECT_TRUE(exists(H("proj/package.json")));
  EXPECT_TRUE(exists(H("Library/Caches")));
}

// An item on another volume goes to that volume's own Trash, found by climbing from the item to the
// volume's top folder: the folders on the way need only be searchable too.
TEST_F(RemovalUnprivileged, AFolderOnAVolumeThatMayOnlyBeSearchedIsEnoughForItsTrash) {
  ASSERT_EQ(chmod(scratch().path().c_str(), 0711), 0);
  int handed = give_to_nobody(H(""));
  if (handed == EPERM) GTEST_SKIP() << kNeedsRoot;
  ASSERT_EQ(handed, 0) << std::strerror(handed);
  const std::string vol = mkdir("vol");
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0)
          return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
        write("vol/gate/cache/item", "on the volume");
        if (chown(vol.c_str(), kNobody, kNobody) != 0 || chown(H("vol/gate/cache").c_str(), kNobody, kNobody) != 0 ||
            chown(H("vol/gate/cache/item").c_str(), kNobody, kNobody) != 0 || chmod(H("vol/gate").c_str(), 0711) != 0)
          return "cannot prepare the volume";
        if (!drop_privileges(kNobody)) return "\x01" "cannot drop to an unprivileged user";
        ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        std::string out = answers("trash_files", {H("vol/gate/cache/item")});
        // The Trash is named after the user id the process had when it first looked, which an earlier
        // test of this process may have done as root.
        std::string volume_trash;
        for (const auto& name : names_in(vol))
          if (name.starts_with(".Trash-")) volume_trash = H("vol/" + name);
        out += names_in(volume_trash + "/files") == std::vector<std::string>{"item"} ? " / in the volume's Trash"
                                                                                   : " / not moved";
        return out;
      },
      true, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, "ok / in the volume's Trash");
}
