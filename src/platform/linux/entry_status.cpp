// statx for mount ids and the immutable and append-only attributes; /proc/self/mountinfo for the
// mount points below a path.
#include "platform/entry_status.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "common/path.h"
#include "platform/lookup_fault.h"
#include "platform/small_file.h"

namespace orvane::platform {

namespace {

// Far above the few hundred bytes per mount that the kernel writes, even for hosts of many
// containers; a table beyond it is not read, and nothing is taken to be free of mounts.
constexpr std::size_t kMountTableLimit = 64 << 20;

// mountinfo escapes blanks, tabs, newlines and backslashes in paths as three octal digits.
std::string unescape_mount_path(std::string_view field) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

}  // namespace

int entry_status(int dirfd, const char* name, EntryStatus& out) {
  struct statx sx;
  int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  if (statx(dirfd, name, flags, STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_MNT_ID, &sx) != 0)
    return errno;
  out.mode = sx.stx_mode;
  out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.inode = sx.stx_ino;
  out.owner = sx.stx_uid;
  out.mount_id = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
  out.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  const auto locking = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  out.locked = (sx.stx_attributes & sx.stx_attributes_mask & locking) != 0;
  return 0;
}

MountTable::MountTable() {
  std::string text;
  error_ = looked_up(Lookup::mount_table,
                     read_small_file("/proc/self/mountinfo", kMountTableLimit, FileLinks::follow, text));
  if (error_) return;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, devno, root, point;
    if (!(fields >> id >> parent >> devno >> root >> point)) continue;
    points_.push_back(unescape_mount_path(point));
  }
}

bool MountTable::at_or_below(std::string_view path) const {
  if (error_) return true;
  for (const auto& point : points_)
    if (path_within(point, path)) return true;
  return false;
}

// The descriptor remembers the namespace's count of mount changes as of its opening; poll reports a
// priority event once that count has moved, and remembers the new count. So the watch is opened
// before the first reading, and a change made while a table is being read is seen at the next ask.
MountWatch::MountWatch() : watched_(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

bool MountWatch::changed() const {
  if (!watched_.ok()) return true;
  struct pollfd p = {watched_.get(), POLLPRI, 0};
  const int n = poll(&p, 1, 0);
  return n != 0;
}

const MountTable& MountWatch::current() {
  if (!table_ || changed()) table_.emplace();
  return *table_;
}

const MountTable& MountWatch::as_read() {
  if (!table_) table_.emplace();
  return *table_;
}

}  // namespace orvane::platform
