#pragma once
// The two ways the removal commands act on an approved item. Both act on the canonical path the
// guard judged, never on the text the page sent, and both check again right before acting that the
// path still names the approved file.
#include <functional>
#include <optional>
#include <string>

#include "platform/entry_status.h"
#include "removal/removal_guard.h"

namespace orvane {

inline constexpr const char* kTrashFailedPrefix = "Error during a `trash` operation: ";

// Moves one item to the Trash: nothing on success, else the refusal or the failure text. One of the
// user's Trash folders is emptied instead, as delete_approved does.
// `mounts` is the command's watch over the mount table, read afresh whenever it changed.
std::optional<std::string> trash_approved(const ApprovedItem& item, platform::MountWatch& mounts);

// Deletes one item for good, a folder with everything in it. Links inside are removed as links,
// never followed, and no mount is entered: an item that is a mount point or holds one is refused whole.
// A Trash folder is emptied and kept. Nothing on success, else the refusal or the bare system error
// text of the first failing step; what was removed before that step stays removed.
std::optional<std::string> delete_approved(const ApprovedItem& item, platform::MountWatch& mounts);

// The Trash that trash_approved calls, given the canonical path: nothing on success, else the
// facility's description of the failure. Tests replace it to make the Trash fail or to see what it
// was asked to move; an empty function restores the system's Trash.
using TrashFunction = std::function<std::optional<std::string>(const std::string& canonical)>;
void set_trash_function(TrashFunction fn);

}  // namespace orvane
