// getdents64 into a per-thread buffer; the type from d_type (statx only when the file system does
// not tell); the allocated size of every non-directory, non-link entry from one statx relative to
// the open directory, so no full path is looked up per entry.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/bulk_dir.h"

namespace orvane {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

char* thread_buffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  return buffer.get();
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Type and allocated size of one entry, links not followed. Returns false when it cannot be told.
bool describe(int dirfd, const char* name, unsigned char d_type, BulkItem& e) {
  bool need_type = d_type == DT_UNKNOWN;
  if (!need_type) {
    e.is_dir = d_type == DT_DIR;
    e.is_symlink = d_type == DT_LNK;
    e.is_regular = d_type == DT_REG;
    if (e.is_dir || e.is_symlink) return true;
  }
  struct statx stx;
  unsigned mask = STATX_BLOCKS | (need_type ? STATX_TYPE : 0u);
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &stx) != 0) return false;
  if (need_type) {
    if (!(stx.stx_mask & STATX_TYPE)) return false;
    e.is_dir = S_ISDIR(stx.stx_mode);
    e.is_symlink = S_ISLNK(stx.stx_mode);
    e.is_regular = S_ISREG(stx.stx_mode);
    if (e.is_dir || e.is_symlink) return true;
  }
  if (stx.stx_mask & STATX_BLOCKS) e.alloc_size = stx.stx_blocks * 512ull;
  return true;
}

}  // namespace

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DirHandle::reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int open_dir(std::string_view dir, FollowLast follow, DirHandle& out) {
  out.reset();
  if (dir.find('\0') != std::string_view::npos) return EINVAL;
  std::string cpath(dir);
  int fd = open(cpath.c_str(), kDirFlags | (follow == FollowLast::No ? O_NOFOLLOW : 0));
  if (fd < 0) return errno;
  out = DirHandle(fd);
  return 0;
}

int open_dir_at(const DirHandle& parent, std::string_view name, DirHandle& out) {
  out.reset();
  if (name.find('\0') != std::string_view::npos || name.size() > NAME_MAX) return EINVAL;
  char cname[NAME_MAX + 1];
  std::memcpy(cname, name.data(), name.size());
  cname[name.size()] = '\0';
  int fd = openat(parent.fd(), cname, kDirFlags | O_NOFOLLOW);
  if (fd < 0) return errno;
  out = DirHandle(fd);
  return 0;
}

int read_open_dir(const DirHandle& dir, BulkListing& out) {
  out.items.clear();
  out.names.clear();
  char* buf = thread_buffer();
  while (true) {
    long n = syscall(SYS_getdents64, dir.fd(), buf, kBufferSize);
    if (n < 0) {
      int err = errno;
      out.items.clear();
      out.names.clear();
      return err;
    }
    if (n == 0) return 0;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      BulkItem e;
      // An entry that vanished or cannot be described is left out; the rest are kept.
      if (!describe(dir.fd(), name, d->d_type, e)) continue;
      std::size_t len = std::strlen(name);
      e.name_offset = static_cast<std::uint32_t>(out.names.size());
      e.name_length = static_cast<std::uint16_t>(len);
      out.names.append(name, len);
      out.items.push_back(e);
    }
  }
}

int bulk_read_dir(std::string_view dir, std::vector<BulkEntry>& out, FollowLast follow) {
  out.clear();
  DirHandle handle;
  if (int err = open_dir(dir, follow, handle)) return err;
  thread_local BulkListing listing;
  if (int err = read_open_dir(handle, listing)) return err;
  out.reserve(listing.items.size());
  for (const auto& item : listing.items) {
    out.push_back(BulkEntry{std::string(listing.name(item)), item.alloc_size, item.is_dir, item.is_symlink});
  }
  return 0;
}

}  // namespace orvane
