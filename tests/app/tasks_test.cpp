// A long command whose worker thread cannot be started fails with its own interrupted text and the
// system's reason, and nothing of it runs: no registration, no event.
#include <cerrno>

#include <gtest/gtest.h>

#include "app/tasks.h"
#include "scan/cancel_registry.h"
#include "scan/scan_cache.h"
#include "support/fixture.h"
#include "support/harness.h"

using namespace orvane;
using namespace orvane::test;

// Each command is called while worker thread starts are forced to fail, then the test checks that
// nothing leaked: no event, no held scan id.
TEST(CommandTasks, AWorkerThatCannotStartFailsWithTheCommandsInterruptedText) {
  ScratchDir d;
  ScopedEnv home("HOME", d.path());
  // The seven scan commands share these arguments; the id "stuck" is what the three registries are
  // checked for afterwards.
  json scan = {{"scanId", "stuck"}, {"root", d.path()}, {"path", d.path()}, {"minBytes", 0}};
  struct Case {
    const char* command;
    json args;
    const char* text;
  } cases[] = {
      {"start_scan", scan, "스캔 작업이 중단되었습니다: "},
      {"scan_overview", scan, "개요 스캔이 중단되었습니다: "},
      {"treemap_data", scan, "트리맵 생성이 중단되었습니다: "},
      {"scan_largefiles", scan, "대용량 파일 스캔이 중단되었습니다: "},
      {"scan_duplicates", scan, "중복 스캔이 중단되었습니다: "},
      {"scan_cleanup", scan, "정리 스캔이 중단되었습니다: "},
      {"scan_projects", scan, "프로젝트 스캔이 중단되었습니다: "},
      {"xcode_usage", json::object(), "Xcode 조회가 중단되었습니다: "},
      {"delete_unavailable_simulators", json::object(), "시뮬레이터 정리가 중단되었습니다: "},
      {"docker_usage", json::object(), "Docker 조회가 중단되었습니다: "},
      {"docker_prune", {{"includeBuildCache", true}, {"includeVolumes", false}}, "Docker 정리가 중단되었습니다: "},
      {"trash_paths", {{"paths", json::array({d.path()})}}, "휴지통 이동이 중단되었습니다: "},
      {"delete_paths", {{"paths", json::array({d.path()})}}, "삭제가 중단되었습니다: "},
      {"trash_files", {{"paths", json::array({d.path()})}}, "휴지통 이동이 중단되었습니다: "},
      {"trash_xcode_paths", {{"paths", json::array({d.path()})}}, "Xcode 항목 이동이 중단되었습니다: "},
  };
  Harness h;
  // Set once before the loop, so every command in the table meets the same failed start.
  task_testing::fail_thread_starts(EAGAIN);
  for (const Case& c : cases) {
    CommandResult r = h.call(c.command, c.args.dump());
    EXPECT_FALSE(r.ok) << c.command;
    // Every command must join its own prefix to the same system reason for EAGAIN.
    EXPECT_EQ(r.error, std::string(c.text) + "Resource temporarily unavailable (os error 11)") << c.command;
  }
  // Thread starts are allowed again before the checks, so the closing scan_overview call can start
  // its worker.
  task_testing::fail_thread_starts(0);
  EXPECT_TRUE(h.events().empty());
  // A failed start must not leave "stuck" registered anywhere, or it would stay held.
  for (CancelRegistry* registry : {&disk_scans(), &common_scans(), &cleanup_scans()})
    EXPECT_FALSE(registry->holds_for_testing("stuck"));

  // Let go, the same call runs.
  CommandResult again = h.call("scan_overview", scan.dump());
  EXPECT_TRUE(again.ok) << again.error;
  // Clears the scan state left by the successful call so it does not reach other tests.
  scan_testing::reset();
}
