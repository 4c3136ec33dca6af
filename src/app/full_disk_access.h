#pragma once

namespace orvane {

// True when the home folder can be read where the scans look (platform/home_access.h); false also
// when HOME is unusable. Never fails.
bool check_full_disk_access();

}  // namespace orvane
