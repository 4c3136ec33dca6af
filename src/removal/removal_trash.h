#pragma once
// Emptying one of the user's Trash folders in place. Each item goes together with its record, so
// that whatever step fails, the Trash lists no item without the record that puts it back, and no
// record of an item that is gone.
#include <optional>
#include <string>

#include "platform/entry_status.h"

namespace orvane {

// Where emptying stopped: a code as empty_folder gives them, and the entry of the Trash folder it
// stopped at ("files/a.bin", "info/a.bin.trashinfo", "expunged").
struct TrashEmptyFailure {
  int code = 0;
  std::string entry;
};

// Empties the open Trash folder `trash_fd` whose status is `trash`: every item of files/ with its
// record in info/, then the records left without an item, what a file manager left in expunged/,
// and the size cache, now all stale. The folders themselves stay, so that the desktop's Trash keeps
// working. Stops at the first failure; what went before it stays gone.
std::optional<TrashEmptyFailure> empty_trash(int trash_fd, const platform::EntryStatus& trash);

}  // namespace orvane
