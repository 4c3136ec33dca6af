#pragma once
// Removal of what lies inside an open folder, and the checks that make sure an item can be removed
// at all before anything of it is. Codes are errno values or one of the two below.
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/entry_status.h"

namespace orvane {

// A folder below lies on another mount (another file system or a bind mount of this one).
inline constexpr int kMetMount = -1;
// A folder moved while it was being emptied: ".." no longer leads to the folder it was opened from.
inline constexpr int kTreeMoved = -2;

// True when `entry` does not lie on the same mount as `top`, or is itself the root of a mount.
bool crosses_mount(const platform::EntryStatus& entry, const platform::EntryStatus& top);

// 0 when the entry `item` of the open folder `parent_fd` can be unlinked by this process (the folder
// writable and searchable with the effective ids, not on a read-only mount, neither locked, the
// sticky rule kept), else the errno that unlinking it would fail with.
int removal_blocked(int parent_fd, const platform::EntryStatus& parent, const platform::EntryStatus& item);

// Removes the entry `name` of the open folder `parent_fd` (status `parent`), whose status was read as
// `entry`: a folder with everything in it, after checking that it can go at all and that it is still
// the folder looked at. 0 or the first failing code; an entry that vanished meanwhile is no failure.
int remove_entry(int parent_fd, const platform::EntryStatus& parent, const char* name,
                 const platform::EntryStatus& entry);

// Every unlink of the removal code goes through unlink_entry: 0 or the errno. Tests replace it with
// set_unlink_function to make one removal fail; nullptr restores the system's unlinkat.
using UnlinkFunction = int (*)(int dirfd, const char* name, int flags);
void set_unlink_function(UnlinkFunction fn);
int unlink_entry(int dirfd, const char* name, int flags);

// Removes everything inside the open folder `dir_fd` whose status is `dir`, depth first, by names
// relative to open folders and never following a link. It holds a few descriptors whatever the
// depth: it climbs back through "..", checked by device and inode. It never enters another mount
// and checks each folder before removing anything from it. 0 or the first failing code.
int empty_folder(int dir_fd, const platform::EntryStatus& dir);

}  // namespace orvane
