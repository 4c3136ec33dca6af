/*
 * Registers every cleanup command group on one table: the scans first, then removal, then
 * developer tools.
 */
#include "app/command_table.h"
#include "cleanup/commands.h"

namespace orvane {

void register_cleanup_commands(CommandTable& table) {
  register_cleanup_scan_commands(table);
  register_removal_commands(table);
  register_devtool_commands(table);
}

}  // namespace orvane
