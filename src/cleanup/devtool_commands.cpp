/*
 * Holds the registration entry point for the developer-tool commands.
 */
#include "cleanup/commands.h"

namespace orvane {

void register_devtool_commands(CommandTable& table) {}

}  // namespace orvane
