#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/deep_tree.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

std::string args_for(const std::string& scan_id, const std::string& root, bool force = false) {
  json a = json::object();
  a["scanId"] = scan_id;
  a["root"] = root;
  if (force) a["force"] = true;
  return a.dump();
}

// A fixture home folder inside a scratch folder, set as HOME for the test.
class CleanupScanTest : public ::testing::Test {
 protected:
  CleanupScanTest() : home_(d_.mkdir("home")), env_("HOME", home_) { scan_testing::reset(); }
  ~CleanupScanTest() override { scan_testing::reset(); }

  std::string write(const std::string& rel, std::size_t size) { return d_.write("home/" + rel, size); }
  std::string mkdir(const std::string& rel) { return d_.mkdir("home/" + rel); }
  std::string at(const std::string& rel) const { return home_ + "/" + rel; }

  json scan(const std::string& root, const std::string& id = "cleanup-1") {
    CommandResult r = h_.call("scan_cleanup", args_for(id, root, true));
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }

  static std::vector<std::string> paths_of(const json& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i["path"].get<std::string>());
    return out;
  }

  ScratchDir d_;
  std::string home_;
  ScopedEnv env_;
  Harness h_;
};

TEST_F(CleanupScanTest, KeepsOutermostMatchesInComponentOrderWithTreeSizes) {
  // As plain text "a-b/" sorts before "a/" ('-' is below '/'); by components "a" comes first.
  write("a-b/package.json", 10);
  std::string ab = write("a-b/node_modules/z.js", 3000);
  write("a/package.json", 10);
  std::string a1 = write("a/node_modules/x.js", 5000);
  write("a/node_modules/dep/package.json", 10);
  std::string a2 = write("a/node_modules/dep/node_modules/y.js", 9000);
  write("py/.venv/pyvenv.cfg", 20);
  std::string v1 = write("py/.venv/lib/__pycache__/m.pyc", 7000);
  mkdir("empty/__pycache__");
  mkdir("macos/.Trash");  // the name of another system's Trash: an ordinary folder here

  json items = scan(home_);
  std::vector<std::string> want = {at("a/node_modules"), at("a-b/node_modules"), at("empty/__pycache__"),
                                   at("py/.venv")};
  ASSERT_EQ(paths_of(items), want);

  const json& outer = items[0];
  EXPECT_EQ(outer.dump(), json({{"path", at("a/node_modules")},
                                {"name", "node_modules"},
                                {"category", "node-modules"},
                                {"group", "패키지·의존성"},
                                {"safety", "recoverable"},
                                {"reason", "의존성 폴더 — install로 재설치"},
                                {"size", allocated_size(a1) + allocated_size(d_ / "home/a/node_modules/dep/package.json") +
                                             allocated_size(a2)},
                                {"paths", {at("a/node_modules")}}})
                              .dump());
  EXPECT_EQ(items[1]["size"], allocated_size(ab));
  EXPECT_EQ(items[2]["size"], 0u);
  EXPECT_EQ(items[3]["category"], "python-venv");
  EXPECT_EQ(items[3]["size"], allocated_size(d_ / "home/py/.venv/pyvenv.cfg") + allocated_size(v1));
}

