// The removal and reclaim-history commands. A permanent delete of a large folder or the emptying of
// a large Trash takes seconds, so the removals run off the main thread; they share one line, so that
// two of them never interleave their removals and each runs in the order its call arrived.
#include "app/answers.h"
#include "app/command_table.h"
#include "common/args.h"
#include "removal/reclaim_history.h"
#include "removal/remove_paths.h"

namespace orvane {

namespace {

using Removal = Expected<std::vector<RemovalResult>> (*)(const std::vector<std::string>& paths);

void add_removal(CommandTable& table, const char* name, const char* interrupted, Removal removal) {
  table.add_in_lane(name, interrupted, removal_lane(), [name, removal](const json& args, const AppHandle&) {
    ArgReader in(args, name);
    std::vector<std::string> paths = in.string_array("paths");
    if (!in) return CommandResult::failure(in.error());
    auto results = removal(paths);
    if (!results) return CommandResult::failure(results.error());
    return CommandResult::success(to_json(*results));
  });
}

CommandResult history_answer(const Expected<ReclaimHistory>& history) {
  if (!history) return CommandResult::failure(history.error());
  return CommandResult::success(reclaim_history_json(*history));
}

}  // namespace

TaskLane& removal_lane() {
  // Never destroyed: a removal's thread may still use it while the process ends.
  static auto* lane = new TaskLane();
  return *lane;
}

void register_removal_commands(CommandTable& table) {
  add_removal(table, "trash_paths", "휴지통 이동이 중단되었습니다: ", trash_paths);
  add_removal(table, "delete_paths", "삭제가 중단되었습니다: ", delete_paths);
  add_removal(table, "trash_files", "휴지통 이동이 중단되었습니다: ", trash_files);
  add_removal(table, "trash_xcode_paths", "Xcode 항목 이동이 중단되었습니다: ", trash_xcode_paths);
  table.add_sync("record_reclaim", [](const json& args) {
    ArgReader in(args, "record_reclaim");
    std::string kind = in.string("kind");
    std::uint64_t count = in.u64("count");
    std::uint64_t bytes = in.u64("bytes");
    if (!in) return CommandResult::failure(in.error());
    return history_answer(record_reclaim(kind, count, bytes));
  });
  table.add_sync("get_reclaim_history", [](const json&) { return history_answer(get_reclaim_history()); });
}

}  // namespace orvane
