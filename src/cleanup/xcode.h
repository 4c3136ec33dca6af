#pragma once
// Xcode's storage below the home folder and the clean-up of unavailable simulators, through the
// `xcrun` tool. Neither command fails: every outcome is a record with its message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/tool_run.h"

namespace orvane {

struct XcodeEntry {
  std::string key;
  std::string label;
  std::string path;
  std::uint64_t size = 0;
  std::string safety;
  std::string reason;
};

struct XcodeUsage {
  bool available = false;
  std::optional<std::string> message;
  std::vector<XcodeEntry> entries;
  std::uint64_t unavailable_simulators = 0;
  std::uint64_t total = 0;
};

struct SimulatorCleanupResult {
  bool ok = false;
  std::string message;
};

// `xcrun --version`, telling missing tools (`missing`) from tools that do not answer.
ToolProbe probe_xcrun(std::string_view missing);

// Largest first; equal sizes keep their order.
void sort_xcode_entries(std::vector<XcodeEntry>& entries);

// The devices whose "isAvailable" is false in `xcrun simctl list devices --json` output; 0 for
// output that is not JSON or not shaped as expected.
std::uint64_t count_unavailable_simulators(std::string_view device_list);

XcodeUsage scan_xcode_usage();
SimulatorCleanupResult delete_unavailable_simulators_task();

}  // namespace orvane
