#pragma once
// Reads one directory in bulk: every entry's name, allocated size and type, without following links.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct BulkEntry {
  std::string name;            // bytes as the file system returns them
  std::uint64_t alloc_size = 0;  // bytes allocated on disk; 0 for directories
  bool is_dir = false;
  bool is_symlink = false;
};

enum class FollowLast { Yes, No };

// Fills `out` with the entries of `dir` ("." and ".." left out) and returns 0, or returns an errno
// value and leaves `out` empty: a failure part-way drops the whole list. A path holding a NUL byte
// gives EINVAL. With FollowLast::No a directory that was swapped for a link is not followed.
int bulk_read_dir(std::string_view dir, std::vector<BulkEntry>& out, FollowLast follow = FollowLast::Yes);

}  // namespace orvane
