#pragma once
// The one way the core reads a folder. Every entry becomes one record (name, kind, allocated size)
// by one function, links never followed, so the walk, the disk tree's listing and the developer
// tools' sizes cannot drift apart in what they call a folder or how they size a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"

namespace orvane::platform {

enum class EntryKind : std::uint8_t { directory, symlink, regular, other };

// One entry of a listing; its name lies in the listing's buffer. No allocation per entry.
struct DirEntry {
  std::uint64_t alloc_size = 0;  // allocated blocks × 512; 0 for a folder, and for a link unless sized
  std::uint32_t name_offset = 0;  // into DirListing::names
  std::uint16_t name_length = 0;
  EntryKind kind = EntryKind::other;
  bool is_dir() const { return kind == EntryKind::directory; }
  bool is_symlink() const { return kind == EntryKind::symlink; }
  bool is_regular() const { return kind == EntryKind::regular; }  // not a device, FIFO or socket
};

struct DirListing {
  std::vector<DirEntry> entries;
  std::string names;
  std::string_view name(const DirEntry& e) const { return std::string_view(names.data() + e.name_offset, e.name_length); }
};

struct ListingRules {
  // A link's own blocks, as a disk-usage figure counts them; the walk leaves links out and needs none.
  bool size_links = false;
  // A listing that fails part-way keeps the entries read before, instead of dropping them all.
  bool keep_on_failure = false;
};

enum class FollowLast { yes, no };

// Opens `dir` as a listing: 0 or the errno (EINVAL for a NUL byte). With FollowLast::no a folder
// swapped for a link is not followed.
int open_dir(std::string_view dir, FollowLast follow, UniqueFd& out);
// Opens the folder `name` inside the open `parent`; a link in its place is never followed. Relative
// to the parent, so the kernel looks up one name, not the whole path, and no path limit applies.
int open_dir_at(int parent, std::string_view name, UniqueFd& out);

// Reads the open folder `dir` into `out` (cleared first), "." and ".." left out: 0 or the errno. It
// reads on from the descriptor's position, which is the start for one just opened. An entry that
// vanished or cannot be described is left out and the rest are kept.
int read_dir(int dir, DirListing& out, ListingRules rules = {});
// The record of the entry at `path` itself (a link in its last component not followed), as a
// listing of its folder would give it: 0 or the errno.
int describe_path(std::string_view path, ListingRules rules, DirEntry& out);
// Only the names of the open folder `dir`, read as read_dir reads, no status asked: 0 or the errno,
// which drops the list. For code that looks at each entry itself at the moment it acts on it.
int list_names(int dir, std::vector<std::string>& out);

}  // namespace orvane::platform
