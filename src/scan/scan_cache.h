#pragma once

namespace orvane {

// Empties the process-wide cache of scanned trees; a walk still running then no longer stores its
// tree. Called by the removal commands after their last path.
void clear_scan_cache();

}  // namespace orvane
