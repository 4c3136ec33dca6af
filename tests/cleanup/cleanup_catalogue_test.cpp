#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include <set>
#include <string>
#include <vector>

#include "cleanup/cleanup_catalogue.h"
#include "support/fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Answers from a fixed set of present markers ("sibling:NAME" / "child:NAME") and records every
// question in order.
class RecordingProbe final : public MarkerProbe {
 public:
  explicit RecordingProbe(std::set<std::string> present) : present_(std::move(present)) {}

  bool sibling_exists(std::string_view dir, std::string_view marker) const override {
    return ask("sibling:", dir, marker);
  }
  bool child_exists(std::string_view dir, std::string_view marker) const override {
    return ask("child:", dir, marker);
  }

  std::vector<std::string> asked;
  std::vector<std::string> dirs;

 private:
  bool ask(const char* how, std::string_view dir, std::string_view marker) const {
    std::string key = how + std::string(marker);
    self().asked.push_back(key);
    self().dirs.emplace_back(dir);
    return present_.count(key) != 0;
  }
  RecordingProbe& self() const { return const_cast<RecordingProbe&>(*this); }

  std::set<std::string> present_;
};

struct Case {
  std::string path;
  std::set<std::string> present;
  std::string kind;  // empty: no match
  std::vector<std::string> asked;
};

const std::vector<std::string> kBuildProbes = {"sibling:package.json", "sibling:Cargo.toml", "sibling:pubspec.yaml"};

