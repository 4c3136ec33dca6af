// What every scan command shares, one table per behaviour over all seven: a cached tree of a folder
// holding the requested root serves the root alone, an unreadable root fails before any event, and a
// cancel during the walk ends the run cleanly without caching its partial tree. Each row keeps the
// checks of its own command.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis_test_util.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct ScanCommand {
  const char* command;
  const char* root_key;
  std::optional<std::uint64_t> min_bytes;
  CancelRegistry& registry;
  const char* tick;
  const char* done;  // nullptr: the result is the command's value
};

const ScanCommand kDisk{"start_scan", "path", std::nullopt, disk_scans(), "scan:tick", "scan:done"};
const ScanCommand kOverview{"scan_overview", "root", std::nullopt, common_scans(), "overview:tick", "overview:done"};
const ScanCommand kTreemap{"treemap_data", "root", std::nullopt, common_scans(), "treemap:tick", nullptr};
const ScanCommand kLarge{"scan_largefiles", "root", 0, common_scans(), "large:tick", "large:done"};
const ScanCommand kDuplicates{"scan_duplicates", "root", 0, common_scans(), "dup:tick", "dup:done"};
const ScanCommand kCleanup{"scan_cleanup", "root", std::nullopt, cleanup_scans(), "cleanup:tick", nullptr};
const ScanCommand kProjects{"scan_projects", "root", std::nullopt, common_scans(), "project:tick", "project:done"};
const ScanCommand* const kAll[] = {&kDisk, &kOverview, &kTreemap, &kLarge, &kDuplicates, &kCleanup, &kProjects};

CommandResult run(Harness& h, const ScanCommand& c, const std::string& id, const std::string& root, bool force = false) {
  return h.call(c.command, scan_args(id, c.root_key, root, c.min_bytes, force));
}

// A scratch folder whose "home" is HOME, as the cleanup scan needs one.
struct Place {
  Place() : home(d.mkdir("home")), env("HOME", home) { scan_testing::reset(); }
  ~Place() { scan_testing::reset(); }
  ScratchDir d;
  std::string home;
  ScopedEnv env;
};

// ---- A cached tree of a containing folder ----

struct SubRoot {
  const std::vector<RecordedEvent>& parent;  // the events of the parent's run
  const Harness& h;                          // the sub-root's run
  const CommandResult& result;
  // Walks the sub-root afresh (forced) with its own harness, for comparisons with a walk of its own.
  std::function<CommandResult(Harness&)> afresh;
};

struct SubRootCase {
  const ScanCommand& scan;
  std::function<void(const Place&)> fixture;
  std::function<std::string(const Place&)> sub_root;  // as the request spells it
  std::function<void(const Place&, const SubRoot&)> check;
};

std::vector<json> named(const std::vector<RecordedEvent>& events, std::string_view name) {
  std::vector<json> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(e.payload);
  return out;
}

}  // namespace

