// The guard of trash_paths and delete_paths, driven through the commands on a fixture home: what it
// refuses, with which text, and which canonical path an approval hands to the action.
#include <algorithm>
#include <filesystem>

#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct Row {
  std::string sent;
  std::optional<std::string> refusal;  // nullopt: approved
  std::string canonical;               // for approvals: what must reach the Trash
};

class RemovalGuard : public RemovalTest {
 protected:
  void SetUp() override {
    write("Documents/file");
    write("Documents2/file");
    write("Library/Application Support/App/Caches/x");
    write("Library/Caches/app/file");
    write("Library/Containers/c/file");
    write("Library/Developer/CoreSimulator/Devices/dev1/file");
    write("Library/Developer/CoreSimulator/Caches/dyld/file");
    write("Library/Developer/Xcode/DerivedData/Proj/file");
    write(".pyenv/versions/file");
    mkdir("proj/.git");
    write("proj/node_modules/x/file");
    write("proj/src/main.c");
    write("proj_gitfile/.git", "gitdir: elsewhere");
    symlink(H("proj/.git"), "proj_gitlink/.git");
    symlink(H("nowhere"), "proj_dangling/.git");
    write("file.txt");
    symlink(H("file.txt"), "link_file");
    symlink(H("Library/Caches/app"), "link_dir");
    scratch().write_text("homex/file", "beside");
  }

  std::vector<Row> rows() const {
    const std::string home_itself = kHomeItselfText, beyond = kOutsideHomeDeleteText,
                      prot = kProtectedText, git = kGitRootText, link = kLinkNotDeletedText,
                      missing = kNotFoundText;
    return {
        {H(""), home_itself, ""},
        {H("") + "/", home_itself, ""},
        {H("") + "//.", home_itself, ""},
        {H("Documents"), prot, ""},
        {H("Documents/file"), prot, ""},
        {H("Library/Application Support"), prot, ""},
        {H("Library/Application Support/App/Caches"), prot, ""},
        {H("Library/Containers/c"), prot, ""},
        {H(".pyenv"), prot, ""},
        // Containing a protected area is as bad as lying inside one.
        {H("Library"), prot, ""},
        {H("Library/Developer"), prot, ""},
        {H("Library/Developer/CoreSimulator"), prot, ""},
        {H("Library/Developer/CoreSimulator/Devices"), prot, ""},
        {H("Library/Developer/CoreSimulator/Devices/dev1"), prot, ""},
        {H("proj"), git, ""},
        {H("proj/"), git, ""},
        {H("proj_gitfile"), git, ""},
        {H("proj_gitlink"), git, ""},
        {H("link_file"), link, ""},
        {H("link_dir"), link, ""},
        // Normalised before the first look: the link itself is judged, not the folder it points to.
        {H("link_dir/"), link, ""},
        {H("link_dir/."), link, ""},
        {H("link_dir//./"), link, ""},
        {H("missing"), missing, ""},
        {H("Documents/file") + std::string(1, '\0') + "x", missing, ""},
        // A NUL byte would otherwise cut the path short at the system call, here to an allowed one.
        {H("Library/Caches/app") + std::string(1, '\0') + "/../../../Documents", missing, ""},
        {H(".."), beyond, ""},
        {H("../homex"), beyond, ""},
        {outside("homex/file"), beyond, ""},
        {"/", beyond, ""},
        // Approvals, ordered so that deleting one never removes a later one.
        {H("proj/node_modules"), std::nullopt, H("proj/node_modules")},
        {H("proj/src"), std::nullopt, H("proj/src")},
        {H("Documents2"), std::nullopt, H("Documents2")},
        {H("Library/Caches/app/"), std::nullopt, H("Library/Caches/app")},
        {H("Library/Developer/CoreSimulator/Caches/dyld"), std::nullopt,
         H("Library/Developer/CoreSimulator/Caches/dyld")},
        {H("Library/Developer/Xcode/./DerivedData"), std::nullopt, H("Library/Developer/Xcode/DerivedData")},
        {H("proj_dangling"), std::nullopt, H("proj_dangling")},
        {H("file.txt"), std::nullopt, H("file.txt")},
        {H("Library/Caches"), std::nullopt, H("Library/Caches")},
    };
  }

  std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(H(""))) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::string shown(const std::string& s) {
  std::string out = s;
  std::replace(out.begin(), out.end(), '\0', '@');
  return out;
}

}  // namespace