const std::vector<Case> kCases = {
    // Name-only rules: no probe at all, also where rule 25 could otherwise claim the directory.
    {"/h/envs/__pycache__", {"child:conda-meta"}, "pycache", {}},
    {"/h/envs/.next", {"child:conda-meta"}, "build-cache", {}},
    {"/h/web/.svelte-kit", {}, "build-cache", {}},
    {"/h/web/.parcel-cache", {}, "build-cache", {}},
    {"/h/app/.dart_tool", {}, "dart-tool", {}},
    {"/h/.npm/_cacache", {}, "npm-cache", {}},
    {"/h/.pub-cache", {}, "pub-cache", {}},

    // Sibling markers, probed only after the name fits and only as far as needed.
    {"/h/proj/target", {"sibling:Cargo.toml"}, "rust-target", {"sibling:Cargo.toml"}},
    {"/h/proj/target", {}, "", {"sibling:Cargo.toml"}},
    {"/h/envs/target", {"child:conda-meta"}, "conda-env", {"sibling:Cargo.toml", "child:conda-meta"}},
    {"/h/pkg/.build", {"sibling:Package.swift"}, "swiftpm-build", {"sibling:Package.swift"}},
    {"/h/app/build", {"sibling:package.json", "sibling:Cargo.toml"}, "build-output", {"sibling:package.json"}},
    {"/h/app/dist", {"sibling:Cargo.toml"}, "build-output", {"sibling:package.json", "sibling:Cargo.toml"}},
    {"/h/app/dist", {"sibling:pubspec.yaml"}, "build-output", kBuildProbes},
    {"/h/app/build", {}, "", kBuildProbes},
    {"/h/game/Library", {"sibling:Assets", "sibling:ProjectSettings"}, "unity-library",
     {"sibling:Assets", "sibling:ProjectSettings"}},
    {"/h/game/Library", {"sibling:Assets"}, "", {"sibling:Assets", "sibling:ProjectSettings"}},
    {"/h/game/Library", {"sibling:ProjectSettings"}, "", {"sibling:Assets"}},
    {"/h/web/node_modules", {"sibling:package.json"}, "node-modules", {"sibling:package.json"}},
    {"/h/web/node_modules", {}, "", {"sibling:package.json"}},
    {"/h/ios/Pods", {"sibling:Podfile"}, "cocoapods", {"sibling:Podfile"}},
    {"/h/ios/Carthage", {"sibling:Cartfile"}, "carthage", {"sibling:Cartfile"}},

    // Child markers.
    {"/h/py/.venv", {"child:pyvenv.cfg"}, "python-venv", {"child:pyvenv.cfg"}},
    {"/h/py/virtualenv", {"child:pyvenv.cfg"}, "python-venv", {"child:pyvenv.cfg"}},
    {"/h/py/venv", {}, "", {"child:pyvenv.cfg"}},
    {"/h/py/.venv", {"sibling:pyvenv.cfg"}, "", {"child:pyvenv.cfg"}},

    // Parent-name and path-text rules.
    {"/h/go/pkg/mod", {}, "go-mod", {}},
    {"/h/other/mod", {}, "", {}},
    {"/h/Library/pnpm/store", {}, "pnpm-store", {}},
    {"/h/.gradle/caches", {}, "gradle-cache", {}},
    {"/h/.gradle/Caches", {}, "cache", {}},
    {"/h/x/caches", {}, "", {}},
    {"/h/.cargo/registry/cache", {}, "cargo-cache", {}},
    {"/h/.cargo/registry/x/.yarn/cache", {}, "cargo-cache", {}},
    {"/h/.yarn/cache", {}, "yarn-cache", {}},
    {"/h/other/cache", {}, "", {}},
    {"/h/.m2/repository", {}, "maven-repo", {}},
    {"/h/miniforge3/pkgs", {}, "conda-pkgs", {}},
    {"/h/anaconda/pkgs", {}, "conda-pkgs", {}},
    {"/h/miniforge/pkgs", {}, "", {}},
    {"/h/.ollama/models", {}, "ollama-models", {}},
    {"/h/ollama/models", {}, "", {}},

    // The Xcode flag is a substring test with both slashes.
    {"/h/Library/Developer/Xcode/DerivedData", {}, "xcode-derived", {}},
    {"/h/elsewhere/DerivedData", {}, "", {}},
    {"/h/Library/Developer/Xcode/DerivedData-old/x/Archives", {}, "xcode-archives", {}},
    {"/h/Library/Developer/Xcode/Archives", {}, "xcode-archives", {}},
    {"/h/Library/Developer/XcodeArchives/Archives", {}, "", {}},
    {"/h/Library/Developer/Xcode/iOS DeviceSupport", {}, "xcode-devicesupport", {}},
    {"/h/Library/Developer/Xcode/watchOS DeviceSupport", {}, "xcode-devicesupport", {}},
    {"/h/Library/Developer/Xcode/tvOS DeviceSupport", {}, "xcode-devicesupport", {}},
    {"/h/iOS DeviceSupport", {}, "", {}},

    // Rule 25 accepts any name, and comes before 26 to 28.
    {"/h/envs/ml", {"child:conda-meta"}, "conda-env", {"child:conda-meta"}},
    {"/h/envs/ml", {}, "", {"child:conda-meta"}},
    {"/h/envs/Caches", {"child:conda-meta"}, "conda-env", {"child:conda-meta"}},
    {"/h/envs/Caches", {}, "cache", {"child:conda-meta"}},
    {"/h/Caches/ml", {"child:conda-meta"}, "", {}},

    {"/h/Library/Caches", {}, "cache", {}},
    {"/h/.cache", {}, "cache", {}},
    {"/h/Library/Logs", {}, "log", {}},
    {"/h/x/Logs", {}, "", {}},
    {"/h/library/Logs", {}, "", {}},

    // Case matters; nothing is probed for names that fit no rule.
    {"/h/proj/Target", {"sibling:Cargo.toml"}, "", {}},
    {"/h/Cache", {}, "", {}},
    {"/h/Library/logs", {}, "", {}},
    {"/", {}, "", {}},
    {"", {}, "", {}},

    // Invalid bytes fail every name test, while rule 25 still sees the parent name.
    {"/h/envs/\xff\xfe", {"child:conda-meta"}, "conda-env", {"child:conda-meta"}},
    {"/h/x/\xfftarget", {"sibling:Cargo.toml"}, "", {}},
    {"/h/\xc3/Library/Logs", {}, "log", {}},
};

}  // namespace

