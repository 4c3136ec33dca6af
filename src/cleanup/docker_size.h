#pragma once
// Sizes as the docker client prints them, and as the prune message shows them. Parsing and
// formatting never depend on the process locale, which the window changes.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// "1.5GB (50%)" -> 1500000000. Decimal and binary units, any letter case; an unknown or missing
// unit counts bytes; anything unreadable is 0; too large saturates at 2^64-1.
std::uint64_t parse_docker_size(std::string_view text);

// The size after "reclaimed space:" on the first line that has it; 0 without such a line.
std::uint64_t parse_reclaimed_space(std::string_view output);

// "999 B", "1.2 KB", "1000.0 TB": decimal units, one digit after the point.
std::string format_decimal_size(std::uint64_t bytes);

}  // namespace orvane
