#pragma once
// BLAKE3 content hashes of candidate files, read through one caller-owned 64 KiB buffer.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "platform/regular_file.h"

namespace orvane {

inline constexpr std::size_t kHashReadSize = 65536;

using Digest = std::array<std::uint8_t, 32>;

// 64 lower-case hexadecimal digits.
std::string digest_hex(const Digest& digest);

// What one pass over an open file gave.
struct HashOutcome {
  enum class Kind { Failed, Complete, Prefix };
  Kind kind = Kind::Failed;
  Digest digest{};  // the whole content's hash, or the hash of the first kHashReadSize bytes
};

// How many bytes a pass reads between two looks at its stop flag.
inline constexpr std::uint64_t kHashStopCheckBytes = 4u << 20;

// Hashes exactly the file's length as its open status gave it, never more: a file that turns out
// shorter or longer while it is read (a growing log, a pseudo-file that reports length 0 and
// never ends) fails, since its content is not that of the length it was grouped by. With
// `prefix_only`, a file longer than one buffer stops after the first buffer and reports that
// buffer's hash as a Prefix. A set `stop` flag, looked at every kHashStopCheckBytes, fails the pass.
HashOutcome hash_open_file(const platform::RegularFile& file, std::span<std::uint8_t> buffer, bool prefix_only,
                           const std::atomic<bool>* stop = nullptr);

}  // namespace orvane
