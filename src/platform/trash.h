#pragma once
// The user's Trash. One item per call, so that one failing item never fails the others.
#include <optional>
#include <string>
#include <string_view>

#include "platform/place.h"

namespace orvane::platform {

// The Trash folder of the home folder's file system: $XDG_DATA_HOME/Trash when the variable holds an
// absolute path, else home/.local/share/Trash. Not resolved.
std::string home_trash_dir(std::string_view home);

// Whether `place` is one of the user's Trash cans: the home Trash (the folder home_trash_dir names,
// by identity), or a ".Trash-<uid>" or ".Trash/<uid>" lying directly in the top folder of its own
// mount. Any other folder of such a name is an ordinary folder. A Trash can is emptied, never moved
// into itself.
bool is_trash_can(const Place& place, std::string_view home);
bool is_trash_can(std::string_view path, std::string_view home);
// The level in place.chain of the nearest Trash can above the place, or 0 when it lies in none.
std::size_t trash_can_above(const Place& place, std::string_view home);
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
