// Version texts from the update server: parsing never fails badly, and the precedence of whatever
// parses is a total order (reflexive, antisymmetric, transitive). Input: up to three versions, one
// per line.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/semver.h"
#include "fuzz_check.h"

using orvane::compare_semver;
using orvane::Semver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<Semver> versions;
  for (int i = 0; i < 3; ++i) {
    std::size_t nl = input.find('\n');
    std::string_view line = input.substr(0, nl);
    if (auto v = orvane::parse_semver(line)) {
      FUZZ_CHECK(compare_semver(*v, *v) == 0);
      // Build metadata takes no part in precedence.
      if (line.find('+') == std::string_view::npos) {
        auto with_build = orvane::parse_semver(std::string(line) + "+b.1");
        FUZZ_CHECK(with_build && compare_semver(*with_build, *v) == 0);
      }
      versions.push_back(*v);
    }
    if (nl == std::string_view::npos) break;
    input.remove_prefix(nl + 1);
  }
  for (const Semver& a : versions)
    for (const Semver& b : versions) {
      auto ab = compare_semver(a, b);
      auto ba = compare_semver(b, a);
      FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
      for (const Semver& c : versions)
        if (ab <= 0 && compare_semver(b, c) <= 0) FUZZ_CHECK(compare_semver(a, c) <= 0);
    }
  return 0;
}
