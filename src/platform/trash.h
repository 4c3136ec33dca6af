#pragma once
// The user's Trash. One item per call, so that one failing item never fails the others.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/entry_status.h"
#include "platform/place.h"

namespace orvane::platform {

// The Trash folder of the home folder's file system: $XDG_DATA_HOME/Trash when the variable holds an
// absolute path, else home/.local/share/Trash. Not resolved.
std::string home_trash_dir(std::string_view home);

// The freedesktop rule for a volume's Trash, the one rule by which a can is both recognised and used:
// $topdir/.Trash holds the users' cans when it is a real folder (never a link) with the sticky bit,
// and $topdir/.Trash/$uid and $topdir/.Trash-$uid are cans of the user $uid when they are real
// folders owned by that user. Any folder that fails it is an ordinary folder.
bool holds_trash_cans(const EntryStatus& shared);
bool is_trash_can_of(const EntryStatus& folder, uid_t uid);

// Where a place stands among the Trash cans: the nearest level of place.chain that is one of the
// user's cans (the home Trash, by identity, or a volume's can of this user), a volume's shared
// .Trash, or another user's can (anything in a shared .Trash that is not this user's can, or a
// $topdir/.Trash-$uid of another user).
struct TrashSpot {
  enum Kind { none, own_can, shared_folder, others_trash };
  Kind kind = none;
  std::size_t level = 0;
};
// `home_trash` is the home Trash's place, or nullptr where there is none.
// `user` is the user whose cans count as one's own: the process's user, read once by a caller that
// asks for many places.
TrashSpot trash_spot(const Place& place, const Place* home_trash, uid_t user);

// The home Trash's place: 0 with `out` set, 0 with `out` empty where there is no home Trash, or the
// errno of a lookup that could not tell.
int home_trash_place(std::string_view home, std::optional<Place>& out);

// Whether `place` is one of the user's Trash cans itself. A Trash can is emptied, never moved into
// itself.
bool is_trash_can(const Place& place, std::string_view home);
bool is_trash_can(std::string_view path, std::string_view home);
// The name tests of is_trash_can alone, for callers that test many folders: only a folder that
// passes this can be a Trash can.
bool may_be_trash_folder(std::string_view name, std::string_view parent_name);

// Moves the entry `name` of the open folder `parent_fd` to the Trash of its file system, acting only
// through that descriptor so that nothing swapped into the path meanwhile is moved instead. `path` is
// the entry's absolute path, recorded for putting it back; `home` gives the home Trash. Nothing on
// success, else the Trash facility's own description of the failure (not translated by the core).
std::optional<std::string> move_to_trash_at(int parent_fd, const std::string& name, const std::string& path,
                                            std::string_view home);

// Renames an entry of one open folder into another without replacing anything already there (an
// item a file manager left in files/ without its record, say), also where the file system has no
// such rename of its own. 0 or the errno.
int rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to);

}  // namespace orvane::platform
