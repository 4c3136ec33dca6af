// check_full_disk_access on fixture homes, asked by an ordinary user who owns the home, as a desktop
// user does: permissions are what keeps a Linux user out, and root passes them all.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// What a case builds in its home; paths are relative to the home ("" is the home itself).
class HomeBuilder {
 public:
  explicit HomeBuilder(const ScratchDir& scratch) : scratch_(scratch), home_(scratch.mkdir("home")) {}

  const std::string& home() const { return home_; }
  std::string path(std::string_view rel) const { return rel.empty() ? home_ : home_ + "/" + std::string(rel); }
  void folder(std::string_view rel, mode_t mode = 0755) const {
    scratch_.mkdir("home/" + std::string(rel));
    chmod(path(rel).c_str(), mode);
  }
  void file(std::string_view rel, std::string_view text = "") const { scratch_.write_text("home/" + std::string(rel), text); }
  void user_dirs(std::string_view text) const { file(".config/user-dirs.dirs", text); }
  void link(std::string_view target, std::string_view rel) const { scratch_.symlink(target, "home/" + std::string(rel)); }
  // A place beside the home, outside it.
  std::string outside(std::string_view rel, mode_t mode) const {
    std::string p = scratch_.mkdir(rel);
    chmod(p.c_str(), mode);
    return p;
  }
  // Left to root when the rest of the home is handed to the user, as `sudo` leaves what it made.
  void roots(std::string_view rel) { kept_.push_back(path(rel)); }
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  const ScratchDir& scratch_;
  std::string home_;
  std::vector<std::string> kept_;
};

struct HomeCase {
  const char* name;
  std::function<void(HomeBuilder&)> build;
  bool readable;
  bool others = false;  // holds a folder of another user's (root's), which only root can make here
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

const HomeCase kHomes[] = {
    {"an empty home", [](HomeBuilder&) {}, true},
    {"the usual folders under the names a Korean desktop gives them",
     [](HomeBuilder& h) {
       h.user_dirs("# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/다운로드\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/사진\"\nXDG_DESKTOP_DIR=\"$HOME\"\n");
       for (const char* f : {"다운로드", "사진", ".cache/fontconfig", ".local/share"}) h.folder(f);
     },
     true},
    {"a special folder that user-dirs.dirs names but that is not there",
     [](HomeBuilder& h) { h.user_dirs("XDG_MUSIC_DIR=\"$HOME/음악\"\n"); }, true},
    {"Downloads made by root",
     [](HomeBuilder& h) {
       h.folder("Downloads", 0700);
       h.roots("Downloads");
     },
     false, true},
    {"a special folder of the user's own without permissions",
     [](HomeBuilder& h) {
       h.user_dirs("XDG_PICTURES_DIR=\"$HOME/사진\"\n");
       h.folder("사진", 0000);
     },
     false},
    {"Documents that may be listed but not searched", [](HomeBuilder& h) { h.folder("Documents", 0600); }, false},
    {"the cache folder made by root",
     [](HomeBuilder& h) {
       h.folder(".cache", 0700);
       h.roots(".cache");
     },
     false, true},
    {"Documents as a link to a folder elsewhere",
     [](HomeBuilder& h) { h.link(h.outside("disk/Documents", 0755), "Documents"); }, true},
    {"Documents as a link to a folder the user may not read",
     [](HomeBuilder& h) { h.link(h.outside("disk/Documents", 0700), "Documents"); }, false, true},
    // Neither is a folder: nothing of the scans is behind them, and the FIFO must not hold the probe.
    {"a FIFO in the place of Music", [](HomeBuilder& h) { mkfifo(h.path("Music").c_str(), 0600); }, true},
    {"a file in the place of Desktop", [](HomeBuilder& h) { h.file("Desktop", "x"); }, true},
    {"the home itself root's",
     [](HomeBuilder& h) {
       chmod(h.home().c_str(), 0700);
       h.roots("");
     },
     false, true},
};

class FullDiskAccess : public ::testing::TestWithParam<HomeCase> {
 protected:
  ScopedEnv config_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
  Harness harness_;
};

TEST_P(FullDiskAccess, AnswersWhetherTheUsualFoldersCanBeRead) {
  const HomeCase& c = GetParam();
  // Root hands the home to an ordinary user and asks as that user; an ordinary user asks of a home
  // of its own, where only root could have left a folder of another user's.
  const bool root = geteuid() == 0;
  if (!root && c.others) GTEST_SKIP() << "only root can make a folder of another user's here";
  ScratchDir scratch;
  HomeBuilder builder(scratch);
  const std::string& home = builder.home();
  c.build(builder);
  if (root) {
    // Root's scratch folder, which the user may pass through but not list, as /home is to its users.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
    auto hand_over = [&](const std::string& p) {
      for (const auto& kept : builder.kept())
        if (p == kept) return 0;
      return lchown(p.c_str(), kNobody, kNobody) == 0 ? 0 : errno;
    };
    ASSERT_EQ(hand_over(home), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(home)) ASSERT_EQ(hand_over(e.path()), 0);
  }

  ScopedEnv env("HOME", home);
  std::string why;
  auto got = in_child(
      [&]() -> std::string {
        if (root && !drop_privileges(kNobody)) return "\x01" "cannot drop to an ordinary user";
        auto r = harness_.call("check_full_disk_access");
        return r.ok ? to_json_text(r.value) : "failed: " + r.error;
      },
      false, why);
  if (!got) GTEST_SKIP() << why;
  EXPECT_EQ(*got, c.readable ? "true" : "false");
}

INSTANTIATE_TEST_SUITE_P(Homes, FullDiskAccess, ::testing::ValuesIn(kHomes), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name.empty() ? "case" : name;
});

TEST(FullDiskAccessHome, WithoutAUsableHomeTheAnswerIsFalseNotAFailure) {
  Harness h;
  ScratchDir scratch;
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>(scratch / "missing"),
                                          std::optional<std::string>(scratch.write_text("file", "x"))}) {
    ScopedEnv env("HOME", home);
    auto r = h.call("check_full_disk_access");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, false) << (home ? *home : "HOME unset");
  }
}

}  // namespace
