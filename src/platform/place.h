#pragma once
// One definition of "this place": what a path resolves to, and the folders above it as the system
// holds them. Two spellings name the same place when the identities (device and inode) agree, whatever
// links, "..", bind mounts or configured folders lie on the way.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "platform/entry_status.h"

namespace orvane::platform {

inline bool same_identity(const EntryStatus& a, const EntryStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

struct Place {
  // Absolute, without links, "." or "..". For a path too long to be resolved whole, its longest
  // leading part that fits is resolved and the rest, which must hold no link, is kept as spelled.
  std::string path;
  // The place itself first, then each folder above it up to "/", each reached through "..", so that a
  // bind mount shows the folder it really is.
  std::vector<EntryStatus> chain;
  // names[level] is the name of chain[level] in the folder above it ("" for "/").
  std::vector<std::string> names;

  const EntryStatus& self() const { return chain.front(); }
  // chain[level] is the top folder of the mount it lies on.
  bool mount_top(std::size_t level) const;
  // The place or a folder above it is `folder`.
  bool passes_through(const EntryStatus& folder) const;
};

// The place `path` names, every link on the way followed (a final one too). 0 or the errno of the
// step that failed (EAGAIN when the path changed while it was being followed). With `held`, the
// place itself is also held open (O_PATH), checked to be the place of chain[0], so that names inside
// it can be looked up from it rather than by a longer path.
int place_of(std::string_view path, Place& out, UniqueFd* held = nullptr);

// Opens the entry `path` names itself, a final link not followed, held as O_PATH, and reads its
// status: 0, or the errno of the lookup.
int hold_entry(std::string_view path, UniqueFd& held, EntryStatus& status);
// The place of the entry `held` holds, opened by hold_entry from `path`: its spelling is read from
// the descriptor, so the path is not resolved a second time. chain[0] is what that spelling names
// now, for the caller to compare with the held entry. 0 or the errno, as for place_of.
int place_of_held(std::string_view path, int held, Place& out);

// An entry looked up from the folder that holds it: that folder, held (O_PATH), and the entry's own
// status, a final link not followed. One lookup of the folder serves the status, the entry's resolved
// spelling and the climb to its place, and names inside the entry are looked up from the folder by
// its one name rather than by a longer path.
struct HeldEntry {
  UniqueFd folder;
  std::string path;  // as given, normalized
  std::string name;  // the entry's name in the folder
  EntryStatus status;
};

// Whether the normalized absolute `normal` names an entry by its name in a folder, as
// hold_entry_in_folder needs: not "/" itself, nor a path that ends in "." or "..", whose entry only
// the whole path's own lookup finds.
bool held_in_folder(std::string_view normal);

// Holds the folder of the entry `normal` names, following the links on the way to it as the path's
// own lookup would, and reads the entry's status there: 0, or the errno of the step that failed
// (EINVAL where held_in_folder is false).
int hold_entry_in_folder(std::string_view normal, HeldEntry& out);

// The place of a held entry: its spelling, the folder's as the system resolves it joined with the
// name, and the chain climbed from the held folder, chain[0] being the status the entry was read
// with. 0 or the errno, as for place_of.
int place_of_entry(const HeldEntry& entry, Place& out);

// Whether an entry `name` exists in the held folder `dir_fd`, its status read following links (a
// link to an existing item counts, a dangling one does not). 0 with the answer, or the errno of a
// lookup that could not tell; only "no such entry" is an answer of no.
int entry_present(int dir_fd, const char* name, bool& present);

}  // namespace orvane::platform
