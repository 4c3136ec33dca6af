// The least a walker can do on this machine: read every directory with getdents64 and ask statx
// for the allocated blocks of every entry that is not a directory or a link, on the same thread
// pool as the engine. It records nothing; it only counts. Subdirectories are opened relative to
// their parent's descriptor, which stays open until the last child has opened its own.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { if (fd >= 0) close(fd); }
};

std::atomic<unsigned long long> g_files{0}, g_bytes{0}, g_dirs{0};
tbb::task_group g_tasks;

void visit(std::shared_ptr<Fd> parent, std::string name) {
  int fd = parent ? openat(parent->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                  : open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  parent.reset();
  if (fd < 0) return;
  auto self = std::make_shared<Fd>(fd);
  thread_local char buf[256 * 1024];
  unsigned long long files = 0, bytes = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<Dirent64*>(buf + off);
      off += d->d_reclen;
      const char* nm = d->d_name;
      if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0))) continue;
      unsigned char t = d->d_type;
      struct statx sx;
      if (t == DT_UNKNOWN) {
        if (statx(fd, nm, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_BLOCKS, &sx) != 0) continue;
        t = S_ISDIR(sx.stx_mode) ? DT_DIR : S_ISLNK(sx.stx_mode) ? DT_LNK : DT_REG;
        if (t == DT_REG) { ++files; bytes += sx.stx_blocks * 512; continue; }
      }
      if (t == DT_LNK) continue;
      if (t == DT_DIR) {
        g_tasks.run([self, s = std::string(nm)] { visit(self, s); });
        continue;
      }
      if (statx(fd, nm, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BLOCKS, &sx) != 0) continue;
      ++files;
      bytes += sx.stx_blocks * 512;
    }
  }
  g_files.fetch_add(files, std::memory_order_relaxed);
  g_bytes.fetch_add(bytes, std::memory_order_relaxed);
  g_dirs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROOT [--report]\n", argv[0]);
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  visit(nullptr, argv[1]);
  g_tasks.wait();
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (argc > 2 && std::strcmp(argv[2], "--report") == 0)
    std::printf("floor: %llu files, %llu dirs, %llu bytes, %.1f ms\n", g_files.load(), g_dirs.load(),
                g_bytes.load(), ms);
  return 0;
}
