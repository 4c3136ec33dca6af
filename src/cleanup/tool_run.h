#pragma once
// The runs of the developer tools (docker, xcrun), each kind with the time it may take.
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace orvane {

// A probe (`--version`) answers at once; a usage query reads the engine's or the simulators' state,
// seconds even on a large machine; a clean-up deletes images or devices and may take minutes.
enum class ToolCall { Probe, Query, CleanUp };

ProcessRun run_tool(ToolCall kind, const std::vector<std::string>& argv);

// Why we ended the run ("docker system df 명령이 1분 안에 끝나지 않아 중지했습니다."); empty when the tool
// ended by itself.
std::string stopped_tool_text(const ProcessRun& run, ToolCall kind, const std::vector<std::string>& argv);

// What a tool's probe (`--version`) found. A tool that cannot start, or runs and fails, is missing;
// one whose probe had to be stopped is installed but does not answer, which is another trouble.
struct ToolProbe {
  bool works = false;
  bool installed = false;
  std::string failure;  // when it does not work: `missing`, or `not_answering` and why it was stopped
};
// `not_answering` ("Docker가 설치되어 있지만 응답하지 않습니다") is followed by ": " and why the probe was
// stopped; a probe stopped by the app's exit is told by that alone.
ToolProbe probe_tool(const std::vector<std::string>& argv, std::string_view missing, std::string_view not_answering);

namespace tool_testing {
void set_limits(ToolCall kind, const ProcessLimits& limits);
void reset();  // the limits of a release
}  // namespace tool_testing

}  // namespace orvane
