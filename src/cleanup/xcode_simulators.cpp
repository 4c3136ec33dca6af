/*
 * Counts unavailable simulators in simctl's JSON device list and deletes them through `xcrun
 * simctl delete unavailable`. The delete first probes xcrun, then runs under the clean-up time
 * limit, and turns each outcome into a result with a message instead of an error.
 */
#include "cleanup/xcode.h"

#include "cleanup/devtool_text.h"
#include "cleanup/tool_run.h"
#include "common/json.h"
#include "common/sys_error.h"

namespace orvane {

std::uint64_t count_unavailable_simulators(std::string_view device_list) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so
  // bad output counts 0.
  json root = json::parse(device_list, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return 0;
  auto devices = root.find("devices");
  if (devices == root.end() || !devices->is_object()) return 0;

  std::uint64_t count = 0;
  // Each member of "devices" is one runtime's array; a device counts only when "isAvailable" is a
  // boolean false, so {"isAvailable":"false"} adds nothing.
  for (const json& runtime : *devices) {
    if (!runtime.is_array()) continue;
    for (const json& device : runtime) {
      if (!device.is_object()) continue;
      auto flag = device.find("isAvailable");
      if (flag != device.end() && flag->is_boolean() && !flag->get<bool>()) ++count;
    }
  }
  return count;
}

SimulatorCleanupResult delete_unavailable_simulators_task() {
  if (ToolProbe probe = probe_xcrun("Xcode 명령행 도구를 찾을 수 없습니다."); !probe.works)
    return {false, std::move(probe.failure)};

  const std::vector<std::string> clean_up = {"xcrun", "simctl", "delete", "unavailable"};
  ProcessRun run = run_tool(ToolCall::CleanUp, clean_up);
  if (!run.started) return {false, "simctl 실행 실패: " + system_error_text(run.start_error)};
  // The stopped check comes before the exit check, so a run ended by its limit reports why it was
  // stopped rather than its error output.
  if (std::string stopped = stopped_tool_text(run, ToolCall::CleanUp, clean_up); !stopped.empty())
    return {false, "정리 실패: " + stopped};
  if (!run.succeeded()) return {false, "정리 실패: " + tool_output_text(run.err)};
  return {true, "불가용 시뮬레이터를 정리했습니다."};
}

}  // namespace orvane
