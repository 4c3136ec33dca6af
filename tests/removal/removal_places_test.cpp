// A protected area protects the folder it resolves to, however a path to it is spelled: links on the
// way to it or to the item, ".." in an XDG folder, relative or moved XDG folders, and the desktop's
// special folders as its settings name them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class RemovalPlaces : public RemovalTest {
 protected:
  // Both removal commands refuse every path as protected, and nothing is touched.
  void expect_protected(const std::vector<std::string>& sent) {
    FakeTrash trash;
    for (const char* command : {"delete_paths", "trash_paths"}) {
      auto got = outcomes(command, sent);
      for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i].error, kProtectedText) << command << " " << sent[i];
    }
    EXPECT_TRUE(trash.moved.empty());
    for (const auto& p : sent) EXPECT_TRUE(exists(p)) << p;
  }

  std::vector<std::string> offered() {
    std::vector<std::string> out;
    for (const auto& item : scan_home())
      for (const auto& p : item["paths"]) out.push_back(p.get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST_F(RemovalPlaces, ALinkToAProtectedFolderProtectsTheFolderItLeadsTo) {
  // ~/.local is a link to ~/dot/local; the documents folder is configured through ~/sync, a link to
  // ~/Dropbox. Each protected folder is refused in every spelling, and so is what holds it.
  write("dot/local/share/keyrings/login.keyring");
  write("dot/local/share/app/.cache/x");
  symlink(H("dot/local"), ".local");
  write("Dropbox/Docs/report.odt");
  write("Dropbox/Docs/proj/package.json");
  write("Dropbox/Docs/proj/node_modules/m.js");
  symlink(H("Dropbox"), "sync");
  write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/sync/Docs\"\n");
  write("proj/package.json");
  write("proj/node_modules/m.js");
  expect_protected({H("dot/local/share/keyrings"), H(".local/share/keyrings"), H("dot/local/share/keyrings/login.keyring"),
                    H("dot/local/share"), H("dot/local"), H("sync/Docs"), H("Dropbox/Docs"),
                    H("Dropbox/Docs/report.odt"), H("sync/Docs/proj/node_modules"), H("Dropbox")});
  EXPECT_EQ(offered(), std::vector<std::string>{H("proj/node_modules")});
}

TEST_F(RemovalPlaces, DotDotInAnXdgFolderIsTheFolderItNames) {
  struct Case {
    const char* what;
    std::string data_home;
    const char* make;  // a folder made first, or nullptr
    std::string keyrings;
  } cases[] = {
      {"through a missing folder", H("x/../appdata"), nullptr, "appdata/keyrings"},
      {"back into the default place", H("x/../.local/share"), nullptr, ".local/share/keyrings"},
      {"through an existing folder", H("y/../otherdata"), "y", "otherdata/keyrings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    if (c.make) mkdir(c.make);
    write(c.keyrings + "/login.keyring");
    expect_protected({H(c.keyrings), H(c.keyrings + "/login.keyring")});
  }
}

TEST_F(RemovalPlaces, TheSpecialFoldersComeFromTheSettingsFoldersTheGuardProtects) {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rule says, so the file in ~/.config names the
  // folders; a configured folder elsewhere is read too, and so is the default place beside it.
  write(".config/user-dirs.dirs",
        "# written by the desktop\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
        "  XDG_MUSIC_DIR=\"" + H("Tunes") + "\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
        "# XDG_PICTURES_DIR=\"$HOME/Commented\"\n"
        "XDG_VIDEOS_DIR=Films\n"
        "XDG_DOCUMENTS_DIR_OLD=\"$HOME/Old\"\n");
  scratch().write_text("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n");
  for (const char* rel : {"Papers/a.txt", "Tunes/b.mp3", "My \"Desk\"/c", "Shots/d.png", "Commented/e", "Films/f",
                          "Old/g"})
    write(rel);
  struct Case {
    std::string config_home;
    std::vector<std::string> kept;
    std::vector<std::string> removable;
  } cases[] = {
      {"relative/cfg", {"Papers/a.txt", "Tunes/b.mp3", "My \"Desk\"/c"}, {"Shots/d.png", "Commented/e", "Films/f", "Old/g"}},
      {outside("cfg"), {"Papers/a.txt", "Tunes/b.mp3", "My \"Desk\"/c", "Shots/d.png"}, {"Commented/e", "Films/f", "Old/g"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config_home);
    ScopedEnv config("XDG_CONFIG_HOME", c.config_home);
    std::vector<std::string> kept;
    for (const auto& rel : c.kept) kept.push_back(H(rel));
    expect_protected(kept);
    for (const auto& rel : c.removable) EXPECT_EQ(refusal_of(H(rel), H("")), std::nullopt) << rel;
  }
}

TEST_F(RemovalPlaces, MovedXdgFoldersLeaveTheDefaultPlacesProtected) {
  ScopedEnv data("XDG_DATA_HOME", outside("xdata"));
  ScopedEnv config("XDG_CONFIG_HOME", outside("xconfig"));
  scratch().write_text("xdata/keyrings/login.keyring", "moved");
  write(".local/share/keyrings/login.keyring");
  write(".local/share/evolution/mail/inbox");
  write(".local/share/app/history.db");
  write(".config/app/settings.ini");
  expect_protected({H(".local/share/keyrings"), H(".local/share/keyrings/login.keyring"), H(".local/share/evolution"),
                    H(".local/share/app"), H(".config/app"), H(".config"), H(".local")});
}

TEST_F(RemovalPlaces, AnUnprivilegedUserBehindASearchOnlyFolderIsJudgedByPlaceToo) {
  // The folders above a place are reached with the search right alone, so a folder above the home
  // that others may only search through (mode 0711) changes nothing for the guard's answers.
  write("dot/local/share/keyrings/login.keyring");
  symlink(H("dot/local"), ".local");
  write("Library/Caches/app/file");
  for (auto& e : std::filesystem::recursive_directory_iterator(H("")))
    lchown(e.path().c_str(), kNobody, kNobody);
  lchown(H("").c_str(), kNobody, kNobody);
  chmod(outside("").c_str(), 0711);
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (!drop_privileges(kNobody)) return "\x01" "cannot drop to an unprivileged user";
        std::string out;
        for (const char* rel : {".local/share/keyrings", "dot/local/share/keyrings", "Library/Caches/app"}) {
          auto refusal = refusal_of(H(rel), H(""));
          out += (out.empty() ? "" : " | ") + refusal.value_or("ok");
        }
        return out;
      },
      false, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, std::string(kProtectedText) + " | " + kProtectedText + " | ok");
}
