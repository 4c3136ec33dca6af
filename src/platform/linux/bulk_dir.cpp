// getdents64 into a per-thread buffer; the type from d_type (statx only when the file system does
// not tell); the allocated size of every non-directory, non-link entry from one statx.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Type and allocated size of one entry, links not followed. Returns false when it cannot be told.
bool describe(int dirfd, const char* name, unsigned char d_type, BulkEntry& e) {
  bool need_type = d_type == DT_UNKNOWN;
  if (!need_type) {
    e.is_dir = d_type == DT_DIR;
    e.is_symlink = d_type == DT_LNK;
    if (e.is_dir || e.is_symlink) return true;
  }
  struct statx stx;
  unsigned mask = STATX_BLOCKS | (need_type ? STATX_TYPE : 0u);
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &stx) != 0) return false;
  if (need_type) {
    if (!(stx.stx_mask & STATX_TYPE)) return false;
    e.is_dir = S_ISDIR(stx.stx_mode);
    e.is_symlink = S_ISLNK(stx.stx_mode);
    if (e.is_dir || e.is_symlink) return true;
  }
  if (stx.stx_mask & STATX_BLOCKS) e.alloc_size = stx.stx_blocks * 512ull;
  return true;
}

}  // namespace

int bulk_read_dir(std::string_view dir, std::vector<BulkEntry>& out, FollowLast follow) {
  out.clear();
  if (dir.find('\0') != std::string_view::npos) return EINVAL;
  std::string cpath(dir);
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow == FollowLast::No ? O_NOFOLLOW : 0);
  Fd fd(open(cpath.c_str(), flags));
  if (fd.get() < 0) return errno;

  char* buf = thread_buffer();
  while (true) {
    long n = syscall(SYS_getdents64, fd.get(), buf, kBufferSize);
    if (n < 0) {
      int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) return 0;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
      off += d->d_reclen;
      const char* name = d->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      BulkEntry e;
      // An entry that vanished or cannot be described is left out; the rest are kept.
      if (!describe(fd.get(), name, d->d_type, e)) continue;
      e.name.assign(name);
      out.push_back(std::move(e));
    }
  }
}

}  // namespace orvane
