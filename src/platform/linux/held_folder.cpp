/*
 * Linux calls for holding folders and acting in them by descriptor, each returning 0 or the
 * system's errno.
 */
#include "platform/held_folder.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/deep_path.h"
#include "platform/linux/folder_flags.h"

namespace orvane::platform {

namespace {

// Takes the descriptor a call returned; a negative one leaves out not ok and gives back that
// call's errno.
int held(int fd, UniqueFd& out) {
  out.reset(fd);
  return out.ok() ? 0 : errno;
}

}  // namespace

int hold_folder(int parent, const char* name, Hold use, UniqueFd& out) {
  return held(openat(parent, name, use == Hold::list ? kListDirFlags : kPassDirFlags), out);
}

int hold_folder_at(std::string_view path, Hold use, UniqueFd& out) {
  const int fd = open_folder_without_links(path, use == Hold::list ? kListDirFlags : kPassDirFlags);
  // open_folder_without_links returns -errno, so -ELOOP becomes ELOOP with out left empty.
  out.reset(fd < 0 ? -1 : fd);
  return fd < 0 ? -fd : 0;
}

int hold_again(int fd, UniqueFd& out) { return held(fcntl(fd, F_DUPFD_CLOEXEC, 0), out); }

int unlink_at(int dir, const char* name, int flags) { return unlinkat(dir, name, flags) == 0 ? 0 : errno; }

// Asks about the folder itself through "." by effective ids: adding or removing entries needs both
// write and search.
int may_change_entries(int dir) { return faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno; }

bool on_read_only_mount(int fd) {
  struct statvfs vfs;
  return fstatvfs(fd, &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

}  // namespace orvane::platform
