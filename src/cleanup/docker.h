#pragma once
// Docker's storage as its command-line client reports it, and the prune that frees it. Every
// outcome of Docker, a missing client and a stopped engine included, is a record, never an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/tool_run.h"

namespace orvane {

struct DockerStatus {
  bool installed = false;
  bool running = false;
  std::optional<std::string> message;
};

struct DockerSection {
  std::string key;
  std::string label;
  std::uint64_t count = 0;
  std::uint64_t active = 0;
  std::uint64_t size = 0;
  std::uint64_t reclaimable = 0;
  bool risky = false;
};

struct DockerUsage {
  DockerStatus status;
  std::vector<DockerSection> sections;
  std::uint64_t safe_reclaimable = 0;
  std::uint64_t total_reclaimable = 0;
};

struct DockerPruneResult {
  bool ok = false;
  std::uint64_t reclaimed = 0;
  std::string message;
};

// `docker --version`, telling a missing client ("Docker가 설치되어 있지 않습니다.") from one that does not
// answer.
ToolProbe probe_docker();

// The known sections of `docker system df --format {{json .}}` output (one JSON object a line), in
// output order; other lines are skipped.
std::vector<DockerSection> parse_docker_df(std::string_view output);

DockerUsage docker_usage_task();
DockerPruneResult docker_prune_task(bool include_build_cache, bool include_volumes);

}  // namespace orvane
