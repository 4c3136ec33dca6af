#pragma once
// The disk tree scan behind `start_scan`: the folder's own listing at once, then the size of every
// subfolder from the whole tree below it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

CommandResult start_scan_task(const ScanRequest& req, const AppHandle& app);

// How the scan spaces out its bursts of events for the page: the listing goes in pieces of about
// `listed_piece_bytes` of text, the subfolder sizes in shares of `children_per_pause`, with `pause`
// after each piece or share that more follow. A piece of the listing first waits until the page
// has taken in the piece before it (at most `wait_limit`).
struct Pacing {
  std::size_t listed_piece_bytes = 640 * 1024;
  std::size_t children_per_pause = 2000;
  std::chrono::milliseconds pause{20};
  std::chrono::milliseconds wait_limit{1000};
};

// Seams for tests.
namespace disk_scan_testing {
Pacing pacing();
// Replaces the pacing; Pacing{} restores the default.
void set_pacing(const Pacing& pacing);
// Called right after "scan:listed" is sent, before the tree is obtained (nullptr removes it).
void set_after_listing(std::function<void(const std::string& path)> hook);
}  // namespace disk_scan_testing

}  // namespace orvane
