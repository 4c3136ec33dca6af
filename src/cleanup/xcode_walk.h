#pragma once
// The allocated size of everything at and below a path, for the Xcode storage report.
#include <cstdint>
#include <string>

namespace orvane {

// Sums st_blocks * 512 of every entry at and below `location` that is not a directory. Links are
// never followed (the location included): a link counts its own blocks. Entries whose metadata
// cannot be read and folders that cannot be opened add nothing; hard links count once per path.
// Walks on the parallel pool and returns when the walk has ended.
std::uint64_t measure_allocated_bytes(const std::string& location);

}  // namespace orvane
