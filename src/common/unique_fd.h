#pragma once
// A file descriptor that closes itself. Removal and the Trash act through held folder descriptors so
// that no step can be redirected by a link swapped into the path after a folder was checked.
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

// How the removal code and the Trash hold folders, never following a final link. A folder that is
// only passed through, or acted in by name (stat, open, rename, unlink), needs search permission
// alone, so it is held as a path; reading is asked for only where a folder's names are listed. An
// ordinary user may thus act below a folder it may search but not list (mode 0711).
inline constexpr int kPassDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
inline constexpr int kListDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace orvane
