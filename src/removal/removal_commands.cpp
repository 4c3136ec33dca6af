// trash_paths, delete_paths, trash_files and trash_xcode_paths: one guard test and one action per
// path, results in request order, and the scan cache emptied after the last path since its trees may
// now list removed items. A permanent delete of a large folder or the emptying of a large Trash takes
// seconds, so the commands run off the main thread; they share one line, so that two of them never
// interleave their removals and each runs in the order its call arrived.
#include <string>
#include <vector>

#include "cleanup/commands.h"
#include "removal/reclaim_history.h"
#include "removal/removal_actions.h"
#include "removal/removal_guard.h"
#include "removal/removal_steps.h"
#include "common/args.h"
#include "scan/home_volume.h"
#include "scan/scan_cache.h"

namespace orvane {

namespace {

using Approve = Expected<ApprovedItem> (HomeGuard::*)(std::string_view path) const;
using Act = std::optional<std::string> (*)(const ApprovedItem& item, platform::MountWatch& mounts);

// The home folder the guard compares against. An empty or relative value would make "inside the home
// folder" mean "inside the working directory", and one that is the root would take in every path of
// the system, so either counts as no home folder at all.
Expected<std::string> removal_home() {
  auto home = home_folder();
  if (!home) return home;
  if (!usable_home(*home)) return Failure{kHomeMissingText};
  return home;
}

json removal_result(const std::string& path, const std::optional<std::string>& error) {
  json r = json::object();
  r["path"] = path;
  r["ok"] = !error.has_value();
  r["error"] = error ? json(*error) : json(nullptr);
  return r;
}

CommandResult run_removal(const json& args, const char* command, Approve approve, Act act) {
  ArgReader in(args, command);
  std::vector<std::string> paths = in.string_array("paths");
  if (!in) return CommandResult::failure(in.error());
  auto home = removal_home();
  if (!home) return CommandResult::failure(home.error());

  // The home, its Trash and the protected areas are looked up once per command, before its first
  // act; each path is looked up and judged against them when its turn comes, and each act checks
  // again right before it acts, against the mount table as it is then.
  const HomeGuard guard(*home);
  platform::MountWatch mounts;
  json results = json::array();
  for (const std::string& path : paths) {
    RemovalStep step;
    if (!step) {
      results.push_back(removal_result(path, std::string(kStoppedForExitText)));
      continue;
    }
    auto item = (guard.*approve)(path);
    results.push_back(removal_result(path, item ? act(*item, mounts) : std::optional<std::string>(item.error())));
  }
  clear_scan_cache();
  return CommandResult::success(std::move(results));
}

}  // namespace

TaskLane& removal_lane() {
  // Never destroyed: a removal's thread may still use it while the process ends.
  static auto* lane = new TaskLane();
  return *lane;
}

void register_removal_commands(CommandTable& table) {
  TaskLane& lane = removal_lane();
  table.add_in_lane("trash_paths", "휴지통 이동이 중단되었습니다: ", lane, [](const json& a, const AppHandle&) {
    return run_removal(a, "trash_paths", &HomeGuard::approve_deletable, trash_approved);
  });
  table.add_in_lane("delete_paths", "삭제가 중단되었습니다: ", lane, [](const json& a, const AppHandle&) {
    return run_removal(a, "delete_paths", &HomeGuard::approve_deletable, delete_approved);
  });
  table.add_in_lane("trash_files", "휴지통 이동이 중단되었습니다: ", lane, [](const json& a, const AppHandle&) {
    return run_removal(a, "trash_files", &HomeGuard::approve_home_file, trash_approved);
  });
  table.add_in_lane("trash_xcode_paths", "Xcode 항목 이동이 중단되었습니다: ", lane, [](const json& a, const AppHandle&) {
    return run_removal(a, "trash_xcode_paths", &HomeGuard::approve_xcode_item, trash_approved);
  });
  register_reclaim_commands(table);
}

}  // namespace orvane
