// `docker system df --format {{json .}}` output: any output gives only known sections, each at most
// once per line read, and their record form serialises.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/answers.h"
#include "cleanup/docker.h"
#include "common/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text = orvane::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  orvane::DockerUsage usage;
  usage.sections = orvane::parse_docker_df(text);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(usage.sections.size() <= lines);
  for (const auto& s : usage.sections)
    FUZZ_CHECK(s.key == "images" || s.key == "containers" || s.key == "build-cache" || s.key == "volumes");
  (void)orvane::to_json_text(orvane::to_json(usage));
  return 0;
}
