// The four removal commands on fixture homes: request order, the home folder checks, the tests of
// trash_files and trash_xcode_paths, and acting on what the guard approved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/path.h"
#include "removal/removal_fixture.h"
#include "scan/home_volume.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Every test that must hold for all four commands loops over this array, so a command added here
// is held to each of those checks.
const char* const kCommands[] = {"trash_paths", "delete_paths", "trash_files", "trash_xcode_paths"};

// The shared Trash made unusable: GIO cannot create a Trash folder where a regular file stands, and
// that holds for root as well.
class BrokenTrash {
 public:
  // The saved name is the Trash path with ".saved" appended. A copy left from an earlier run is
  // removed first so the rename below has a free name to move to.
  BrokenTrash() : trash_(trash_data_home() + "/Trash"), saved_(trash_ + ".saved") {
    std::filesystem::remove_all(saved_);
    // An existing Trash is moved aside rather than deleted, so that the destructor can put it back
    // unchanged.
    if (exists(trash_)) std::filesystem::rename(trash_, saved_);
    // Opening with "w" leaves an empty regular file standing where the Trash folder belongs. If
    // the open fails, nothing is written and the Trash path stays empty.
    std::FILE* f = std::fopen(trash_.c_str(), "w");
    if (f) std::fclose(f);
  }
  // The file is removed before the saved folder is renamed back, because the rename needs the
  // Trash name to be free.
  ~BrokenTrash() {
    std::filesystem::remove(trash_);
    if (exists(saved_)) std::filesystem::rename(saved_, trash_);
  }

 private:
  std::string trash_, saved_;
};

using RemovalCommands = RemovalTest;

}  // namespace

// Each command receives an empty paths list. It must succeed and answer "[]" rather than refuse,
// even though no path is looked at.
TEST_F(RemovalCommands, AnEmptyListAnswersAnEmptyList) {
  for (const char* command : kCommands) {
    auto r = call(command, {});
    ASSERT_TRUE(r.ok) << command << ": " << r.error;
    EXPECT_EQ(to_json_text(r.value), "[]") << command;
  }
}

TEST_F(RemovalCommands, RecordsKeepTheRequestOrderAndThePathAsSent) {
  FakeTrash trash;
  write("Library/Caches/a/file");
  write("Library/Caches/b/file");
  // The three paths are a doubled slash with a trailing slash, a missing item, and a "."
  // component. Each record echoes its path exactly as sent, while the Trash receives the
  // normalised path.
  auto r = call("trash_paths", {H("Library//Caches/b/"), H("missing"), H("Library/Caches/./a")});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(to_json_text(r.value),
            "[{\"path\":\"" + H("Library//Caches/b/") + "\",\"ok\":true,\"error\":null}," +
                "{\"path\":\"" + H("missing") + "\",\"ok\":false,\"error\":\"경로를 찾을 수 없습니다.\"}," +
                "{\"path\":\"" + H("Library/Caches/./a") + "\",\"ok\":true,\"error\":null}]");
  // Only the two existing folders reach the Trash, b before a as they were sent. The missing path
  // between them stops neither.
  EXPECT_EQ(trash.moved, (std::vector<std::string>{H("Library/Caches/b"), H("Library/Caches/a")}));
}

TEST_F(RemovalCommands, NoUsableHomeFailsEveryCommandBeforeAnyPathIsLookedAt) {
  write("Library/Caches/app/file");
  write("file.txt");
  // A home that is the root, however spelled, would make every path of the system "inside" it.
  const std::string root_link = scratch().symlink("/", "root_link");
  FakeTrash trash;
  // Each value must fail: unset, empty, relative, an undecodable byte, and five spellings of the
  // root, including "/tmp/.." and the link. Each of them gives kHomeMissingText from every
  // command.
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("relative/home"),
                                          std::optional<std::string>("/home/\xff"), std::optional<std::string>("/"),
                                          std::optional<std::string>("//"), std::optional<std::string>("/."),
                                          std::optional<std::string>("/./"), std::optional<std::string>("/tmp/.."),
                                          std::optional<std::string>(root_link)}) {
    ScopedEnv env("HOME", home);
    for (const char* command : kCommands) {
      auto r = call(command, {H("Library/Caches/app"), H("file.txt")});
      EXPECT_FALSE(r.ok) << command << " " << home.value_or("(unset)");
      EXPECT_EQ(r.error, kHomeMissingText) << command << " " << home.value_or("(unset)");
    }
  }
  // Nothing was moved and both items remain, which shows the home check runs before any path is
  // examined.
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(exists(H("Library/Caches/app/file")));
  EXPECT_TRUE(exists(H("file.txt")));
}