TEST(CleanupCatalogue, MatchesByRuleOrderAndProbesOnlyAsFarAsNeeded) {
  std::set<std::string> matched;
  for (const auto& c : kCases) {
    RecordingProbe probe(c.present);
    const CleanupKind* kind = match_cleanup_kind(c.path, probe);
    std::string got = kind ? std::string(kind->id) : std::string();
    EXPECT_EQ(got, c.kind) << c.path;
    EXPECT_EQ(probe.asked, c.asked) << c.path;
    // Probes see the directory's raw bytes, never a converted text.
    for (const auto& dir : probe.dirs) EXPECT_EQ(dir, c.path);
    if (kind) matched.insert(got);
  }
  // The table reaches every one of the 28 kinds but the Trash, which is judged by where a folder
  // is rather than by its name (TheUsersTrashCansOfThisSystemAreTrashWithoutAnyProbe).
  EXPECT_FALSE(matched.contains("trash"));
  EXPECT_EQ(matched.size(), kCleanupKindCount - 1);
}

TEST(CleanupCatalogue, KindsCarryOneOfTheFixedGroupsAndSafetyLevels) {
  const std::set<std::string_view> groups = {"휴지통", "빌드 산출물", "패키지·의존성", "캐시", "로그/임시", "개발 도구"};
  const std::set<std::string_view> levels = {"safe", "recoverable", "caution"};
  std::set<std::string_view> ids;
  for (const auto& k : cleanup_kinds) {
    EXPECT_TRUE(groups.count(k.group)) << k.id;
    EXPECT_TRUE(levels.count(k.safety)) << k.id;
    EXPECT_FALSE(k.reason.empty()) << k.id;
    ids.insert(k.id);
  }
  EXPECT_EQ(ids.size(), kCleanupKindCount);
  // The middle dot of this label is U+00B7; the page sorts sections by the exact bytes.
  EXPECT_EQ(cleanup_kinds[9].group, "\xed\x8c\xa8\xed\x82\xa4\xec\xa7\x80\xc2\xb7\xec\x9d\x98\xec\xa1\xb4\xec\x84\xb1");
}

