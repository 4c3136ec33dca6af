/*
 * Tests delete_unavailable_simulators against a fake xcrun placed on PATH. clean runs the command
 * through the harness and expects the command itself to succeed, so every tool failure appears as
 * ok false with a message in the value. The tests cover an absent or failing probe, how each
 * outcome of the delete call becomes a message, and an xcrun that disappears between the probe and
 * the delete.
 */
#include <string>

#include <gtest/gtest.h>

#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kDelete = {"simctl", "delete", "unavailable"};

// A failed call is recorded with EXPECT_TRUE, but the value is still returned so the caller's
// comparison also reports.
json clean(Harness& h) {
  CommandResult r = h.call("delete_unavailable_simulators");
  EXPECT_TRUE(r.ok) << r.error;
  return r.value;
}

json result(bool ok, const std::string& message) { return {{"ok", ok}, {"message", message}}; }

}  // namespace

TEST(SimulatorCleanup, WithoutWorkingTools) {
  Harness h;
  {
    FakeTool absent("xcrun");
    // empty_bin gives PATH a directory holding no xcrun at all.
    ScopedEnv path("PATH", absent.empty_bin());
    EXPECT_EQ(to_json_text(clean(h)), R"({"ok":false,"message":"Xcode 명령행 도구를 찾을 수 없습니다."})");
  }
  FakeTool xcrun("xcrun");
  // A probe that exits 1 counts the same as a missing tool; the call list below shows that the
  // delete is never run.
  xcrun.on(kVersion, {"", "", 1});
  xcrun.on(kDelete, {});
  ScopedEnv path("PATH", xcrun.bin());
  EXPECT_EQ(clean(h), result(false, "Xcode 명령행 도구를 찾을 수 없습니다."));
  EXPECT_EQ(xcrun.calls(), std::vector<std::string>{"[--version]"});
}

TEST(SimulatorCleanup, Outcomes) {
  struct Case {
    const char* name;
    FakeReply run;
    bool ok;
    const char* message;
  } cases[] = {
      {"success whatever it prints", {"Deleted 3 devices\n", "note on stderr\n"}, true, "불가용 시뮬레이터를 정리했습니다."},
      {"one line of stderr", {"", "An error was encountered processing the command.\n", 1}, false,
       "정리 실패: An error was encountered processing the command."},
      {"stdout is not used", {"details on stdout\n", "", 2}, false, "정리 실패: "},
      {"invalid UTF-8 and white space", {"", "\t bad \xff\xfe end \r\n", 1}, false,
       "정리 실패: bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"Unicode white space", {"", "\xE3\x80\x80\xC2\xA0two  words\xE2\x80\xA8\n", 1}, false, "정리 실패: two  words"},
      {"killed", {"", "dying\n", 0, 9}, false, "정리 실패: dying"},
      {"large output on both streams", {std::string(2u << 20, 'o'), std::string(2u << 20, 'e') + "\n", 1}, false,
       nullptr},
  };
  Harness h;
  for (const Case& c : cases) {
    FakeTool xcrun("xcrun");
    xcrun.on(kVersion, {"xcrun version 1\n"});
    xcrun.on(kDelete, c.run);
    ScopedEnv path("PATH", xcrun.bin());
    // A message of a few lines: the first 4 KiB of what the tool printed.
    std::string message = c.message ? c.message : "정리 실패: " + std::string(4096, 'e');
    EXPECT_EQ(clean(h), result(c.ok, message)) << c.name;
    EXPECT_EQ(xcrun.calls(), (std::vector<std::string>{"[--version]", "[simctl][delete][unavailable]"})) << c.name;
  }
}

TEST(SimulatorCleanup, ToolGoneAfterTheProbe) {
  FakeTool xcrun("xcrun");
  FakeReply gone{"xcrun version 1\n"};
  // The probe answers, then the tool is removed, so starting the delete fails and the message
  // carries the operating system's error text.
  gone.remove_tool = true;
  xcrun.on(kVersion, gone);
  ScopedEnv path("PATH", xcrun.bin());
  Harness h;
  EXPECT_EQ(clean(h), result(false, "simctl 실행 실패: No such file or directory (os error 2)"));
}
