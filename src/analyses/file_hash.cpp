#include "analyses/file_hash.h"

#include "blake3.h"

namespace orvane {

std::string digest_hex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(digest.size() * 2, '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

HashOutcome hash_open_file(const platform::RegularFile& file, std::span<std::uint8_t> buffer, bool prefix_only,
                           const std::atomic<bool>* stop) {
  HashOutcome out;
  if (!file.ok() || buffer.empty()) return out;
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  const auto length = static_cast<std::uint64_t>(file.status().st_size);
  std::uint64_t left = length, since_check = 0;
  while (true) {
    // The last read asks for one byte more than is left: getting it shows the file grew, and a
    // short answer shows the end without another read.
    const bool last = left < buffer.size();
    const std::size_t want = last ? static_cast<std::size_t>(left) + 1 : buffer.size();
    long n = file.read_some(buffer.first(want));
    if (n < 0) return out;
    const auto got = static_cast<std::uint64_t>(n);
    if (got > left || (got == 0 && left > 0)) return out;
    blake3_hasher_update(&hasher, buffer.data(), static_cast<std::size_t>(got));
    left -= got;
    if (left == 0 && (last || got == 0)) break;
    // A file known to go on past the first buffer leaves the rest for a later full pass.
    if (prefix_only && left > 0 && length - left >= buffer.size()) {
      blake3_hasher_finalize(&hasher, out.digest.data(), out.digest.size());
      out.kind = HashOutcome::Kind::Prefix;
      return out;
    }
    since_check += got;
    if (since_check >= kHashStopCheckBytes) {
      since_check = 0;
      if (stop && stop->load(std::memory_order_relaxed)) return out;
    }
  }
  blake3_hasher_finalize(&hasher, out.digest.data(), out.digest.size());
  out.kind = HashOutcome::Kind::Complete;
  return out;
}

}  // namespace orvane
