#include "app/command_table.h"

namespace orvane {

// The disk analyses: start_scan, scan_overview, treemap_data, scan_largefiles, scan_duplicates.
void register_analysis_commands(CommandTable& table) {}

}  // namespace orvane
