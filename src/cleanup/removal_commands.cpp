#include "cleanup/commands.h"

namespace orvane {

void register_removal_commands(CommandTable& table) {}

}  // namespace orvane
