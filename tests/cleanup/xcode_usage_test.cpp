/*
 * Tests xcode_usage, which probes xcrun, measures developer folders under HOME, and counts
 * unavailable simulators from simctl's device list. Each test puts a fake xcrun on PATH and
 * usually a scratch HOME, then compares the JSON the harness returns. Without HOME or a working
 * probe, nothing is measured and no device list is requested. Other tests show which locations are
 * reported and in what order, how links and plain files are sized, and which device lists count as
 * zero.
 */
#include <string>

#include <gtest/gtest.h>

#include "cleanup/xcode.h"
#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kList = {"simctl", "list", "devices", "--json"};
// Of the four devices, only the two with isAvailable false count; "b", with no isAvailable key,
// does not, so the count is 2.
constexpr const char* kDevices =
    R"({"devices":{"runtime-a":[{"name":"a","isAvailable":false},{"name":"b"}],)"
    R"("runtime-b":[{"isAvailable":true},{"isAvailable":false}]}})";

json usage(Harness& h) {
  CommandResult r = h.call("xcode_usage");
  EXPECT_TRUE(r.ok) << r.error;
  return r.value;
}

// Files of `bytes` each below `rel`, returning what they occupy on disk.
std::uint64_t fill(const ScratchDir& home, const std::string& rel, std::size_t bytes, int files = 3) {
  std::uint64_t total = 0;
  for (int i = 0; i < files; ++i) total += allocated_size(home.write(rel + "/sub" + std::to_string(i) + "/f", bytes));
  return total;
}

}  // namespace

TEST(XcodeUsage, WithoutHomeNothingRuns) {
  FakeTool xcrun("xcrun");
  xcrun.on(kVersion, {"xcrun version 1\n"});
  ScopedEnv path("PATH", xcrun.bin());
  ScopedEnv home("HOME", std::nullopt);
  Harness h;
  EXPECT_EQ(to_json_text(usage(h)),
            R"({"available":false,"message":"HOME 환경변수를 찾을 수 없습니다.","entries":[],)"
            R"("unavailable_simulators":0,"total":0})");
  // Not even the probe runs once HOME is gone.
  EXPECT_TRUE(xcrun.calls().empty());
}

TEST(XcodeUsage, WithoutWorkingToolsNoFolderIsMeasured) {
  ScratchDir home;
  // This folder has content, yet it is never reported, because measuring stops when the tool is
  // unavailable.
  fill(home, "Library/Developer/Xcode/DerivedData", 10000);
  ScopedEnv home_env("HOME", home.path());
  const char* expected =
      R"({"available":false,"message":"Xcode 명령행 도구를 찾을 수 없습니다(macOS 전용).","entries":[],)"
      R"("unavailable_simulators":0,"total":0})";
  Harness h;
  {
    // As on Linux: no xcrun at all.
    FakeTool absent("xcrun");
    ScopedEnv path("PATH", absent.empty_bin());
    EXPECT_EQ(to_json_text(usage(h)), expected);
  }
  // The first probe exits 72 with an error; the second prints output and exits 0 but is killed by
  // signal 6. Both count as no tool.
  for (FakeReply probe : {FakeReply("", "xcrun: error: unable to find utility\n", 72), FakeReply("1\n", "", 0, 6)}) {
    FakeTool xcrun("xcrun");
    xcrun.on(kVersion, probe);
    xcrun.on(kList, {kDevices});
    ScopedEnv path("PATH", xcrun.bin());
    EXPECT_EQ(to_json_text(usage(h)), expected);
    // The device list is never asked for after a failed probe.
    EXPECT_EQ(xcrun.calls(), std::vector<std::string>{"[--version]"});
  }
}

TEST(XcodeUsage, MeasuresTheSixLocations) {
  ScratchDir home;
  ScratchDir elsewhere;
  const std::string xc = "Library/Developer/Xcode/";
  std::uint64_t derived = fill(home, xc + "DerivedData", 20000);
  // Hidden files count toward a location's size.
  derived += allocated_size(home.write(xc + "DerivedData/.hidden", 8000));
  // Same size as DerivedData: the table order decides.
  std::uint64_t archives = fill(home, xc + "Archives", 20000);
  archives += allocated_size(home.write(xc + "Archives/.hidden", 8000));
  // This confirms that the tie really holds, so the order of the two entries tests the table and
  // not their sizes.
  ASSERT_EQ(derived, archives);
  // iOS DeviceSupport holds folders but no files, and it does not appear among the expected
  // entries.
  home.mkdir(xc + "iOS DeviceSupport/only/folders");
  elsewhere.write("symbols/big", 1 << 20);
  // watchOS DeviceSupport is a link to a 1 MiB folder elsewhere; only the link's own allocated
  // size is expected.
  std::uint64_t watch_link = allocated_size(home.symlink(elsewhere / "symbols", xc + "watchOS DeviceSupport"));
  // tvOS DeviceSupport is missing; the simulator caches are the largest.
  std::uint64_t caches = fill(home, "Library/Developer/CoreSimulator/Caches", 100000);

  FakeTool xcrun("xcrun");
  xcrun.on(kVersion, {"xcrun version 1\n"});
  xcrun.on(kList, {kDevices});
  ScopedEnv path("PATH", xcrun.bin());
  ScopedEnv home_env("HOME", home.path());
  Harness h;
  json v = usage(h);

  json entries = json::array();
  // Entries run from largest to smallest: the caches hold 3 × 100,000 bytes, ahead of the tied
  // DerivedData and Archives.
  entries.push_back({{"key", "sim-caches"},
                     {"label", "시뮬레이터 캐시"},
                     {"path", home / "Library/Developer/CoreSimulator/Caches"},
                     {"size", caches},
                     {"safety", "safe"},
                     {"reason", "시뮬레이터 런타임 캐시 — 재생성"}});
  entries.push_back({{"key", "derived"},
                     {"label", "DerivedData"},
                     {"path", home / (xc + "DerivedData")},
                     {"size", derived},
                     {"safety", "safe"},
                     {"reason", "빌드 중간 산출물 — 빌드 시 재생성"}});
  entries.push_back({{"key", "archives"},
                     {"label", "아카이브"},
                     {"path", home / (xc + "Archives")},
                     {"size", archives},
                     {"safety", "caution"},
                     {"reason", "배포 빌드의 dSYM 포함 — 프로덕션 크래시 분석에 필요할 수 있음(주의)"}});
  if (watch_link > 0) {
    // A link's own blocks count; on most file systems a short link holds none.
    entries.push_back({{"key", "watchos-devsupport"},
                       {"label", "watchOS DeviceSupport"},
                       {"path", home / (xc + "watchOS DeviceSupport")},
                       {"size", watch_link},
                       {"safety", "safe"},
                       {"reason", "기기 디버그 심볼 — 재생성"}});
  }
  // The total is the sum of the entry sizes, and the device count of 2 comes from kDevices.
  json expected = {{"available", true},
                   {"message", nullptr},
                   {"entries", entries},
                   {"unavailable_simulators", 2},
                   {"total", caches + derived + archives + watch_link}};
  EXPECT_EQ(to_json_text(v), to_json_text(expected));
  EXPECT_EQ(xcrun.calls(), (std::vector<std::string>{"[--version]", "[simctl][list][devices][--json]"}));
}