TEST(CleanupCatalogue, LiveProbesFollowLinksAndTreatErrorsAsAbsent) {
  ScratchDir d;
  d.write_text("proj/Cargo.toml", "[package]");
  d.mkdir("proj/target");
  d.mkdir("proj/Assets");
  d.symlink(d / "proj/Cargo.toml", "linked/Cargo.toml");
  d.mkdir("linked/target");
  d.symlink(d / "missing", "dangling/Cargo.toml");
  d.mkdir("dangling/target");
  d.write_text("venv/pyvenv.cfg", "home = /usr");

  const MarkerProbe& live = live_marker_probe();
  struct {
    bool got;
    bool want;
    const char* what;
  } cases[] = {
      {live.sibling_exists(d / "proj/target", "Cargo.toml"), true, "file beside"},
      {live.sibling_exists(d / "proj/target/", "Cargo.toml"), true, "trailing separator"},
      {live.sibling_exists(d / "proj/target", "Assets"), true, "folder beside"},
      {live.sibling_exists(d / "proj/target", "Package.swift"), false, "missing"},
      {live.sibling_exists(d / "linked/target", "Cargo.toml"), true, "link to a file"},
      {live.sibling_exists(d / "dangling/target", "Cargo.toml"), false, "dangling link"},
      {live.sibling_exists("/", "tmp"), false, "no parent"},
      {live.sibling_exists("", "tmp"), false, "empty path"},
      {live.sibling_exists(d / "proj/target", std::string("Cargo.toml\0x", 12)), false, "NUL byte"},
      {live.child_exists(d / "venv", "pyvenv.cfg"), true, "child file"},
      {live.child_exists(d / "proj", "target"), true, "child folder"},
      {live.child_exists(d / "proj", "conda-meta"), false, "child missing"},
      {live.child_exists(d / "proj/Cargo.toml", "x"), false, "inside a file"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(match_cleanup_kind(d / "proj/target")->id, "rust-target");
  EXPECT_EQ(match_cleanup_kind(d / "dangling/target"), nullptr);
}

TEST(CleanupCatalogue, TheUsersTrashCansOfThisSystemAreTrashWithoutAnyProbe) {
  // Judged by where the folder is: the home Trash by identity, however its path is spelled; a folder
  // merely named like a volume's Trash (a copied stick, a backup) is no Trash. The volume's own
  // Trash cans at the top of a mount are in removal_trash_test.
  const std::string uid = std::to_string(getuid());
  ScratchDir d;
  const std::string h = d.mkdir("h");
  ScopedEnv home("HOME", h);
  for (const std::string& rel : std::vector<std::string>{"h/.local/share/Trash", "h/usbcopy/.Trash-" + uid,
                                                          "h/backup/.Trash/" + uid, "h/project/Trash", "data/Trash",
                                                          "linked/dot/share/Trash"})
    d.mkdir(rel);
  d.mkdir("h/usbcopy/.Trash-" + uid + "0");
  d.mkdir("h/.Trash");
  d.mkdir("linked/.local");
  d.symlink(d / "linked/dot/share", "linked/.local/share");
  struct TrashCase {
    std::optional<std::string> home;  // nullopt: h
    std::optional<std::string> data_home;
    std::string path;
    bool trash;
  } cases[] = {
      {std::nullopt, std::nullopt, h + "/.local/share/Trash", true},
      {std::nullopt, std::nullopt, h + "/.local/share/Trash/", true},
      {std::nullopt, std::nullopt, h + "/usbcopy/.Trash-" + uid, false},
      {std::nullopt, std::nullopt, h + "/usbcopy/.Trash-" + uid + "0", false},  // another user's
      {std::nullopt, std::nullopt, h + "/backup/.Trash/" + uid, false},
      // A folder named as a volume's shared Trash holds cans and is none itself; in a home it is
      // an ordinary folder.
      {std::nullopt, std::nullopt, h + "/backup/.Trash", false},
      {std::nullopt, std::nullopt, h + "/.Trash", false},
      {std::nullopt, std::nullopt, h + "/.Trash/", false},
      {std::nullopt, std::nullopt, h + "/project/Trash", false},
      {std::nullopt, std::nullopt, h + "/.local/share/Trash/files", false},
      {std::nullopt, std::nullopt, h + "/missing/Trash", false},
      {std::nullopt, d / "data", d / "data/Trash", true},
      {std::nullopt, d / "data", h + "/.local/share/Trash", false},
      {std::nullopt, "relative", h + "/.local/share/Trash", true},  // a relative value is no XDG folder
      // The data folder reached through a link: the Trash is the same folder in either spelling.
      {d / "linked", std::nullopt, d / "linked/dot/share/Trash", true},
      {d / "linked", std::nullopt, d / "linked/.local/share/Trash", true},
  };
  for (const auto& c : cases) {
    ScopedEnv home_env("HOME", c.home ? *c.home : h);
    ScopedEnv data("XDG_DATA_HOME", c.data_home);
    RecordingProbe probe({});
    const CleanupKind* kind = match_cleanup_kind(c.path, probe);
    EXPECT_EQ(kind ? std::string(kind->id) : std::string(), c.trash ? "trash" : "") << c.path;
    if (kind) EXPECT_EQ(kind, &cleanup_kinds[0]) << c.path;
    EXPECT_TRUE(probe.asked.empty()) << c.path;
  }
}
