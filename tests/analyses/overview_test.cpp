#include <map>

#include <gtest/gtest.h>

#include "analysis_test_util.h"
#include "scan/home_volume.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t count = 0;
};

std::map<std::string, Tally> categories_of(const json& done) {
  std::map<std::string, Tally> out;
  for (const auto& row : done["categories"]) out[row["key"]] = {row["bytes"], row["count"]};
  return out;
}

}  // namespace

TEST(Overview, SortsFilesIntoCategoriesByBundleAndExtension) {
  scan_testing::reset();
  struct Case {
    const char* rel;
    const char* key;
  };
  const Case cases[] = {
      {"Report.PDF", "documents"},
      {"photo.JPeG", "images"},
      {"clip.mpeg", "videos"},
      {"x.MP3", "audio"},
      {"lib.dylib", "developer"},
      {"a.o", "developer"},
      {"backup.tar.gz", "archives"},
      {"sheet.numbers", "documents"},
      {"notes.sqlite", "other"},
      {"Makefile", "other"},
      {".bashrc", "other"},
      {"ends-in-dot.", "other"},
      {"Tool.app", "other"},
      {"Applications/Tool.app/Contents/MacOS/tool.json", "apps"},
      {"Applications/Tool.app/Contents/Info.plist", "apps"},
      {"Applications/NotTool.apps/readme.md", "documents"},
  };
  ScratchDir d;
  std::map<std::string, Tally> expected;
  std::uint64_t total = 0;
  std::size_t n = 0;
  for (const auto& c : cases) {
    std::string p = d.write(c.rel, 100 + 5000 * n++);
    expected[c.key].bytes += allocated_size(p);
    expected[c.key].count += 1;
    total += allocated_size(p);
  }
  Harness h;
  auto r = h.call("scan_overview", scan_args("o", "root", d.path()));
  ASSERT_TRUE(r.ok) << r.error;
  json done = only_event(h, "overview:done");
  auto got = categories_of(done);
  ASSERT_EQ(got.size(), expected.size());
  for (const auto& [key, tally] : expected) {
    EXPECT_EQ(got[key].bytes, tally.bytes) << key;
    EXPECT_EQ(got[key].count, tally.count) << key;
  }
  EXPECT_EQ(done["files"], std::size(cases));
  EXPECT_EQ(done["scanned_bytes"], total);

  // Rows come in the fixed key order, with their labels.
  std::vector<std::string> order;
  for (const auto& row : done["categories"]) order.push_back(row["key"].get<std::string>() + "=" + row["label"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"videos=비디오", "images=이미지", "audio=오디오", "documents=문서",
                                             "archives=아카이브", "developer=개발", "apps=앱", "other=기타"}));
  auto [vol_total, vol_free] = volume_stats(d.path());
  EXPECT_EQ(done["volume_total"], vol_total);
  EXPECT_GT(done["volume_free"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(done["canceled"], false);
  EXPECT_TRUE(ticks_precede(h, "overview:tick", "overview:done"));
  scan_testing::reset();
}

TEST(Overview, RootInsideABundleCountsEverythingAsApps) {
  scan_testing::reset();
  ScratchDir d;
  d.write("Big.app/Contents/x.mp4", 5000);
  d.write("Big.app/y.txt", 5000);
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d / "Big.app")).ok);
  auto got = categories_of(only_event(h, "overview:done"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got["apps"].count, 2u);
  scan_testing::reset();
}

TEST(Overview, EmptyCategoriesHaveNoRowButTheirFilesCount) {
  scan_testing::reset();
  ScratchDir d;
  d.write("empty.txt", 0);
  d.mkdir("a");
  d.mkdir("b/c");
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d.path())).ok);
  json done = only_event(h, "overview:done");
  EXPECT_TRUE(done["categories"].empty());
  EXPECT_EQ(done["files"], 1);
  EXPECT_EQ(done["scanned_bytes"], 0);
  EXPECT_EQ(done["top_folders"].size(), 2u);
  for (const auto& f : done["top_folders"]) EXPECT_EQ(f["bytes"], 0);
  scan_testing::reset();
}

TEST(Overview, EightLargestFoldersEqualSizesInWalkOrder) {
  scan_testing::reset();
  ScratchDir d;
  // Nine folders: two share the largest size.
  const std::size_t sizes[] = {90000, 500000, 30000, 500000, 10000, 200000, 120000, 70000, 300000};
  for (std::size_t i = 0; i < std::size(sizes); ++i) d.write("f" + std::to_string(i) + "/data", sizes[i]);
  d.write("loose-file", 900000);
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("o", "root", d.path())).ok);
  json done = only_event(h, "overview:done");
  auto folders = done["top_folders"];
  ASSERT_EQ(folders.size(), 8u);
  // The walk's order of the two equal folders is the tree's entry order.
  Harness probe;
  ASSERT_TRUE(probe.call("start_scan", scan_args("s", "path", d.path())).ok);
  std::vector<std::string> child_order;
  for (const auto& c : probe.events_named("scan:child")) child_order.push_back(c["path"]);
  auto pos = [&](const std::string& p) { return std::find(child_order.begin(), child_order.end(), p) - child_order.begin(); };
  EXPECT_EQ(folders[0]["bytes"], folders[1]["bytes"]);
  EXPECT_LT(pos(folders[0]["path"]), pos(folders[1]["path"]));
  for (std::size_t i = 1; i < folders.size(); ++i)
    EXPECT_GE(folders[i - 1]["bytes"].get<std::uint64_t>(), folders[i]["bytes"].get<std::uint64_t>());
  // The smallest folder is the one left out.
  for (const auto& f : folders) EXPECT_NE(f["name"], "f4");
  EXPECT_EQ(to_json_text(folders[7]), R"({"name":"f2","path":")" + d / "f2" + R"(","bytes":)" +
                                          std::to_string(allocated_size(d / "f2/data")) + "}");
  scan_testing::reset();
}

TEST(Overview, ParentsCachedTreeIsRestrictedToTheRoot) {
  scan_testing::reset();
  ScratchDir d;
  d.write("beside.mp3", 40000);
  d.write("rootx/sibling.mp4", 40000);
  std::string mine = d.write("root/mine.pdf", 8000);
  Harness h;
  ASSERT_TRUE(h.call("scan_overview", scan_args("parent", "root", d.path())).ok);
  auto walks = scan_testing::walks_started();
  h.clear_events();
  ASSERT_TRUE(h.call("scan_overview", scan_args("child", "root", d / "root")).ok);
  EXPECT_EQ(scan_testing::walks_started(), walks);
  json done = only_event(h, "overview:done");
  auto got = categories_of(done);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got["documents"].bytes, allocated_size(mine));
  EXPECT_EQ(done["files"], 1);
  EXPECT_TRUE(done["top_folders"].empty());
  scan_testing::reset();
}

TEST(Overview, UnreadableRootFailsWithTheRootTextAndNoEvent) {
  scan_testing::reset();
  ScratchDir d;
  std::string file = d.write("file", 3);
  Harness h;
  for (std::string root : {d / "missing", file}) {
    auto r = h.call("scan_overview", scan_args("u", "root", root));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "'" + root + "' 을(를) 읽을 수 없습니다.");
  }
  EXPECT_TRUE(h.events().empty());
}
