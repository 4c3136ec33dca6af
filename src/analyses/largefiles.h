#pragma once
// The large-file search behind `scan_largefiles`: every file under the root of at least `minBytes`
// allocated bytes, streamed as it is found.
#include "app/command.h"
#include "app/tasks.h"

namespace orvane {

// The flag is looked at before every this many entries.
inline constexpr std::uint32_t kLargeFilesCancelStride = 4096;

CommandResult scan_largefiles_task(const ScanRequest& req, const AppHandle& app);

}  // namespace orvane
