// The seven scans: each task decodes its request, registers the run's flag, runs the worker and
// answers with the worker's value.
#include "analyses/disk_scan.h"
#include "analyses/duplicates.h"
#include "analyses/largefiles.h"
#include "analyses/overview.h"
#include "analyses/texts.h"
#include "analyses/treemap.h"
#include "app/answers.h"
#include "app/command_table.h"
#include "app/tasks.h"
#include "cleanup/cleanup_scan.h"
#include "cleanup/projects.h"

namespace orvane {

namespace {

// A worker whose data went out in its events: null, or its error.
template <Expected<bool> (*Worker)(const ScanRequest&, const AppHandle&)>
CommandResult events_only(const ScanRequest& req, const AppHandle& app) {
  auto done = Worker(req, app);
  return done ? CommandResult::success() : CommandResult::failure(done.error());
}

// A worker whose value is the answer.
template <auto Worker>
CommandResult value_answer(const ScanRequest& req, const AppHandle& app) {
  auto value = Worker(req, app);
  return value ? CommandResult::success(to_json(*value)) : CommandResult::failure(value.error());
}

void add_scan(CommandTable& table, const char* interrupted, ScanCommandShape shape, ScanWorker worker) {
  table.add_async(std::string(shape.command), interrupted,
                  [shape, worker = std::move(worker)](const json& args, const AppHandle& app) {
                    return run_scan_task(shape, args, app, worker);
                  });
}

}  // namespace

void register_scan_commands(CommandTable& table) {
  add_scan(table, kStartScanInterrupted, {"start_scan", &disk_scans(), "path"}, events_only<start_scan_task>);
  add_scan(table, kOverviewInterrupted, {"scan_overview", &common_scans()}, events_only<scan_overview_task>);
  add_scan(table, kTreemapInterrupted, {"treemap_data", &common_scans()}, value_answer<treemap_data_task>);
  add_scan(table, kLargeFilesInterrupted, {"scan_largefiles", &common_scans(), "root", true},
           events_only<scan_largefiles_task>);
  add_scan(table, kDuplicatesInterrupted, {"scan_duplicates", &common_scans(), "root", true},
           events_only<scan_duplicates_task>);
  add_scan(table, kCleanupInterruptedText, {"scan_cleanup", &cleanup_scans()}, value_answer<scan_cleanup_task>);
  add_scan(table, kProjectsInterruptedText, {"scan_projects", &common_scans()}, events_only<scan_projects_task>);
}

}  // namespace orvane
