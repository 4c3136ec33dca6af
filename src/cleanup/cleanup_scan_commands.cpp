#include "cleanup/commands.h"

namespace orvane {

void register_cleanup_scan_commands(CommandTable& table) {}

}  // namespace orvane
