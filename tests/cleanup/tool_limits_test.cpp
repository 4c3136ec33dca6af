// Developer tools that never end, print without end or leave programs running: each call still
// answers with the record of a failed tool call and leaves no thread, descriptor or process behind.
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cleanup/tool_run.h"
#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"
#include "support/process_census.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const std::vector<std::string> kVersion = {"--version"};
const std::vector<std::string> kDf = {"system", "df", "--format", "{{json .}}"};
const std::vector<std::string> kPrune = {"system", "prune", "-a", "-f"};
const std::vector<std::string> kBuilderPrune = {"builder", "prune", "-a", "-f"};
const std::vector<std::string> kList = {"simctl", "list", "devices", "--json"};
const std::vector<std::string> kDelete = {"simctl", "delete", "unavailable"};

// Short limits for the calls that are meant to meet them, ample ones for those that must not.
ProcessLimits limits(std::chrono::milliseconds time_limit) {
  ProcessLimits l;
  l.time_limit = time_limit;
  l.grace = 100ms;
  l.linger = 50ms;
  l.output_cap = 1'000'000;
  return l;
}
constexpr auto kShort = 300ms;
constexpr auto kAmple = std::chrono::milliseconds(60'000);

// Waits for a detached task thread to finish ending after its answer; fails after a bound.
void expect_threads_back_to(std::size_t count) {
  for (int i = 0; i < 30'000 && threads() != count; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(threads(), count);
}

void expect_nothing_left(const FakeTool& tool) {
  ASSERT_FALSE(tool.pids().empty());
  for (int pid : tool.pids()) {
    EXPECT_FALSE(process_alive(pid)) << pid;
    EXPECT_EQ(live_group_members(pid), 0u) << pid;
  }
}

class ToolLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sanitizer's runtime starts a thread of its own with the process's second one; it must be
    // there before any count is taken.
    std::thread([] {}).join();
    for (ToolCall kind : {ToolCall::Probe, ToolCall::Query, ToolCall::CleanUp}) tool_testing::set_limits(kind, limits(kAmple));
  }
  void TearDown() override {
    tool_testing::reset();
    reopen_processes();
  }
};

// A tool whose probe works and whose `call` never ends.
std::unique_ptr<FakeTool> hanging_on(const std::string& name, const std::vector<std::string>& call) {
  auto tool = std::make_unique<FakeTool>(name);
  tool->on(kVersion, {name + " version 1\n"});
  tool->on(call, FakeReply::never_ending());
  return tool;
}

json status(bool running, const std::string& message) {
  return {{"installed", true}, {"running", running}, {"message", running ? json(nullptr) : json(message)}};
}

}  // namespace

TEST_F(ToolLimits, DockerUsageQueryThatHangsFloodsOrLeavesAProgramRunning) {
  const std::string image_line = R"({"Type":"Images","TotalCount":"2","Active":"1","Size":"1GB","Reclaimable":"1GB"})";
  struct Case {
    const char* name;
    FakeReply df;
    std::chrono::milliseconds query_limit;
    json status;
    std::size_t sections;
  } cases[] = {
      {"never ends", FakeReply::never_ending(), kShort,
       status(false, "docker system df 명령이 1초 안에 끝나지 않아 중지했습니다."), 0},
      {"writes endlessly", FakeReply::writing_endlessly(), kAmple,
       status(false, "docker system df 명령의 출력이 1.0 MB를 넘어 중지했습니다."), 0},
      {"exits, leaving a program that holds its output", FakeReply::leaving_a_grandchild(image_line + "\n"), kAmple,
       status(true, ""), 1},
      {"fails, leaving a program that holds its output",
       FakeReply::leaving_a_grandchild("", "Cannot connect to the Docker daemon.\n", 1), kAmple,
       status(false, "Cannot connect to the Docker daemon."), 0},
  };
  Harness h;
  for (const Case& c : cases) {
    tool_testing::set_limits(ToolCall::Query, limits(c.query_limit));
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kDf, c.df);
    ScopedEnv path("PATH", docker.bin());
    std::size_t fds = open_descriptors();
    std::size_t tasks = threads();

    CommandResult r = h.call("docker_usage");
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.value["status"], c.status) << c.name;
    EXPECT_EQ(r.value["sections"].size(), c.sections) << c.name;
    expect_nothing_left(docker);
    expect_threads_back_to(tasks);
    EXPECT_EQ(open_descriptors(), fds) << c.name;
  }
}

TEST_F(ToolLimits, StuckQueriesSideBySideAllAnswer) {
  tool_testing::set_limits(ToolCall::Query, limits(kShort));
  auto docker = hanging_on("docker", kDf);
  ScopedEnv path("PATH", docker->bin());
  Harness h;
  std::size_t fds = open_descriptors();
  std::size_t tasks = threads();

  std::vector<std::future<CommandResult>> calls;
  for (int i = 0; i < 3; ++i) calls.push_back(h.start("docker_usage"));
  for (auto& call : calls) {
    CommandResult r = call.get();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["status"], status(false, "docker system df 명령이 1초 안에 끝나지 않아 중지했습니다."));
  }
  EXPECT_EQ(docker->pids().size(), 6u);  // three probes and three queries
  expect_nothing_left(*docker);
  expect_threads_back_to(tasks);
  EXPECT_EQ(open_descriptors(), fds);
}

