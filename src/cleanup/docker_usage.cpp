/*
 * Builds the Docker usage record. The client is probed, and `docker system df` is run with one
 * JSON object per line. Each line naming a known section type becomes a section with leniently
 * parsed counts and sizes, and the reclaimable sizes are summed with saturation. Each failure
 * along the way becomes a not-running status with a message.
 */
#include "cleanup/docker.h"

#include <charconv>

#include "cleanup/devtool_text.h"
#include "cleanup/docker_size.h"
#include "cleanup/tool_run.h"
#include "common/json.h"
#include "common/saturating.h"
#include "common/sys_error.h"
#include "common/utf8.h"

namespace orvane {

namespace {

struct SectionKind {
  std::string_view type;
  std::string_view key;
  std::string_view label;
  bool risky;
};

// Only these four types become sections, each with its key, label and risky flag.
constexpr SectionKind kSectionKinds[] = {
    {"Images", "images", "이미지", false},
    {"Containers", "containers", "컨테이너", false},
    {"Build Cache", "build-cache", "빌드 캐시", false},
    {"Local Volumes", "volumes", "볼륨", true},
};

// The Type string must match exactly, letter case included.
const SectionKind* section_kind(std::string_view type) {
  for (const SectionKind& kind : kSectionKinds)
    if (kind.type == type) return &kind;
  return nullptr;
}

// Docker writes counts as strings of digits; anything else (a JSON number included) counts 0.
std::uint64_t count_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return 0;
  std::string_view text = it->get_ref<const std::string&>();
  // A leading '+' is dropped because from_chars refuses it; a '-' fails the parse and counts 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Overflow past 2^64-1 and trailing text such as "12 items" both count 0.
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::uint64_t size_member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return 0;
  // A string such as "2.3GB" goes through parse_docker_size; a missing or non-string member is 0.
  return parse_docker_size(it->get_ref<const std::string&>());
}

DockerUsage not_running(bool installed, std::string message) {
  DockerUsage usage;
  usage.status = {installed, false, std::move(message)};
  return usage;
}

}  // namespace

ToolProbe probe_docker() {
  return probe_tool({"docker", "--version"}, "Docker가 설치되어 있지 않습니다.", "Docker가 설치되어 있지만 응답하지 않습니다");
}

std::vector<DockerSection> parse_docker_df(std::string_view output) {
  std::vector<DockerSection> sections;
  while (!output.empty()) {
    std::size_t eol = output.find('\n');
    std::string_view line = trim_space(output.substr(0, eol));
    // The line is consumed before any skip, so the loop always advances; a last line without '\n'
    // ends the input.
    output.remove_prefix(eol == std::string_view::npos ? output.size() : eol + 1);
    if (line.empty()) continue;

    // Without exceptions, bad JSON yields a discarded value, which fails is_object and is skipped.
    json row = json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!row.is_object()) continue;
    auto type = row.find("Type");
    if (type == row.end() || !type->is_string()) continue;
    const SectionKind* kind = section_kind(type->get_ref<const std::string&>());
    if (!kind) continue;

    sections.push_back({std::string(kind->key), std::string(kind->label), count_member(row, "TotalCount"),
                        count_member(row, "Active"), size_member(row, "Size"), size_member(row, "Reclaimable"),
                        kind->risky});
  }
  return sections;
}

DockerUsage docker_usage_task() {
  if (ToolProbe probe = probe_docker(); !probe.works) return not_running(probe.installed, std::move(probe.failure));

  const std::vector<std::string> query = {"docker", "system", "df", "--format", "{{json .}}"};
  ProcessRun run = run_tool(ToolCall::Query, query);
  if (!run.started) return not_running(true, "docker 실행 실패: " + system_error_text(run.start_error));
  if (std::string stopped = stopped_tool_text(run, ToolCall::Query, query); !stopped.empty())
    return not_running(true, std::move(stopped));
  if (!run.succeeded()) {
    std::string err = tool_output_text(run.err);
    // Empty stderr gets a fixed text saying the daemon does not answer.
    return not_running(true, err.empty() ? "Docker 데몬이 응답하지 않습니다." : err);
  }

  DockerUsage usage;
  usage.status = {true, true, std::nullopt};
  usage.sections = parse_docker_df(lossy_utf8(run.out));
  for (const DockerSection& s : usage.sections) {
    usage.total_reclaimable = saturating_add(usage.total_reclaimable, s.reclaimable);
    // The safe total leaves out risky volumes and the build cache. For example, reclaimable images
    // of 2 GB, build cache of 1 GB and volumes of 3 GB give a safe total of 2 GB and a total of 6
    // GB.
    if (!s.risky && s.key != "build-cache")
      usage.safe_reclaimable = saturating_add(usage.safe_reclaimable, s.reclaimable);
  }
  return usage;
}

}  // namespace orvane
