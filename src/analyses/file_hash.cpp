#include "analyses/file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "blake3.h"
#include "platform/deep_path.h"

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

CandidateFile::CandidateFile(const std::string& path) {
  DeepParent parent(path);
  if (parent.error() == 0) open_at(parent.dir_fd(), parent.name());
}

CandidateFile::CandidateFile(int dir_fd, const std::string& name) {
  if (name.find('\0') == std::string::npos) open_at(dir_fd, name.c_str());
}

void CandidateFile::open_at(int dir_fd, const char* name) {
  int fd = openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (fstat(fd, &st_) != 0 || !S_ISREG(st_.st_mode)) {
    close(fd);
    return;
  }
  fd_ = fd;
}

CandidateFile::~CandidateFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// One read, retried when a signal interrupts it; -1 on failure.
ssize_t read_some(int fd, std::span<std::uint8_t> buffer) {
  while (true) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

HashOutcome hash_open_file(const CandidateFile& file, std::span<std::uint8_t> buffer, bool prefix_only,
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
    ssize_t n = read_some(file.fd(), buffer.first(want));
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

std::optional<Digest> hash_file(const std::string& path, std::span<std::uint8_t> buffer) {
  CandidateFile file(path);
  HashOutcome h = hash_open_file(file, buffer, false);
  if (h.kind != HashOutcome::Kind::Complete) return std::nullopt;
  return h.digest;
}

}  // namespace orvane
