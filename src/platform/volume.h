#pragma once
// The size of the volume a path lies on.
#include <cstdint>
#include <string_view>
#include <utility>

namespace orvane::platform {

// Total and available-to-users bytes of the volume holding `path` (its bytes read as UTF-8, each
// invalid sequence replaced); (0, 0) on any failure.
std::pair<std::uint64_t, std::uint64_t> volume_stats(std::string_view path);

}  // namespace orvane::platform
