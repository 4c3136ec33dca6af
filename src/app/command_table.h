#pragma once
// The table of commands. Each command's adapter decodes its arguments, calls the subsystem that does
// the work and makes the answer's JSON (app/answers.h); the register functions below add them by
// subsystem.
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

// home_dir, volume_info, check_full_disk_access and the seven cancel commands.
void register_app_commands(CommandTable& table);
// start_scan, scan_overview, treemap_data, scan_largefiles, scan_duplicates, scan_cleanup,
// scan_projects.
void register_scan_commands(CommandTable& table);
// xcode_usage, delete_unavailable_simulators, docker_usage, docker_prune.
void register_devtool_commands(CommandTable& table);
// trash_paths, delete_paths, trash_files, trash_xcode_paths, record_reclaim, get_reclaim_history.
void register_removal_commands(CommandTable& table);
// The line the four removal commands wait in.
TaskLane& removal_lane();

}  // namespace orvane
