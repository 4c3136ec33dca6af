// Emptying a Trash that holds something that cannot go: the failure is told as the command tells its
// failures, and every item stays together with its record, whichever of the two could not go.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>

#include "common/sys_error.h"
#include "removal/removal_fixture.h"
#include "removal/removal_tree.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Makes the unlinks inside one folder fail with EIO: all of them, or those of one name.
struct FailingUnlinks {
  std::string folder;
  std::string name;
};
FailingUnlinks failing;

int failing_unlink(int dirfd, const char* name, int flags) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  char folder[PATH_MAX];
  ssize_t n = readlink(link, folder, sizeof folder);
  if (n > 0 && std::string(folder, static_cast<std::size_t>(n)) == failing.folder &&
      (failing.name.empty() || failing.name == name))
    return EIO;
  return unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

class UnlinkFailure {
 public:
  UnlinkFailure(std::string folder, std::string name) {
    failing = {std::move(folder), std::move(name)};
    set_unlink_function(failing_unlink);
  }
  ~UnlinkFailure() { set_unlink_function(nullptr); }
};

// The home Trash inside the fixture home, holding two files and a folder.
class RemovalTrashEmpty : public RemovalTest {
 protected:
  std::string trash() const { return H(".local/share/Trash"); }

  void fill() {
    // Beside the others, a name that leaves no room for a record's suffix, as a tool that keeps no
    // records might leave one.
    scratch().write_text("home/.local/share/Trash/files/" + std::string(250, 'n'), "x");
    write("a.bin");
    write("b.bin");
    write("dir/sub/inner");
    write("dir/top");
    ASSERT_TRUE(outcome("trash_files", H("a.bin")).ok);
    ASSERT_TRUE(outcome("trash_files", H("b.bin")).ok);
    ASSERT_TRUE(outcome("trash_paths", H("dir")).ok);
    ASSERT_EQ(names_in(trash() + "/files").size(), 4u);
  }

  // Every item of the Trash has its record and every record its item (the item with the long name
  // aside, which has none).
  void expect_paired() const {
    auto items = names_in(trash() + "/files");
    std::erase(items, std::string(250, 'n'));
    std::set<std::string> recorded;
    for (const std::string& name : names_in(trash() + "/info"))
      if (name.ends_with(".trashinfo")) recorded.insert(name.substr(0, name.size() - 10));
    EXPECT_EQ(std::set<std::string>(items.begin(), items.end()), recorded);
  }

  // Once nothing stands in the way, emptying again leaves nothing behind.
  void expect_emptied_at_last() {
    auto o = outcome("delete_paths", trash());
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(names_in(trash()), (std::vector<std::string>{"files", "info"}));
    EXPECT_TRUE(names_in(trash() + "/files").empty());
    EXPECT_TRUE(names_in(trash() + "/info").empty());
  }

  std::string expected_error(const std::string& command, const std::string& entry, int err) const {
    if (command == "delete_paths") return system_error_text(err);
    return std::string(kTrashFailedPrefix) + "Unable to remove " + trash() + "/" + entry + ": " + system_error_text(err);
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
};

}  // namespace

TEST_F(RemovalTrashEmpty, AnImmutableItemOrRecordStaysAndSoDoesItsPartner) {
  struct Case {
    const char* name;
    const char* locked;  // inside the Trash
    const char* entry;   // where the emptying stops
    const char* kept;    // the item that stays, with its record
  } cases[] = {
      {"an immutable item", "files/a.bin", "files/a.bin", "a.bin"},
      {"a folder holding an immutable file", "files/dir/sub/inner", "files/dir", "dir"},
      {"an immutable record", "info/b.bin.trashinfo", "info/b.bin.trashinfo", "b.bin"},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"trash_paths", "delete_paths"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      fill();
      {
        Immutable locked(trash() + "/" + c.locked);
        if (!locked.ok()) GTEST_SKIP() << "cannot mark a file immutable here: " << locked.error();
        auto o = outcome(command, trash());
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, expected_error(command, c.entry, EPERM));
        EXPECT_TRUE(exists(trash() + "/files/" + c.kept));
        EXPECT_TRUE(exists(trash() + "/info/" + c.kept + ".trashinfo"));
        expect_paired();
      }
      expect_emptied_at_last();
    }
  }
}

TEST_F(RemovalTrashEmpty, AFailingRemovalNeverSeparatesAnItemFromItsRecord) {
  struct Case {
    const char* name;
    const char* folder;   // inside the Trash, where unlinks fail
    const char* failing;  // the name that fails there, or every name
    const char* entry;    // where the emptying stops: an item, or nullptr for the record of any one
    const char* kept;     // the item that stays, with its record, or nullptr when it went
  } cases[] = {
      {"the item cannot go", "files", "b.bin", "files/b.bin", "b.bin"},
      {"something inside a folder item cannot go", "files/dir/sub", "inner", "files/dir", "dir"},
      // Once its item is gone the record cannot be dropped: the item is no longer listed with a
      // record, and what stays of the record is no record to any reader, cleared the next time.
      {"the record cannot go", "info", "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"trash_paths", "delete_paths"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + command);
      fill();
      {
        UnlinkFailure failure(trash() + "/" + c.folder, c.failing);
        auto o = outcome(command, trash());
        EXPECT_FALSE(o.ok);
        ASSERT_TRUE(o.error.is_string());
        const std::string error = o.error.get<std::string>();
        if (c.entry || command == "delete_paths") {
          EXPECT_EQ(error, expected_error(command, c.entry ? c.entry : "", EIO));
        } else {
          const std::string head = expected_error(command, "info/", EIO);
          EXPECT_EQ(error.rfind(head.substr(0, head.find("info/") + 5), 0), 0u) << error;
          EXPECT_TRUE(error.ends_with(".trashinfo: " + system_error_text(EIO))) << error;
        }
        if (c.kept) {
          EXPECT_TRUE(exists(trash() + "/files/" + c.kept));
          EXPECT_TRUE(exists(trash() + "/info/" + c.kept + ".trashinfo"));
        } else {
          EXPECT_EQ(names_in(trash() + "/files").size(), 3u);
        }
        expect_paired();
      }
      expect_emptied_at_last();
    }
  }
}
