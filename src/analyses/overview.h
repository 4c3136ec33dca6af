#pragma once
// The category overview behind `scan_overview`: bytes and files per category, the largest folders
// directly under the root and the volume's totals, in one "overview:done".
#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

CommandResult scan_overview_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
