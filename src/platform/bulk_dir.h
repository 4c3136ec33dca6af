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

// The same reading for the walker, without an allocation per entry: the listing keeps every name in
// one reused buffer, and a folder can be opened relative to its open parent, which spares the
// kernel a lookup of the whole path per folder.
struct BulkItem {
  std::uint64_t alloc_size = 0;
  std::uint32_t name_offset = 0;  // into BulkListing::names
  std::uint16_t name_length = 0;
  bool is_dir = false;
  bool is_symlink = false;
  bool is_regular = false;  // a plain file, not a device, FIFO or socket
};

struct BulkListing {
  std::vector<BulkItem> items;
  std::string names;
  std::string_view name(const BulkItem& item) const {
    return std::string_view(names.data() + item.name_offset, item.name_length);
  }
};

// An open directory; closed when destroyed.
class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(int fd) : fd_(fd) {}
  DirHandle(DirHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  DirHandle& operator=(DirHandle&& other) noexcept;
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle() { reset(); }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void reset();

 private:
  int fd_ = -1;
};

// Opens `dir` as a directory listing (0 or an errno value; EINVAL for a NUL byte).
int open_dir(std::string_view dir, FollowLast follow, DirHandle& out);
// Opens the folder `name` inside the open `parent`; a link in its place is never followed.
int open_dir_at(const DirHandle& parent, std::string_view name, DirHandle& out);
// Reads the whole open directory into `out` (cleared first), with bulk_read_dir's contract.
int read_open_dir(const DirHandle& dir, BulkListing& out);

}  // namespace orvane
