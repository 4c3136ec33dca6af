#include "removal/removal_actions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "common/path.h"
#include "common/sys_error.h"
#include "common/unique_fd.h"
#include "platform/entry_status.h"
#include "platform/held_folder.h"
#include "platform/lookup_fault.h"
#include "platform/trash.h"
#include "removal/removal_trash.h"
#include "removal/removal_tree.h"

namespace orvane {

namespace {

using platform::EntryStatus;
using platform::entry_status;

std::mutex trash_mutex;
TrashFunction& trash_override() {
  static TrashFunction fn;
  return fn;
}

// The approved item, found again through its parent folder and held there: every later step acts by
// the name relative to that descriptor, so swapping a link into the path cannot redirect it.
struct HeldItem {
  UniqueFd parent;
  std::string name;
  EntryStatus parent_status;  // read for folders and where the system reports no mounts
  EntryStatus status;
};

// Opens the folder that holds `canonical` following no link on the way. None of the folders is
// listed, so folders on the way need only be searchable.
UniqueFd open_parent(const std::string& canonical, std::string& last, int& err) {
  auto comps = path_components(canonical);
  err = 0;
  if (comps.size() < 2 || comps.front() != "/") {
    err = EINVAL;
    return UniqueFd();
  }
  last = std::string(comps.back());
  UniqueFd dir;
  err = platform::hold_folder_at(path_parent(canonical), platform::Hold::pass, dir);
  return dir;
}

std::string code_text(int code, const ApprovedItem& item) {
  if (code == kMetMount) return item.mount_text;
  if (code == kTreeMoved) return kNotFoundText;
  return system_error_text(code);
}

// Checks right before acting that the canonical path still names the approved item, and that the item
// neither is a mount point nor holds one: a mount's contents belong to another file system or, for a
// bind mount, to a folder elsewhere, which removing this path must never reach.
std::optional<std::string> hold(const ApprovedItem& item, HeldItem& held, platform::MountWatch& watch) {
  int err = 0;
  held.parent = open_parent(item.canonical, held.name, err);
  // A parent folder that vanished or became a link means the approved path names nothing now.
  if (!held.parent.ok())
    return (err == ENOENT || err == ELOOP || err == ENOTDIR) ? std::string(kNotFoundText) : system_error_text(err);
  if (entry_status(held.parent.get(), held.name.c_str(), held.status) != 0 || S_ISLNK(held.status.mode) ||
      held.status.device != item.device || held.status.inode != item.inode)
    return std::string(kNotFoundText);
  // Where the system reports mounts, an entry that is not a mount point lies on its folder's mount,
  // and a file holds nothing below it: a file's own status, read just now, tells whether a mount
  // stands at it, without the folder's status or a fresh look at the mount table (a table that could
  // not be read still refuses).
  const bool told_by_status = !S_ISDIR(held.status.mode) && held.status.mount_id != 0;
  const platform::MountTable& mounts = told_by_status ? watch.as_read() : watch.current();
  if (int e = mounts.error()) return kResolveFailedPrefix + system_error_text(e);
  if (told_by_status) return held.status.mount_root ? std::optional<std::string>(item.mount_text) : std::nullopt;
  if (int e = entry_status(held.parent.get(), "", held.parent_status)) return system_error_text(e);
  if (refused_for_mount(held.status, held.parent_status, item.canonical, mounts)) return std::string(item.mount_text);
  return std::nullopt;
}

// Opens the held folder itself to list it, checking that it is still the approved one.
std::optional<std::string> open_held_dir(const ApprovedItem& item, const HeldItem& held, UniqueFd& dir) {
  if (int e = platform::hold_folder(held.parent.get(), held.name.c_str(), platform::Hold::list, dir))
    return system_error_text(e);
  EntryStatus opened;
  if (int e = entry_status(dir.get(), "", opened)) return system_error_text(e);
  if (opened.device != item.device || opened.inode != item.inode) return std::string(kNotFoundText);
  if (crosses_mount(opened, held.parent_status)) return std::string(item.mount_text);
  return std::nullopt;
}

// A Trash folder is emptied in place. For trash_paths a failure of the emptying is a failure of the
// Trash operation, told as the Trash facility tells its own; for delete_paths it is the bare system
// error, as for any deletion.
std::optional<std::string> empty_trash_folder(const ApprovedItem& item, const HeldItem& held, bool as_trash) {
  auto failure = [&](int code, std::string_view entry) -> std::string {
    if (code < 0) return code_text(code, item);
    if (!as_trash) return system_error_text(code);
    const std::string at = entry.empty() ? item.canonical : join_path(item.canonical, entry);
    return kTrashFailedPrefix + ("Unable to remove " + at + ": " + system_error_text(code));
  };
  UniqueFd trash;
  if (int e = platform::hold_folder(held.parent.get(), held.name.c_str(), platform::Hold::pass, trash))
    return failure(e, "");
  EntryStatus trash_status;
  if (int e = entry_status(trash.get(), "", trash_status)) return failure(e, "");
  if (trash_status.device != item.device || trash_status.inode != item.inode) return std::string(kNotFoundText);
  if (crosses_mount(trash_status, held.parent_status)) return std::string(item.mount_text);
  if (auto failed = empty_trash(trash.get(), trash_status)) return failure(failed->code, failed->entry);
  return std::nullopt;
}

// An item deleted from a Trash can's files/ takes its record along, so that the Trash lists nothing
// that is gone. The record is looked up before anything of the item goes, so that a lookup that
// cannot tell refuses while nothing is lost yet; it is removed only after the item went, so that a
// record is never removed for an item that stays. Only a regular file in a real info/ folder is a
// record (the emptying reads them so too); anything else of that name, a name too long to have a
// record, or an info/ that is a link or no folder at all means the item has none.
struct TrashRecord {
  UniqueFd info;  // not held: the item has no record
  std::string name;
};

// 0, with `out` holding the item's record if it has one; else the errno of a lookup that could not tell.
int find_trash_record(const ApprovedItem& item, TrashRecord& out) {
  if (item.trash_record.empty()) return 0;
  int err = 0;
  UniqueFd info = open_parent(item.trash_record, out.name, err);
  if ((err = platform::looked_up(platform::Lookup::trash_record, err)))
    return (err == ENOENT || err == ENOTDIR || err == ELOOP) ? 0 : err;
  EntryStatus record;
  err = entry_status(info.get(), out.name.c_str(), record);
  if (err == ENOENT || err == ENAMETOOLONG) return 0;
  if (err) return err;
  if (S_ISREG(record.mode)) out.info = std::move(info);
  return 0;
}

// Once the item is gone its removal is the result: a record that cannot be removed now stays
// behind, naming nothing, rather than turn a removal that happened into a failure.
void drop_trash_record(const TrashRecord& record) {
  if (record.info.ok()) unlink_entry(record.info.get(), record.name.c_str(), 0);
}

}  // namespace

void set_trash_function(TrashFunction fn) {
  std::lock_guard lock(trash_mutex);
  trash_override() = std::move(fn);
}

std::optional<std::string> trash_approved(const ApprovedItem& item, platform::MountWatch& mounts) {
  HeldItem held;
  if (auto refused = hold(item, held, mounts)) return refused;
  if (item.trash_folder) return empty_trash_folder(item, held, true);
  if (item.in_trash) return std::string(kInTrashText);
  TrashFunction fn;
  {
    std::lock_guard lock(trash_mutex);
    fn = trash_override();
  }
  auto failure = fn ? fn(item.canonical)
                    : platform::move_to_trash_at(held.parent.get(), held.name, item.canonical, item.home);
  if (failure) return kTrashFailedPrefix + *failure;
  return std::nullopt;
}

std::optional<std::string> delete_approved(const ApprovedItem& item, platform::MountWatch& mounts) {
  HeldItem held;
  if (auto refused = hold(item, held, mounts)) return refused;
  if (item.trash_folder) return empty_trash_folder(item, held, false);
  // Whether a folder can go is known before anything in it goes; a file goes whole or not at all,
  // and its unlink refuses for the same reasons with the same error.
  if (S_ISDIR(held.status.mode))
    if (int e = removal_blocked(held.parent.get(), held.parent_status, held.status)) return system_error_text(e);
  TrashRecord record;
  if (int e = find_trash_record(item, record)) return kResolveFailedPrefix + system_error_text(e);
  if (S_ISDIR(held.status.mode)) {
    UniqueFd dir;
    if (auto failed = open_held_dir(item, held, dir)) return failed;
    EntryStatus opened;
    if (int e = entry_status(dir.get(), "", opened)) return system_error_text(e);
    if (int e = empty_folder(dir.get(), opened)) return code_text(e, item);
    if (int e = unlink_entry(held.parent.get(), held.name.c_str(), AT_REMOVEDIR); e && e != ENOENT)
      return system_error_text(e);
  } else if (int e = unlink_entry(held.parent.get(), held.name.c_str(), 0); e && e != ENOENT) {
    return system_error_text(e);
  }
  drop_trash_record(record);
  return std::nullopt;
}

}  // namespace orvane