// A tree of the scratch folder, walked first, serves a folder inside it without a walk; each command
// reports only what lies under the requested folder, while the counts that carry a file total show
// the containing tree's. The run is held as the cache serves it until its first tick, so that every
// run has ticks to look at.
TEST(ScanCommands, ACachedParentTreeIsLimitedToTheSubRoot) {
  const SubRootCase cases[] = {
      {kDisk,
       [](const Place& p) {
         p.d.write("beside", 9000);
         p.d.write("sub/a/one", 5000);
         p.d.write("sub/b/two", 20000);
         p.d.write("sub/three", 1);
       },
       // A doubled and a trailing separator: every child path is spelled as the listing spells it.
       [](const Place& p) { return p.d.path() + "//sub/"; },
       [](const Place& p, const SubRoot& r) {
         std::string spelled = p.d.path() + "//sub/";
         json listed = only_event(r.h, "scan:listed");
         auto children = r.h.events_named("scan:child");
         ASSERT_EQ(children.size(), 2u);
         for (const auto& child : children) {
           bool listed_too = false;
           for (const auto& e : listed["entries"]) listed_too |= e["path"] == child["path"];
           EXPECT_TRUE(listed_too) << child["path"];
           EXPECT_EQ(child["path"].get<std::string>().rfind(spelled, 0), 0u);
         }
         json done = only_event(r.h, "scan:done");
         EXPECT_EQ(done["files"], 3);
         EXPECT_EQ(done["bytes"], allocated_size(p.d / "sub/a/one") + allocated_size(p.d / "sub/b/two") +
                                      allocated_size(p.d / "sub/three"));
         for (const auto& t : r.h.events_named("scan:tick")) {
           EXPECT_EQ(t["files"], 0);
           EXPECT_EQ(t["bytes"], 0);
           EXPECT_EQ(t["current_dir"], "");
         }
       }},
      {kOverview,
       [](const Place& p) {
         p.d.write("beside.mp3", 40000);
         p.d.write("rootx/sibling.mp4", 40000);
         p.d.write("root/mine.pdf", 8000);
       },
       [](const Place& p) { return p.d / "root"; },
       [](const Place& p, const SubRoot& r) {
         json done = only_event(r.h, "overview:done");
         auto got = categories_of(done);
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got["documents"].bytes, allocated_size(p.d / "root/mine.pdf"));
         EXPECT_EQ(done["files"], 1);
         EXPECT_TRUE(done["top_folders"].empty());
       }},
      {kLarge,
       [](const Place& p) {
         p.d.write("outside", 5000);
         p.d.write("rootx/near-miss", 5000);
         p.d.write("root/inside", 5000);
       },
       [](const Place& p) { return p.d / "root"; },
       [](const Place& p, const SubRoot& r) {
         EXPECT_EQ(item_paths(r.h), std::vector<std::string>{p.d / "root/inside"});
         EXPECT_EQ(r.h.events_named("large:tick").back()["scanned"], 3);
       }},
      {kDuplicates,
       [](const Place& p) {
         p.d.write_text("beside", "content");
         p.d.write_text("root/one", "content");
         p.d.write_text("root/two", "content");
         p.d.write_text("rootx/three", "content");
       },
       [](const Place& p) { return p.d / "root"; },
       [](const Place& p, const SubRoot& r) {
         EXPECT_EQ(groups_of(r.h), (std::set<std::vector<std::string>>{{p.d / "root/one", p.d / "root/two"}}));
         EXPECT_EQ(r.h.events_named("dup:tick").back()["scanned"], 4);
       }},
      {kCleanup,
       [](const Place& p) {
         p.d.write("outside/__pycache__/t", 100);
         p.d.write("outside/repo/.git/HEAD", 10);
         p.d.write("home/p/package.json", 10);
         p.d.write("home/p/node_modules/x", 100);
         p.d.write("home/.local/share/Trash/files/y", 100);
       },
       [](const Place& p) { return p.home; },
       [](const Place&, const SubRoot& r) {
         Harness fresh;
         EXPECT_EQ(r.result.value, r.afresh(fresh).value);
         // A run served from the cache carries the containing tree's file count from the moment
         // it takes the tree; a tick while the tree was held carries the count before: none.
         auto ticks = r.h.events_named("cleanup:tick");
         ASSERT_FALSE(ticks.empty());
         for (const auto& t : ticks) EXPECT_TRUE(t["dirs_scanned"] == 0u || t["dirs_scanned"] == 5u) << t;
         EXPECT_EQ(ticks.back()["dirs_scanned"], 5u);
       }},
      {kProjects,
       [](const Place& p) {
         // Every folder lies inside the home, since only what the removal would approve is listed.
         p.d.write("home/other/.git/HEAD", 10);
         p.d.write("home/other/build/x", 100);
         p.d.write("home/sub/.git/HEAD", 10);  // the root itself holds a repository
         p.d.write("home/sub/dist/x", 100);
         p.d.write("home/sub/app/package.json", 10);
         p.d.write("home/sub/app/node_modules/x", 100);
       },
       [](const Place& p) { return p.home + "/sub"; },
       [](const Place&, const SubRoot& r) {
         EXPECT_EQ(named(r.parent, "project:item").size(), 3u);
         Harness fresh;
         ASSERT_TRUE(r.afresh(fresh).ok);
         std::map<std::string, json> walked;
         for (auto item : fresh.events_named("project:item")) walked[item["path"]] = item;
         auto cached = r.h.events_named("project:item");
         ASSERT_EQ(cached.size(), 2u);
         for (auto item : cached) {
           std::string path = item["path"];
           ASSERT_EQ(walked.count(path), 1u) << path;
           item["scan_id"] = walked[path]["scan_id"];
           EXPECT_EQ(item, walked[path]);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.command);
    Place p;
    c.fixture(p);
    Harness h;
    ASSERT_TRUE(run(h, c.scan, "parent", p.d.path()).ok);
    auto parent = h.events();
    auto walks = scan_testing::walks_started();
    h.clear_events();
    scan_testing::set_on_cached([&](std::string_view) {
      EXPECT_TRUE(h.wait_for_event(c.scan.tick)) << "no tick while the cached tree was held";
    });
    std::string sub_root = c.sub_root(p);
    CommandResult r = run(h, c.scan, "child", sub_root);
    scan_testing::set_on_cached(nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(scan_testing::walks_started(), walks) << "the sub-root was walked instead of served from the cache";
    ASSERT_FALSE(h.events_named(c.scan.tick).empty());
    c.check(p, SubRoot{parent, h, r, [&](Harness& fresh) { return run(fresh, c.scan, "fresh", sub_root, true); }});
  }
}

// The root is opened as a listing first: a missing root and a file fail with the root as the
// request gave it (the disk tree with the system's reason), before any event, and register nothing.
TEST(ScanCommands, AnUnreadableRootFailsBeforeAnyEvent) {
  Place p;
  std::string file = p.d.write("file", 3);
  struct Root {
    std::string path;
    const char* reason;  // the disk tree's
  } roots[] = {{p.d / "missing", "No such file or directory (os error 2)"}, {file, "Not a directory (os error 20)"}};
  for (const ScanCommand* c : kAll) {
    for (const Root& root : roots) {
      SCOPED_TRACE(std::string(c->command) + " " + root.path);
      Harness h;
      CommandResult r = run(h, *c, "unreadable", root.path);
      EXPECT_FALSE(r.ok);
      std::string want = "'" + root.path + "' 을(를) 읽을 수 없습니다";
      EXPECT_EQ(r.error, c == &kDisk ? want + ": " + root.reason : want + ".");
      EXPECT_TRUE(h.events().empty());
      EXPECT_FALSE(c->registry.holds_for_testing("unreadable"));
    }
  }
}

// Cancelled as its walk starts, a run still resolves, ends with its done event marked cancelled (or
// its value), keeps nothing of the partial walk for the next run, and is unregistered.
TEST(ScanCommands, ACancelDuringTheWalkEndsTheRunAndCachesNothing) {
  struct Case {
    const ScanCommand& scan;
    std::function<void(const Harness&, const CommandResult&)> check;
  } cases[] = {
      {kDisk, nullptr},
      {kOverview, nullptr},
      {kTreemap, [](const Harness&, const CommandResult& r) { EXPECT_TRUE(r.value["children"].empty()); }},
      {kLarge, nullptr},
      {kDuplicates,
       [](const Harness& h, const CommandResult&) {
         EXPECT_TRUE(h.events_named("dup:group").empty());
         EXPECT_EQ(to_json_text(only_event(h, "dup:done")),
                   R"({"scan_id":"cancel-me","groups":0,"reclaimable":0,"canceled":true})");
       }},
      {kCleanup, [](const Harness&, const CommandResult& r) { EXPECT_EQ(r.value, json::array()); }},
      {kProjects, [](const Harness& h, const CommandResult&) { EXPECT_TRUE(h.events_named("project:item").empty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan.command);
    Place p;
    p.d.write("home/sub/file", 3000);
    p.d.write("home/p/package.json", 10);
    p.d.write("home/p/node_modules/x", 100);
    p.d.write_text("home/x/a", "same");
    p.d.write_text("home/y/b", "same");
    CancelRegistry& registry = c.scan.registry;
    scan_testing::set_before_walk([&registry](std::string_view) { registry.cancel("cancel-me"); });
    Harness h;
    CommandResult r = run(h, c.scan, "cancel-me", p.home, true);
    ASSERT_TRUE(r.ok) << r.error;
    if (c.scan.done) {
      EXPECT_TRUE(r.value.is_null());
      EXPECT_EQ(only_event(h, c.scan.done)["canceled"], true);
      ASSERT_FALSE(h.event_names().empty());
      EXPECT_EQ(h.event_names().back(), c.scan.done);
    }
    if (c.check) c.check(h, r);
    EXPECT_FALSE(registry.holds_for_testing("cancel-me"));
    // The partial tree was not cached: the next run walks again.
    scan_testing::set_before_walk(nullptr);
    auto walks = scan_testing::walks_started();
    Harness again;
    ASSERT_TRUE(run(again, c.scan, "again", p.home).ok);
    EXPECT_EQ(scan_testing::walks_started(), walks + 1);
  }
}
