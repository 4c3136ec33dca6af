#include "removal/removal_fixture.h"

#include <fcntl.h>
#include <glib.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fixture.h"

namespace orvane::test {

namespace {

class TrashEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    if (!path().empty()) std::filesystem::remove_all(path(), ec);
  }
  static std::string& path() {
    static std::string p;
    return p;
  }
};

// Registered at load time so that the shared Trash is removed once all tests have run.
[[maybe_unused]] ::testing::Environment* const trash_environment =
    ::testing::AddGlobalTestEnvironment(new TrashEnvironment);

}  // namespace

const std::string& trash_data_home() {
  std::string& p = TrashEnvironment::path();
  if (p.empty()) {
    // Beside the fixture homes, so that moves stay on one file system and use this Trash.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-trash-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    // Searchable by everyone, as a user's own data folder is by that user: the tests that drop to
    // an ordinary user keep it as their data folder, and the guard refuses where it cannot look.
    if (chmod(tmpl.c_str(), 0711) != 0) std::abort();
    p = resolved(tmpl);
    setenv("XDG_DATA_HOME", p.c_str(), 1);
    // GLib also keeps the first HOME it sees and stats it on every move; each test has its own home
    // that is gone afterwards, so GLib is shown this lasting folder as its home once and for all.
    ScopedEnv home("HOME", p);
    g_get_home_dir();
    g_get_user_data_dir();
  }
  return p;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RemovalTest::mount_tmpfs(std::string_view rel) const {
  const std::string point = mkdir(rel);
  if (mount("tmpfs", point.c_str(), "tmpfs", 0, "size=4m") == 0) return {};
  return std::string("\x01") + "cannot mount here: " + std::strerror(errno);
}

std::optional<std::string> RemovalTest::on_volume(const std::function<std::string()>& body, std::string& why) const {
  return in_child(
      [&]() -> std::string {
        if (std::string failed = mount_tmpfs("vol"); !failed.empty()) return failed;
        return body();
      },
      true, why);
}

Immutable::Immutable(const std::string& path) : path_(path) { ok_ = set(true); }

Immutable::~Immutable() {
  if (ok_) set(false);
}

bool Immutable::set(bool on) {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) error_ = errno;
  close(fd);
  return done;
}

}  // namespace orvane::test