TEST_F(CleanupScanTest, MergesBytecodeCachesPerRepositoryButNeverAtTheHomeFolder) {
  mkdir("repo/.git/objects");
  std::string r1 = write("repo/pkg/__pycache__/a.pyc", 4000);
  std::string r2 = write("repo/app/sub/__pycache__/b.pyc", 6000);
  d_.write_text("home/linked/.git", "gitdir: /elsewhere");  // a work tree's .git file counts too
  std::string l1 = write("linked/x/__pycache__/c.pyc", 2000);
  mkdir("outer/.git");
  mkdir("outer/inner/.git");
  write("outer/inner/a/__pycache__/d.pyc", 1000);
  write("outer/inner/b/__pycache__/e.pyc", 1000);
  mkdir(".git");  // the home folder itself is a repository
  std::string loose = write("loose/__pycache__/f.pyc", 3000);
  write("zz/package.json", 10);
  write("zz/node_modules/n.js", 10);

  json items = scan(home_);
  // Ordinary items in path order first; the repository groups after them, a group of one member
  // as a plain item of that member. The home folder's own .git merges nothing.
  ASSERT_EQ(items.size(), 5u) << items.dump();
  EXPECT_EQ(items[0]["path"], at("loose/__pycache__"));
  EXPECT_EQ(items[0]["paths"], json::array({at("loose/__pycache__")}));
  EXPECT_EQ(items[0]["size"], allocated_size(loose));
  EXPECT_EQ(items[1]["path"], at("zz/node_modules"));

  json single, merged_repo, merged_inner;
  for (std::size_t k = 2; k < items.size(); ++k) {
    if (items[k]["path"] == at("linked/x/__pycache__")) single = items[k];
    if (items[k]["path"] == at("repo")) merged_repo = items[k];
    if (items[k]["path"] == at("outer/inner")) merged_inner = items[k];
  }
  ASSERT_TRUE(single.is_object()) << items.dump();
  ASSERT_TRUE(merged_repo.is_object()) << items.dump();
  ASSERT_TRUE(merged_inner.is_object()) << items.dump();
  EXPECT_EQ(single["reason"], "Python 바이트코드 캐시");
  EXPECT_EQ(single["name"], "__pycache__");
  EXPECT_EQ(single["size"], allocated_size(l1));
  EXPECT_EQ(single["paths"], json::array({at("linked/x/__pycache__")}));
  EXPECT_EQ(merged_repo.dump(),
            json({{"path", at("repo")},
                  {"name", "repo"},
                  {"category", "pycache"},
                  {"group", "빌드 산출물"},
                  {"safety", "safe"},
                  {"reason", "Python 바이트코드 캐시 2개 — 저장소 전체 묶음"},
                  {"size", allocated_size(r1) + allocated_size(r2)},
                  {"paths", {at("repo/app/sub/__pycache__"), at("repo/pkg/__pycache__")}}})
                .dump());
  EXPECT_EQ(merged_inner["paths"], json::array({at("outer/inner/a/__pycache__"), at("outer/inner/b/__pycache__")}));
}

TEST_F(CleanupScanTest, NeverOffersAProtectedAreaOrAnythingInsideOne) {
  // The home folder looks like a Unity project, so its Library would match as the editor's cache
  // and take Application Support and the rest of Library with it.
  mkdir("Assets");
  mkdir("ProjectSettings");
  std::string caches = write("Library/Caches/app/blob", 8000);
  write("Library/Application Support/App/Caches/c", 100);
  write("Library/Developer/CoreSimulator/Devices/X/Caches/c", 100);
  std::string logs = write("Library/Logs/app.log", 100);
  write("Documents/proj/package.json", 10);
  write("Documents/proj/node_modules/m.js", 100);
  write(".pyenv/versions/3/lib/__pycache__/x.pyc", 100);
  // A folder of a protected area's name elsewhere is not protected.
  write("work/Documents/.cache/x", 100);

  json items = scan(home_);
  std::vector<std::string> want = {at("Library/Caches"), at("Library/Logs"), at("work/Documents/.cache")};
  EXPECT_EQ(paths_of(items), want);
  EXPECT_EQ(items[0]["category"], "cache");
  EXPECT_EQ(items[0]["size"], allocated_size(caches));
  EXPECT_EQ(items[1]["category"], "log");

  // A real Unity project below the home folder is still offered.
  mkdir("game/Assets");
  mkdir("game/ProjectSettings");
  write("game/Library/a", 100);
  want.insert(want.begin() + 2, at("game/Library"));  // 'L' sorts below 'g'

  EXPECT_EQ(paths_of(scan(home_)), want);
}

