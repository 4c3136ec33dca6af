#pragma once
// What the removal code needs to know about one directory entry before it acts on it, read without
// following a final link: its identity, its mount, and whether the system would refuse to unlink it.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"

namespace orvane::platform {

struct EntryStatus {
  mode_t mode = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  std::uint64_t mount_id = 0;  // 0 when the system does not report mount ids
  bool mount_root = false;     // the root of a mount (a mount point), as far as the system says
  bool locked = false;         // immutable or append-only: neither it nor its entries can be unlinked
};

// The entry `name` of the open folder `dirfd`, or the folder itself for an empty name. 0 or the errno.
int entry_status(int dirfd, const char* name, EntryStatus& out);

// The mount points of the mount table as read once, for callers that test many paths.
class MountTable {
 public:
  MountTable();
  // 0, or the errno of a table that could not be read: then no path is known to hold no mount.
  int error() const { return error_; }
  // A mount point at `path` or anywhere below it (component-wise); true for every path when the
  // table could not be read.
  bool at_or_below(std::string_view path) const;

 private:
  std::vector<std::string> points_;
  int error_ = 0;
};

// The mount table kept current over the many acts of one command: read when first asked for, and
// read again only once the system has reported a mount or an unmount in this process's mount
// namespace since (the table's file signals every change to whoever holds it open and polls it).
// Where it cannot be watched, it is read afresh every time it is asked for.
class MountWatch {
 public:
  MountWatch();
  // The table as it is now: read again when the system says it changed since it was last read.
  const MountTable& current();
  // The table as it was last read (read now if it never was), for a caller whose answer no mount
  // made since can change.
  const MountTable& as_read();

 private:
  bool changed() const;
  UniqueFd watched_;
  std::optional<MountTable> table_;
};

}  // namespace orvane::platform
