// The places where this system keeps the user's own data are protected like their macOS rows, while
// everything the cleanup scan offers here stays removable.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/protected_areas.h"
#include "removal/removal_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

class RemovalLinuxAreas : public RemovalTest {
 protected:
  ~RemovalLinuxAreas() override { platform::set_special_dirs_lookup(nullptr); }
  void special_dirs(std::vector<std::string> dirs) {
    platform::set_special_dirs_lookup([dirs] { return dirs; });
  }

  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
};

}  // namespace

TEST_F(RemovalLinuxAreas, KeysSettingsDataMailAndTheDesktopsFoldersAreRefused) {
  // The desktop names its pictures folder "Bilder", its desktop is a link elsewhere in the home, and
  // its music folder is the home itself, as minimal setups configure it.
  write("desk_real/note.txt");
  symlink(H("desk_real"), "Desktop");
  special_dirs({H("Bilder"), H("Desktop"), H("")});
  const std::vector<std::string> kept = {
      ".ssh/id_ed25519",       ".gnupg/pubring.kbx",           ".config/app/settings.ini",
      ".local/share/keyrings/login.keyring", ".local/share/app/history.json", ".thunderbird/profile/Mail/inbox",
      ".local/share/evolution/mail/x",       "Videos/film.mkv",               "Bilder/photo.jpg",
      "desk_real/note.txt",    ".pyenv/versions/3.12/bin/python",
      ".var/app/org.example.Notes/data/notes.db", ".var/app/org.example.Notes/cache/thumb.png",
      "snap/notes/common/notes.db",
  };
  for (const auto& rel : kept) write(rel);
  FakeTrash trash;
  std::vector<std::string> sent;
  for (const auto& rel : kept) sent.push_back(H(rel));
  for (const char* folder : {".ssh", ".gnupg", ".config", ".local/share", ".local/share/keyrings", ".thunderbird",
                             ".local/share/evolution", "Videos", "Bilder", "desk_real", ".local",
                             ".var/app/org.example.Notes/cache", ".var", "snap"})
    sent.push_back(H(folder));
  for (const char* command : {"delete_paths", "trash_paths"}) {
    SCOPED_TRACE(command);
    auto got = outcomes(command, sent);
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i].error, kProtectedText) << sent[i];
  }
  EXPECT_TRUE(trash.moved.empty());
  for (const auto& rel : kept) EXPECT_TRUE(exists(H(rel))) << rel;

  // The music folder being the home itself protects neither the home nor what lies in it.
  write("notes.txt");
  write("Library/Caches/app/blob");
  auto got = outcomes("delete_paths", {H("notes.txt"), H("Library/Caches/app")});
  EXPECT_TRUE(got[0].ok) << got[0].error;
  EXPECT_TRUE(got[1].ok) << got[1].error;
}

TEST_F(RemovalLinuxAreas, EverythingTheCleanupOffersHereStaysRemovable) {
  special_dirs({H("Documents"), H("Desktop")});
  write(".cache/pip/wheel.whl");
  write("proj/package.json");
  write("proj/node_modules/m/index.js");
  write("rs/Cargo.toml");
  write("rs/target/debug/app");
  write(".local/share/pnpm/store/v3/files/00/blob");
  write(".npm/_cacache/index");
  write("go/pkg/mod/cache/x");
  write(".gradle/caches/x");
  // Named like a volume's Trash but not at the top of a mount: an ordinary folder, offered as nothing.
  write("data/.Trash-" + std::to_string(getuid()) + "/files/old");
  write("trashed.bin");
  ASSERT_TRUE(outcome("trash_files", H("trashed.bin")).ok);
  // Matching names inside application data and settings are not offered.
  write(".local/share/app/.cache/x");
  write(".config/Code/Caches/x");

  json items = scan_home();
  std::vector<std::string> offered;
  for (const auto& i : items)
    for (const auto& p : i["paths"]) offered.push_back(p.get<std::string>());
  std::sort(offered.begin(), offered.end());
  std::vector<std::string> want = {
      H(".cache"), H(".gradle/caches"), H(".local/share/Trash"), H(".local/share/pnpm/store"), H(".npm/_cacache"),
      H("go/pkg/mod"), H("proj/node_modules"), H("rs/target"),
  };
  std::sort(want.begin(), want.end());
  EXPECT_EQ(offered, want);

  for (const auto& p : offered) EXPECT_EQ(refusal_of(p, H("")), std::nullopt) << p;
  auto got = outcomes("delete_paths", offered);
  for (std::size_t i = 0; i < offered.size(); ++i) EXPECT_TRUE(got[i].ok) << offered[i] << ": " << got[i].error;
  EXPECT_TRUE(exists(H(".local/share/Trash/files")));
  EXPECT_FALSE(exists(H(".local/share/Trash/files/trashed.bin")));
  EXPECT_TRUE(exists(H(".local/share/app/.cache/x")));
  EXPECT_TRUE(exists(H("data/.Trash-" + std::to_string(getuid()) + "/files/old")));
}