TEST_F(CleanupScanTest, PathsBecomeLossyTextWhileProbesUseTheRawBytes) {
  // The marker beside an invalid name is found through the raw path.
  write("bad\xff/package.json", 10);
  write("bad\xff/node_modules/x", 100);
  json items = scan(home_);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  std::string text = at("bad\xef\xbf\xbd/node_modules");
  EXPECT_EQ(items[0]["path"], text);
  EXPECT_EQ(items[0]["name"], "node_modules");
  EXPECT_EQ(items[0]["paths"], json::array({text}));
}

TEST_F(CleanupScanTest, RootNamedLikeAnArtefactFolderIsNeverItsOwnCandidate) {
  write("web/package.json", 10);
  write("web/node_modules/pkg/package.json", 10);
  write("web/node_modules/pkg/node_modules/dep.js", 100);
  json items = scan(at("web/node_modules"));
  EXPECT_EQ(paths_of(items), std::vector<std::string>{at("web/node_modules/pkg/node_modules")});
}

TEST_F(CleanupScanTest, LastTickCarriesTheFinalCountersBeforeTheResult) {
  write("p/package.json", 10);
  std::string x = write("p/node_modules/x", 5000);
  write("q/__pycache__/y", 100);
  // Holding the walk until the first tick makes sure the ticker is running when the work ends.
  scan_testing::set_before_walk([this](std::string_view) {
    EXPECT_TRUE(h_.wait_for_event("cleanup:tick")) << "the ticker did not tick within its bound";
  });
  json items = scan(home_, "ticks");
  auto ticks = h_.events_named("cleanup:tick");
  ASSERT_GE(ticks.size(), 2u) << "the tick the walk waited for, then the last one";
  for (const auto& t : ticks) {
    EXPECT_EQ(t["scan_id"], "ticks");
    std::vector<std::string> keys;
    for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"scan_id", "dirs_scanned", "found", "reclaimable"}));
  }
  const json& last = ticks.back();
  EXPECT_EQ(last["dirs_scanned"], 3u);  // files, not directories
  EXPECT_EQ(last["found"], items.size());
  EXPECT_EQ(last["reclaimable"], allocated_size(x) + allocated_size(at("q/__pycache__/y")));
  EXPECT_FALSE(cleanup_scans().holds_for_testing("ticks"));
}

TEST_F(CleanupScanTest, FailuresComeBeforeAnyEvent) {
  struct Case {
    std::string what;
    std::string args;
    std::optional<std::string> home;
    std::string error;
  } cases[] = {
      // An unreadable root: the table over every scan command (tests/analyses/scan_commands_test.cpp).
      {"no home folder", args_for("e3", home_), std::nullopt, "HOME 환경변수를 찾을 수 없습니다."},
  };
  for (const auto& c : cases) {
    ScopedEnv env("HOME", c.home);
    h_.clear_events();
    CommandResult r = h_.call("scan_cleanup", c.args);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_TRUE(h_.events().empty()) << c.what;
  }
  CommandResult r = h_.call("scan_cleanup", R"({"root":"/tmp"})");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(h_.events().empty());

  // An empty root is no failure.
  mkdir("empty");
  EXPECT_EQ(scan(at("empty")), json::array());
}

}  // namespace

// The markers beside and inside a folder are looked for however long the folder's path is.
TEST_F(CleanupScanTest, FindsDependencyFoldersDeeperThanTheSystemPathLimit) {
  DeepChain chain(home_, 2 * PATH_MAX);
  chain.write("app/package.json", "{}");
  std::string modules = chain.mkdir("app/node_modules");
  chain.write("app/node_modules/x.js", std::string(3000, 'x'));
  chain.write("env/.venv/pyvenv.cfg", "home = /usr");
  std::string venv = chain.bottom() + "/env/.venv";
  json items = scan(home_);
  EXPECT_EQ(paths_of(items), (std::vector<std::string>{modules, venv}));
}
