#include "platform/mapped_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace orvane::platform {

void* map_memory(std::size_t bytes) {
  std::size_t length = mapped_length(bytes);
  if (length < kHugePageBytes) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  // Over-map by one huge page and cut the mapping back to an aligned start.
  std::size_t span = length + kHugePageBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  auto aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) munmap(raw, aligned - start);
  std::size_t tail = start + span - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only advice: where huge pages are off or none is free, the kernel gives small ones.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void unmap_memory(void* p, std::size_t bytes) { munmap(p, mapped_length(bytes)); }

bool release_pages(void* p, std::size_t bytes) { return madvise(p, bytes, MADV_DONTNEED) == 0; }

}  // namespace orvane::platform
