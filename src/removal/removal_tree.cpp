#include "removal/removal_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/dir_reader.h"
#include "platform/held_folder.h"

namespace orvane {

namespace {

using platform::EntryStatus;
using platform::Hold;
using platform::entry_status;
using platform::hold_folder;

// Whether entries of the open folder can be unlinked; checked before the folder is emptied, so that
// a folder whose contents could not go is left whole.
int entries_removable(int dirfd, const EntryStatus& dir) {
  if (dir.locked) return EPERM;
  return platform::may_change_entries(dirfd);
}

// One folder on the way down: its identity, checked again when the walk climbs back to it, the name
// it has in its parent, and the names it holds that are still to be removed.
struct Level {
  dev_t device;
  ino_t inode;
  std::string name;
  std::vector<std::string> names;
  std::size_t next = 0;
};

std::atomic<UnlinkFunction> unlink_override{nullptr};

}  // namespace

void set_unlink_function(UnlinkFunction fn) { unlink_override.store(fn); }

int unlink_entry(int dirfd, const char* name, int flags) {
  if (UnlinkFunction fn = unlink_override.load()) return fn(dirfd, name, flags);
  return platform::unlink_at(dirfd, name, flags);
}

bool crosses_mount(const EntryStatus& entry, const EntryStatus& top) {
  if (entry.device != top.device || entry.mount_root) return true;
  return entry.mount_id != 0 && top.mount_id != 0 && entry.mount_id != top.mount_id;
}

int removal_blocked(int parent_fd, const EntryStatus& parent, const EntryStatus& item) {
  if (item.locked) return EPERM;
  if (int err = entries_removable(parent_fd, parent)) return err;
  if (platform::on_read_only_mount(parent_fd)) return EROFS;
  // In a sticky folder only the owner of the item or of the folder may unlink it (root aside).
  const uid_t me = geteuid();
  if ((parent.mode & S_ISVTX) && me != 0 && item.owner != me && parent.owner != me) return EPERM;
  return 0;
}

int empty_folder(int dir_fd, const EntryStatus& dir) {
  UniqueFd cur;
  if (int err = platform::hold_again(dir_fd, cur)) return err;
  if (int err = entries_removable(cur.get(), dir)) return err;
  std::vector<Level> stack;
  stack.push_back({dir.device, dir.inode, {}, {}});
  if (int err = platform::list_names(cur.get(), stack.back().names)) return err;
  while (true) {
    Level& level = stack.back();
    if (level.next == level.names.size()) {
      if (stack.size() == 1) return 0;
      const std::string name = std::move(level.name);
      stack.pop_back();
      // Its names were read on the way down; from here on it is only acted in.
      UniqueFd up;
      if (int err = hold_folder(cur.get(), "..", Hold::pass, up)) return err;
      EntryStatus st;
      if (int err = entry_status(up.get(), "", st)) return err;
      if (st.device != stack.back().device || st.inode != stack.back().inode) return kTreeMoved;
      cur = std::move(up);
      if (int err = unlink_entry(cur.get(), name.c_str(), AT_REMOVEDIR); err && err != ENOENT) return err;
      continue;
    }
    const std::string name = level.names[level.next++];
    EntryStatus st;
    if (int err = entry_status(cur.get(), name.c_str(), st)) {
      if (err == ENOENT) continue;
      return err;
    }
    if (S_ISDIR(st.mode)) {
      if (crosses_mount(st, dir)) return kMetMount;
      UniqueFd sub;
      const int opened_err = hold_folder(cur.get(), name.c_str(), Hold::list, sub);
      if (opened_err == 0) {
        EntryStatus opened;
        if (int err = entry_status(sub.get(), "", opened)) return err;
        if (crosses_mount(opened, dir)) return kMetMount;
        if (opened.inode != st.inode) return kTreeMoved;
        if (int err = entries_removable(sub.get(), opened)) return err;
        Level next{opened.device, opened.inode, name, {}};
        if (int err = platform::list_names(sub.get(), next.names)) return err;
        stack.push_back(std::move(next));
        cur = std::move(sub);
        continue;
      }
      if (opened_err == ENOENT) continue;
      // Replaced by a link or a file since it was looked at: that name goes instead, unfollowed.
      if (opened_err != ELOOP && opened_err != ENOTDIR) return opened_err;
    }
    if (int err = unlink_entry(cur.get(), name.c_str(), 0); err && err != ENOENT) return err;
  }
}

int remove_entry(int parent_fd, const EntryStatus& parent, const char* name, const EntryStatus& entry) {
  if (int err = removal_blocked(parent_fd, parent, entry)) return err;
  int flags = 0;
  if (S_ISDIR(entry.mode)) {
    if (crosses_mount(entry, parent)) return kMetMount;
    UniqueFd dir;
    if (int err = hold_folder(parent_fd, name, Hold::list, dir)) {
      if (err == ENOENT) return 0;
      return (err == ELOOP || err == ENOTDIR) ? kTreeMoved : err;
    }
    EntryStatus opened;
    if (int err = entry_status(dir.get(), "", opened)) return err;
    if (opened.device != entry.device || opened.inode != entry.inode) return kTreeMoved;
    if (crosses_mount(opened, parent)) return kMetMount;
    if (int err = empty_folder(dir.get(), opened)) return err;
    flags = AT_REMOVEDIR;
  }
  if (int err = unlink_entry(parent_fd, name, flags); err && err != ENOENT) return err;
  return 0;
}

}  // namespace orvane
