#pragma once
// The disk tree scan behind `start_scan`: the folder's own listing at once, then the size of every
// subfolder from the whole tree below it.
#include <functional>
#include <string>

#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

CommandResult start_scan_task(const ScanRequest& req, const AppHandle& app);

// Seams for tests.
namespace disk_scan_testing {
// Called right after "scan:listed" is sent, before the tree is obtained (nullptr removes it).
void set_after_listing(std::function<void(const std::string& path)> hook);
}  // namespace disk_scan_testing

}  // namespace orvane
