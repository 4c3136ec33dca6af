/*
 * Registers the four developer-tool commands as async tasks; each call runs on its own thread with
 * its own interrupted text.
 */
#include "app/answers.h"
#include "app/command_table.h"
#include "common/args.h"

namespace orvane {

void register_devtool_commands(CommandTable& table) {
  // The worker's record is always a success answer, so the tool's own outcome travels inside the
  // record. These commands fail only when their thread cannot start.
  table.add_async("xcode_usage", "Xcode 조회가 중단되었습니다: ",
                  [](const json&, const AppHandle&) { return CommandResult::success(to_json(scan_xcode_usage())); });
  table.add_async("delete_unavailable_simulators", "시뮬레이터 정리가 중단되었습니다: ", [](const json&, const AppHandle&) {
    return CommandResult::success(to_json(delete_unavailable_simulators_task()));
  });
  table.add_async("docker_usage", "Docker 조회가 중단되었습니다: ",
                  [](const json&, const AppHandle&) { return CommandResult::success(to_json(docker_usage_task())); });
  table.add_async("docker_prune", "Docker 정리가 중단되었습니다: ", [](const json& args, const AppHandle&) {
    ArgReader in(args, "docker_prune");
    // Both flags are read before the single check, so a rejected value in either one fails the
    // call before any pruning starts.
    bool include_build_cache = in.boolean("includeBuildCache");
    bool include_volumes = in.boolean("includeVolumes");
    if (!in) return CommandResult::failure(in.error());
    return CommandResult::success(to_json(docker_prune_task(include_build_cache, include_volumes)));
  });
}

}  // namespace orvane
