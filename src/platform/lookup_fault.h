#pragma once
// The lookups the removal guard decides by, each named, so that a test can make any one of them fail
// and see the guard refuse. Every such lookup hands its own result through looked_up.
namespace orvane::platform {

enum class Lookup {
  item_status,   // the item's own status, not following a final link
  item_names,    // the names of a folder on the item's way, where a text may read as two entries
  item_place,    // the item's place: its canonical path, its identity and the folders above it
  home_place,    // the home folder's place
  area_place,    // a protected area's place
  git_entry,     // ".git" directly inside the item
  trash_place,   // the home Trash's place
  mount_table,   // the mount points of the system
  trash_record,  // the record in its can's info/ of an item deleted from a Trash
};

// 0 for no fault, else the errno the lookup fails with instead of its own result.
using LookupFault = int (*)(Lookup lookup);
void set_lookup_fault(LookupFault fault);  // nullptr restores the plain lookups

// `err` (0 or the errno) as the lookup gave it, unless a test's fault replaces it.
int looked_up(Lookup lookup, int err);

}  // namespace orvane::platform
