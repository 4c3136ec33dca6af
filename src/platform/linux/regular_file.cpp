/*
 * Opens a regular file for reading, by path or by name inside an open folder, never through a
 * final link; anything else leaves the object without a descriptor.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/deep_path.h"

namespace orvane::platform {

RegularFile::RegularFile(const std::string& path) {
  DeepParent parent(path);
  if (parent.error() == 0) open_at(parent.dir_fd(), parent.name());
}

RegularFile::RegularFile(int dir_fd, const std::string& name) {
  // A name holding a NUL would be cut short as a C string, so it is refused.
  if (name.find('\0') == std::string::npos) open_at(dir_fd, name.c_str());
}

void RegularFile::open_at(int dir_fd, const char* name) {
  UniqueFd fd(openat(dir_fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  // O_NONBLOCK keeps a FIFO from blocking the open; the type is checked on the opened descriptor
  // itself.
  if (!fd.ok() || fstat(fd.get(), &st_) != 0 || !S_ISREG(st_.st_mode)) return;
  fd_ = std::move(fd);
}

long RegularFile::read_some(std::span<std::uint8_t> buffer) const {
  while (true) {
    ssize_t n = read(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace orvane::platform
