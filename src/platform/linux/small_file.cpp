#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.h"

namespace orvane::platform {

int read_small_file(const std::string& path, std::size_t limit, FileLinks links, std::string& out) {
  out.clear();
  if (path.find('\0') != std::string::npos) return EINVAL;
  // Looked at before it is opened: opening a device can have effects of its own.
  struct stat seen;
  const int stat_flags = links == FileLinks::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(AT_FDCWD, path.c_str(), &seen, stat_flags) != 0) return errno;
  if (!S_ISREG(seen.st_mode)) return EINVAL;
  const int open_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == FileLinks::follow ? 0 : O_NOFOLLOW);
  UniqueFd fd(open(path.c_str(), open_flags));
  if (!fd.ok()) return errno == ELOOP ? EINVAL : errno;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return errno;
  // Something else may have been put in its place between the look and the open.
  if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return EINVAL;
  if (static_cast<std::size_t>(st.st_size) > limit) return EFBIG;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read, or one that tells no size (the kernel's own), is held to
    // the same limit.
    if (out.size() > limit) {
      out.clear();
      return EFBIG;
    }
  }
}

}  // namespace orvane::platform