// The clean-ups may take minutes, so only their own limit is met here; each ends as the failure
// record of its command.
TEST_F(ToolLimits, CleanUpsThatOutlastTheirLimit) {
  tool_testing::set_limits(ToolCall::CleanUp, limits(kShort));
  Harness h;
  {
    auto docker = hanging_on("docker", kPrune);
    ScopedEnv path("PATH", docker->bin());
    CommandResult r = h.call("docker_prune", R"({"includeBuildCache":true,"includeVolumes":false})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(to_json_text(r.value),
              R"({"ok":false,"reclaimed":0,"message":"정리 실패: docker system prune 명령이 1초 안에 끝나지 않아 중지했습니다."})");
    expect_nothing_left(*docker);
  }
  {
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kPrune, {"Total reclaimed space: 1kB\n"});
    docker.on(kBuilderPrune, FakeReply::never_ending());
    ScopedEnv path("PATH", docker.bin());
    CommandResult r = h.call("docker_prune", R"({"includeBuildCache":true,"includeVolumes":false})");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["ok"], true);
    EXPECT_EQ(r.value["message"], "Docker 정리 완료 — 약 1.0 KB 회수 · 빌드 캐시 정리 일부 실패: docker builder prune 명령이 1초 "
                                  "안에 끝나지 않아 중지했습니다.");
    expect_nothing_left(docker);
  }
  {
    auto xcrun = hanging_on("xcrun", kDelete);
    ScopedEnv path("PATH", xcrun->bin());
    CommandResult r = h.call("delete_unavailable_simulators");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(to_json_text(r.value),
              R"({"ok":false,"message":"정리 실패: xcrun simctl delete unavailable 명령이 1초 안에 끝나지 않아 중지했습니다."})");
    expect_nothing_left(*xcrun);
  }
}

TEST_F(ToolLimits, XcodeDeviceListThatNeverEndsCountsNothing) {
  tool_testing::set_limits(ToolCall::Query, limits(kShort));
  ScratchDir home;
  ScopedEnv home_env("HOME", home.path());
  auto xcrun = hanging_on("xcrun", kList);
  ScopedEnv path("PATH", xcrun->bin());
  Harness h;
  CommandResult r = h.call("xcode_usage");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["available"], true);
  EXPECT_EQ(r.value["unavailable_simulators"], 0);
  expect_nothing_left(*xcrun);
}

// The window's exit path ends a query that would otherwise run on after it.
TEST_F(ToolLimits, ExitPathStopsARunningQuery) {
  auto docker = hanging_on("docker", kDf);
  ScopedEnv path("PATH", docker->bin());
  Harness h;
  auto call = h.start("docker_usage");
  for (int i = 0; i < 30'000 && docker->pids().size() < 2; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(docker->pids().size(), 2u) << "the query never started";

  stop_all_processes(100ms);
  CommandResult r = call.get();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["status"], status(false, "앱이 종료되어 docker system df 명령을 중지했습니다."));
  expect_nothing_left(*docker);
}

// A tool whose helpers start in a session of their own, a tool that floods its error output, and a
// probe that stops answering: the command ends them all, answers a few lines, and tells the probe
// apart from a missing tool.
TEST_F(ToolLimits, HelpersInASessionOfTheirOwnEndWithTheCommand) {
  const std::string image_line = R"({"Type":"Images","TotalCount":"2","Active":"1","Size":"1GB","Reclaimable":"1GB"})";
  FakeReply stuck;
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
      {"the query is stopped at its limit", stuck, kShort, false},
  };
  Harness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tool_testing::set_limits(ToolCall::Query, limits(c.query_limit));
    FakeTool docker("docker");
    docker.on(kVersion, {"Docker version 1\n"});
    docker.on(kDf, c.df);
    ScopedEnv path("PATH", docker.bin());
    CommandResult r = h.call("docker_usage");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["status"]["running"], c.running);
    ASSERT_EQ(docker.pids().size(), 3u);  // the probe, the query and its helper
    expect_nothing_left(docker);
  }
}

// 15 MB of error output: the message is its first 4 KiB, cut before the character the limit falls in.
TEST_F(ToolLimits, AFloodOfErrorOutputBecomesAMessageOfAFewLines) {
  tool_testing::reset();  // the release cap lets 15 MB through
  const std::string flood = "오류: " + [] {
    std::string s;
    for (int i = 0; i < 5'000'000; ++i) s += "가";
    return s;
  }() + "\n";
  // 8 bytes, then 3 bytes a character: 1,362 whole ones fit in 4,096.
  std::string head = "오류: ";
  for (int i = 0; i < 1362; ++i) head += "가";
  ASSERT_EQ(head.size(), 4094u);

  struct Case {
    const char* command;
    const char* tool;
    std::vector<std::string> call;
    const char* args;
    const char* field;  // of the record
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
    tool.on(c.call, {"", flood, 1});
    ScopedEnv path("PATH", tool.bin());
    CommandResult r = h.call(c.command, c.args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.at(json::json_pointer(c.field)), c.prefix + head);
    EXPECT_LT(to_json_text(r.value).size(), 5000u);
  }
}

// `--version` that closes its output and then never ends: the tool is there, it does not answer.
TEST_F(ToolLimits, AProbeThatStopsAnsweringIsNotAMissingTool) {
  tool_testing::set_limits(ToolCall::Probe, limits(kShort));
  FakeReply silent;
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
