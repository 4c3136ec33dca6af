// The update server's answer: any bytes give a description or one error, and a description always
// carries a semantic version and a url for the platform asked for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/release_description.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto release = orvane::parse_release_description(text, "linux-x86_64");
  if (!release) {
    FUZZ_CHECK(!release.error().empty());
    return 0;
  }
  FUZZ_CHECK(orvane::parse_semver(release->version).has_value());
  FUZZ_CHECK(!release->url.empty());
  return 0;
}
