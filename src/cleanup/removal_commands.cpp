// trash_paths, delete_paths, trash_files and trash_xcode_paths: one guard test and one action per
// path, results in request order, and the scan cache emptied after the last path since its trees may
// now list removed items.
#include <string>
#include <vector>

#include "cleanup/commands.h"
#include "cleanup/reclaim_history.h"
#include "cleanup/removal_actions.h"
#include "cleanup/removal_guard.h"
#include "common/args.h"
#include "scan/home_volume.h"
#include "scan/scan_cache.h"

namespace orvane {

namespace {

using Approve = Expected<ApprovedItem> (*)(std::string_view path, std::string_view home);
using Act = std::optional<std::string> (*)(const ApprovedItem& item);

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

  json results = json::array();
  for (const std::string& path : paths) {
    auto item = approve(path, *home);
    results.push_back(removal_result(path, item ? act(*item) : std::optional<std::string>(item.error())));
  }
  clear_scan_cache();
  return CommandResult::success(std::move(results));
}

}  // namespace

void register_removal_commands(CommandTable& table) {
  table.add_sync("trash_paths", [](const json& a) {
    return run_removal(a, "trash_paths", approve_deletable, trash_approved);
  });
  table.add_sync("delete_paths", [](const json& a) {
    return run_removal(a, "delete_paths", approve_deletable, delete_approved);
  });
  table.add_sync("trash_files", [](const json& a) {
    return run_removal(a, "trash_files", approve_home_file, trash_approved);
  });
  table.add_sync("trash_xcode_paths", [](const json& a) {
    return run_removal(a, "trash_xcode_paths", approve_xcode_item, trash_approved);
  });
  register_reclaim_commands(table);
}

}  // namespace orvane
