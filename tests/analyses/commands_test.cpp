/*
 * Tests behaviour shared by the analysis commands. Malformed arguments must fail without
 * registering a scan or emitting events. Each successful scan must end with its final event and
 * leave its identifier unregistered. relative_dir_text must show a walked folder relative to the
 * scan root. The first two tests go over a table of commands paired with the registry each one
 * uses.
 */
#include <gtest/gtest.h>

#include "analysis_test_util.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "scan/walk_counters.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

TEST(AnalysisCommands, ArgumentErrorsRegisterNothingAndEmitNothing) {
  scan_testing::reset();
  ScratchDir d;
  struct Case {
    const char* command;
    std::string args;
    CancelRegistry& registry;
  };
  // Each case breaks one rule: no scanId, start_scan given "root" instead of "path", no root, a
  // numeric root, a negative or fractional minBytes, a non-boolean force, and a large-file search
  // without minBytes.
  const Case cases[] = {
      {"start_scan", R"({"path":")" + d.path() + R"("})", disk_scans()},
      {"start_scan", R"({"scanId":"a1","root":")" + d.path() + R"("})", disk_scans()},
      {"scan_overview", R"({"scanId":"a2"})", common_scans()},
      {"treemap_data", R"({"scanId":"a3","root":7})", common_scans()},
      {"scan_largefiles", R"({"scanId":"a4","root":")" + d.path() + R"(","minBytes":-1})", common_scans()},
      {"scan_duplicates", R"({"scanId":"a5","root":")" + d.path() + R"(","minBytes":1.5})", common_scans()},
      {"scan_duplicates", R"({"scanId":"a6","root":")" + d.path() + R"(","minBytes":0,"force":"yes"})", common_scans()},
      {"scan_largefiles", R"({"scanId":"a7","root":")" + d.path() + R"("})", common_scans()},
  };
  Harness h;
  for (const auto& c : cases) {
    auto r = h.call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    EXPECT_FALSE(r.error.empty());
    // Every identifier of the table is checked against the case's registry, so no failing case may
    // leave any of them registered.
    for (const char* id : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"}) EXPECT_FALSE(c.registry.holds_for_testing(id));
  }
  // Checked once after all cases on the one harness: no failing call emitted anything.
  EXPECT_TRUE(h.events().empty());
}

TEST(AnalysisCommands, EveryScanResolvesAfterItsEventsWithItsIdentifierUnregistered) {
  scan_testing::reset();
  ScratchDir d;
  d.write("a/one", 10);
  struct Case {
    const char* command;
    std::string args;
    const char* final_event;  // nullptr: the value is the result
    CancelRegistry& registry;
  };
  // The two searches get minBytes 0, and the duplicate search also gets force; treemap_data has no
  // final event and answers with an object instead.
  const Case cases[] = {
      {"start_scan", scan_args("r1", "path", d.path()), "scan:done", disk_scans()},
      {"scan_overview", scan_args("r2", "root", d.path()), "overview:done", common_scans()},
      {"treemap_data", scan_args("r3", "root", d.path()), nullptr, common_scans()},
      {"scan_largefiles", scan_args("r4", "root", d.path(), 0), "large:done", common_scans()},
      {"scan_duplicates", scan_args("r5", "root", d.path(), 0, true), "dup:done", common_scans()},
  };
  for (const auto& c : cases) {
    Harness h;
    auto r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << c.command << ": " << r.error;
    if (c.final_event) {
      EXPECT_TRUE(r.value.is_null());
      ASSERT_FALSE(h.event_names().empty());
      // The final event must be the last one recorded when the call returns.
      EXPECT_EQ(h.event_names().back(), c.final_event);
    } else {
      EXPECT_TRUE(r.value.is_object());
    }
    std::string id = json::parse(c.args)["scanId"];
    EXPECT_FALSE(c.registry.holds_for_testing(id)) << c.command;
    for (const auto& e : h.events()) EXPECT_EQ(e.payload["scan_id"], id) << e.name;
  }
  scan_testing::reset();
}

TEST(AnalysisCommands, TickFolderIsRelativeToTheRoot) {
  struct Case {
    const char* root;
    const char* dir;
    const char* shown;
  };
  // Cases: the root itself shows as empty, and a trailing slash on the root or a doubled slash is
  // absorbed. A sibling sharing the prefix "/home/u" and a folder above the root are shown in
  // full. Under "/" only the leading slash is dropped, and an empty dir stays empty. A byte that
  // is not valid UTF-8 is shown as the UTF-8 replacement character.
  const Case cases[] = {
      {"/home/u", "/home/u", ""},
      {"/home/u/", "/home/u//a/b", "a/b"},
      {"/home/u", "/home/ux/a", "/home/ux/a"},
      {"/home/u/a", "/home", "/home"},
      {"/", "/etc/x", "etc/x"},
      {"/home/u", "", ""},
      {"/home/u", "/home/u/caf\xe9", "caf\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(relative_dir_text(c.root, c.dir), c.shown) << c.root << " " << c.dir;
}
