#include "scan/scan_cache.h"

namespace orvane {

void clear_scan_cache() {}

}  // namespace orvane
