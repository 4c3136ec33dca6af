#pragma once
// Storage that grows by fixed chunks: appending never moves what is already stored (no copy, no
// doubling slack), so a tree's memory stays close to what it holds.
//
// Room is reserved under the walker's lock and written without it. The chunk table is replaced,
// never resized in place, and every table stays alive with the array, so a writer that took the
// table while it held the lock may keep using it after another writer grew the array.
//
// Chunks are mapped straight from the kernel. Those of 2 MiB or more are aligned to 2 MiB and asked
// for as huge pages: a walk writes tens of megabytes of fresh memory from every pool thread at
// once, and one fault per 2 MiB instead of one per 4 KiB takes most of the cost of that first touch
// away. A few large mappings also make freeing a tree a handful of unmaps.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace orvane {

namespace chunk_memory {

inline constexpr std::size_t kPage = 4096;
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t mapped_length(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// `bytes` of zeroed memory, 2 MiB aligned and marked for huge pages when it spans one.
inline void* map(std::size_t bytes) {
  std::size_t length = mapped_length(bytes);
  if (length < kHugePage) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  // Over-map by one huge page and cut the mapping back to an aligned start.
  std::size_t span = length + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  std::size_t tail = start + span - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only advice: where huge pages are off or none is free, the kernel gives small ones.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

inline void unmap(void* p, std::size_t bytes) { munmap(p, mapped_length(bytes)); }

}  // namespace chunk_memory

// Each chunk holds 2^Shift elements plus `Pad` more past its end, so an item of up to Pad + 1
// elements that starts in a chunk may run on into its padding and stay contiguous.
template <class T, unsigned Shift, std::size_t Pad = 0>
class ChunkedArray {
  static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                "chunks are unmapped without running destructors");

 public:
  static constexpr std::size_t kChunk = std::size_t{1} << Shift;
  static constexpr std::size_t kChunkBytes = (kChunk + Pad) * sizeof(T);

  // Where reserved room is written: a table that stays valid for the array's lifetime.
  class Writer {
   public:
    Writer() = default;
    T& operator[](std::size_t i) const { return table_[i >> Shift][i & (kChunk - 1)]; }
    T* at(std::size_t i) const { return &(*this)[i]; }

   private:
    friend class ChunkedArray;
    explicit Writer(T* const* table) : table_(table) {}
    T* const* table_ = nullptr;
  };

  ChunkedArray() = default;
  ChunkedArray(const ChunkedArray&) = delete;
  ChunkedArray& operator=(const ChunkedArray&) = delete;

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return table_[i >> Shift][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return table_[i >> Shift][i & (kChunk - 1)]; }

  // Makes room for `n` more elements and returns the first one's position. New chunks are
  // mapped but not touched (unless T's construction writes), so their pages are first faulted
  // by whoever writes them.
  std::size_t grow(std::size_t n) {
    std::size_t first = size_;
    std::size_t need = (first + n + kChunk - 1) >> Shift;
    if (need > chunks_.size()) {
      if (need > table_capacity_) {
        std::size_t capacity = table_capacity_ ? table_capacity_ : 16;
        while (capacity < need) capacity *= 2;
        auto table = std::make_unique<T*[]>(capacity);
        for (std::size_t c = 0; c < chunks_.size(); ++c) table[c] = chunks_[c].get();
        table_ = table.get();
        table_capacity_ = capacity;
        tables_.push_back(std::move(table));
      }
      chunks_.reserve(need);
      while (chunks_.size() < need) {
        T* chunk = static_cast<T*>(chunk_memory::map(kChunkBytes));
        if constexpr (!std::is_trivially_default_constructible_v<T>)
          std::uninitialized_default_construct_n(chunk, kChunk + Pad);
        chunks_.emplace_back(chunk);
        table_[chunks_.size() - 1] = chunk;
      }
    }
    // Room handed back by release_unused is faulted in again by whoever writes it.
    released_ = 0;
    size_ = first + n;
    return first;
  }
  Writer writer() const { return Writer(table_); }

  void push_back(const T& v) {
    std::size_t at = grow(1);
    (*this)[at] = v;
  }

  // Gives the untouched pages past the last element back to the kernel: once the array is
  // complete, the rest of its last chunk holds nothing but may hold a huge page.
  // Only for elements that need no construction: the pages come back zeroed, not constructed.
  void release_unused() {
    if constexpr (!std::is_trivially_default_constructible_v<T>) return;
    if (chunks_.empty()) return;
    std::size_t used = (size_ - ((chunks_.size() - 1) << Shift) + Pad) * sizeof(T);
    std::size_t keep = chunk_memory::mapped_length(used);
    std::size_t length = chunk_memory::mapped_length(kChunkBytes);
    if (keep >= length) return;
    auto* tail = reinterpret_cast<char*>(chunks_.back().get()) + keep;
    if (madvise(tail, length - keep, MADV_DONTNEED) == 0) released_ = length - keep;
  }

  std::size_t memory_bytes() const {
    std::size_t tables = 0;
    for (std::size_t c = 16; c <= table_capacity_; c *= 2) tables += c * sizeof(T*);
    return chunks_.size() * chunk_memory::mapped_length(kChunkBytes) - released_ +
           chunks_.capacity() * sizeof(chunks_[0]) + tables;
  }

 private:
  struct Unmap {
    void operator()(T* p) const { chunk_memory::unmap(p, kChunkBytes); }
  };
  std::vector<std::unique_ptr<T, Unmap>> chunks_;
  std::vector<std::unique_ptr<T*[]>> tables_;  // the current one last
  T** table_ = nullptr;
  std::size_t table_capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

}  // namespace orvane
