/*
 * Runs outside tools under a time limit chosen by the kind of call, and turns a stopped run into a
 * message naming the command and the limit it hit. Every run and every message reads the limits
 * through limits_for under one mutex, so the testing hooks can swap the limits while other threads
 * run tools.
 */
#include "cleanup/tool_run.h"

#include <array>
#include <mutex>

#include "cleanup/docker_size.h"

namespace orvane {

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

ProcessLimits limits_of(milliseconds time_limit) {
  ProcessLimits limits;
  limits.time_limit = time_limit;
  return limits;
}

// Indexed by the ToolCall value in limits_for, so the entries must follow that enum's order as
// labelled.
const std::array<ProcessLimits, 3> kReleaseLimits = {
    limits_of(seconds(10)),  // Probe
    limits_of(minutes(1)),   // Query
    limits_of(minutes(30)),  // CleanUp
};

std::mutex limits_mutex;
// What run_tool and stopped_tool_text read; tool_testing::set_limits replaces an entry, and reset
// restores this copy of kReleaseLimits.
std::array<ProcessLimits, 3> current_limits = kReleaseLimits;

ProcessLimits limits_for(ToolCall kind) {
  std::lock_guard lock(limits_mutex);
  return current_limits[static_cast<std::size_t>(kind)];
}

// The program and its subcommand words, up to the first option: "docker system df".
std::string command_name(const std::vector<std::string>& argv) {
  // The first word is always kept, even one starting with "-";
  // {"docker","system","df","--format","x"} gives "docker system df".
  std::string name;
  for (const std::string& word : argv) {
    if (!name.empty() && word.starts_with("-")) break;
    if (!name.empty()) name += ' ';
    name += word;
  }
  return name;
}

std::string duration_text(milliseconds limit) {
  // Rounds up to whole seconds, and uses minutes only for an exact multiple: 1500 ms gives 2
  // seconds, 120000 ms gives 2 minutes, 90000 ms gives 90 seconds.
  auto whole_seconds = (limit.count() + 999) / 1000;
  if (whole_seconds >= 60 && whole_seconds % 60 == 0) return std::to_string(whole_seconds / 60) + "분";
  return std::to_string(whole_seconds) + "초";
}

}  // namespace

ProcessRun run_tool(ToolCall kind, const std::vector<std::string>& argv) { return run_process(argv, limits_for(kind)); }

std::string stopped_tool_text(const ProcessRun& run, ToolCall kind, const std::vector<std::string>& argv) {
  const ProcessLimits limits = limits_for(kind);
  const std::string name = command_name(argv);
  switch (run.stopped) {
    case ProcessStop::None:
      return {};
    case ProcessStop::TimeLimit:
      return name + " 명령이 " + duration_text(limits.time_limit) + " 안에 끝나지 않아 중지했습니다.";
    case ProcessStop::OutputCap:
      return name + " 명령의 출력이 " + format_decimal_size(limits.output_cap) + "를 넘어 중지했습니다.";
    case ProcessStop::Shutdown:
      return "앱이 종료되어 " + name + " 명령을 중지했습니다.";
  }
  return {};
}

ToolProbe probe_tool(const std::vector<std::string>& argv, std::string_view missing, std::string_view not_answering) {
  ProcessRun run = run_tool(ToolCall::Probe, argv);
  // A failed run that was not stopped counts as a missing tool; a stopped one counts as present
  // but not answering, and a shutdown gives only its reason.
  if (run.succeeded()) return {true, true, {}};
  if (run.stopped == ProcessStop::None) return {false, false, std::string(missing)};
  std::string why = stopped_tool_text(run, ToolCall::Probe, argv);
  if (run.stopped == ProcessStop::Shutdown) return {false, true, why};
  return {false, true, std::string(not_answering) + ": " + why};
}

namespace tool_testing {

void set_limits(ToolCall kind, const ProcessLimits& limits) {
  std::lock_guard lock(limits_mutex);
  current_limits[static_cast<std::size_t>(kind)] = limits;
}

void reset() {
  std::lock_guard lock(limits_mutex);
  current_limits = kReleaseLimits;
}

}  // namespace tool_testing

}  // namespace orvane
