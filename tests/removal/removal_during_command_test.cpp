// A removal command looks up the home and its protected areas once, at its start, and each of its
// paths when that path's turn comes; the act checks again right before it acts. So a change made
// while a command runs, after its first path and before its second, is judged as it is by then:
// a protected folder made or moved meanwhile stays protected, and a mount made or removed
// meanwhile is seen. The change is made from inside the first path's act, through the seams the
// acts offer (the Trash function and the unlink function), in a private mount namespace.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "removal/removal_fixture.h"
#include "removal/removal_tree.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// What the first act does before it acts: run once, then cleared.
std::function<std::string()>& pending_change() {
  static std::function<std::string()> change;
  return change;
}
std::string change_result;

void make_pending_change() {
  if (auto change = std::exchange(pending_change(), nullptr)) change_result = change();
}

int changing_unlink(int dirfd, const char* name, int flags) {
  make_pending_change();
  return unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

using RemovalDuringACommand = RemovalTest;

}  // namespace

TEST_F(RemovalDuringACommand, AChangeMadeBetweenTwoPathsIsJudgedAsItIsWhenTheSecondsTurnComes) {
  struct Case {
    const char* name;
    // Each gives "" when done, else what failed ("\x01" first: this system cannot do it).
    std::function<std::string()> before;
    std::function<std::string()> change;
    std::string second;  // the second path, relative to the home
    std::string answer;  // the second path's answer: "ok" or the refusal
  };
  auto mount_at = [this](const char* rel) { return [this, rel] { return mount_tmpfs(rel); }; };
  auto nothing = [] { return std::string(); };
  const Case cases[] = {
      {"a protected folder made meanwhile",
       nothing,
       [this] {
         write("Documents/notes.txt");
         return std::string();
       },
       "Documents/notes.txt", kProtectedText},
      {"a protected folder moved meanwhile into a place the cleanup offers",
       [this] {
         write("Documents/thesis.tex");
         return std::string();
       },
       [this] {
         return rename(H("Documents").c_str(), H("Library/Caches/moved").c_str()) == 0 ? "" : "cannot rename";
       },
       "Library/Caches/moved/thesis.tex", kProtectedText},
      {"a mount made meanwhile below the second item",
       [this] {
         mkdir("Library/Caches/app/sub");
         return std::string();
       },
       mount_at("Library/Caches/app/sub"), "Library/Caches/app", kMountRefusedText},
      {"a mount removed meanwhile from below the second item",
       mount_at("Library/Caches/app/sub"),
       [this] {
         return umount(H("Library/Caches/app/sub").c_str()) == 0 ? std::string() : "cannot unmount";
       },
       "Library/Caches/app", "ok"},
      {"the second item replaced meanwhile by a link",
       [this] {
         write("Library/Caches/app/blob");
         return std::string();
       },
       [this] {
         const int moved = rename(H("Library/Caches/app").c_str(), H("Library/Caches/app.real").c_str());
         const int linked = ::symlink(H("Library/Caches/app.real").c_str(), H("Library/Caches/app").c_str());
         return moved == 0 && linked == 0 ? "" : "cannot make the link";
       },
       "Library/Caches/app", kLinkNotDeletedText},
  };
  for (const Case& c : cases) {
    for (const char* command : {"trash_paths", "delete_paths"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      std::string why;
      auto got = in_child(
          [&]() -> std::string {
            const std::string first = write("Library/Caches/first");
            if (std::string failed = c.before(); !failed.empty()) return failed;
            pending_change() = c.change;
            FakeTrash trash([](const std::string&) {
              make_pending_change();
              return std::nullopt;
            });
            set_unlink_function(changing_unlink);
            const std::string out = answers(command, {first, H(c.second)});
            set_unlink_function(nullptr);
            if (!change_result.empty()) return change_result;
            // A refused item stays; a deleted one is gone (the fake Trash moves nothing).
            const bool gone = c.answer == "ok" && std::string(command) == "delete_paths";
            return out + (exists(H(c.second)) != gone ? "" : gone ? " (not deleted)" : " (not kept)");
          },
          /*private_mounts=*/true, why);
      if (!got) GTEST_SKIP() << why;
      EXPECT_EQ(*got, "ok | " + c.answer);
      std::error_code ec;
      for (const char* rel : {"Library", "Documents"}) std::filesystem::remove_all(H(rel), ec);
    }
  }
}
