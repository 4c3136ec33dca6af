/*
 * Looks each call up in the process-wide table. Sync entries answer on the caller's thread; async
 * entries hand the responder to a task thread.
 */
#include "app/router.h"

#include "app/command_table.h"
#include "app/tasks.h"

namespace orvane {

bool dispatch_command(const AppHandle& app, CommandCall call) {
  const CommandEntry* entry = command_table().find(call.name);
  // An unknown name returns before the responder is used, leaving the caller to reject the call.
  if (!entry) return false;
  if (entry->sync) {
    call.respond(entry->sync(call.args));
  } else {
    start_command_task(*entry, std::move(call.args), app, std::move(call.respond));
  }
  return true;
}

std::string unknown_command_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace orvane
