/*
 * Builds a chain of nested folders too deep to name in one call and tears it down again, working
 * only through folder descriptors opened one level at a time. The constructor descends from the
 * base, creating levels with long names, and keeps the deepest folder open. write, mkdir and
 * symlink resolve a relative path from that open folder through open_parent_of, creating
 * intermediate folders on the way, and return the full path string for the caller to test with.
 * The destructor closes the bottom folder and removes the tree from its top down with
 * remove_below.
 */
#include "support/deep_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace orvane::test {

namespace {

// Empties the folder open at dir_fd depth first. The dup keeps dir_fd open, because closedir also
// closes the descriptor handed to fdopendir. Names are collected in full before anything is
// deleted, so readdir never walks a folder that is changing under it.
void remove_below(int dir_fd) {
  int fd = dup(dir_fd);
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  std::vector<std::pair<std::string, bool>> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Links are not followed, so a link to a folder is unlinked as a link and its target is left
    // alone; the O_NOFOLLOW below does the same.
    bool dir = fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    names.emplace_back(name, dir);
  }
  closedir(d);
  for (const auto& [name, dir] : names) {
    if (dir) {
      int sub = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        remove_below(sub);
        close(sub);
      }
    }
    // Removal errors are ignored; whatever cannot be deleted stays.
    unlinkat(dir_fd, name.c_str(), dir ? AT_REMOVEDIR : 0);
  }
}

int open_or_make(int at, const std::string& name) {
  // A mkdirat failure, such as the folder already existing, is ignored, so an existing folder is
  // reused; only a failure to open it throws.
  mkdirat(at, name.c_str(), 0755);
  int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + name);
  return fd;
}

}  // namespace

DeepChain::DeepChain(const std::string& base, std::size_t min_length) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + base);
  std::string path = base;
  // Each level adds a slash and "levelN-" plus 200 'd's. With base "/tmp/x" and min_length 4096,
  // levels 0 to 9 add 208 bytes each and later levels 209, so 20 levels are made and the bottom
  // path is 4176 bytes long. min_length must exceed base's length, or no level is made and top_
  // stays empty.
  for (int level = 0; path.size() < min_length; ++level) {
    std::string name = "level" + std::to_string(level) + "-" + std::string(200, 'd');
    int next = open_or_make(fd, name);
    close(fd);
    fd = next;
    path += "/" + name;
    // Only the first level is kept as top_, since its path is still short enough to open by name
    // in the destructor.
    if (level == 0) top_ = path;
  }
  bottom_ = path;
  // Kept open for the object's lifetime: the bottom folder is reached through this descriptor, not
  // through its path.
  bottom_fd_ = fd;
}

DeepChain::~DeepChain() {
  // Everything below the top folder, then the top folder itself.
  std::string parent = top_.substr(0, top_.rfind('/'));
  std::string top_name = top_.substr(top_.rfind('/') + 1);
  close(bottom_fd_);
  int base = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // If base cannot be opened, the tree is left in place.
  if (base < 0) return;
  int top = openat(base, top_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (top >= 0) {
    remove_below(top);
    close(top);
  }
  unlinkat(base, top_name.c_str(), AT_REMOVEDIR);
  close(base);
}

int DeepChain::open_parent_of(std::string_view rel, std::string& name) const {
  int fd = dup(bottom_fd_);
  std::size_t at = 0;
  while (true) {
    std::size_t slash = rel.find('/', at);
    if (slash == std::string_view::npos) break;
    // For example, rel "a/b/f" opens or makes "a", then "b", leaves "f" in name and returns b's
    // descriptor; a rel with no slash returns a duplicate of the bottom descriptor. The caller
    // closes what is returned.
    int next = open_or_make(fd, std::string(rel.substr(at, slash - at)));
    close(fd);
    fd = next;
    at = slash + 1;
  }
  name = std::string(rel.substr(at));
  return fd;
}

std::string DeepChain::write(std::string_view rel, std::string_view content) const {
  std::string name;
  int dir = open_parent_of(rel, name);
  int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  close(dir);
  if (fd < 0) throw std::runtime_error("cannot write " + name);
  // A single write call; anything short of the full size counts as failure.
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    close(fd);
    throw std::runtime_error("short write");
  }
  close(fd);
  return bottom_ + "/" + std::string(rel);
}

std::string DeepChain::mkdir(std::string_view rel) const {
  std::string name;
  int dir = open_parent_of(rel, name);
  // open_or_make creates the last folder, and its descriptor is closed at once because only the
  // folder itself is wanted.
  close(open_or_make(dir, name));
  close(dir);
  return bottom_ + "/" + std::string(rel);
}

std::string DeepChain::symlink(std::string_view target, std::string_view rel) const {
  std::string name;
  int dir = open_parent_of(rel, name);
  // The target is stored exactly as given, relative or absolute, and is not resolved.
  int rc = symlinkat(std::string(target).c_str(), dir, name.c_str());
  close(dir);
  if (rc != 0) throw std::runtime_error("cannot link " + name);
  return bottom_ + "/" + std::string(rel);
}

}  // namespace orvane::test
