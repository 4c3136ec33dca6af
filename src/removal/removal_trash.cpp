#include "removal/removal_trash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "platform/dir_reader.h"
#include "platform/held_folder.h"
#include "platform/trash.h"
#include "removal/removal_tree.h"

namespace orvane {

namespace {

using platform::EntryStatus;
using platform::entry_status;

constexpr std::string_view kRecordSuffix = ".trashinfo";

// One of the Trash's folders, held to be listed; not held when it is missing or not a folder.
struct Folder {
  UniqueFd fd;
  EntryStatus status;
};

int open_folder(int trash_fd, const EntryStatus& trash, const char* name, Folder& out) {
  EntryStatus seen;
  if (int err = entry_status(trash_fd, name, seen)) return err == ENOENT ? 0 : err;
  if (!S_ISDIR(seen.mode)) return 0;
  if (crosses_mount(seen, trash)) return kMetMount;
  if (int err = platform::hold_folder(trash_fd, name, platform::Hold::list, out.fd)) return err;
  if (int err = entry_status(out.fd.get(), "", out.status)) return err;
  if (out.status.device != seen.device || out.status.inode != seen.inode || crosses_mount(out.status, trash))
    return kTreeMoved;
  return 0;
}

// A record set aside takes a name that no reader takes for a record (it lacks the suffix), so that
// it can be put back when its item cannot go.
int set_aside(const Folder& info, const std::string& record, std::string& aside) {
  for (unsigned n = 0; n < 100; ++n) {
    aside = ".removing-" + std::to_string(n);
    int err = platform::rename_no_replace(info.fd.get(), record, info.fd.get(), aside);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// One item of files/ and its record. The record is set aside first and put back when the item
// cannot go, and only dropped once the item is gone, so that neither outlives the other.
int remove_item(const Folder& files, const Folder& info, const std::string& name, std::string& entry) {
  entry = "files/" + name;
  EntryStatus item;
  if (int err = entry_status(files.fd.get(), name.c_str(), item)) return err == ENOENT ? 0 : err;
  const std::string record = name + std::string(kRecordSuffix);
  std::string aside;
  if (info.fd.ok()) {
    entry = "info/" + record;
    EntryStatus status;
    int err = entry_status(info.fd.get(), record.c_str(), status);
    // An item whose name leaves no room for the suffix cannot have a record.
    if (err == ENAMETOOLONG) err = ENOENT;
    if (err && err != ENOENT) return err;
    // Only a regular file is a record; anything else of that name goes with the leftovers.
    if (!err && S_ISREG(status.mode)) {
      if (int e = removal_blocked(info.fd.get(), info.status, status)) return e;
      if (int e = set_aside(info, record, aside)) return e;
    }
    entry = "files/" + name;
  }
  if (int err = remove_entry(files.fd.get(), files.status, name.c_str(), item)) {
    if (aside.empty()) return err;
    if (int back = platform::rename_no_replace(info.fd.get(), aside, info.fd.get(), record)) {
      entry = "info/" + record;
      return back;
    }
    return err;
  }
  if (!aside.empty()) {
    if (int err = unlink_entry(info.fd.get(), aside.c_str(), 0); err && err != ENOENT) {
      entry = "info/" + record;
      return err;
    }
  }
  return 0;
}

// What is left in info/ records items that are gone, or is no record at all; a record whose item
// came into files/ meanwhile (records are written before their items move in) stays with it.
int remove_leftover_records(const Folder& files, const Folder& info, std::string& entry) {
  std::vector<std::string> names;
  entry = "info";
  if (int err = platform::list_names(info.fd.get(), names)) return err;
  for (const std::string& name : names) {
    entry = "info/" + name;
    EntryStatus item;
    if (files.fd.ok() && name.ends_with(kRecordSuffix) &&
        entry_status(files.fd.get(), name.substr(0, name.size() - kRecordSuffix.size()).c_str(), item) == 0)
      continue;
    EntryStatus status;
    if (int err = entry_status(info.fd.get(), name.c_str(), status)) {
      if (err == ENOENT) continue;
      return err;
    }
    if (int err = remove_entry(info.fd.get(), info.status, name.c_str(), status)) return err;
  }
  return 0;
}

}  // namespace

std::optional<TrashEmptyFailure> empty_trash(int trash_fd, const EntryStatus& trash) {
  Folder files, info, expunged;
  if (int err = open_folder(trash_fd, trash, "files", files)) return TrashEmptyFailure{err, "files"};
  if (int err = open_folder(trash_fd, trash, "info", info)) return TrashEmptyFailure{err, "info"};
  std::string entry;
  if (files.fd.ok()) {
    std::vector<std::string> names;
    if (int err = platform::list_names(files.fd.get(), names)) return TrashEmptyFailure{err, "files"};
    for (const std::string& name : names)
      if (int err = remove_item(files, info, name, entry)) return TrashEmptyFailure{err, entry};
  }
  if (info.fd.ok())
    if (int err = remove_leftover_records(files, info, entry)) return TrashEmptyFailure{err, entry};
  if (int err = open_folder(trash_fd, trash, "expunged", expunged)) return TrashEmptyFailure{err, "expunged"};
  if (expunged.fd.ok())
    if (int err = empty_folder(expunged.fd.get(), expunged.status)) return TrashEmptyFailure{err, "expunged"};
  if (int err = unlink_entry(trash_fd, "directorysizes", 0); err && err != ENOENT)
    return TrashEmptyFailure{err, "directorysizes"};
  return std::nullopt;
}

}  // namespace orvane
