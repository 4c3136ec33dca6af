#pragma once
// The duplicate search behind `scan_duplicates`: files under the root with the same allocated size
// and the same BLAKE3 content hash, reported group by group.
#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

CommandResult scan_duplicates_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
