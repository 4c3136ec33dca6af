// getdents64 into a per-thread buffer; the kind from d_type (statx only when the file system does
// not tell); the allocated size of an entry that has one from one statx relative to the open
// folder, so no full path is looked up per entry and no folder is ever asked for its blocks.
#include "platform/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

namespace orvane::platform {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Only one listing at a time runs on a thread: nothing called while a buffer is walked reads a folder.
char* thread_buffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  return buffer.get();
}

EntryKind kind_of_type(unsigned char d_type) {
  switch (d_type) {
    case DT_DIR: return EntryKind::directory;
    case DT_LNK: return EntryKind::symlink;
    case DT_REG: return EntryKind::regular;
    default: return EntryKind::other;
  }
}

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::symlink;
  if (S_ISREG(mode)) return EntryKind::regular;
  return EntryKind::other;
}

bool sized(EntryKind kind, const ListingRules& rules) {
  return kind != EntryKind::directory && (kind != EntryKind::symlink || rules.size_links);
}

// The one step from a directory entry to its record: `name` relative to `dir` (AT_FDCWD and a path
// for an entry named by its path), `d_type` as the listing told it (DT_UNKNOWN when it did not).
// 0, or the errno of an entry that cannot be told.
int describe(int dir, const char* name, unsigned char d_type, const ListingRules& rules, DirEntry& e) {
  const bool need_type = d_type == DT_UNKNOWN;
  if (!need_type) {
    e.kind = kind_of_type(d_type);
    if (!sized(e.kind, rules)) return 0;
  }
  struct statx stx;
  const unsigned mask = STATX_BLOCKS | (need_type ? STATX_TYPE : 0u);
  if (statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &stx) != 0) return errno;
  if (need_type) {
    if (!(stx.stx_mask & STATX_TYPE)) return EIO;
    e.kind = kind_of_mode(stx.stx_mode);
    if (!sized(e.kind, rules)) return 0;
  }
  if (stx.stx_mask & STATX_BLOCKS) e.alloc_size = stx.stx_blocks * 512ull;
  return 0;
}

bool dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls `take(name, d_type)` for every entry of the open folder but "." and "..": 0 once the folder
// is exhausted, or the errno of a failing read, which stops it.
template <class Take>
int each_entry(int dir, Take&& take) {
  char* buf = thread_buffer();
  while (true) {
    long n = syscall(SYS_getdents64, dir, buf, kBufferSize);
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
      off += d->d_reclen;
      if (!dot_or_dot_dot(d->d_name)) take(d->d_name, d->d_type);
    }
  }
}

}  // namespace

int open_dir(std::string_view dir, FollowLast follow, UniqueFd& out) {
  out.reset();
  if (dir.find('\0') != std::string_view::npos) return EINVAL;
  std::string cpath(dir);
  int fd = open(cpath.c_str(), kDirFlags | (follow == FollowLast::no ? O_NOFOLLOW : 0));
  if (fd < 0) return errno;
  out.reset(fd);
  return 0;
}

int open_dir_at(int parent, std::string_view name, UniqueFd& out) {
  out.reset();
  if (name.find('\0') != std::string_view::npos || name.size() > NAME_MAX) return EINVAL;
  char cname[NAME_MAX + 1];
  std::memcpy(cname, name.data(), name.size());
  cname[name.size()] = '\0';
  int fd = openat(parent, cname, kDirFlags | O_NOFOLLOW);
  if (fd < 0) return errno;
  out.reset(fd);
  return 0;
}

int read_dir(int dir, DirListing& out, ListingRules rules) {
  out.entries.clear();
  out.names.clear();
  int err = each_entry(dir, [&](const char* name, unsigned char d_type) {
    DirEntry e;
    if (describe(dir, name, d_type, rules, e) != 0) return;
    std::size_t len = std::strlen(name);
    e.name_offset = static_cast<std::uint32_t>(out.names.size());
    e.name_length = static_cast<std::uint16_t>(len);
    out.names.append(name, len);
    out.entries.push_back(e);
  });
  if (err && !rules.keep_on_failure) {
    out.entries.clear();
    out.names.clear();
  }
  return err;
}

int describe_path(std::string_view path, ListingRules rules, DirEntry& out) {
  out = DirEntry{};
  if (path.find('\0') != std::string_view::npos) return EINVAL;
  std::string cpath(path);
  return describe(AT_FDCWD, cpath.c_str(), DT_UNKNOWN, rules, out);
}

int list_names(int dir, std::vector<std::string>& out) {
  int err = each_entry(dir, [&](const char* name, unsigned char) { out.emplace_back(name); });
  if (err) out.clear();
  return err;
}

}  // namespace orvane::platform
