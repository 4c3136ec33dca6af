#pragma once
// Command tasks: every async command runs on a blocking thread of its own, so that neither the main
// thread nor any other task waits for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/command_table.h"
#include "scan/cancel_registry.h"
#include "scan/scan_run.h"

namespace orvane {

// Starts `entry`'s task for one call; a command of a lane waits there for its turn. When no thread
// can be started, the call fails with the command's interrupted text followed by the system's
// description.
void start_command_task(const CommandEntry& entry, json args, AppHandle app, Responder respond);

struct ScanCommandShape {
  std::string_view command;
  CancelRegistry* registry;
  std::string_view root_key = "root";
  bool has_min_bytes = false;
};

using ScanWorker = std::function<CommandResult(const ScanRequest&, const AppHandle&)>;

// The scan task: decodes (scanId, root or path, minBytes, force), registers the run's flag, runs the
// worker, and unregisters before the call resolves, whatever the outcome.
CommandResult run_scan_task(const ScanCommandShape& shape, const json& args, const AppHandle& app,
                            const ScanWorker& worker);

namespace task_testing {
// While set to an error number (0 lets go), no task thread can be started, as when the system has
// none left to give: every async call then fails with its command's interrupted text.
void fail_thread_starts(int error);
}  // namespace task_testing

}  // namespace orvane
