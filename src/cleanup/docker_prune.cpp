/*
 * Runs Docker's prune and turns every outcome into a result record. The client is probed first,
 * and the main system prune must start, finish and succeed. Only then does the optional builder
 * prune add to the reclaimed total; its failures become warnings appended to the success message
 * instead of failing the result.
 */
#include "cleanup/docker.h"

#include "cleanup/devtool_text.h"
#include "cleanup/docker_size.h"
#include "cleanup/tool_run.h"
#include "common/saturating.h"
#include "common/sys_error.h"
#include "common/utf8.h"

namespace orvane {

namespace {

DockerPruneResult failed(std::string message) { return {false, 0, std::move(message)}; }

}  // namespace

DockerPruneResult docker_prune_task(bool include_build_cache, bool include_volumes) {
  // A missing or unresponsive client ends here with the probe's own failure text.
  if (ToolProbe probe = probe_docker(); !probe.works) return failed(std::move(probe.failure));

  std::vector<std::string> main_prune = {"docker", "system", "prune", "-a", "-f"};
  // Volumes are pruned only on request, and the message then says so.
  if (include_volumes) main_prune.push_back("--volumes");
  ProcessRun run = run_tool(ToolCall::CleanUp, main_prune);
  if (!run.started) return failed("docker 실행 실패: " + system_error_text(run.start_error));
  if (std::string stopped = stopped_tool_text(run, ToolCall::CleanUp, main_prune); !stopped.empty())
    return failed("정리 실패: " + stopped);
  // A failing exit shows the tool's stderr, trimmed and capped in length.
  if (!run.succeeded()) return failed("정리 실패: " + tool_output_text(run.err));

  // The amount comes from the "reclaimed space:" line of stdout; output without that line counts
  // 0.
  std::uint64_t reclaimed = parse_reclaimed_space(lossy_utf8(run.out));
  std::vector<std::string> warnings;
  // Only after a successful main prune: a failing engine would fail the builder prune as well.
  if (include_build_cache) {
    const std::vector<std::string> builder_prune = {"docker", "builder", "prune", "-a", "-f"};
    ProcessRun builder = run_tool(ToolCall::CleanUp, builder_prune);
    if (!builder.started)
      warnings.push_back("빌드 캐시 정리 실행 실패: " + system_error_text(builder.start_error));
    else if (std::string stopped = stopped_tool_text(builder, ToolCall::CleanUp, builder_prune); !stopped.empty())
      warnings.push_back("빌드 캐시 정리 일부 실패: " + stopped);
    else if (!builder.succeeded())
      warnings.push_back("빌드 캐시 정리 일부 실패");
    else
      reclaimed = saturating_add(reclaimed, parse_reclaimed_space(lossy_utf8(builder.out)));
  }

  // For example, 1500000000 reclaimed bytes read as "약 1.5 GB 회수".
  std::string message = "Docker 정리 완료 — 약 " + format_decimal_size(reclaimed) + " 회수";
  if (include_volumes) message += " (볼륨 포함)";
  if (!warnings.empty()) {
    message += " · ";
    // Warnings follow a single separator and are joined with commas.
    for (std::size_t i = 0; i < warnings.size(); ++i) message += (i ? ", " : "") + warnings[i];
  }
  return {true, reclaimed, std::move(message)};
}

}  // namespace orvane
