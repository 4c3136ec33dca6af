/*
 * Tests the scan_projects command on trees built under a scratch home folder. Each scan runs
 * through the Harness, which answers null and reports results only as events; the fixture collects
 * the project:item events and keys them by path. The cases cover how a project's kind is chosen,
 * its categories and totals, category order, the last-modified time, names with invalid bytes, a
 * root inside an artefact-named folder, and the order of tick, item and done events.
 * scan_testing::reset runs before and after each test so that a hook set by one test does not
 * reach the next.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// The force field is written only when true, so a call with force false sends just scanId and
// root.
std::string args_for(const std::string& scan_id, const std::string& root, bool force = true) {
  json a = json::object();
  a["scanId"] = scan_id;
  a["root"] = root;
  if (force) a["force"] = true;
  return a.dump();
}

// Sets the access and modification times to whole seconds; AT_SYMLINK_NOFOLLOW stamps a link
// itself rather than its target. Returns false on any failure, so the pre-epoch check can skip on
// file systems that refuse negative times.
bool set_mtime(const std::string& path, std::int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Keeps the order in which the object iterates, so comparing against a fixed list also checks the
// order of the emitted fields.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

class ProjectsScanTest : public ::testing::Test {
 protected:
  // d_ is declared before root_, so the scratch folder exists when root_ is made from it.
  ProjectsScanTest() : root_(d_.mkdir("home")) { scan_testing::reset(); }
  ~ProjectsScanTest() override { scan_testing::reset(); }

  std::string write(const std::string& rel, std::size_t size) { return d_.write("home/" + rel, size); }
  std::string mkdir(const std::string& rel) { return d_.mkdir("home/" + rel); }
  // Gives the absolute path that the scan reports for a folder, so map lookups match item paths
  // exactly.
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }

  // Runs a scan and returns its items by project path.
  std::map<std::string, json> scan(const std::string& root, const std::string& id = "project-1", bool force = true) {
    // Clearing first keeps items from an earlier scan in the same test, as in the last-modified
    // test, out of this result.
    h_.clear_events();
    CommandResult r = h_.call("scan_projects", args_for(id, root, force));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    std::map<std::string, json> out;
    // A second item with the same path would replace the first, so items.size() counts distinct
    // project paths.
    for (const auto& item : h_.events_named("project:item")) out[item["path"].get<std::string>()] = item;
    return out;
  }

  ScratchDir d_;
  std::string root_;
  // The categories are what the removal would approve, and it removes only inside the home folder:
  // the scratch folder is the home, so that every folder of a test lies inside it.
  ScopedEnv home_env_{"HOME", d_.path()};
  // Declared after home_env_, so the harness is built once HOME already points at the scratch
  // folder.
  Harness h_;
};

// Each case folder also gets build/out.bin, so that every real project has a non-empty artefact
// and is reported. The pairs fix the priority: "both" shows Cargo.toml outranks package.json,
// "node" that package.json outranks .git, "pyjvm" that requirements.txt outranks pom.xml, "maven"
// that pom.xml outranks Gemfile, and "ruby" that Gemfile outranks composer.json.
TEST_F(ProjectsScanTest, KindIsDecidedByTheFirstMarkerPresent) {
  struct Case {
    std::string folder;
    std::vector<std::string> markers;  // files, or a trailing '/' for a folder
    std::string kind;                  // empty: not a project
    std::string label;
  } cases[] = {
      {"gitonly", {".git/"}, "git", "Git 저장소"},
      {"both", {"package.json", "Cargo.toml"}, "rust", "Rust"},
      {"pyjvm", {"pom.xml", "requirements.txt"}, "python", "Python"},
      {"node", {"package.json", ".git/"}, "node", "Node.js"},
      {"go", {"go.mod"}, "go", "Go"},
      {"flutter", {"pubspec.yaml"}, "flutter", "Flutter/Dart"},
      {"swift", {"Package.swift"}, "swift", "Swift"},
      {"ios", {"Podfile"}, "ios", "iOS/CocoaPods"},
      {"pyproject", {"pyproject.toml"}, "python", "Python"},
      {"gradle", {"build.gradle"}, "jvm", "JVM"},
      {"kts", {"build.gradle.kts"}, "jvm", "JVM"},
      {"maven", {"pom.xml", "Gemfile"}, "jvm", "JVM"},
      {"ruby", {"Gemfile", "composer.json"}, "ruby", "Ruby"},
      {"php", {"composer.json"}, "php", "PHP"},
      // A .git file (a linked work tree) and a folder named like a manifest are no markers.
      {"worktree", {".git"}, "", ""},
      {"fakecargo", {"Cargo.toml/"}, "", ""},
      {"nothing", {}, "", ""},
  };
  for (const auto& c : cases) {
    for (const auto& m : c.markers) {
      // A trailing '/' makes a folder; anything else is a 10-byte file.
      if (m.back() == '/')
        mkdir(c.folder + "/" + m);
      else
        write(c.folder + "/" + m, 10);
    }
    write(c.folder + "/build/out.bin", 3000);
  }
  auto items = scan(root_);
  for (const auto& c : cases) {
    auto it = items.find(at(c.folder));
    if (c.kind.empty()) {
      EXPECT_EQ(it, items.end()) << c.folder;
      continue;
    }
    ASSERT_NE(it, items.end()) << c.folder;
    EXPECT_EQ(it->second["kind"], c.kind) << c.folder;
    EXPECT_EQ(it->second["kind_label"], c.label) << c.folder;
    EXPECT_EQ(it->second["name"], c.folder);
  }
  std::size_t projects = 0;
  for (const auto& c : cases) projects += c.kind.empty() ? 0 : 1;
  // Neither the build folders nor any non-project folder may show up as extra items.
  EXPECT_EQ(items.size(), projects);
}

// repo/build is empty, so it is no category, and repo/Build differs only in case, so it counts
// only toward the total. packages/sub is a project of its own. The manifests under node_modules
// and .venv create no projects, and quiet, whose only artefact is empty, is left out, so exactly
// two items remain.
TEST_F(ProjectsScanTest, CategoriesTotalsAndNestedProjects) {
  mkdir("repo/.git");
  write("repo/package.json", 10);
  std::string nm = write("repo/node_modules/a.js", 9000);
  std::string dist = write("repo/dist/b.js", 1000);
  std::string src = write("repo/src/c.js", 100);
  mkdir("repo/build");  // empty: no category
  mkdir("repo/Build");  // case matters
  write("repo/Build/x", 100);
  std::string sub_pkg = write("repo/packages/sub/package.json", 10);
  std::string sub_nm = write("repo/packages/sub/node_modules/d.js", 2000);
  // Manifests below artefact folders take no part.
  write("repo/node_modules/lib/package.json", 10);
  write("repo/node_modules/lib/dist/x.js", 100);
  write("py/.venv/pkg/pyproject.toml", 10);
  write("py/.venv/pkg/build/x", 100);
  // A project whose artefacts are all empty is not reported.
  write("quiet/Cargo.toml", 10);
  mkdir("quiet/target");

  auto items = scan(root_);
  ASSERT_EQ(items.size(), 2u);
  const json& repo = items.at(at("repo"));
  EXPECT_EQ(keys_of(repo), (std::vector<std::string>{"scan_id", "path", "name", "kind", "kind_label", "reclaimable",
                                                     "total", "last_modified", "categories"}));
  // Sizes are allocated sizes of files. node_modules also takes in the lib files below it, because
  // the nested dist inside it is no separate category.
  std::uint64_t nm_size = allocated_size(nm) + allocated_size(at("repo/node_modules/lib/package.json")) +
                          allocated_size(at("repo/node_modules/lib/dist/x.js"));
  // The larger node_modules comes before dist in the expected order.
  EXPECT_EQ(repo["categories"], json::array({json({{"name", "node_modules"}, {"path", at("repo/node_modules")}, {"size", nm_size}}),
                                             json({{"name", "dist"}, {"path", at("repo/dist")}, {"size", allocated_size(dist)}})}));
  EXPECT_EQ(repo["reclaimable"], nm_size + allocated_size(dist));
  // The total counts every file under repo, including the Build file, the source file and the
  // nested project's files, but only node_modules and dist are reclaimable.
  std::uint64_t total = nm_size + allocated_size(dist) + allocated_size(src) + allocated_size(at("repo/Build/x")) +
                        allocated_size(at("repo/package.json")) + allocated_size(sub_pkg) + allocated_size(sub_nm);
  EXPECT_EQ(repo["total"], total);
  EXPECT_EQ(repo["scan_id"], "project-1");

  const json& sub = items.at(at("repo/packages/sub"));
  EXPECT_EQ(sub["kind"], "node");
  EXPECT_EQ(sub["categories"].size(), 1u);
  EXPECT_EQ(sub["reclaimable"], allocated_size(sub_nm));

  auto done = h_.events_named("project:done");
  ASSERT_EQ(done.size(), 1u);
  // The done event adds sub's node_modules once, through sub's own reclaimable. Comparing dumps
  // also checks the key order.
  EXPECT_EQ(done[0].dump(), json({{"scan_id", "project-1"},
                                  {"projects", 2},
                                  {"reclaimable", nm_size + allocated_size(dist) + allocated_size(sub_nm)},
                                  {"canceled", false}})
                                .dump());
}

// All three artefact folders take the same allocated size, and the ASSERTs confirm this, so only a
// tie rule can order them. The expected order is the folder children of p in the order obtain_tree
// lists them.
TEST_F(ProjectsScanTest, EqualCategoriesKeepTheTreeOrder) {
  write("p/Cargo.toml", 10);
  write("p/target/a", 4096);
  write("p/build/a", 4096);
  write("p/dist/a", 4096);
  ASSERT_EQ(allocated_size(at("p/target/a")), allocated_size(at("p/build/a")));
  ASSERT_EQ(allocated_size(at("p/target/a")), allocated_size(at("p/dist/a")));
  auto items = scan(root_);
  ASSERT_EQ(items.count(at("p")), 1u);
  // The cancel flag is never set, so the tree is built fully.
  TreePtr tree = obtain_tree(at("p"), false, std::make_shared<std::atomic<bool>>(false), nullptr);
  json want = json::array();
  for (const auto& child : tree->children_of(at("p")))
    if (child.is_dir) want.push_back(child.name);
  json got = json::array();
  for (const auto& c : items[at("p")]["categories"]) got.push_back(c["name"]);
  EXPECT_EQ(got, want);
}

// The folder times are set after their contents are written, because writing inside a folder
// changes its time. withgit shows that HEAD's time (1,000,000,000) wins even over a later folder
// time (1,500,000,000).
TEST_F(ProjectsScanTest, LastModifiedComesFromGitHeadElseTheFolder) {
  std::string head = write("withgit/.git/HEAD", 20);
  write("withgit/build/x", 100);
  write("plain/package.json", 10);
  write("plain/node_modules/x", 100);
  ASSERT_TRUE(set_mtime(head, 1'000'000'000));
  ASSERT_TRUE(set_mtime(at("withgit"), 1'500'000'000));
  ASSERT_TRUE(set_mtime(at("plain"), 1'200'000'000));
  // HEAD missing: the folder's time, also when a .git folder exists.
  mkdir("nohead/.git");
  write("nohead/dist/x", 100);
  ASSERT_TRUE(set_mtime(at("nohead"), 1'300'000'000));

  auto items = scan(root_);
  EXPECT_EQ(items.at(at("withgit"))["last_modified"], 1'000'000'000u);
  EXPECT_EQ(items.at(at("plain"))["last_modified"], 1'200'000'000u);
  EXPECT_EQ(items.at(at("nohead"))["last_modified"], 1'300'000'000u);

  // A time before the epoch is no time at all.
  struct stat st;
  // The check runs only where the file system keeps -5 as written; elsewhere it is skipped.
  if (!set_mtime(head, -5) || stat(head.c_str(), &st) != 0 || st.st_mtim.tv_sec != -5)
    GTEST_SKIP() << "this file system keeps no times before the epoch";
  EXPECT_TRUE(scan(root_).at(at("withgit"))["last_modified"].is_null());
}

// A name with one invalid byte must come out with the UTF-8 replacement character in the item's
// path, its name and its category paths.
TEST_F(ProjectsScanTest, InvalidBytesInNamesBecomeReplacementCharacters) {
  write("p\xfe/Cargo.toml", 10);
  write("p\xfe/target/x", 100);
  auto items = scan(root_);
  ASSERT_EQ(items.size(), 1u);
  const json& item = items.begin()->second;
  EXPECT_EQ(item["path"], at("p\xef\xbf\xbd"));
  EXPECT_EQ(item["name"], "p\xef\xbf\xbd");
  EXPECT_EQ(item["categories"][0]["path"], at("p\xef\xbf\xbd/target"));
}

// The root lies beside root_ under d_, so every reported path would contain a "/build/" component.
// The scan still sends one done event with zero projects and does not count as canceled.
TEST_F(ProjectsScanTest, RootBelowAnArtefactNameReportsNothing) {
  // A user account named like a build folder: every path passes through "/build/".
  d_.write("build/proj/package.json", 10);
  d_.write("build/proj/node_modules/x", 100);
  auto items = scan(d_ / "build");
  EXPECT_TRUE(items.empty());
  auto done = h_.events_named("project:done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["projects"], 0u);
  EXPECT_EQ(done[0]["canceled"], false);
}

TEST_F(ProjectsScanTest, TicksThenItemsThenOneDoneEvent) {
  write("app/package.json", 10);
  write("app/node_modules/x", 5000);
  // The walk waits for the first tick, so that a tick comes before the items whatever the timing.
  scan_testing::set_before_walk([this](std::string_view) {
    EXPECT_TRUE(h_.wait_for_event("project:tick")) << "the ticker did not tick within its bound";
  });
  auto items = scan(root_, "order");
  ASSERT_EQ(items.size(), 1u);
  auto names = h_.event_names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "project:tick");
  EXPECT_EQ(names.back(), "project:done");
  EXPECT_EQ(std::count(names.begin(), names.end(), "project:done"), 1);
  auto ticks = h_.events_named("project:tick");
  EXPECT_EQ(keys_of(ticks.back()), (std::vector<std::string>{"scan_id", "scanned", "projects", "reclaimable"}));
  EXPECT_EQ(ticks.back()["scanned"], 2u);
  EXPECT_EQ(ticks.back()["projects"], 1u);
  // The last tick's reclaimable matches the single item's reclaimable.
  EXPECT_EQ(ticks.back()["reclaimable"], items.begin()->second["reclaimable"]);
  // Once the command has returned, nothing is held under the scan id "order".
  EXPECT_FALSE(common_scans().holds_for_testing("order"));
}

}  // namespace
