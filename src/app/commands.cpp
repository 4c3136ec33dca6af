/*
 * Registers the synchronous app commands: the home folder, volume figures, the access check, and
 * the cancel commands.
 */
#include "app/command_table.h"
#include "common/args.h"
#include "platform/home_access.h"
#include "platform/volume.h"
#include "scan/cancel_registry.h"
#include "scan/home_volume.h"

namespace orvane {

namespace {

// The registry is passed as a function and called on each cancel, so the command reaches whatever
// registry that function returns at call time.
SyncCommand cancel_command(const char* name, CancelRegistry& (*registry)()) {
  return [name, registry](const json& args) {
    ArgReader in(args, name);
    std::string scan_id = in.string("scanId");
    // All arguments are read before this single check. A scanId the reader rejects fails with its
    // message, and nothing is cancelled.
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
  // These five share common_scans, so any one of their names cancels whichever common scan runs
  // under the given scanId.
  for (const char* name : {"cancel_overview", "cancel_treemap", "cancel_largefiles",
                           "cancel_duplicates", "cancel_projects"}) {
    table.add_sync(name, cancel_command(name, common_scans));
  }
  table.add_sync("volume_info", [](const json& args) {
    ArgReader in(args, "volume_info");
    auto root = in.optional_string("root");
    if (!in) return CommandResult::failure(in.error());
    // With no root given, the home folder's volume is measured. An unusable home fails the call.
    if (!root) {
      auto home = home_folder();
      if (!home) return CommandResult::failure(home.error());
      root = *home;
    }
    auto [total, available] = platform::volume_stats(*root);
    // The answer is a two-element array: total first, then available.
    return CommandResult::success(json::array({total, available}));
  });
  // True when the home folder can be read where the scans look; false also when HOME is unusable.
  table.add_sync("check_full_disk_access", [](const json&) {
    auto home = home_folder();
    // Short-circuits, so home_is_readable runs only when a home path exists.
    return CommandResult::success(home && platform::home_is_readable(*home));
  });
}

}  // namespace orvane
