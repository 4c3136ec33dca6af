/*
 * Registers the two scan commands as asynchronous commands. Each passes its JSON arguments to
 * run_scan_task with its own name, a registry of running scans and its worker, and is reported as
 * interrupted with its own text.
 */
#include "cleanup/cleanup_scan.h"
#include "cleanup/commands.h"
#include "cleanup/projects.h"
#include "scan/cancel_registry.h"

namespace orvane {

void register_cleanup_scan_commands(CommandTable& table) {
  table.add_async("scan_cleanup", kCleanupInterruptedText, [](const json& args, const AppHandle& app) {
    return run_scan_task({"scan_cleanup", &cleanup_scans()}, args, app, scan_cleanup_task);
  });
  // scan_projects is kept in the common scan registry, not in cleanup_scans().
  table.add_async("scan_projects", kProjectsInterruptedText, [](const json& args, const AppHandle& app) {
    return run_scan_task({"scan_projects", &common_scans()}, args, app, scan_projects_task);
  });
}

}  // namespace orvane
