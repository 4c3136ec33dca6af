#pragma once
// How the removal code and the Trash hold folders and act in them: through descriptors, never
// following a final link, so that no step can be redirected by a link swapped into the path after
// a folder was checked. Each call gives 0 or the errno.
#include <string_view>

#include "common/unique_fd.h"

namespace orvane::platform {

// A folder that is only passed through, or acted in by name (stat, open, rename, unlink), needs
// search permission alone, so it is held as a path; reading is asked for only where a folder's
// names are listed. An ordinary user may thus act below a folder it may search but not list (0711).
enum class Hold { pass, list };

// The folder `name` of the open folder `parent` (ELOOP or ENOTDIR when something else stands there).
int hold_folder(int parent, const char* name, Hold use, UniqueFd& out);
// The folder at the absolute `path`, reached without following a link anywhere on the way, the last
// component included (ELOOP or ENOTDIR where a link stands); paths past the system's limit too.
int hold_folder_at(std::string_view path, Hold use, UniqueFd& out);
// A second descriptor of the folder held as `fd`, for a walk that moves on from it.
int hold_again(int fd, UniqueFd& out);

// Unlinks the entry `name` of the open folder `dir` (flags as unlinkat's: AT_REMOVEDIR for a folder).
int unlink_at(int dir, const char* name, int flags);
// Whether this process, by its effective ids, may add and remove the entries of the open folder.
int may_change_entries(int dir);
// True when the open entry lies on a mount that is read-only; false also when it cannot be told.
bool on_read_only_mount(int fd);

}  // namespace orvane::platform
