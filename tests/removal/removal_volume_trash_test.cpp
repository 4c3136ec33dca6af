// A volume's Trash by the freedesktop rule, on a tmpfs mounted at ~/vol in a private mount namespace:
// a shared .Trash holds the users' cans and is never one itself, a folder is a can only when the rule
// says so (and is then emptied, else moved whole), and deleting an item of a can takes only a real
// record along.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "common/path.h"
#include "common/sys_error.h"
#include "platform/lookup_fault.h"
#include "platform/trash.h"
#include "removal/removal_fixture.h"
#include "removal/removal_tree.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class RemovalVolumeTrash : public RemovalTest {
 protected:
  // A folder on the volume with the given mode and owner, its parents made as needed.
  std::string folder(const std::string& rel, mode_t mode, uid_t owner) const {
    const std::string path = mkdir("vol/" + rel);
    if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << path;
    return path;
  }
  // One trashed file with its record in the can at `can` (relative to the volume).
  void trashed(const std::string& can, const std::string& name, uid_t owner) const {
    for (const std::string& rel : {"vol/" + can + "/files/" + name, "vol/" + can + "/info/" + name + ".trashinfo"}) {
      const std::string path = write(rel, "[Trash Info]\nPath=" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
      if (lchown(path.c_str(), owner, owner) != 0) ADD_FAILURE() << path;
    }
  }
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
  const uid_t other = getuid() == 1000 ? 1001 : 1000;
  const std::string theirs = "vol/.Trash/" + std::to_string(other);
  std::string why;
  auto got = on_volume(
      [&]() -> std::string {
        folder(".Trash", 01777, 0);
        folder(".Trash/" + std::to_string(other), 0700, other);
        trashed(".Trash/" + std::to_string(other), "thesis.tex", other);
        trashed(".Trash/" + me_, "old.bin", getuid());
        std::string out = "offered: " + offered_trash();
        const std::vector<std::string> sent = {H("vol/.Trash"), H(theirs), H(theirs + "/files/thesis.tex")};
        out += " / " + answers("delete_paths", sent) + " / " + answers("trash_paths", sent);
        out += " / " + answers("trash_files", {H(theirs + "/files/thesis.tex")});
        std::vector<std::string> cans = {std::to_string(other), me_};
        std::sort(cans.begin(), cans.end());
        out += names_in(H("vol/.Trash")) == cans ? " / nothing made in it" : " / something made in it";
        out += " / " + answers("delete_paths", {H("vol/.Trash/" + me_)});
        out += names_in(H("vol/.Trash/" + me_ + "/files")).empty() ? " / mine emptied" : " / mine not emptied";
        out += exists(H(theirs + "/files/thesis.tex")) && exists(H(theirs + "/info/thesis.tex.trashinfo"))
                   ? " / theirs kept"
                   : " / theirs lost";
        return out;
      },
      why);
  if (!got) GTEST_SKIP() << why;
  const std::string refused = std::string(kSharedTrashText) + " | " + kOthersTrashText + " | " + kOthersTrashText;
  EXPECT_EQ(*got, "offered: " + H("vol/.Trash/" + me_) + " / " + refused + " / " + refused + " / " + kInTrashText +
                      " / nothing made in it / ok / mine emptied / theirs kept");
}