TEST_F(RemovalCommands, ArgumentsAreDecodedBeforeTheHomeFolder) {
  // With HOME unset, a command that decoded the home first would answer kHomeMissingText. A
  // different error shows the arguments were rejected earlier.
  ScopedEnv env("HOME", std::nullopt);
  for (const char* command : kCommands) {
    // The three argument texts are: no paths key, a string where an array is expected, and a
    // number inside the array.
    for (const char* args : {"{}", R"({"paths":"/x"})", R"({"paths":[1]})"}) {
      auto r = harness_.call(command, args);
      EXPECT_FALSE(r.ok);
      EXPECT_NE(r.error, kHomeMissingText) << command << " " << args;
    }
  }
}

TEST_F(RemovalCommands, LinksAreRefusedByAllFourAndNeitherLinkNorTargetIsTouched) {
  write("Library/Developer/Xcode/DerivedData/target.txt");
  symlink(H("Library/Developer/Xcode/DerivedData/target.txt"), "Library/Developer/Xcode/DerivedData/link");
  FakeTrash trash;
  const std::string link = H("Library/Developer/Xcode/DerivedData/link");
  for (const char* command : kCommands) {
    // This is true only for trash_paths and delete_paths, which must answer kLinkNotDeletedText.
    // trash_files and trash_xcode_paths answer kLinkNotMovedText.
    bool removing = std::string(command).find("paths") != std::string::npos &&
                    std::string(command) != "trash_xcode_paths";
    // The trailing "/" and "/." spellings would make a plain lookup follow the link into its
    // target. The link must still be refused as a link.
    for (const std::string& sent : {link, link + "/", link + "/."}) {
      auto o = outcome(command, sent);
      EXPECT_FALSE(o.ok);
      EXPECT_EQ(o.error, removing ? kLinkNotDeletedText : kLinkNotMovedText) << command << " " << sent;
    }
  }
  // The link and its target both survive all twelve attempts: four commands, each with three
  // spellings.
  EXPECT_TRUE(trash.moved.empty());
  EXPECT_TRUE(exists(link));
  EXPECT_TRUE(exists(H("Library/Developer/Xcode/DerivedData/target.txt")));
}

TEST_F(RemovalCommands, TrashFilesTakesSingleFilesInsideTheHomeOnly) {
  write("Documents/report.pdf");
  write("big.iso");
  mkdir("folder");
  symlink(H("big.iso"), "big_link");
  scratch().write_text("elsewhere/file", "x");
  FakeTrash trash;
  // An empty refusal means the path is expected to succeed, so its record error is JSON null.
  struct Case {
    std::string sent;
    std::optional<std::string> refusal;
  } cases[] = {
      {H("big.iso"), std::nullopt},
      {H("Documents/report.pdf"), std::nullopt},  // no protected-area test for single files
      {H("folder"), kSingleFileText},
      {H(""), kSingleFileText},
      {H("") + "/", kSingleFileText},
      {H("big_link"), kLinkNotMovedText},
      {outside("elsewhere/file"), kOutsideHomeMoveText},
      {H("../elsewhere/file"), kOutsideHomeMoveText},
      {H("missing"), kNotFoundText},
      {H("big.iso") + std::string(1, '\0'), kNotFoundText},
  };
  for (auto& c : cases) {
    auto o = outcome("trash_files", c.sent);
    // A success is checked as a null error, so a wrong refusal and a wrong success both fail this
    // same line.
    EXPECT_EQ(o.error, c.refusal ? json(*c.refusal) : json(nullptr)) << c.sent;
  }
  // Only the two accepted files reach the Trash, in case order.
  EXPECT_EQ(trash.moved, (std::vector<std::string>{H("big.iso"), H("Documents/report.pdf")}));
}

