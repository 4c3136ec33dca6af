/*
 * Stores each command's entry under its name in one map, and builds the single process-wide table
 * on first use.
 */
#include "app/command_table.h"

namespace orvane {

// Assigning into the map means a later registration under the same name replaces the earlier
// entry.
void CommandTable::add_sync(std::string name, SyncCommand fn) {
  entries_[std::move(name)] = CommandEntry{std::move(fn), nullptr, {}};
}

void CommandTable::add_async(std::string name, std::string interrupted_text, AsyncCommand fn) {
  entries_[std::move(name)] = CommandEntry{nullptr, std::move(fn), std::move(interrupted_text)};
}

void CommandTable::add_in_lane(std::string name, std::string interrupted_text, TaskLane& lane, AsyncCommand fn) {
  entries_[std::move(name)] = CommandEntry{nullptr, std::move(fn), std::move(interrupted_text), &lane};
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  auto it = entries_.find(std::string(name));
  return it == entries_.end() ? nullptr : &it->second;
}

const CommandTable& command_table() {
  // A function-local static is initialised once, even when first reached from several threads.
  // Every later call gets the same const table, so entry pointers handed out by find stay valid.
  static const CommandTable table = [] {
    CommandTable t;
    register_app_commands(t);
    register_scan_commands(t);
    register_devtool_commands(t);
    register_removal_commands(t);
    return t;
  }();
  return table;
}

}  // namespace orvane