TEST_F(RemovalVolumeTrash, AFolderIsACanOnlyByTheRuleAndIsOtherwiseMovedWhole) {
  struct Case {
    const char* name;
    mode_t shared;         // the mode of the volume's .Trash, or 0 for none
    bool shared_linked;    // .Trash is a link to a folder "real" of that mode
    std::string sent;      // relative to the volume
    bool mine;             // the folder is the user's own, else nobody's
    std::string expected;  // offered or not / the answer of trash_paths / where the thesis is
  } cases[] = {
      {"the user's can in a shared .Trash without the sticky bit, owned by nobody", 0777, false, ".Trash/" + me_, false,
       "not offered / ok / moved whole"},
      {"a can of the user's name in a sticky .Trash, owned by nobody", 01777, false, ".Trash/" + me_, false,
       "not offered / " + std::string(kOthersTrashText) + " / kept"},
      {"the user's can in a sticky folder that .Trash links to", 01777, true, ".Trash/" + me_, true,
       "not offered / ok / moved whole"},
      {"a .Trash-uid of the user's id owned by nobody", 0, false, ".Trash-" + me_, false,
       "not offered / the move fails / kept"},
      {"the user's can in a sticky .Trash", 01777, false, ".Trash/" + me_, true, "offered / ok / emptied"},
      {"the user's own .Trash-uid", 0, false, ".Trash-" + me_, true, "offered / ok / emptied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = on_volume(
        [&]() -> std::string {
          // Where the folder really is: behind the link, for a linked .Trash.
          std::string can = c.sent;
          if (c.shared) folder(c.shared_linked ? "real" : ".Trash", c.shared, 0);
          if (c.shared_linked) {
            symlink(H("vol/real"), "vol/.Trash");
            can = "real/" + me_;
          }
          folder(can, 0700, c.mine ? getuid() : kNobody);
          write("vol/" + can + "/files/thesis/ch1.tex", "chapter one");
          write("vol/" + can + "/info/thesis.trashinfo", "[Trash Info]\nPath=thesis\n");
          // Whatever the catalogue offers as a Trash on the volume: nothing, the can, or another folder.
          const std::string offered = offered_trash();
          std::string out = offered.empty() ? "not offered" : offered == H("vol/" + can) ? "offered" : "offers " + offered;
          auto r = call("trash_paths", {H("vol/" + c.sent)});
          if (!r.ok) return "command failed: " + r.error;
          if (r.value[0]["ok"].get<bool>())
            out += " / ok";
          else if (r.value[0]["error"].get<std::string>().starts_with(kTrashFailedPrefix))
            out += " / the move fails";
          else
            out += " / " + r.value[0]["error"].get<std::string>();
          const std::string moved =
              H("vol/.Trash-" + me_ + "/files/" + std::string(path_last_component(can)) + "/files/thesis/ch1.tex");
          const bool untouched = names_in(H("vol/" + can)) == std::vector<std::string>{"files", "info"};
          if (file_text(H("vol/" + can + "/files/thesis/ch1.tex")) == "chapter one")
            out += untouched ? " / kept" : " / kept, but something made in it";
          else if (file_text(moved) == "chapter one")
            out += " / moved whole";
          else if (exists(H("vol/" + can + "/files")) && names_in(H("vol/" + can + "/files")).empty())
            out += " / emptied";
          else
            out += " / lost";
          return out;
        },
        why);
    if (!got) GTEST_SKIP() << why;
    EXPECT_EQ(*got, c.expected);
  }
}