TEST_F(RemovalCommands, TrashXcodePathsTakesOnlyTheXcodeFolderAndSimulatorCaches) {
  write("Library/Developer/Xcode/DerivedData/App-abc/file");
  write("Library/Developer/Xcode/Archives/a.xcarchive");
  write("Library/Developer/CoreSimulator/Caches/dyld/file");
  write("Library/Developer/CoreSimulator/Devices/UDID/data");
  // "Xcodex" shares the prefix "Xcode", so matching on the plain text alone would wrongly accept
  // it. It must be refused.
  write("Library/Developer/Xcodex/file");
  write("Library/Caches/app/file");
  FakeTrash trash;
  struct Case {
    std::string sent;
    std::optional<std::string> refusal;
  } cases[] = {
      {H("Library/Developer/Xcode/DerivedData/App-abc"), std::nullopt},
      {H("Library/Developer/Xcode/Archives/a.xcarchive"), std::nullopt},
      {H("Library/Developer/CoreSimulator/Caches/dyld"), std::nullopt},
      {H("Library/Developer/Xcode/"), std::nullopt},
      {H("Library/Developer/CoreSimulator/Devices"), kOutsideXcodeText},
      {H("Library/Developer/CoreSimulator/Devices/UDID"), kOutsideXcodeText},
      {H("Library/Developer/CoreSimulator"), kOutsideXcodeText},
      {H("Library/Developer/Xcodex"), kOutsideXcodeText},
      {H("Library/Developer"), kOutsideXcodeText},
      {H("Library/Caches/app"), kOutsideXcodeText},
      {H(""), kOutsideXcodeText},
      {H("Library/Developer/Xcode/../CoreSimulator/Devices"), kOutsideXcodeText},
      {H("Library/Developer/Xcode/missing"), kNotFoundText},
  };
  for (auto& c : cases) {
    auto o = outcome("trash_xcode_paths", c.sent);
    EXPECT_EQ(o.error, c.refusal ? json(*c.refusal) : json(nullptr)) << c.sent;
  }
  // The Xcode folder itself goes last, after its DerivedData and Archives entries were moved out
  // of it. That is why all four moves succeed.
  EXPECT_EQ(trash.moved,
            (std::vector<std::string>{H("Library/Developer/Xcode/DerivedData/App-abc"),
                                      H("Library/Developer/Xcode/Archives/a.xcarchive"),
                                      H("Library/Developer/CoreSimulator/Caches/dyld"),
                                      H("Library/Developer/Xcode")}));
}

TEST_F(RemovalCommands, AnXcodeFolderLinkedElsewhereIsNotTheXcodeFolder) {
  scratch().write_text("other_disk/Xcode/DerivedData/file", "x");
  mkdir("Library/Developer");
  // Here the Xcode folder is a link to a folder outside the home.
  symlink(outside("other_disk/Xcode"), "Library/Developer/Xcode");
  FakeTrash trash;
  // A path through the link is judged where it really lands, outside the Xcode folder. The link
  // itself is refused as a link.
  EXPECT_EQ(outcome("trash_xcode_paths", H("Library/Developer/Xcode/DerivedData")).error, kOutsideXcodeText);
  EXPECT_EQ(outcome("trash_xcode_paths", H("Library/Developer/Xcode")).error, kLinkNotMovedText);
  EXPECT_TRUE(trash.moved.empty());
}

TEST_F(RemovalCommands, AFolderUnderALinkedParentIsJudgedAndRemovedWhereItReallyIs) {
  write("Library/Caches/app/file");
  write("Documents/precious");
  symlink(H("Library/Caches"), "caches_alias");
  symlink(H("Documents"), "docs_alias");
  FakeTrash trash;
  // caches_alias/app resolves to Library/Caches/app and is approved there. docs_alias/precious
  // resolves into Documents and meets kProtectedText.
  auto got = outcomes("trash_paths", {H("caches_alias/app"), H("docs_alias/precious")});
  EXPECT_TRUE(got[0].ok) << got[0].error;
  EXPECT_EQ(got[1].error, kProtectedText);
  // The Trash receives the real path, not the alias spelling that was sent.
  EXPECT_EQ(trash.moved, std::vector<std::string>{H("Library/Caches/app")});

  auto deleted = outcome("delete_paths", H("caches_alias/app"));
  EXPECT_TRUE(deleted.ok) << deleted.error;
  EXPECT_FALSE(exists(H("Library/Caches/app")));
  // Only the real folder goes; the alias link that led to it stays.
  EXPECT_TRUE(exists(H("caches_alias")));
  EXPECT_TRUE(exists(H("Documents/precious")));
}

