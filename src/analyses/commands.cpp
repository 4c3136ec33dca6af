/*
 * Registers the five disk analyses as asynchronous commands. Each one's worker is wrapped in
 * run_scan_task along with a shape naming the command, the set of scans it draws on and, where
 * given, the argument that holds its path.
 */
#include "analyses/disk_scan.h"
#include "analyses/duplicates.h"
#include "analyses/largefiles.h"
#include "analyses/overview.h"
#include "analyses/texts.h"
#include "analyses/treemap.h"
#include "app/command_table.h"

namespace orvane {

namespace {

void add_scan(CommandTable& table, const char* name, const char* interrupted, ScanCommandShape shape,
              ScanWorker worker) {
  // The lambda holds the shape by value and the worker moved into it, so both outlive this call.
  table.add_async(name, interrupted, [shape, worker = std::move(worker)](const json& args, const AppHandle& app) {
    return run_scan_task(shape, args, app, worker);
  });
}

}  // namespace

// The disk analyses: start_scan, scan_overview, treemap_data, scan_largefiles, scan_duplicates.
void register_analysis_commands(CommandTable& table) {
  // Only start_scan draws on disk_scans(); the other four share common_scans().
  add_scan(table, "start_scan", kStartScanInterrupted, {"start_scan", &disk_scans(), "path"}, start_scan_task);
  add_scan(table, "scan_overview", kOverviewInterrupted, {"scan_overview", &common_scans()}, scan_overview_task);
  add_scan(table, "treemap_data", kTreemapInterrupted, {"treemap_data", &common_scans()}, treemap_data_task);
  add_scan(table, "scan_largefiles", kLargeFilesInterrupted, {"scan_largefiles", &common_scans(), "root", true},
           scan_largefiles_task);
  add_scan(table, "scan_duplicates", kDuplicatesInterrupted, {"scan_duplicates", &common_scans(), "root", true},
           scan_duplicates_task);
}

}  // namespace orvane
