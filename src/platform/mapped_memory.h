#pragma once
// Memory mapped straight from the kernel, for storage that grows by large fixed chunks. Pieces of
// 2 MiB or more are aligned to 2 MiB and asked for as huge pages: a walk writes tens of megabytes
// of fresh memory from every pool thread at once, and one fault per 2 MiB instead of one per 4 KiB
// takes most of the cost of that first touch away. A few large mappings also make freeing a tree a
// handful of unmaps.
#include <cstddef>

namespace orvane::platform {

inline constexpr std::size_t kPageBytes = 4096;
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// What a mapping of `bytes` takes: whole pages.
inline std::size_t mapped_length(std::size_t bytes) { return (bytes + kPageBytes - 1) & ~(kPageBytes - 1); }

// `bytes` of zeroed memory, 2 MiB aligned and marked for huge pages when it spans one. Throws
// std::bad_alloc when the kernel gives none.
void* map_memory(std::size_t bytes);
// Unmaps what map_memory(bytes) gave.
void unmap_memory(void* p, std::size_t bytes);
// Hands the pages of [p, p + bytes) back to the kernel, which gives them again, zeroed, to whoever
// touches them next. `p` and `bytes` are whole pages. False when the kernel refused.
bool release_pages(void* p, std::size_t bytes);

}  // namespace orvane::platform
