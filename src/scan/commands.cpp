/*
 * Registers volume_info, a synchronous command that answers with a volume's total and available
 * sizes as a two-element array, measured at the given root or at the HOME folder when no root is
 * passed.
 */
#include "app/command_table.h"
#include "common/args.h"
#include "platform/volume.h"
#include "scan/home_volume.h"

namespace orvane {

void register_scan_commands(CommandTable& table) {
  table.add_sync("volume_info", [](const json& args) {
    ArgReader in(args, "volume_info");
    auto root = in.optional_string("root");
    if (!in) return CommandResult::failure(in.error());
    if (!root) {
      auto home = home_folder();
      if (!home) return CommandResult::failure(home.error());
      root = *home;
    }
    auto [total, available] = platform::volume_stats(*root);
    return CommandResult::success(json::array({total, available}));
  });
}

}  // namespace orvane
