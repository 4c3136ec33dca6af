#pragma once
// Storage that grows by fixed chunks: appending never moves what is already stored (no copy, no
// doubling slack), so a tree's memory stays close to what it holds.
//
// Room is reserved under the walker's lock and written without it. The chunk table is replaced,
// never resized in place, and every table stays alive with the array, so a writer that took the
// table while it held the lock may keep using it after another writer grew the array.
//
// Chunks are mapped straight from the kernel (platform/mapped_memory.h), those of 2 MiB or more
// as huge pages.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/mapped_memory.h"

namespace orvane {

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
        T* chunk = static_cast<T*>(platform::map_memory(kChunkBytes));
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
    std::size_t keep = platform::mapped_length(used);
    std::size_t length = platform::mapped_length(kChunkBytes);
    if (keep >= length) return;
    auto* tail = reinterpret_cast<char*>(chunks_.back().get()) + keep;
    if (platform::release_pages(tail, length - keep)) released_ = length - keep;
  }

  std::size_t memory_bytes() const {
    std::size_t tables = 0;
    for (std::size_t c = 16; c <= table_capacity_; c *= 2) tables += c * sizeof(T*);
    return chunks_.size() * platform::mapped_length(kChunkBytes) - released_ +
           chunks_.capacity() * sizeof(chunks_[0]) + tables;
  }

 private:
  struct Unmap {
    void operator()(T* p) const { platform::unmap_memory(p, kChunkBytes); }
  };
  std::vector<std::unique_ptr<T, Unmap>> chunks_;
  std::vector<std::unique_ptr<T*[]>> tables_;  // the current one last
  T** table_ = nullptr;
  std::size_t table_capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
};

}  // namespace orvane
