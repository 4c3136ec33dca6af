/*
 * Tests start_scan end to end through the harness on scratch folders. The folder's immediate
 * listing comes first as one scan:listed event. The walk then sends one scan:child per subfolder,
 * sized from the whole tree, and scan:done closes with totals. Further tests cover an empty
 * folder, a repeat scan served from the cache while the listing is re-read, a folder that vanishes
 * between listing and walk, and a very wide folder. Sizes are compared with allocated_size, and
 * each test calls scan_testing::reset() first so cached trees and hooks from earlier tests do not
 * carry over.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "analyses/disk_scan.h"
#include "analysis_test_util.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Returns null JSON when no entry has the name, so a missing entry fails the comparisons that
// follow rather than the lookup.
json entry_named(const json& listed, std::string_view name) {
  for (const auto& e : listed["entries"])
    if (e["name"] == name) return e;
  return json();
}

}  // namespace

TEST(DiskScan, ListsTheFolderThenSizesItsSubfoldersFromTheWholeTree) {
  scan_testing::reset();
  ScratchDir d;
  std::string file = d.write("file", 1);
  std::string deep = d.write("sub/inner/deep", 70000);
  std::string shallow = d.write("sub/shallow", 5000);
  d.mkdir("sub/empty");
  // A link with blocks of its own, which it is listed with.
  std::string link = d.symlink(long_spelling(d / "sub"), "link");
  ASSERT_TRUE(std::filesystem::is_directory(link)) << "the link leads to the subfolder";

  Harness h;
  // The walk waits until a scan:tick is recorded, so the tick checks below always have ticks to
  // inspect, however fast the walk is.
  hold_until_first_tick(h, "scan:tick");
  auto r = h.call("start_scan", scan_args("s-1", "path", d.path()));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());

  json listed = only_event(h, "scan:listed");
  EXPECT_EQ(listed["scan_id"], "s-1");
  // file, sub and link: the listing is one level deep, so nothing inside sub appears.
  ASSERT_EQ(listed["entries"].size(), 3u);
  EXPECT_EQ(listed["total_children"], 3);
  EXPECT_EQ(to_json_text(entry_named(listed, "file")),
            to_json_text(json::parse(R"({"name":"file","path":")" + file + R"(","is_dir":false,"size":)" +
                                     std::to_string(allocated_size(file)) + "}")));
  EXPECT_EQ(entry_named(listed, "sub")["is_dir"], true);
  // A folder is listed with size 0; its real size arrives later in scan:child.
  EXPECT_EQ(entry_named(listed, "sub")["size"], 0);
  // Although it leads to a folder, the link is listed as a non-folder.
  EXPECT_EQ(entry_named(listed, "link")["is_dir"], false);
  EXPECT_EQ(entry_named(listed, "link")["size"], allocated_size(link));

  auto children = h.events_named("scan:child");
  // Only sub is walked as a subfolder, so there is one scan:child, holding deep plus shallow; the
  // empty folder adds nothing.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(to_json_text(children[0]), R"({"scan_id":"s-1","path":")" + d / "sub" + R"(","size":)" +
                                           std::to_string(allocated_size(deep) + allocated_size(shallow)) + "}");
  json done = only_event(h, "scan:done");
  // files is 3 (file, deep and shallow); neither the link nor the empty folder adds to the totals.
  EXPECT_EQ(to_json_text(done), R"({"scan_id":"s-1","files":3,"bytes":)" +
                                    std::to_string(allocated_size(file) + allocated_size(deep) +
                                                   allocated_size(shallow)) +
                                    R"(,"canceled":false})");
  EXPECT_EQ(h.event_names().front(), "scan:listed");
  // Ticks must all come before the first scan:child, and each shows no children done out of the
  // three listed.
  EXPECT_TRUE(ticks_precede(h, "scan:tick", "scan:child"));
  for (const auto& t : h.events_named("scan:tick")) {
    EXPECT_EQ(t["done_children"], 0);
    EXPECT_EQ(t["total_children"], 3);
  }
  EXPECT_FALSE(disk_scans().holds_for_testing("s-1"));
  scan_testing::reset();
}

TEST(DiskScan, EmptyFolder) {
  scan_testing::reset();
  ScratchDir d;
  Harness h;
  ASSERT_TRUE(h.call("start_scan", scan_args("e", "path", d.path())).ok);
  EXPECT_EQ(to_json_text(only_event(h, "scan:listed")), R"({"scan_id":"e","entries":[],"total_children":0})");
  EXPECT_TRUE(h.events_named("scan:child").empty());
  EXPECT_EQ(to_json_text(only_event(h, "scan:done")), R"({"scan_id":"e","files":0,"bytes":0,"canceled":false})");
}

TEST(DiskScan, CachedTreeServesSizesWhileTheListingIsReadAfresh) {
  scan_testing::reset();
  ScratchDir d;
  d.write("old/file", 3000);
  Harness h;
  ASSERT_TRUE(h.call("start_scan", scan_args("1", "path", d.path())).ok);
  auto first = h.events_named("scan:child");
  h.clear_events();
  // Written after the first scan, so the fresh listing sees it while the cached tree does not.
  d.write("new/file", 3000);
  ASSERT_TRUE(h.call("start_scan", scan_args("2", "path", d.path())).ok);
  // The listing counts old and new, but the sizes come from the cached tree, which knows only old:
  // one scan:child with the first run's values.
  EXPECT_EQ(only_event(h, "scan:listed")["total_children"], 2);
  auto second = h.events_named("scan:child");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0]["path"], first[0]["path"]);
  EXPECT_EQ(second[0]["size"], first[0]["size"]);
  scan_testing::reset();
}

// The listing was the folder's readability check: once "scan:listed" is out, a folder that
// vanishes before the walk opens it is an empty walk, never a failure, and that empty tree is not
// kept for the next look at the folder.
TEST(DiskScan, AFolderLostAfterItsListingIsAnEmptyWalk) {
  scan_testing::reset();
  ScratchDir d;
  std::string root = d.mkdir("root");
  d.write("root/sub/file", 5000);
  // The hook runs after scan:listed and moves the root away, so the walk finds nothing at the root
  // path.
  disk_scan_testing::set_after_listing([&](const std::string& path) {
    ASSERT_EQ(rename(path.c_str(), (d / "away").c_str()), 0);
  });
  Harness h;
  auto r = h.call("start_scan", scan_args("lost", "path", root));
  // Cleared right after the call so the hook cannot fire for the second scan below.
  disk_scan_testing::set_after_listing(nullptr);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(only_event(h, "scan:listed")["total_children"], 1);
  EXPECT_TRUE(h.events_named("scan:child").empty());
  EXPECT_EQ(to_json_text(only_event(h, "scan:done")), R"({"scan_id":"lost","files":0,"bytes":0,"canceled":false})");

  // Once the folder is back, the second scan counts its file, which shows the empty walk was not
  // kept in the cache.
  ASSERT_EQ(rename((d / "away").c_str(), root.c_str()), 0);
  Harness again;
  ASSERT_TRUE(again.call("start_scan", scan_args("back", "path", root)).ok);
  EXPECT_EQ(only_event(again, "scan:done")["files"], 1);
  scan_testing::reset();
}

// However large the folder, its listing is one event that names its own length, and every
// subfolder gets its size: how fast the page takes them in is no concern of the scan.
TEST(DiskScan, AFolderOfTwentyThousandEntriesIsListedInOneEventThatCountsItsEntries) {
  scan_testing::reset();
  ScratchDir d;
  constexpr int kFolders = 2000, kFiles = 18000;
  // 2000 folders holding one file of 1 to 7 bytes each, plus 18000 empty files: 20000 entries in
  // all.
  for (int i = 0; i < kFolders; ++i) d.write("dir" + std::to_string(i) + "/f", 1 + i % 7);
  for (int i = 0; i < kFiles; ++i) d.write("file" + std::to_string(i), 0);

  Harness h;
  auto r = h.call("start_scan", scan_args("wide", "path", d.path()));
  ASSERT_TRUE(r.ok) << r.error;
  json listed = only_event(h, "scan:listed");
  ASSERT_EQ(listed["entries"].size(), static_cast<std::size_t>(kFolders + kFiles));
  EXPECT_EQ(listed["total_children"], kFolders + kFiles);
  std::set<std::string> names;
  for (const auto& e : listed["entries"]) names.insert(e["name"].get<std::string>());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kFolders + kFiles));
  // Both ends of the name ranges are checked, so no part of either range was cut off.
  EXPECT_TRUE(names.contains("dir0") && names.contains("dir1999") && names.contains("file17999"));

  auto children = h.events_named("scan:child");
  ASSERT_EQ(children.size(), static_cast<std::size_t>(kFolders));
  std::set<std::string> sized;
  for (const auto& c : children) {
    // Each folder's size must equal the allocated size of its one file.
    EXPECT_EQ(c["size"], allocated_size(c["path"].get<std::string>() + "/f")) << c["path"];
    sized.insert(c["path"].get<std::string>());
  }
  EXPECT_EQ(sized.size(), static_cast<std::size_t>(kFolders));
  auto names_in_order = h.event_names();
  EXPECT_EQ(names_in_order.front(), "scan:listed");
  EXPECT_EQ(names_in_order.back(), "scan:done");
  scan_testing::reset();
}
