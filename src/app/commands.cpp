#include "app/command_table.h"
#include "app/full_disk_access.h"
#include "common/args.h"
#include "scan/cancel_registry.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

SyncCommand cancel_command(const char* name, CancelRegistry& (*registry)()) {
  return [name, registry](const json& args) {
    ArgReader in(args, name);
    std::string scan_id = in.string("scanId");
    if (!in) return CommandResult::failure(in.error());
    registry().cancel(scan_id);
    return CommandResult::success();
  };
}

}  // namespace

void register_app_commands(CommandTable& table) {
  table.add_sync("home_dir", [](const json&) {
    auto home = home_folder();
    if (!home) return CommandResult::failure(home.error());
    return CommandResult::success(*home);
  });
  table.add_sync("cancel_scan", cancel_command("cancel_scan", disk_scans));
  table.add_sync("cancel_cleanup", cancel_command("cancel_cleanup", cleanup_scans));
  for (const char* name : {"cancel_overview", "cancel_treemap", "cancel_largefiles",
                           "cancel_duplicates", "cancel_projects"}) {
    table.add_sync(name, cancel_command(name, common_scans));
  }
  table.add_sync("check_full_disk_access",
                 [](const json&) { return CommandResult::success(check_full_disk_access()); });
}

}  // namespace orvane
