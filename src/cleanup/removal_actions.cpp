#include "cleanup/removal_actions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "common/path.h"
#include "common/sys_error.h"
#include "platform/trash.h"

namespace orvane {

namespace {

std::mutex trash_mutex;
TrashFunction& trash_override() {
  static TrashFunction fn;
  return fn;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool same_file(const struct stat& st, const ApprovedItem& item) {
  return st.st_dev == item.device && st.st_ino == item.inode;
}

// The names in a directory, read in full before anything in it is removed.
int list_names(int dirfd, std::vector<std::string>& names) {
  int copy = dup(dirfd);
  if (copy < 0) return errno;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    int err = errno;
    close(copy);
    return err;
  }
  errno = 0;
  while (struct dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  int err = errno;
  closedir(dir);
  return err;
}

// Removes everything inside the open directory, depth first, by names relative to open folders, so
// that no step can be redirected through a link swapped in after the folder was opened. A mount
// point inside is not descended into: its contents belong to another file system.
int remove_contents(int dirfd, dev_t device) {
  std::vector<std::string> names;
  if (int err = list_names(dirfd, names)) return err;
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != device) return EXDEV;
      Fd sub(openat(dirfd, name.c_str(), kDirFlags));
      if (!sub.ok()) {
        if (errno == ENOENT) continue;
        // Replaced by a link or a file since fstatat: remove that name instead, without following it.
        if (errno != ELOOP && errno != ENOTDIR) return errno;
      } else {
        if (int err = remove_contents(sub.get(), device)) return err;
        if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
        continue;
      }
    }
    if (unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
  }
  return 0;
}

// Opens the folder that holds `canonical`, one component at a time from the root, following no link.
Fd open_parent(const std::string& canonical, std::string& last, int& err) {
  auto comps = path_components(canonical);
  err = 0;
  if (comps.size() < 2 || comps.front() != "/") {
    err = EINVAL;
    return Fd();
  }
  Fd dir(open("/", kDirFlags));
  for (std::size_t i = 1; dir.ok() && i + 1 < comps.size(); ++i)
    dir = Fd(openat(dir.get(), std::string(comps[i]).c_str(), kDirFlags));
  if (!dir.ok()) err = errno;
  last = std::string(comps.back());
  return dir;
}

}  // namespace

void set_trash_function(TrashFunction fn) {
  std::lock_guard lock(trash_mutex);
  trash_override() = std::move(fn);
}

std::optional<std::string> trash_approved(const ApprovedItem& item) {
  if (auto changed = recheck_approved(item)) return changed;
  TrashFunction fn;
  {
    std::lock_guard lock(trash_mutex);
    fn = trash_override();
  }
  auto failure = fn ? fn(item.canonical) : platform::move_to_trash(item.canonical);
  if (failure) return kTrashFailedPrefix + *failure;
  return std::nullopt;
}

std::optional<std::string> delete_approved(const ApprovedItem& item) {
  std::string name;
  int err = 0;
  Fd parent = open_parent(item.canonical, name, err);
  // A parent folder that vanished or became a link means the approved path names nothing now.
  if (!parent.ok()) return (err == ENOENT || err == ELOOP || err == ENOTDIR) ? std::string(kNotFoundText)
                                                                             : system_error_text(err);
  struct stat st;
  if (fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(st, item) ||
      S_ISLNK(st.st_mode))
    return std::string(kNotFoundText);
  if (S_ISDIR(st.st_mode)) {
    Fd dir(openat(parent.get(), name.c_str(), kDirFlags));
    if (!dir.ok()) return system_error_text(errno);
    struct stat opened, holder;
    if (fstat(dir.get(), &opened) != 0 || fstat(parent.get(), &holder) != 0) return system_error_text(errno);
    if (!same_file(opened, item)) return std::string(kNotFoundText);
    // A mount point given itself is another file system's root: emptying it is not removing it.
    if (opened.st_dev != holder.st_dev) return system_error_text(EXDEV);
    if (int e = remove_contents(dir.get(), opened.st_dev)) return system_error_text(e);
    if (unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      return system_error_text(errno);
    return std::nullopt;
  }
  if (unlinkat(parent.get(), name.c_str(), 0) != 0 && errno != ENOENT) return system_error_text(errno);
  return std::nullopt;
}

}  // namespace orvane
