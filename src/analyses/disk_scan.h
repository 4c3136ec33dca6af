#pragma once
// The disk tree scan behind `start_scan`: the folder's own listing at once, then the size of every
// subfolder from the whole tree below it.
#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

CommandResult start_scan_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