TEST_F(RemovalCommands, DotDotAfterALinkNeverReachesTheProtectedFolderItSpells) {
  // H/a/../Documents spells H/Documents, but the system walks the link first and lands in
  // Library/Caches/Documents, which is what the guard approves; that folder, not the one the text
  // spells, is what goes.
  write("Library/Caches/sub/file");
  // This decoy folder is where "a/.." really lands.
  write("Library/Caches/Documents/cached");
  write("Documents/precious");
  symlink(H("Library/Caches/sub"), "a");
  const std::string sent = H("a/../Documents");

  auto trashed = outcome("trash_paths", sent);
  EXPECT_TRUE(trashed.ok) << trashed.error;
  EXPECT_FALSE(exists(H("Library/Caches/Documents")));
  EXPECT_TRUE(exists(H("Documents/precious")));
  // No FakeTrash is set here, so the item went to the real Trash folder.
  EXPECT_TRUE(exists(trash_files_dir()));

  // The decoy is recreated so the delete pass has the same target.
  write("Library/Caches/Documents/cached");
  auto deleted = outcome("delete_paths", sent);
  EXPECT_TRUE(deleted.ok) << deleted.error;
  EXPECT_FALSE(exists(H("Library/Caches/Documents")));
  EXPECT_TRUE(exists(H("Documents/precious")));
}

TEST_F(RemovalCommands, APathListedTwiceIsRemovedOnceAndThenNotFound) {
  for (const char* command : {"trash_paths", "delete_paths", "trash_files", "trash_xcode_paths"}) {
    SCOPED_TRACE(command);
    // trash_xcode_paths accepts only items under the Xcode folder. The other commands use a cache
    // file.
    std::string rel = std::string(command) == "trash_xcode_paths" ? "Library/Developer/Xcode/DerivedData/x"
                                                                   : "Library/Caches/twice.bin";
    write(rel);
    // The first entry removes the item, so the second finds nothing and reports kNotFoundText
    // instead of an error from a second removal.
    auto got = outcomes(command, {H(rel), H(rel)});
    EXPECT_TRUE(got[0].ok) << got[0].error;
    EXPECT_EQ(got[1].error, kNotFoundText);
    EXPECT_FALSE(exists(H(rel)));
  }
}

TEST_F(RemovalCommands, TheSystemTrashReceivesWhatTheCommandsMove) {
  write("Library/Caches/moved_by_paths/file");
  write("moved_by_files.bin");
  write("Library/Developer/Xcode/moved_by_xcode/file");
  EXPECT_TRUE(outcome("trash_paths", H("Library/Caches/moved_by_paths")).ok);
  EXPECT_TRUE(outcome("trash_files", H("moved_by_files.bin")).ok);
  EXPECT_TRUE(outcome("trash_xcode_paths", H("Library/Developer/Xcode/moved_by_xcode")).ok);
  // With no FakeTrash, the real Trash files folder is searched. A match is any entry whose name
  // begins with the item's name, so a suffix added in the Trash still counts.
  for (const char* name : {"moved_by_paths", "moved_by_files.bin", "moved_by_xcode"}) {
    bool found = false;
    for (auto& e : std::filesystem::directory_iterator(trash_files_dir()))
      if (e.path().filename().string().rfind(name, 0) == 0) found = true;
    EXPECT_TRUE(found) << name;
  }
  EXPECT_FALSE(exists(H("Library/Caches/moved_by_paths")));
}

TEST_F(RemovalCommands, AFailedTrashIsReportedPerPathAndTheItemStays) {
  write("Library/Caches/a/file");
  write("b.bin");
  write("Library/Developer/Xcode/c");
  // From here until the end of the test, the Trash path is a regular file.
  BrokenTrash broken;
  // The error must be a string that starts with kTrashFailedPrefix and is longer than it, so some
  // reason text must follow the prefix.
  auto prefixed = [](const Outcome& o) {
    return !o.ok && o.error.is_string() && o.error.get<std::string>().rfind(kTrashFailedPrefix, 0) == 0 &&
           o.error.get<std::string>().size() > std::string(kTrashFailedPrefix).size();
  };
  auto a = outcome("trash_paths", H("Library/Caches/a"));
  auto b = outcome("trash_files", H("b.bin"));
  auto c = outcome("trash_xcode_paths", H("Library/Developer/Xcode/c"));
  EXPECT_TRUE(prefixed(a)) << a.error;
  EXPECT_TRUE(prefixed(b)) << b.error;
  EXPECT_TRUE(prefixed(c)) << c.error;
  // Each item stays where it was after its failed move.
  EXPECT_TRUE(exists(H("Library/Caches/a/file")));
  EXPECT_TRUE(exists(H("b.bin")));
  EXPECT_TRUE(exists(H("Library/Developer/Xcode/c")));
}

