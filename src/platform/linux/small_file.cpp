#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/path.h"
#include "common/unique_fd.h"
#include "platform/dir_reader.h"

namespace orvane::platform {

namespace {

constexpr std::string_view kTempSuffix = ".tmp";

// "." + file name + "." + digits + "." + digits + ".tmp": the names replace_small_file gives.
bool is_temporary_of(std::string_view name, std::string_view file) {
  std::string head = "." + std::string(file) + ".";
  if (!name.starts_with(head) || !name.ends_with(kTempSuffix)) return false;
  std::string_view middle = name.substr(head.size(), name.size() - head.size() - kTempSuffix.size());
  std::size_t dot = middle.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i)
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}

}  // namespace

int read_small_file(const std::string& path, std::size_t limit, FileLinks links, std::string& out) {
  out.clear();
  if (path.find('\0') != std::string::npos) return EINVAL;
  // Looked at before it is opened: opening a device can have effects of its own.
  struct stat seen;
  const int stat_flags = links == FileLinks::follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (fstatat(AT_FDCWD, path.c_str(), &seen, stat_flags) != 0) return errno;
  if (!S_ISREG(seen.st_mode)) return EINVAL;
  const int open_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == FileLinks::follow ? 0 : O_NOFOLLOW);
  UniqueFd fd(open(path.c_str(), open_flags));
  if (!fd.ok()) return errno == ELOOP ? EINVAL : errno;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return errno;
  // Something else may have been put in its place between the look and the open.
  if (!S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return EINVAL;
  if (static_cast<std::size_t>(st.st_size) > limit) return EFBIG;
  char buf[65536];
  while (true) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) return 0;
    out.append(buf, static_cast<std::size_t>(n));
    // A file that grows while it is read, or one that tells no size (the kernel's own), is held to
    // the same limit.
    if (out.size() > limit) {
      out.clear();
      return EFBIG;
    }
  }
}


void remove_stale_temporaries(const std::string& path, std::chrono::seconds age) {
  const std::string folder = path_parent(path);
  const std::string_view file = path_last_component(path);
  UniqueFd dir;
  std::vector<std::string> names;
  if (open_dir(folder, FollowLast::yes, dir) != 0 || list_names(dir.get(), names) != 0) return;
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    if (!is_temporary_of(name, file)) continue;
    struct stat st;
    if (fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtim.tv_sec > age.count()) unlinkat(dir.get(), name.c_str(), 0);
  }
}

int replace_small_file(const std::string& path, std::string_view text) {
  static std::atomic<unsigned> counter{0};
  if (path.find('\0') != std::string::npos) return EINVAL;
  const std::string folder = path_parent(path);
  const std::string name(path_last_component(path));
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
    temp = join_path(folder, "." + name + "." + std::to_string(getpid()) + "." + std::to_string(counter++) +
                                 std::string(kTempSuffix));
    fd.reset(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.ok() && errno != EEXIST) return errno;
  }
  if (!fd.ok()) return EEXIST;
  // A file of mode 000 would otherwise make every later read of it fail.
  struct stat old;
  if (lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    fchmod(fd.get(), (old.st_mode & 0777) | S_IRUSR | S_IWUSR);
  auto fail = [&](int err) {
    fd.reset();
    unlink(temp.c_str());
    return err;
  };
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd.get()) != 0) return fail(errno);
  if (close(fd.release()) != 0) return fail(errno);
  if (rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // The rename itself lives in the folder; without this a crash could still bring back the old file.
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) fsync(dir.get());
  return 0;
}

int make_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec.value();
}

int FileLock::take(const std::string& path, Step& failed) {
  failed = Step::open;
  fd_.reset(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd_.ok()) return errno;
  failed = Step::lock;
  while (flock(fd_.get(), LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace orvane::platform
