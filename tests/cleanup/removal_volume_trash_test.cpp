// A volume's Trash by the freedesktop rule, on a tmpfs mounted at ~/vol in a private mount namespace:
// a shared .Trash holds the users' cans and is never one itself, a folder is a can only when the rule
// says so (and is then emptied, else moved whole), and deleting an item of a can takes only a real
// record along.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/path.h"
#include "removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Owner of folders that must not count as the running user's; it differs from the test's own uid
// unless the test runs as that id.
constexpr uid_t kNobody = 65534;

// A missing or unreadable file gives an empty string, so comparing it against "chapter one" fails
// instead of throwing.
std::string content(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RemovalVolumeTrash : public RemovalTest {
 protected:
  // Empty, or why the volume cannot be mounted here; for bodies run in a private mount namespace.
  std::string mount_volume() const {
    // The \x01 mark at the front of the failure text is what the test bodies check in order to
    // skip rather than fail.
    const std::string vol = mkdir("vol");
    if (mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=4m") == 0) return {};
    return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
  }
  // A folder on the volume with the given mode and owner, its parents made as needed.
  std::string folder(const std::string& rel, mode_t mode, uid_t owner) const {
    const std::string path = mkdir("vol/" + rel);
    // A failed chmod or chown is recorded as a test failure, but the path is still returned so the
    // body runs on. Giving a folder to another owner needs the privileges of the child that
    // in_child starts.
    if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << path;
    return path;
  }
  // One trashed file with its record in the can at `can` (relative to the volume).
  void trashed(const std::string& can, const std::string& name, uid_t owner) const {
    // The item and its .trashinfo record get the same text. lchown keeps a link from passing
    // ownership to its target.
    for (const std::string& rel : {"vol/" + can + "/files/" + name, "vol/" + can + "/info/" + name + ".trashinfo"}) {
      const std::string path = write(rel, "[Trash Info]\nPath=" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
      if (lchown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << path;
    }
  }
  // Joins the paths of the scanned items whose category is "trash", separated by ", ", and gives
  // an empty string when there are none.
  std::string offered_trash() {
    std::string out;
    for (const auto& i : scan_home())
      if (i["category"] == "trash") out += (out.empty() ? "" : ", ") + i["path"].get<std::string>();
    return out;
  }

  const std::string me_ = std::to_string(getuid());
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST_F(RemovalVolumeTrash, ASharedTrashHoldsTheUsersCansAndIsNeverOneItself) {
  // Picks a uid that is never the running one, so "theirs" is a can of another user.
  const uid_t other = getuid() == 1000 ? 1001 : 1000;
  const std::string theirs = "vol/.Trash/" + std::to_string(other);
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (std::string failed = mount_volume(); !failed.empty()) return failed;
        // .Trash is world-writable, sticky and owned by root; the other user's can is 0700 and
        // theirs. Each can holds one trashed file with its record.
        folder(".Trash", 01777, 0);
        folder(".Trash/" + std::to_string(other), 0700, other);
        trashed(".Trash/" + std::to_string(other), "thesis.tex", other);
        trashed(".Trash/" + me_, "old.bin", getuid());
        std::string out = "offered: " + offered_trash();
        // The shared .Trash, the other user's can and an item inside that can are each sent to
        // delete_paths and then to trash_paths. The answers join in this order.
        const std::vector<std::string> sent = {H("vol/.Trash"), H(theirs), H(theirs + "/files/thesis.tex")};
        out += " / " + answers("delete_paths", sent) + " / " + answers("trash_paths", sent);
        out += " / " + answers("trash_files", {H(theirs + "/files/thesis.tex")});
        std::vector<std::string> cans = {std::to_string(other), me_};
        std::sort(cans.begin(), cans.end());
        // Sorting lets the list match the listing of .Trash. Checks that the refused calls added
        // nothing beside the two cans.
        out += names_in(H("vol/.Trash")) == cans ? " / nothing made in it" : " / something made in it";
        // Deleting the user's own can must answer ok and empty its files folder, while theirs
        // stays whole.
        out += " / " + answers("delete_paths", {H("vol/.Trash/" + me_)});
        out += names_in(H("vol/.Trash/" + me_ + "/files")).empty() ? " / mine emptied" : " / mine not emptied";
        out += exists(H(theirs + "/files/thesis.tex")) && exists(H(theirs + "/info/thesis.tex.trashinfo"))
                   ? " / theirs kept"
                   : " / theirs lost";
        return out;
      },
      true, why);
  if (!got) GTEST_SKIP() << why;
  if (!got->empty() && (*got)[0] == '\x01') GTEST_SKIP() << got->substr(1);
  const std::string refused = std::string(kSharedTrashText) + " | " + kOthersTrashText + " | " + kOthersTrashText;
  // Only the user's own can is offered, even though the other user's can sits in the same .Trash.
  EXPECT_EQ(*got, "offered: " + H("vol/.Trash/" + me_) + " / " + refused + " / " + refused + " / " + kInTrashText +
                      " / nothing made in it / ok / mine emptied / theirs kept");
}

TEST_F(RemovalVolumeTrash, AFolderIsACanOnlyByTheRuleAndIsOtherwiseMovedWhole) {
  // Each setup decides whether the folder sent is a real can under the rule: a sticky shared
  // .Trash, a can owned by the user, and no link on the way.
  enum class Setup { loose_shared, foreign_can, linked_shared, foreign_own, shared_can, own_can };
  struct Case {
    const char* name;
    Setup setup;
    std::string sent;      // relative to the volume
    std::string expected;  // offered or not / the answer of trash_paths / where the thesis is
  } cases[] = {
      {"the user's can in a shared .Trash without the sticky bit, owned by nobody", Setup::loose_shared,
       ".Trash/" + me_, "not offered / ok / moved whole"},
      {"a can of the user's name in a sticky .Trash, owned by nobody", Setup::foreign_can, ".Trash/" + me_,
       "not offered / " + std::string(kOthersTrashText) + " / kept"},
      {"the user's can in a sticky folder that .Trash links to", Setup::linked_shared, ".Trash/" + me_,
       "not offered / ok / moved whole"},
      {"a .Trash-uid of the user's id owned by nobody", Setup::foreign_own, ".Trash-" + me_,
       "not offered / the move fails / kept"},
      {"the user's can in a sticky .Trash", Setup::shared_can, ".Trash/" + me_, "offered / ok / emptied"},
      {"the user's own .Trash-uid", Setup::own_can, ".Trash-" + me_, "offered / ok / emptied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = in_child(
        [&]() -> std::string {
          if (std::string failed = mount_volume(); !failed.empty()) return failed;
          const uid_t me = getuid();
          // Where the thesis goes. linked_shared changes it below, because .Trash is then a link
          // and the real can lies in "real".
          std::string can = c.sent;
          switch (c.setup) {
            case Setup::loose_shared:
              folder(".Trash", 0777, 0);
              folder(can, 0700, kNobody);
              break;
            case Setup::foreign_can:
              folder(".Trash", 01777, 0);
              folder(can, 0700, kNobody);
              break;
            case Setup::linked_shared:
              folder("real", 01777, 0);
              folder("real/" + me_, 0700, me);
              symlink(H("vol/real"), "vol/.Trash");
              can = "real/" + me_;
              break;
            case Setup::foreign_own:
              folder(can, 0700, kNobody);
              break;
            case Setup::shared_can:
              folder(".Trash", 01777, 0);
              folder(can, 0700, me);
              break;
            case Setup::own_can:
              folder(can, 0700, me);
              break;
          }
          write("vol/" + can + "/files/thesis/ch1.tex", "chapter one");
          write("vol/" + can + "/info/thesis.trashinfo", "[Trash Info]\nPath=thesis\n");
          // Counts as offered only when the scan's trash list is exactly this one can.
          std::string out = offered_trash() == H("vol/" + can) ? "offered" : "not offered";
          auto r = call("trash_paths", {H("vol/" + c.sent)});
          if (!r.ok) return "command failed: " + r.error;
          // Three outcomes are told apart: success, an error starting with kTrashFailedPrefix, and
          // any other error, which is copied into the result as it stands.
          if (r.value[0]["ok"].get<bool>())
            out += " / ok";
          else if (r.value[0]["error"].get<std::string>().starts_with(kTrashFailedPrefix))
            out += " / the move fails";
          else
            out += " / " + r.value[0]["error"].get<std::string>();
          // Where a folder moved whole would land: in the user's .Trash-uid on the volume, named
          // after the can's last component. For a can "real/1000", that is
          // .Trash-1000/files/1000/files/thesis/ch1.tex.
          const std::string moved =
              H("vol/.Trash-" + me_ + "/files/" + std::string(path_last_component(can)) + "/files/thesis/ch1.tex");
          // Untouched means the can holds exactly files and info.
          const bool untouched = names_in(H("vol/" + can)) == std::vector<std::string>{"files", "info"};
          // Checked in order: still in place, then moved whole, then an empty files folder.
          // Anything else counts as lost.
          if (content(H("vol/" + can + "/files/thesis/ch1.tex")) == "chapter one")
            out += untouched ? " / kept" : " / kept, but something made in it";
          else if (content(moved) == "chapter one")
            out += " / moved whole";
          else if (exists(H("vol/" + can + "/files")) && names_in(H("vol/" + can + "/files")).empty())
            out += " / emptied";
          else
            out += " / lost";
          return out;
        },
        true, why);
    if (!got) GTEST_SKIP() << why;
    if (!got->empty() && (*got)[0] == '\x01') GTEST_SKIP() << got->substr(1);
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(RemovalVolumeTrash, DeletingAnItemOfACanTakesOnlyARealRecordAlong) {
  enum class Record { regular, folder, no_room, linked_info };
  // 250 bytes plus the 10 of ".trashinfo" make 260, over the 255-byte limit for one name, so no
  // record can exist for this item.
  const std::string long_name(250, 'n');  // no room left for ".trashinfo"
  struct Case {
    const char* name;
    Record record;
    std::string item;
    std::string expected;  // what stands in info/ afterwards, as the case names it
  } cases[] = {
      {"a record that is a regular file", Record::regular, "item", "record removed"},
      {"a record that is a folder", Record::folder, "item", "folder kept"},
      {"an item whose name leaves no room for a record", Record::no_room, long_name, "nothing"},
      {"an info/ that is a link", Record::linked_info, "item", "linked record kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = in_child(
        [&]() -> std::string {
          if (std::string failed = mount_volume(); !failed.empty()) return failed;
          const std::string can = "vol/.Trash-" + me_;
          write(can + "/files/" + c.item + "/blob", "trashed");
          const std::string record = H(can + "/info/" + c.item + ".trashinfo");
          // Each case leaves the item in files/ and puts something different at its record's place
          // in info/.
          switch (c.record) {
            case Record::regular: write(can + "/info/" + c.item + ".trashinfo", "[Trash Info]\n"); break;
            case Record::folder: write(can + "/info/" + c.item + ".trashinfo/inner", "x"); break;
            // Only an empty info/ is made, and the check below expects it to stay empty.
            case Record::no_room: mkdir(can + "/info"); break;
            case Record::linked_info:
              write("vol/elsewhere/" + c.item + ".trashinfo", "[Trash Info]\n");
              // info/ becomes a link to elsewhere, where a real-looking record lies.
              symlink(H("vol/elsewhere"), can + "/info");
              break;
          }
          // In every case the delete must answer ok and remove the item. Only what happens to the
          // record differs.
          std::string out = answers("delete_paths", {H(can + "/files/" + c.item)});
          out += exists(H(can + "/files/" + c.item)) ? " / item kept" : " / item gone";
          if (c.record == Record::regular) out += exists(record) ? " / record kept" : " / record removed";
          if (c.record == Record::folder) out += exists(record + "/inner") ? " / folder kept" : " / folder removed";
          if (c.record == Record::no_room) out += names_in(H(can + "/info")).empty() ? " / nothing" : " / something";
          if (c.record == Record::linked_info)
            out += exists(H("vol/elsewhere/" + c.item + ".trashinfo")) ? " / linked record kept"
                                                                       : " / linked record removed";
          return out;
        },
        true, why);
    if (!got) GTEST_SKIP() << why;
    if (!got->empty() && (*got)[0] == '\x01') GTEST_SKIP() << got->substr(1);
    // Only the record check differs by case: a regular file goes with the item, a folder or a
    // record through a linked info/ stays, and nothing is made for a name with no room.
    EXPECT_EQ(*got, "ok / item gone / " + c.expected);
  }
}
