#pragma once
#include "app/command_table.h"

namespace orvane {

// scan_cleanup, scan_projects
void register_cleanup_scan_commands(CommandTable& table);
// trash_paths, delete_paths, trash_files, trash_xcode_paths, record_reclaim, get_reclaim_history
void register_removal_commands(CommandTable& table);
// The line the four removal commands wait in.
TaskLane& removal_lane();
// xcode_usage, delete_unavailable_simulators, docker_usage, docker_prune
void register_devtool_commands(CommandTable& table);

}  // namespace orvane
