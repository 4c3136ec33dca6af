/*
 * Installs an update on Linux: names the running executable and the platform it was built for, and
 * swaps a new build in for it. check_install_folder tests the folder before anything is written;
 * replace_executable repeats that test, writes a hidden temporary file beside the target, flushes
 * it and renames it over the target, so the path names the whole old or the whole new program.
 */
#include "platform/update_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "common/path.h"
#include "common/sys_error.h"

namespace orvane::platform {

namespace {

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Interrupted calls are retried and partial writes continued; 0 bytes written counts as failure so
// the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string_view update_target() { return "linux"; }

std::string_view update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "armv7";
#elif defined(__i386__)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// readlink adds no NUL, so its returned length sizes the string; an empty string means the link
// could not be read.
std::string running_executable() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The final rename needs write access to the folder, not to the file.
Expected<bool> check_install_folder(const std::string& executable) {
  std::string dir = folder_of(executable);
  if (access(dir.c_str(), W_OK) != 0)
    return Failure{"cannot install the update: the folder " + dir + " is not writable: " + system_error_text(errno)};
  return true;
}

Expected<bool> replace_executable(const std::string& path, std::string_view bytes) {
  if (auto writable = check_install_folder(path); !writable) return writable;
  std::string dir = folder_of(path);
  mode_t mode = 0755;
  struct stat old {};
  // Keeps the old permission bits including setuid, setgid and sticky; 0755 when the target cannot
  // be stat'ed.
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;

  std::string temp = dir + "/." + std::string(path_last_component(path)) + ".update-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return Failure{"cannot install the update in " + dir + ": " + system_error_text(errno)};
  // errno is saved before close and unlink can change it, and the partial temporary file is
  // removed.
  auto fail = [&](const std::string& what) -> Expected<bool> {
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    return Failure{"cannot install the update: " + what + ": " + system_error_text(err)};
  };
  if (!write_all(fd, bytes)) return fail("writing " + temp);
  if (fchmod(fd, mode) != 0) return fail("setting the permissions of " + temp);
  // The data must be on disk before the rename makes it the executable, or a crash could leave a
  // truncated program in its place.
  if (fsync(fd) != 0) return fail("flushing " + temp);
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Failure{"cannot install the update: closing " + temp + ": " + system_error_text(err)};
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return Failure{"cannot install the update: replacing " + path + ": " + system_error_text(err)};
  }
  // The rename itself is durable only once the folder is flushed; it has already happened, so a
  // failure here is not reported as a failed install.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

}  // namespace orvane::platform
