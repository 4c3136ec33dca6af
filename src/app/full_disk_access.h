#pragma once

namespace orvane {

// True when one of the protected locations of the home folder can be opened; never fails.
bool check_full_disk_access();

}  // namespace orvane
