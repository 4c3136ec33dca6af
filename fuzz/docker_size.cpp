// Sizes as the docker client prints them ("1.5GB (50%)", "reclaimed space: 2kB"): any output gives
// a number without a fault, and a size the prune message prints reads back within its rounding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cleanup/devtool_text.h"
#include "cleanup/docker_size.h"
#include "common/utf8.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The client's output reaches the parsers as UTF-8, invalid bytes replaced.
  std::string text = orvane::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)orvane::parse_docker_size(text);
  (void)orvane::parse_reclaimed_space(text);
  (void)orvane::tool_output_text(text);

  if (size >= 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, data, 8);
    std::string shown = orvane::format_decimal_size(bytes);
    double back = static_cast<double>(orvane::parse_docker_size(shown));
    double exact = static_cast<double>(bytes);
    // One digit after the point of at least 1.0 of the unit: off by at most 5 %.
    FUZZ_CHECK(back >= exact * 0.949 && back <= exact * 1.051 + 1);
  }
  return 0;
}