TEST_F(RemovalGuard, TrashPathsRefusesAndApprovesAsTheTableSays) {
  FakeTrash trash;
  auto table = rows();
  std::vector<std::string> sent, expected_moves;
  for (auto& row : table) {
    sent.push_back(row.sent);
    if (!row.refusal) expected_moves.push_back(row.canonical);
  }
  auto got = outcomes("trash_paths", sent);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(shown(table[i].sent));
    EXPECT_EQ(got[i].ok, !table[i].refusal);
    EXPECT_EQ(got[i].error, table[i].refusal ? json(*table[i].refusal) : json(nullptr));
  }
  EXPECT_EQ(trash.moved, expected_moves);
}

TEST_F(RemovalGuard, DeletePathsRemovesNothingItRefusesAndEverythingItApproves) {
  auto before = listing();
  std::vector<std::string> refused;
  for (auto& row : rows())
    if (row.refusal) refused.push_back(row.sent);
  auto got = outcomes("delete_paths", refused);
  for (std::size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(got[i].ok) << shown(refused[i]);
  EXPECT_EQ(listing(), before);

  for (auto& row : rows()) {
    if (row.refusal) continue;
    auto o = outcome("delete_paths", row.sent);
    EXPECT_TRUE(o.ok) << row.sent << ": " << o.error;
    EXPECT_FALSE(exists(row.canonical)) << row.sent;
  }
  // The protected and refused neighbours are all still there.
  for (const char* rel : {"Documents/file", "Library/Application Support/App/Caches/x", "proj/.git",
                          "Library/Developer/CoreSimulator/Devices/dev1/file", "link_dir", "link_file"})
    EXPECT_TRUE(exists(H(rel))) << rel;
}

TEST_F(RemovalGuard, CheckDeletableAgreesWithTheCommands) {
  for (auto& row : rows()) {
    EXPECT_EQ(refusal_of(row.sent, H("")), row.refusal) << shown(row.sent);
    // The home folder given with a trailing separator is the same home.
    EXPECT_EQ(refusal_of(row.sent, H("") + "/"), row.refusal) << shown(row.sent);
  }
}

TEST_F(RemovalGuard, AHomeReachedThroughALinkTakesPathsInEitherSpelling) {
  // HOME names a link to the real home: a path inside the home is accepted as spelled through the
  // link and as resolved, and what goes is the canonical item.
  std::string linked = outside("linked_home");
  std::filesystem::create_directory_symlink(H(""), linked);
  ScopedEnv env("HOME", linked);
  FakeTrash trash;
  struct Case {
    std::string command;
    std::string sent;
    std::optional<std::string> refusal;
  } cases[] = {
      {"trash_paths", linked + "/proj/node_modules", std::nullopt},
      {"trash_paths", H("Library/Caches/app"), std::nullopt},
      {"trash_paths", linked, kLinkNotDeletedText},  // the link itself, judged before anything else
      {"trash_paths", H(""), kHomeItselfText},
      {"trash_paths", H("") + "/", kHomeItselfText},
      {"trash_paths", linked + "/Documents/file", kProtectedText},
      {"trash_paths", H("Documents/file"), kProtectedText},
      {"trash_paths", linked + "/proj", kGitRootText},
      {"trash_paths", outside("homex/file"), kOutsideHomeDeleteText},
      {"trash_files", linked + "/file.txt", std::nullopt},
      {"trash_files", H("Documents/file"), std::nullopt},
      {"trash_files", outside("homex/file"), kOutsideHomeMoveText},
      {"trash_xcode_paths", linked + "/Library/Developer/Xcode/DerivedData", std::nullopt},
      {"trash_xcode_paths", H("Library/Developer/CoreSimulator/Caches/dyld"), std::nullopt},
      {"trash_xcode_paths", H("Library/Developer/CoreSimulator/Devices/dev1"), kOutsideXcodeText},
  };
  for (const auto& c : cases) {
    auto o = outcome(c.command, c.sent);
    EXPECT_EQ(o.error, c.refusal ? json(*c.refusal) : json(nullptr)) << c.command << " " << c.sent;
  }
  EXPECT_EQ(trash.moved, (std::vector<std::string>{H("proj/node_modules"), H("Library/Caches/app"), H("file.txt"),
                                                   H("Documents/file"), H("Library/Developer/Xcode/DerivedData"),
                                                   H("Library/Developer/CoreSimulator/Caches/dyld")}));
}