TEST(XcodeUsage, NoLocationsPresentAndOtherLocationKinds) {
  ScratchDir home;
  FakeTool xcrun("xcrun");
  xcrun.on(kVersion, {"xcrun version 1\n"});
  xcrun.on(kList, {kDevices});
  ScopedEnv path("PATH", xcrun.bin());
  ScopedEnv home_env("HOME", home.path());
  Harness h;
  EXPECT_EQ(to_json_text(usage(h)),
            R"({"available":true,"message":null,"entries":[],"unavailable_simulators":2,"total":0})");

  // A dangling link is passed over; a plain file in a folder's place counts its own size.
  home.symlink(home / "nowhere", "Library/Developer/Xcode/DerivedData");
  // A 9,000-byte file takes the place of the Archives folder.
  std::uint64_t file = allocated_size(home.write("Library/Developer/Xcode/Archives", 9000));
  json v = usage(h);
  ASSERT_EQ(v["entries"].size(), 1u);
  EXPECT_EQ(v["entries"][0]["key"], "archives");
  EXPECT_EQ(v["entries"][0]["size"], file);
  EXPECT_EQ(v["total"], file);
}

// Every case keeps available true: only the simulator count drops to zero when the list fails or
// is odd.
TEST(XcodeUsage, DeviceListThatFailsOrIsOddGivesZero) {
  ScratchDir home;
  ScopedEnv home_env("HOME", home.path());
  Harness h;
  struct Case {
    const char* name;
    FakeReply list;
    std::uint64_t count;
  } cases[] = {
      {"exit 1", {kDevices, "", 1}, 0},
      {"killed", {kDevices, "", 0, 9}, 0},
      {"not json", {"devices: none\n"}, 0},
      {"two values", {std::string(kDevices) + "{}"}, 0},
      {"devices is an array", {R"({"devices":[[{"isAvailable":false}]]})"}, 0},
      {"no devices", {R"({"runtimes":{}})"}, 0},
      {"odd members", {R"({"devices":{"a":{"isAvailable":false},"b":[1,"x",null,[{"isAvailable":false}],)"
                       R"({"isAvailable":"false"},{"isAvailable":0},{"isAvailable":null},{"isAvailable":false}]}})"},
       1},
      {"surrounding white space", {std::string("\n  ") + kDevices + "\n\n"}, 2},
  };
  for (const Case& c : cases) {
    FakeTool xcrun("xcrun");
    xcrun.on(kVersion, {"xcrun version 1\n"});
    xcrun.on(kList, c.list);
    ScopedEnv path("PATH", xcrun.bin());
    json v = usage(h);
    EXPECT_TRUE(v["available"]) << c.name;
    EXPECT_EQ(v["unavailable_simulators"], c.count) << c.name;
  }
}

TEST(XcodeUsage, LargeDeviceListOnBothStreams) {
  std::string list = R"({"devices":{"runtime":[)";
  constexpr int kDevicesCount = 40000;
  // Devices with i % 4 == 0 are unavailable: 10,000 of the 40,000.
  for (int i = 0; i < kDevicesCount; ++i) list += std::string(i ? "," : "") + R"({"name":"iPhone simulator )" + std::to_string(i) +
            R"(","isAvailable":)" + (i % 4 ? "true" : "false") + "}";
  list += "]}}";
  ASSERT_GT(list.size(), 1u << 20);
  ScratchDir home;
  FakeTool xcrun("xcrun");
  xcrun.on(kVersion, {"xcrun version 1\n"});
  // The list, over 1 MiB, comes with 2 MiB on stderr, and it must still be parsed whole.
  xcrun.on(kList, {list, std::string(2u << 20, 'w')});
  ScopedEnv path("PATH", xcrun.bin());
  ScopedEnv home_env("HOME", home.path());
  Harness h;
  EXPECT_EQ(usage(h)["unavailable_simulators"], kDevicesCount / 4);
}
