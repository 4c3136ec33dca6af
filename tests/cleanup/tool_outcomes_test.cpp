// What the developer-tool commands make of tools that misbehave: helpers in a session of their own
// end with the command, a flood of error output becomes a message of a few lines, and a probe that
// stops answering is told apart from a tool that is not there.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleanup/devtool_text.h"
#include "cleanup/tool_run.h"
#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/process_census.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Each vector is an argument list that a FakeTool reply is registered for with on(); kVersion is
// the probe each command runs before anything else, as the call list checked in the last test
// shows.
const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kDf = {"system", "df", "--format", "{{json .}}"};
const std::vector<std::string> kPrune = {"system", "prune", "-a", "-f"};
const std::vector<std::string> kDelete = {"simctl", "delete", "unavailable"};

// Only the time limit varies between tests; grace and linger stay fixed at 100 ms and 50 ms.
ProcessLimits limits(std::chrono::milliseconds time_limit) {
  ProcessLimits l;
  l.time_limit = time_limit;
  l.grace = 100ms;
  l.linger = 50ms;
  return l;
}
// Sixty seconds is far longer than any fake reply takes, so only a call whose limit a test
// shortens can be stopped.
constexpr auto kAmple = std::chrono::milliseconds(60'000);

class ToolOutcomes : public ::testing::Test {
 protected:
  // Every kind of call gets the ample limit first; each test then shortens just the kind it
  // exercises.
  void SetUp() override {
    for (ToolCall kind : {ToolCall::Probe, ToolCall::Query, ToolCall::CleanUp}) tool_testing::set_limits(kind, limits(kAmple));
  }
  // Resetting here keeps a shortened limit from carrying over into the next test.
  void TearDown() override { tool_testing::reset(); }
};

// The first assertion stops an empty pid list from passing trivially; then each process the fake
// tool recorded must be gone once the command has returned.
void expect_nothing_left(const FakeTool& tool) {
  ASSERT_FALSE(tool.pids().empty());
  for (int pid : tool.pids()) EXPECT_FALSE(process_alive(pid)) << pid;
}

}  // namespace

TEST_F(ToolOutcomes, HelpersInASessionOfTheirOwnEndWithTheCommand) {
  const std::string image_line = R"({"Type":"Images","TotalCount":"2","Active":"1","Size":"1GB","Reclaimable":"1GB"})";
  FakeReply stuck;
  // The helper starts in a new session through setsid and appends its pid to $PIDS, so
  // expect_nothing_left checks it too; the query itself then sleeps until it is stopped at its
  // limit.
  stuck.script = "/usr/bin/setsid /bin/sleep 100000 </dev/null >/dev/null 2>&1 & echo $! >> \"$PIDS\"; /bin/sleep 100000";
  struct Case {
    const char* name;
    FakeReply df;
    std::chrono::milliseconds query_limit;
    bool running;
  } cases[] = {
      {"the query exits, its helper holding the output", FakeReply::leaving_a_session_of_its_own(image_line + "\n"),
       kAmple, true},
      {"the query fails, its helper holding the output",
       FakeReply::leaving_a_session_of_its_own("", "Cannot connect to the Docker daemon.\n", 1), kAmple, false},
      {"the query is stopped at its limit", stuck, 300ms, false},
  };
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the third case shortens the query limit, to 300 ms; the other two keep kAmple.
    tool_testing::set_limits(ToolCall::Query, limits(c.query_limit));
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kDf, c.df);
    ScopedEnv path("PATH", docker.bin());
    CommandResult r = h.call("docker_usage");
    ASSERT_TRUE(r.ok) << r.error;
    // running is true only in the first case, where the query exits 0 with an image line; a failed
    // or stopped query reports false.
    EXPECT_EQ(r.value["status"]["running"], c.running);
    // Three pids are recorded in every case: the probe, the query and its helper.
    ASSERT_EQ(docker.pids().size(), 3u);  // the probe, the query and its helper
    expect_nothing_left(docker);
  }
}

