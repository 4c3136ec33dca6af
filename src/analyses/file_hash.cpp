#include "analyses/file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

CandidateFile::CandidateFile(const std::string& path) {
  if (path.find('\0') == std::string::npos) open_at(AT_FDCWD, path.c_str());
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

HashOutcome hash_open_file(const CandidateFile& file, std::span<std::uint8_t> buffer, bool prefix_only) {
  HashOutcome out;
  if (!file.ok()) return out;
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  const auto known_length = static_cast<std::uint64_t>(file.status().st_size);
  std::uint64_t total = 0;
  while (true) {
    ssize_t n = read_some(file.fd(), buffer);
    if (n < 0) return out;
    if (n == 0) break;
    blake3_hasher_update(&hasher, buffer.data(), static_cast<std::size_t>(n));
    total += static_cast<std::uint64_t>(n);
    // A file known to go on past the first buffer leaves the rest for a later full pass.
    if (prefix_only && total >= buffer.size() && total < known_length) {
      blake3_hasher_finalize(&hasher, out.digest.data(), out.digest.size());
      out.kind = HashOutcome::Kind::Prefix;
      return out;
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
