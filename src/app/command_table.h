#pragma once
// The table of commands. Each subsystem adds its own commands from a register function, so that the
// table holds exactly the commands that are built.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/command.h"
#include "app/task_lane.h"

namespace orvane {

using SyncCommand = std::function<CommandResult(const json& args)>;
// Runs on its own blocking thread, decodes its arguments there and returns its answer.
using AsyncCommand = std::function<CommandResult(const json& args, const AppHandle& app)>;

struct CommandEntry {
  SyncCommand sync;    // set for sync commands
  AsyncCommand async;  // set for async commands
  // The prefix of the failure text when the task's thread cannot run ("스캔 작업이 중단되었습니다: ").
  std::string interrupted_text;
  // For async commands that must not run beside each other: the line their tasks wait in.
  TaskLane* lane = nullptr;
};

class CommandTable {
 public:
  void add_sync(std::string name, SyncCommand fn);
  void add_async(std::string name, std::string interrupted_text, AsyncCommand fn);
  // An async command whose tasks run one at a time with those of every command of `lane`, in the
  // order the calls arrived.
  void add_in_lane(std::string name, std::string interrupted_text, TaskLane& lane, AsyncCommand fn);
  const CommandEntry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, CommandEntry> entries_;
};

// The table, filled once on first use.
const CommandTable& command_table();

// One register function per subsystem (each in that subsystem's folder).
void register_app_commands(CommandTable& table);
void register_scan_commands(CommandTable& table);
void register_analysis_commands(CommandTable& table);
void register_cleanup_commands(CommandTable& table);

}  // namespace orvane
