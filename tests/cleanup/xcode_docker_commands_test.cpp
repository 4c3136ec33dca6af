/*
 * Checks how the four developer-tool commands are registered and how they behave when run
 * concurrently. The first test looks up each command-table entry and expects it to be async only,
 * with its own interrupted text. The second starts six docker_usage and six xcode_usage calls at
 * once, with a fake docker on PATH and no xcrun. It then waits on every future, checks each
 * result, and confirms that no events were emitted.
 */
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "docker_fake_tool.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

TEST(DevtoolCommands, AreAsyncWithTheirInterruptedTexts) {
  struct Case {
    const char* command;
    const char* text;
  } cases[] = {
      {"xcode_usage", "Xcode 조회가 중단되었습니다: "},
      {"delete_unavailable_simulators", "시뮬레이터 정리가 중단되었습니다: "},
      {"docker_usage", "Docker 조회가 중단되었습니다: "},
      {"docker_prune", "Docker 정리가 중단되었습니다: "},
  };
  for (const Case& c : cases) {
    const CommandEntry* entry = command_table().find(c.command);
    ASSERT_NE(entry, nullptr) << c.command;
    EXPECT_TRUE(entry->async) << c.command;
    EXPECT_FALSE(entry->sync) << c.command;
    EXPECT_EQ(entry->interrupted_text, c.text) << c.command;
  }
}

// Calls side by side each run their own child processes and emit no events.
TEST(DevtoolCommands, RunSideBySideWithoutEvents) {
  FakeTool docker("docker");
  docker.on({"--version"}, {"Docker version 1\n"});
  docker.on({"system", "df", "--format", "{{json .}}"},
            {std::string(300000, ' ') + R"({"Type":"Images","TotalCount":"4","Reclaimable":"2kB"})" "\n",
             std::string(300000, 'w')});
  ScratchDir home;
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv path("PATH", docker.bin());  // no xcrun here
  Harness h;
  std::vector<std::future<CommandResult>> docker_calls, xcode_calls;
  for (int i = 0; i < 6; ++i) {
    docker_calls.push_back(h.start("docker_usage"));
    xcode_calls.push_back(h.start("xcode_usage"));
  }
  for (auto& f : docker_calls) {
    CommandResult r = f.get();
    ASSERT_TRUE(r.ok);
    // "2kB" counts as 2,000, a decimal kilo.
    EXPECT_EQ(r.value["safe_reclaimable"], 2000);
    EXPECT_EQ(r.value["sections"][0]["count"], 4);
  }
  for (auto& f : xcode_calls) {
    CommandResult r = f.get();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.value["message"], "Xcode 명령행 도구를 찾을 수 없습니다(macOS 전용).");
  }
  EXPECT_TRUE(h.events().empty());
  // Each docker_usage call runs the probe and then df: 6 × 2 = 12 calls.
  EXPECT_EQ(docker.calls().size(), 12u);
}
