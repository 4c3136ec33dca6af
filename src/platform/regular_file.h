#pragma once
// A regular file opened for reading its contents, as the duplicate search hashes them.
#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>

#include "common/unique_fd.h"

namespace orvane::platform {

// Opening never blocks (a FIFO with no writer would hang a plain open for ever) and never follows a
// final link; anything but a regular file is refused, as a file that cannot be opened is. A path of
// any length can be opened.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path);
  // `name` inside the folder open as `dir_fd`: the folder's path is not looked up again.
  RegularFile(int dir_fd, const std::string& name);

  bool ok() const { return fd_.ok(); }
  int fd() const { return fd_.get(); }
  // The open file's own status, so what is read is judged as the file that was opened.
  const struct stat& status() const { return st_; }
  // One read, retried when a signal interrupts it: the bytes read, 0 at the end, -1 on failure.
  long read_some(std::span<std::uint8_t> buffer) const;

 private:
  void open_at(int dir_fd, const char* name);

  UniqueFd fd_;
  struct stat st_ {};
};

}  // namespace orvane::platform
