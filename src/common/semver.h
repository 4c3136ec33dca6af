#pragma once
// Semantic versions (major.minor.patch[-pre.release][+build]) and their precedence, for deciding
// whether a released version is newer than the running one.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct Semver {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// Strict: no leading "v", no leading zeros in numbers, no empty identifiers. Build metadata is
// accepted and dropped, since it takes no part in precedence.
std::optional<Semver> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release sorts before its release; identifiers compare
// numerically when both are numeric, numeric before alphanumeric, otherwise by bytes; a shorter
// list of equal identifiers sorts first.
std::strong_ordering compare_semver(const Semver& a, const Semver& b);

}  // namespace orvane
