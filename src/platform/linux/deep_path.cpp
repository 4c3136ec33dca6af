#include "platform/deep_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace orvane {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

DeepParent::DeepParent(std::string_view path) : fd_(AT_FDCWD) {
  if (path.find('\0') != std::string_view::npos) {
    error_ = EINVAL;
    return;
  }
  // Trailing separators name the same object; without them the last component stands alone.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.size() < PATH_MAX) {
    name_.assign(path);
    return;
  }
  std::size_t last = path.rfind('/');
  // The longest leading part that ends at a separator and fits is opened as a whole, links and all,
  // as a short path would be.
  std::size_t cut = path.rfind('/', PATH_MAX - 1);
  if (cut == std::string_view::npos || cut == 0) {
    error_ = ENAMETOOLONG;
    return;
  }
  int fd = open(std::string(path.substr(0, cut)).c_str(), kFolderFlags);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  std::string component;
  std::size_t at = cut + 1;
  while (at <= last) {
    std::size_t end = path.find('/', at);
    component.assign(path.substr(at, end - at));
    at = end + 1;
    if (component.empty() || component == ".") continue;
    int next = openat(fd, component.c_str(), kFolderFlags | O_NOFOLLOW);
    int err = errno;
    close(fd);
    if (next < 0) {
      error_ = err;
      return;
    }
    fd = next;
  }
  fd_ = fd;
  owned_ = true;
  name_.assign(path.substr(last + 1));
}

DeepParent::~DeepParent() {
  if (owned_) close(fd_);
}

int deep_stat(std::string_view path, struct stat& st, bool follow_last) {
  DeepParent parent(path);
  if (parent.error()) return parent.error();
  if (fstatat(parent.dir_fd(), parent.name(), &st, follow_last ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return 0;
}

int deep_open(std::string_view path, int flags) {
  DeepParent parent(path);
  if (parent.error()) return -parent.error();
  int fd = openat(parent.dir_fd(), parent.name(), flags | O_CLOEXEC);
  return fd < 0 ? -errno : fd;
}

}  // namespace orvane
