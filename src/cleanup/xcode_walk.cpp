#include "cleanup/xcode_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include <tbb/combinable.h>
#include <tbb/parallel_for_each.h>

#include "cleanup/devtool_text.h"

namespace orvane {

namespace {

using OpenDir = std::shared_ptr<DIR>;

// A folder still to be read, named relative to its parent's open descriptor so that no path is
// ever rebuilt and deep trees do not run into the path length limit.
struct Pending {
  OpenDir parent;  // null: `name` is the location itself
  std::string name;
};

std::uint64_t blocks_of(const struct stat& st) {
  return st.st_blocks > 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
}

OpenDir open_folder(const Pending& item) {
  int base = item.parent ? dirfd(item.parent.get()) : AT_FDCWD;
  // O_NOFOLLOW: an entry swapped for a link after it was seen as a folder is still not followed.
  int fd = openat(base, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return nullptr;
  }
  return OpenDir(dir, closedir);
}

}  // namespace

std::uint64_t measure_allocated_bytes(const std::string& location) {
  struct stat st;
  if (lstat(location.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return blocks_of(st);

  tbb::combinable<std::uint64_t> sums([] { return std::uint64_t{0}; });
  std::vector<Pending> roots{{nullptr, location}};
  tbb::parallel_for_each(roots.begin(), roots.end(), [&](const Pending& item, tbb::feeder<Pending>& feeder) {
    OpenDir dir = open_folder(item);
    if (!dir) return;
    std::uint64_t& sum = sums.local();
    int fd = dirfd(dir.get());
    while (dirent* entry = readdir(dir.get())) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (entry->d_type == DT_DIR) {
        feeder.add({dir, name});
        continue;
      }
      struct stat child;
      if (fstatat(fd, name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(child.st_mode))
        feeder.add({dir, name});
      else
        sum = add_bytes_saturating(sum, blocks_of(child));
    }
  });
  return sums.combine([](std::uint64_t a, std::uint64_t b) { return add_bytes_saturating(a, b); });
}

}  // namespace orvane