namespace {

// The fault of a case, set in the child that runs it.
int record_lookup_error = 0;
int record_lookup_fault(platform::Lookup lookup) {
  return lookup == platform::Lookup::trash_record ? record_lookup_error : 0;
}
int failing_record_unlink(int dirfd, const char* name, int flags) {
  if (std::string_view(name).ends_with(".trashinfo")) return EIO;
  return unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

}  // namespace

TEST_F(RemovalVolumeTrash, DeletingAnItemOfACanTakesOnlyARealRecordAlong) {
  // The record is looked up before anything of the item goes, and a lookup that cannot tell
  // refuses; once the item is gone its removal is the answer, whatever becomes of the record.
  enum class Record { regular, folder, no_room, linked_info, lookup_fails, cannot_go };
  const std::string long_name(250, 'n');  // no room left for ".trashinfo"
  const std::string refused = std::string(kResolveFailedPrefix);
  struct Case {
    const char* name;
    Record record;
    std::string item;
    int error;             // the lookup's injected error
    std::string expected;  // the answer, the item, and what stands in info/ afterwards, as the case names it
  } cases[] = {
      {"a record that is a regular file", Record::regular, "item", 0, "ok / item gone / record removed"},
      {"a record that is a folder", Record::folder, "item", 0, "ok / item gone / folder kept"},
      {"an item whose name leaves no room for a record", Record::no_room, long_name, 0, "ok / item gone / nothing"},
      {"an info/ that is a link", Record::linked_info, "item", 0, "ok / item gone / linked record kept"},
      {"a record that cannot be looked up", Record::lookup_fails, "item", EACCES,
       refused + system_error_text(EACCES) + " / item kept / record kept"},
      {"a record on a failing disk", Record::lookup_fails, "item", EIO,
       refused + system_error_text(EIO) + " / item kept / record kept"},
      {"a record that cannot go once the item went", Record::cannot_go, "item", 0, "ok / item gone / record kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = on_volume(
        [&]() -> std::string {
          const std::string can = "vol/.Trash-" + me_;
          write(can + "/files/" + c.item + "/blob", "trashed");
          const std::string record = H(can + "/info/" + c.item + ".trashinfo");
          switch (c.record) {
            case Record::regular:
            case Record::lookup_fails:
            case Record::cannot_go: write(can + "/info/" + c.item + ".trashinfo", "[Trash Info]\n"); break;
            case Record::folder: write(can + "/info/" + c.item + ".trashinfo/inner", "x"); break;
            case Record::no_room: mkdir(can + "/info"); break;
            case Record::linked_info:
              write("vol/elsewhere/" + c.item + ".trashinfo", "[Trash Info]\n");
              symlink(H("vol/elsewhere"), can + "/info");
              break;
          }
          record_lookup_error = c.error;
          if (c.record == Record::lookup_fails) platform::set_lookup_fault(record_lookup_fault);
          if (c.record == Record::cannot_go) set_unlink_function(failing_record_unlink);
          std::string out = answers("delete_paths", {H(can + "/files/" + c.item)});
          platform::set_lookup_fault(nullptr);
          set_unlink_function(nullptr);
          out += exists(H(can + "/files/" + c.item)) ? " / item kept" : " / item gone";
          if (c.record == Record::regular || c.record == Record::lookup_fails || c.record == Record::cannot_go)
            out += exists(record) ? " / record kept" : " / record removed";
          if (c.record == Record::folder) out += exists(record + "/inner") ? " / folder kept" : " / folder removed";
          if (c.record == Record::no_room) out += names_in(H(can + "/info")).empty() ? " / nothing" : " / something";
          if (c.record == Record::linked_info)
            out += exists(H("vol/elsewhere/" + c.item + ".trashinfo")) ? " / linked record kept"
                                                                       : " / linked record removed";
          return out;
        },
        why);
    if (!got) GTEST_SKIP() << why;
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(RemovalVolumeTrash, TheMoveNeverMakesItsCanInsideTheItemItMoves) {
  // Asked of the Trash itself, below the guard (which refuses both): an empty .Trash-uid of the
  // user's is not moved into itself, and a sticky .Trash is moved to the volume's other can rather
  // than be given a can of the user's inside it.
  struct Case {
    const char* name;
    std::string item;      // at the top of the volume
    mode_t mode;
    bool moved;            // else the move fails
  } cases[] = {
      {"the user's own .Trash-uid", ".Trash-" + me_, 0700, false},
      {"a sticky .Trash", ".Trash", 01777, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = on_volume(
        [&]() -> std::string {
          folder(c.item, c.mode, getuid());
          const int vol = open(H("vol").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
          auto failure = platform::move_to_trash_at(vol, c.item, H("vol/" + c.item), H(""));
          close(vol);
          std::string out = failure ? "fails" : "moved";
          const std::string moved = H("vol/.Trash-" + me_ + "/files/" + c.item);
          out += names_in(exists(moved) ? moved : H("vol/" + c.item)).empty() ? " / nothing made in it"
                                                                               : " / something made in it";
          return out;
        },
        why);
    if (!got) GTEST_SKIP() << why;
    EXPECT_EQ(*got, std::string(c.moved ? "moved" : "fails") + " / nothing made in it");
  }
}