TEST_F(RemovalCommands, OneFailingMoveDoesNotStopTheOthers) {
  write("Library/Caches/1");
  write("Library/Caches/2");
  write("Library/Caches/3");
  FakeTrash trash([this](const std::string& p) -> std::optional<std::string> {
    // Only item 2 fails, and its reason text is appended after kTrashFailedPrefix in the record.
    if (p == H("Library/Caches/2")) return std::string("the Trash is full");
    return std::nullopt;
  });
  auto got = outcomes("trash_paths", {H("Library/Caches/1"), H("Library/Caches/2"), H("Library/Caches/3")});
  EXPECT_TRUE(got[0].ok);
  EXPECT_EQ(got[1].error, std::string(kTrashFailedPrefix) + "the Trash is full");
  EXPECT_TRUE(got[2].ok);
  // The fake records every move it was asked for, including the failed one. So three entries means
  // items 1 to 3 were all attempted.
  EXPECT_EQ(trash.moved.size(), 3u);
}

TEST_F(RemovalCommands, APathThatCannotBeResolvedIsRefusedWithTheSystemError) {
  // A relative path is resolved against the working folder; one deeper than the longest path the
  // system resolves makes the resolution fail although the item itself can be looked at.
  write("Library/Caches/deep/.keep");
  std::string dir = H("Library/Caches/deep");
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // 25 levels of 200-character names make more than 5000 bytes below "deep", beyond the 4096-byte
  // PATH_MAX of Linux.
  const std::string name(200, 'd');
  // Each level is created and opened relative to the previous descriptor, so every call uses a
  // short name and succeeds despite the total length.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  int item = openat(fd, "item", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(item, 0);
  close(item);
  // The working folder is saved so the test can return to it afterwards.
  int old_cwd = open(".", O_RDONLY | O_DIRECTORY);
  // Entering the deepest folder lets every command receive just the relative name "item", which
  // has to be resolved against that folder.
  ASSERT_EQ(fchdir(fd), 0);
  FakeTrash trash;
  std::vector<Outcome> got;
  for (const char* command : kCommands) got.push_back(outcome(command, "item"));
  // This check must run before leaving the deep folder, because "item" is relative to it.
  bool kept = access("item", F_OK) == 0;
  // Leave the deep folder before the scratch folder is removed.
  EXPECT_EQ(fchdir(old_cwd), 0);
  close(old_cwd);
  close(fd);
  for (auto& o : got) {
    ASSERT_TRUE(o.error.is_string());
    // Each error starts with kResolveFailedPrefix and carries the system's error code in the "(os
    // error " form.
    EXPECT_EQ(o.error.get<std::string>().rfind(kResolveFailedPrefix, 0), 0u) << o.error;
    EXPECT_NE(o.error.get<std::string>().find("(os error "), std::string::npos) << o.error;
  }
  EXPECT_TRUE(kept);
  EXPECT_TRUE(trash.moved.empty());
}

TEST_F(RemovalCommands, AReplacementCharacterThatCouldNameTwoEntriesIsNotFound) {
  // "\xff.txt" and a literal "\uFFFD.txt" both read as the same text; the page cannot say which one
  // the user picked, so neither is touched. Alone, the literal name is an ordinary name.
  const std::string text = "\xEF\xBF\xBD.txt";
  const std::string folder_text = "\xEF\xBF\xBD";
  // trash_xcode_paths is left out because these paths lie outside the Xcode folder and would be
  // refused on that ground.
  for (const char* command : {"trash_paths", "delete_paths", "trash_files"}) {
    SCOPED_TRACE(command);
    // All five items are written again on each pass, because the one/ entry is removed by every
    // command.
    write("Library/Caches/two/\xff.txt", "invalid");
    write("Library/Caches/two/" + text, "literal");
    write("Library/Caches/\xff/inner.txt", "invalid");
    write("Library/Caches/" + folder_text + "/inner.txt", "literal");
    write("Library/Caches/one/" + text, "literal");
    // The three paths are: an ambiguous file name, an ambiguous folder part in the middle of a
    // path, and the same literal name with no rival.
    auto got = outcomes(command, {H("Library/Caches/two/" + text), H("Library/Caches/" + folder_text + "/inner.txt"),
                                  H("Library/Caches/one/" + text)});
    EXPECT_EQ(got[0].error, kNotFoundText);
    EXPECT_EQ(got[1].error, kNotFoundText);
    EXPECT_TRUE(got[2].ok) << got[2].error;
    EXPECT_TRUE(exists(H("Library/Caches/two/\xff.txt")));
    EXPECT_TRUE(exists(H("Library/Caches/two/" + text)));
    EXPECT_TRUE(exists(H("Library/Caches/\xff/inner.txt")));
    EXPECT_TRUE(exists(H("Library/Caches/" + folder_text + "/inner.txt")));
    EXPECT_FALSE(exists(H("Library/Caches/one/" + text)));
  }
}
