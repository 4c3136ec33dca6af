#pragma once
// The runs of the developer tools (docker, xcrun), each kind with the time it may take.
#include <string>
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

namespace tool_testing {
void set_limits(ToolCall kind, const ProcessLimits& limits);
void reset();  // the limits of a release
}  // namespace tool_testing

}  // namespace orvane