// 15 MB of error output: the message is its first 4 KiB, cut before the character the limit falls in.
TEST_F(ToolOutcomes, AFloodOfErrorOutputBecomesAMessageOfAFewLines) {
  tool_testing::reset();  // the release cap lets 15 MB through
  // The prefix is 8 bytes, and 5,000,000 characters of 3 bytes add 15,000,000 more, plus the
  // newline: about 15 MB in all.
  const std::string flood = "오류: " + [] {
    std::string s;
    for (int i = 0; i < 5'000'000; ++i) s += "가";
    return s;
  }() + "\n";
  // 8 bytes, then 3 bytes a character: 1,362 whole ones fit in 4,096.
  std::string head = "오류: ";
  for (int i = 0; i < 1362; ++i) head += "가";
  // The total is 8 + 1,362 × 3 = 4,094 bytes; a 1,363rd character would end at byte 4,097, so the
  // cut falls two bytes short of 4,096.
  ASSERT_EQ(head.size(), 4094u);

  struct Case {
    const char* command;
    const char* tool;
    std::vector<std::string> call;
    const char* args;
    const char* field;  // of the record
    // docker_usage puts the bare text in status.message, while both clean-up commands put "정리 실패:
    // " in front of it.
    std::string prefix;
  } cases[] = {
      {"docker_usage", "docker", kDf, "{}", "/status/message", ""},
      {"docker_prune", "docker", kPrune, R"({"includeBuildCache":false,"includeVolumes":false})", "/message",
       "정리 실패: "},
      {"delete_unavailable_simulators", "xcrun", kDelete, "{}", "/message", "정리 실패: "},
  };
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    FakeTool tool(c.tool);
    tool.on(kVersion, {"version 1\n"});
    // The tool prints the flood on stderr and exits 1.
    tool.on(c.call, {"", flood, 1});
    ScopedEnv path("PATH", tool.bin());
    CommandResult r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << r.error;
    // The prefix sits outside the 4 KiB: the cut applies to the tool's output, not to the whole
    // message.
    EXPECT_EQ(r.value.at(json::json_pointer(c.field)), c.prefix + head);
    // The whole serialised result stays under 5,000 bytes, so no other field carries the flood
    // either.
    EXPECT_LT(to_json_text(r.value).size(), 5000u);
  }
}

// `--version` that closes its output and then never ends: the tool is there, it does not answer.
TEST_F(ToolOutcomes, AProbeThatStopsAnsweringIsNotAMissingTool) {
  tool_testing::set_limits(ToolCall::Probe, limits(300ms));
  FakeReply silent;
  // Closing both streams ends the output at once while the process keeps running, so only the
  // probe's 300 ms limit can stop it.
  silent.script = "exec >&- 2>&-; /bin/sleep 100000";
  const std::string docker_text =
      "Docker가 설치되어 있지만 응답하지 않습니다: docker 명령이 1초 안에 끝나지 않아 중지했습니다.";
  const std::string xcrun_text = "Xcode 명령행 도구가 설치되어 있지만 응답하지 않습니다: xcrun 명령이 1초 안에 "
                                 "끝나지 않아 중지했습니다.";
  struct Case {
    const char* command;
    const char* tool;
    const char* args;
    std::string answer;
  } cases[] = {
      {"docker_usage", "docker", "{}",
       to_json_text(json{{"status", {{"installed", true}, {"running", false}, {"message", docker_text}}},
                         {"sections", json::array()},
                         {"safe_reclaimable", 0},
                         {"total_reclaimable", 0}})},
      {"docker_prune", "docker", R"({"includeBuildCache":true,"includeVolumes":true})",
       to_json_text(json{{"ok", false}, {"reclaimed", 0}, {"message", docker_text}})},
      {"xcode_usage", "xcrun", "{}",
       to_json_text(json{{"available", false},
                         {"message", xcrun_text},
                         {"entries", json::array()},
                         {"unavailable_simulators", 0},
                         {"total", 0}})},
      {"delete_unavailable_simulators", "xcrun", "{}", to_json_text(json{{"ok", false}, {"message", xcrun_text}})},
  };
  ScratchDir home;
  // HOME points at an empty scratch directory so that xcode_usage gets as far as the probe;
  // without HOME it runs no tool.
  ScopedEnv home_env("HOME", home.path());
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    FakeTool tool(c.tool);
    tool.on(kVersion, silent);
    ScopedEnv path("PATH", tool.bin());
    CommandResult r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(to_json_text(r.value), c.answer);
    EXPECT_EQ(tool.calls(), std::vector<std::string>{FakeTool::call(kVersion)});  // nothing after the probe
    expect_nothing_left(tool);
  }
}
