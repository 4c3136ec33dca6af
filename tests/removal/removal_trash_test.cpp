// The user's Trash on this system: the records written with each move, the Trash folders offered by
// the cleanup scan as one item each, and their emptying in place.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <glib.h>

#include "common/path.h"
#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

std::string content(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The home Trash inside the fixture home, as on a desktop without XDG variables.
class RemovalTrash : public RemovalTest {
 protected:
  std::string trash() const { return H(".local/share/Trash"); }
  std::uint64_t trash_bytes() const {
    std::uint64_t total = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(trash()))
      if (!e.is_directory() || e.is_symlink()) total += allocated_size(e.path().string());
    return total;
  }

  // A volume mounted at ~/vol, for bodies run in a private mount namespace: empty, or why not.
  std::string mount_volume() const {
    const std::string vol = mkdir("vol");
    if (mount("tmpfs", vol.c_str(), "tmpfs", 0, "size=4m") == 0) return {};
    return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

const std::regex kRecord(
    "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");

}  // namespace

TEST_F(RemovalTrash, EachMoveLeavesARecordOfItsOriginalPathUnderAUniqueName) {
  const std::string plain_home = H("");
  ASSERT_TRUE(std::all_of(plain_home.begin(), plain_home.end(),
                          [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-", c); }))
      << "the record below assumes a home path that needs no escaping";
  const std::string name = "a b%\xC3\xA9.txt";
  write("Library/Caches/" + name, "first");
  ASSERT_TRUE(outcome("trash_files", H("Library/Caches/" + name)).ok);
  write("Library/Caches/" + name, "second");
  ASSERT_TRUE(outcome("trash_paths", H("Library/Caches/" + name)).ok);

  auto files = names_in(trash() + "/files");
  auto infos = names_in(trash() + "/info");
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  std::vector<std::string> contents;
  for (const auto& f : files) {
    ASSERT_TRUE(std::find(infos.begin(), infos.end(), f + ".trashinfo") != infos.end()) << f;
    std::smatch m;
    std::string record = content(trash() + "/info/" + f + ".trashinfo");
    ASSERT_TRUE(std::regex_match(record, m, kRecord)) << record;
    EXPECT_EQ(m[1].str(), plain_home + "/Library/Caches/a%20b%25%C3%A9.txt");
    contents.push_back(content(trash() + "/files/" + f));
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));

  // A move that fails leaves no record behind.
  write("Library/Caches/held/item");
  Immutable locked(H("Library/Caches/held"));
  if (!locked.ok()) GTEST_SKIP() << "cannot mark a folder immutable here: " << locked.error();
  auto o = outcome("trash_files", H("Library/Caches/held/item"));
  ASSERT_TRUE(o.error.is_string());
  EXPECT_EQ(o.error.get<std::string>().rfind(kTrashFailedPrefix, 0), 0u) << o.error;
  EXPECT_TRUE(exists(H("Library/Caches/held/item")));
  EXPECT_EQ(names_in(trash() + "/info"), infos);
}

// A name at the file-name limit has no room for ".trashinfo": the Trash keeps a shortened name (its
// extension and whole characters kept) while the record keeps the whole original path.
TEST_F(RemovalTrash, ANameAtTheLengthLimitIsTrashedUnderAShortenedName) {
  std::string name;
  while (name.size() + 2 <= 251) name += "\xC3\xA9";  // two-byte characters: a cut must not split one
  name += "x.bin";
  ASSERT_EQ(name.size(), 255u);
  for (const char* text : {"first", "second"}) {
    write("Library/Caches/" + name, text);
    ASSERT_TRUE(outcome("trash_files", H("Library/Caches/" + name)).ok) << text;
    EXPECT_FALSE(exists(H("Library/Caches/" + name)));
  }
  auto files = names_in(trash() + "/files");
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> contents;
  for (const auto& f : files) {
    EXPECT_LE(f.size() + std::strlen(".trashinfo"), 255u) << f;
    EXPECT_NE(f.find(".bin"), std::string::npos) << f;
    EXPECT_TRUE(g_utf8_validate(f.data(), static_cast<gssize>(f.size()), nullptr)) << f;
    std::smatch m;
    std::string record = content(trash() + "/info/" + f + ".trashinfo");
    ASSERT_TRUE(std::regex_match(record, m, kRecord)) << record;
    std::string escaped;
    for (std::size_t i = 0; i + 1 < name.size() - 5; i += 2) escaped += "%C3%A9";
    EXPECT_EQ(m[1].str(), H("Library/Caches/") + escaped + "x.bin");
    contents.push_back(content(trash() + "/files/" + f));
  }
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST_F(RemovalTrash, AFullTrashIsOneItemAndEmptyingItKeepsAWorkingTrash) {
  write("proj/.cache/blob", std::string(9000, 'x'));
  write("Library/Caches/app/data");
  write("old.bin");
  ASSERT_TRUE(outcome("trash_paths", H("proj/.cache")).ok);
  ASSERT_TRUE(outcome("trash_paths", H("Library/Caches/app")).ok);
  ASSERT_TRUE(outcome("trash_files", H("old.bin")).ok);
  // What a file manager leaves besides: its size cache and a half-finished deletion.
  scratch().write_text("home/.local/share/Trash/directorysizes", "4096 0 app\n");
  scratch().write_text("home/.local/share/Trash/expunged/gone/part", "x");
  write(".local/share/keyrings/login.keyring");

  json items = scan_home();
  std::vector<json> trash_items;
  for (const auto& i : items) {
    EXPECT_FALSE(path_within(i["path"].get<std::string>(), trash()) && i["path"] != trash()) << i["path"];
    if (i["category"] == "trash") trash_items.push_back(i);
  }
  ASSERT_EQ(trash_items.size(), 1u) << items.dump();
  EXPECT_EQ(trash_items[0]["path"], trash());
  EXPECT_EQ(trash_items[0]["group"], "휴지통");
  EXPECT_EQ(trash_items[0]["safety"], "safe");
  EXPECT_EQ(trash_items[0]["reason"], "휴지통 — 비우기");
  EXPECT_EQ(trash_items[0]["size"], trash_bytes());
  EXPECT_EQ(trash_items[0]["paths"], json::array({trash()}));

  for (const char* command : {"trash_paths", "delete_paths"}) {
    SCOPED_TRACE(command);
    auto o = outcome(command, trash());
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(names_in(trash()), (std::vector<std::string>{"expunged", "files", "info"}));
    for (const char* sub : {"files", "info", "expunged"}) EXPECT_TRUE(names_in(trash() + "/" + sub).empty()) << sub;
    EXPECT_TRUE(exists(H(".local/share/keyrings/login.keyring")));
    // Still a Trash the program and the desktop can use.
    write("later.bin");
    EXPECT_TRUE(outcome("trash_files", H("later.bin")).ok);
    EXPECT_EQ(names_in(trash() + "/files"), std::vector<std::string>{"later.bin"});
    EXPECT_EQ(names_in(trash() + "/info"), std::vector<std::string>{"later.bin.trashinfo"});
  }
}

TEST_F(RemovalTrash, AVolumesTrashIsItsSharedOrItsOwnFolderAndIsEmptiedInPlace) {
  const std::string uid = std::to_string(getuid());
  struct Case {
    const char* name;
    const char* shared_trash;  // what stands at the volume's .Trash beforehand: "", "sticky", "link"
    std::string expected;      // where the item goes, relative to the volume
  } cases[] = {
      {"no shared folder", "", ".Trash-" + uid},
      {"sticky shared folder", "sticky", ".Trash/" + uid},
      {"shared folder that is a link", "link", ".Trash-" + uid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    auto got = in_child(
        [&]() -> std::string {
          if (std::string failed = mount_volume(); !failed.empty()) return failed;
          const std::string decoy = scratch().mkdir("decoy");
          if (std::string(c.shared_trash) == "sticky") {
            mkdir("vol/.Trash");
            chmod(H("vol/.Trash").c_str(), 01777);
          } else if (std::string(c.shared_trash) == "link") {
            symlink(decoy, "vol/.Trash");
          }
          write("vol/cache/item", "on the volume");
          std::string out = answers("trash_paths", {H("vol/cache/item")});
          const std::string at = H("vol/" + c.expected);
          out += " / " + content(at + "/files/item");
          std::smatch m;
          std::string record = content(at + "/info/item.trashinfo");
          out += " / " + (std::regex_match(record, m, kRecord) ? m[1].str() : "bad record: " + record);
          out += names_in(decoy).empty() ? " / decoy untouched" : " / decoy used";
          // The volume's Trash is a Trash item of its own, emptied in place.
          out += " / " + answers("delete_paths", {at});
          out += names_in(at + "/files").empty() && names_in(at + "/info").empty() ? " / emptied" : " / not emptied";
          return out;
        },
        true, why);
    if (!got) GTEST_SKIP() << why;
    EXPECT_EQ(*got, "ok / on the volume / cache/item / decoy untouched / ok / emptied");
  }
}

TEST_F(RemovalTrash, AFolderMerelyNamedLikeATrashIsAnOrdinaryFolder) {
  // A copied stick's Trash and a backup of one are not at the top of a mount: neither is offered as
  // the Trash, and both are moved to the Trash whole instead of being emptied.
  const std::string uid = std::to_string(getuid());
  write("usbcopy/.Trash-" + uid + "/files/photo.jpg", "kept");
  write("usbcopy/.Trash-" + uid + "/info/photo.jpg.trashinfo", "[Trash Info]\n");
  write("backup/.Trash/" + uid + "/files/notes.txt", "kept");
  json items = scan_home();
  for (const auto& i : items) {
    EXPECT_FALSE(path_within(i["path"].get<std::string>(), H("usbcopy"))) << i.dump();
    EXPECT_FALSE(path_within(i["path"].get<std::string>(), H("backup/.Trash/" + uid))) << i.dump();
  }
  for (const std::string& rel : {"usbcopy/.Trash-" + uid, "backup/.Trash/" + uid}) {
    SCOPED_TRACE(rel);
    auto o = outcome("trash_paths", H(rel));
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_FALSE(exists(H(rel)));
  }
  EXPECT_EQ(content(trash() + "/files/.Trash-" + uid + "/files/photo.jpg"), "kept");
  EXPECT_EQ(content(trash() + "/files/" + uid + "/files/notes.txt"), "kept");
}

TEST_F(RemovalTrash, TheTrashBehindALinkedDataFolderIsOfferedAndEmptied) {
  // ~/.local/share is a link to ~/dot/share: the Trash is the same folder in both spellings, and the
  // keyrings beside it stay protected in both.
  mkdir(".local");
  mkdir("dot/share");
  symlink(H("dot/share"), ".local/share");
  write("dot/share/keyrings/login.keyring");
  write("old.bin");
  ASSERT_TRUE(outcome("trash_files", H("old.bin")).ok);
  ASSERT_EQ(names_in(H("dot/share/Trash/files")), std::vector<std::string>{"old.bin"});

  std::vector<std::string> trash_paths;
  for (const auto& i : scan_home())
    if (i["category"] == "trash") trash_paths.push_back(i["path"].get<std::string>());
  EXPECT_EQ(trash_paths, std::vector<std::string>{H("dot/share/Trash")});

  for (const std::string& spelled : {trash(), H("dot/share/Trash")}) {
    SCOPED_TRACE(spelled);
    write("again.bin");
    ASSERT_TRUE(outcome("trash_files", H("again.bin")).ok);
    auto o = outcome("trash_paths", spelled);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(names_in(H("dot/share/Trash/files")).empty());
    EXPECT_TRUE(names_in(H("dot/share/Trash/info")).empty());
  }
  for (const std::string& spelled : {H(".local/share/keyrings"), H("dot/share/keyrings")})
    EXPECT_EQ(outcome("delete_paths", spelled).error, kProtectedText) << spelled;
  EXPECT_TRUE(exists(H("dot/share/keyrings/login.keyring")));
}

TEST_F(RemovalTrash, AnItemAlreadyInTheTrashIsNotMovedThereAgain) {
  write("Library/Caches/big2.bin", "copy");
  ASSERT_TRUE(outcome("trash_files", H("Library/Caches/big2.bin")).ok);
  const auto files = names_in(trash() + "/files");
  const auto infos = names_in(trash() + "/info");
  ASSERT_EQ(files, std::vector<std::string>{"big2.bin"});
  EXPECT_EQ(outcome("trash_files", trash() + "/files/big2.bin").error, kInTrashText);
  // The home Trash lies in the data folder, which the guard of trash_paths protects as a whole.
  EXPECT_EQ(outcome("trash_paths", trash() + "/files/big2.bin").error, kProtectedText);
  EXPECT_EQ(names_in(trash() + "/files"), files);
  EXPECT_EQ(names_in(trash() + "/info"), infos);
  EXPECT_EQ(content(trash() + "/files/big2.bin"), "copy");
}

TEST_F(RemovalTrash, AVolumesTrashAtTheTopOfItsMountIsTheTrashAndItsItemsStayInIt) {
  // On a volume mounted in the home, its own Trash can is offered and emptied like the home Trash;
  // an item in it is not moved to the Trash again, and deleting it removes its record with it.
  const std::string uid = std::to_string(getuid());
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (std::string failed = mount_volume(); !failed.empty()) return failed;
        write("vol/cache/one", "1");
        write("vol/cache/two", "2");
        std::string out = answers("trash_paths", {H("vol/cache/one"), H("vol/cache/two")});
        const std::string can = H("vol/.Trash-" + uid);
        out += " / ";
        for (const auto& i : scan_home())
          if (i["category"] == "trash") out += i["path"].get<std::string>() == can ? "offered " : "other trash ";
        const std::string item = can + "/files/one";
        out += "/ " + answers("trash_files", {item}) + " / " + answers("trash_paths", {item});
        out += exists(item) && exists(can + "/info/one.trashinfo") ? " / still there" : " / moved";
        out += " / " + answers("delete_paths", {item});
        out += exists(item) || exists(can + "/info/one.trashinfo") ? " / left behind" : " / gone with its record";
        out += exists(can + "/info/two.trashinfo") ? " / other record kept" : " / other record lost";
        return out;
      },
      true, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, "ok | ok / offered / " + std::string(kInTrashText) + " / " + kInTrashText +
                      " / still there / ok / gone with its record / other record kept");
}
