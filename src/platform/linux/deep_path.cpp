#include "platform/deep_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "common/path.h"

namespace orvane {

namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Cleared once the system has no openat2 (before 5.6) or forbids it.
std::atomic<bool> openat2_usable{true};

int open_in_one_lookup(const std::string& path, int flags) {
  struct open_how how = {};
  how.flags = static_cast<unsigned>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  const int err = errno;
  if (err == ENOSYS || err == EPERM) openat2_usable.store(false, std::memory_order_relaxed);
  return -err;
}

int open_folder_by_folder(std::string_view path, int flags) {
  auto comps = path_components(path);
  if (comps.empty() || comps.front() != "/") return -EINVAL;
  int fd = open("/", flags | O_NOFOLLOW | O_CLOEXEC);
  for (std::size_t i = 1; fd >= 0 && i < comps.size(); ++i) {
    const int next = openat(fd, std::string(comps[i]).c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(fd);
    fd = next >= 0 ? next : -1;
    errno = err;
  }
  return fd >= 0 ? fd : -errno;
}

}  // namespace

DeepParent::DeepParent(std::string_view path) {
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
  held_.reset(fd);
  name_.assign(path.substr(last + 1));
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

int open_folder_without_links(std::string_view path, int flags) {
  if (path.find('\0') != std::string_view::npos) return -EINVAL;
  // The walk is the rule; the single lookup only saves it where they cannot differ, so any failure
  // of the lookup is answered by the walk.
  if (path.size() < PATH_MAX && !path.empty() && path.front() == '/' && openat2_usable.load(std::memory_order_relaxed)) {
    const int fd = open_in_one_lookup(std::string(path), flags);
    if (fd >= 0) return fd;
  }
  return open_folder_by_folder(path, flags);
}

}  // namespace orvane
