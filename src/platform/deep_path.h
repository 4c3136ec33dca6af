#pragma once
// Paths of any length. A path the system refuses as too long is reached by opening its first part
// that fits and then its folders one at a time, each relative to the last; those lower folders are
// opened without following links, since a walk never records a link as a folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace orvane {

// The folder a path's last component lies in, held open while needed.
class DeepParent {
 public:
  explicit DeepParent(std::string_view path);

  // 0, or the errno value of the first step that failed (EINVAL for a path holding a NUL byte).
  int error() const { return error_; }
  // What to resolve `name()` against: AT_FDCWD when the path is short enough to be used whole.
  int dir_fd() const { return held_.ok() ? held_.get() : AT_FDCWD; }
  // The path itself when short enough, else its last component.
  const char* name() const { return name_.c_str(); }

 private:
  UniqueFd held_;  // the folder, when the path is too long to be used whole
  int error_ = 0;
  std::string name_;
};

// stat of `path` (following a link in its last component when `follow_last`); 0 or an errno value.
int deep_stat(std::string_view path, struct stat& st, bool follow_last);
// open of `path` with `flags` (O_CLOEXEC is added); the descriptor, or -errno.
int deep_open(std::string_view path, int flags);
// The folder at the absolute `path`, held with `flags` (O_PATH | O_DIRECTORY at least), reached
// without following a link anywhere on the way, the last component included: the descriptor, or
// -errno (ENOTDIR or ELOOP where a link stands). One lookup where the system can do it so, else one
// folder at a time from the root, which also serves paths past the system's limit.
int open_folder_without_links(std::string_view path, int flags);

}  // namespace orvane
