#include "platform/linux/tool_reaper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace orvane::tool_reaper {

pid_t parent_in_stat(const char* text, std::size_t n) {
  std::size_t close = n;
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] == ')') close = i;
  if (close + 4 >= n) return -1;
  pid_t parent = 0;
  for (std::size_t i = close + 4; i < n && text[i] >= '0' && text[i] <= '9'; ++i) parent = parent * 10 + (text[i] - '0');
  return parent;
}

namespace {

// The reaper's descriptors once it has set itself up; nothing else stays open.
constexpr int kOut = 1;
constexpr int kErr = 2;
constexpr int kControl = kControlFd;
constexpr int kStatus = kStatusFd;
constexpr int kFirstFree = 5;

// How often the descendants are looked for again while they are given their grace: a process
// started meanwhile is asked to terminate too.
constexpr int kSweepMs = 20;

void report(Report kind, std::int32_t value) {
  const Record record{kind, value};
  while (write(kStatus, &record, sizeof record) < 0 && errno == EINTR) {
  }
}

[[noreturn]] void fail_start(int error) {
  report(Report::StartFailed, error);
  _exit(0);
}

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// ---- The descendants, from /proc ----

struct Parentage {
  pid_t pid;
  pid_t parent;
};

// Every process of the system with its parent, read afresh for each sweep. Static, for the reaper
// may not allocate; in the core these pages are never touched.
constexpr std::size_t kMaxProcesses = 1 << 15;
Parentage processes[kMaxProcesses];
constexpr std::size_t kMaxDescendants = 1 << 12;
pid_t descendants[kMaxDescendants];

bool contains(const pid_t* list, std::size_t n, pid_t pid) {
  for (std::size_t i = 0; i < n; ++i)
    if (list[i] == pid) return true;
  return false;
}

std::size_t read_processes() {
  int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return 0;
  std::size_t count = 0;
  alignas(8) char entries[8192];
  for (;;) {
    long got = syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      struct Entry {
        unsigned long long ino;
        long long off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const auto* e = reinterpret_cast<const Entry*>(entries + at);
      at += e->reclen;
      pid_t pid = 0;
      std::size_t len = 0;
      for (; e->name[len] >= '0' && e->name[len] <= '9'; ++len) pid = pid * 10 + (e->name[len] - '0');
      if (len == 0 || e->name[len] != '\0' || len > 10 || count == kMaxProcesses) continue;
      char path[24];
      for (std::size_t i = 0; i < len; ++i) path[i] = e->name[i];
      const char suffix[] = "/stat";
      for (std::size_t i = 0; i < sizeof suffix; ++i) path[len + i] = suffix[i];
      int fd = openat(proc, path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      // The name is at most 15 bytes, so the parent lies well inside the first 128.
      char stat[128];
      ssize_t n = read(fd, stat, sizeof stat);
      close(fd);
      if (n <= 0) continue;
      pid_t parent = parent_in_stat(stat, static_cast<std::size_t>(n));
      if (parent > 0) processes[count++] = {pid, parent};
    }
  }
  close(proc);
  return count;
}

// The processes below the reaper, at any depth, zombies included.
std::size_t find_descendants() {
  const std::size_t count = read_processes();
  const pid_t self = getpid();
  std::size_t found = 0;
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < count && found < kMaxDescendants; ++i) {
      const Parentage& p = processes[i];
      if ((p.parent == self || contains(descendants, found, p.parent)) && !contains(descendants, found, p.pid)) {
        descendants[found++] = p.pid;
        grew = true;
      }
    }
  }
  return found;
}

// ---- Collecting ends ----

struct Run {
  pid_t program = -1;
  bool reported = false;
  int signals = -1;  // the signalfd that says a child changed
};

// Collects every child that has ended, the program's end told to the core. False once the reaper
// has no child left, and with that no descendant.
bool collect(Run& run) {
  for (;;) {
    int status = 0;
    pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended > 0) {
      if (ended == run.program && !run.reported) {
        report(Report::Ended, status);
        run.reported = true;
      }
      continue;
    }
    if (ended == 0) return true;
    if (errno == EINTR) continue;
    return false;
  }
}

void drain_signals(int fd) {
  signalfd_siginfo info[8];
  while (read(fd, info, sizeof info) > 0) {
  }
}

// Waits for a child's end or a byte on the control pipe, at most `timeout_ms` (-1: no limit). True
// when a byte came; `control_open` is cleared at the pipe's end.
bool wait_event(const Run& run, bool& control_open, int timeout_ms) {
  pollfd fds[2] = {{run.signals, POLLIN, 0}, {kControl, POLLIN, 0}};
  int ready = poll(fds, control_open ? 2 : 1, timeout_ms);
  if (ready <= 0) return false;
  if (fds[0].revents) drain_signals(run.signals);
  if (!control_open || fds[1].revents == 0) return false;
  char byte;
  ssize_t n;
  do {
    n = read(kControl, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return true;
  control_open = false;
  return false;
}

// Asks every descendant to terminate, again for each one that appears during the grace, and kills
// those left after it. Each kill is bounded by the grace as well: a descendant that took another
// user's identity cannot be signalled, and the reaper does not wait for it for ever.
void end_descendants(Run& run, bool control_open, int grace_ms) {
  pid_t asked[kMaxDescendants];
  std::size_t n_asked = 0;
  long long deadline = now_ms() + grace_ms;
  for (;;) {
    // With no child left there is no descendant either, and no need to look through /proc.
    if (!collect(run)) return;
    const std::size_t found = find_descendants();
    for (std::size_t i = 0; i < found; ++i) {
      if (contains(asked, n_asked, descendants[i])) continue;
      kill(descendants[i], SIGTERM);
      if (n_asked < kMaxDescendants) asked[n_asked++] = descendants[i];
    }
    long long left = deadline - now_ms();
    if (left <= 0) break;
    if (wait_event(run, control_open, static_cast<int>(left < kSweepMs ? left : kSweepMs))) break;
  }
  deadline = now_ms() + grace_ms;
  for (;;) {
    if (!collect(run)) return;
    const std::size_t found = find_descendants();
    for (std::size_t i = 0; i < found; ++i) kill(descendants[i], SIGKILL);
    long long left = deadline - now_ms();
    if (left <= 0) return;
    bool ignored = false;
    wait_event(run, ignored, static_cast<int>(left < kSweepMs ? left : kSweepMs));
  }
}

// Places the descriptors the reaper keeps at fixed numbers and closes every other: a forked copy
// holds all of the core's, the pipes of other runs among them. A failure is told on the status pipe.
void arrange_descriptors(const Setup& s) {
  // A copy above the fixed numbers first, for the pipe's own number may be one of them.
  const int status = fcntl(s.status_fd, F_DUPFD, kFirstFree);
  if (status < 0) _exit(0);  // nothing to tell it on: the core sees the pipe end without a word
  auto fail = [status](int error) {
    const Record record{Report::StartFailed, error};
    while (write(status, &record, sizeof record) < 0 && errno == EINTR) {
    }
    _exit(0);
  };
  int kept[] = {s.out_fd, s.err_fd, s.control_fd, status};
  for (int& fd : kept) {
    fd = fcntl(fd, F_DUPFD, kFirstFree);
    if (fd < 0) fail(errno);
  }
  // Without close-on-exec: with the core's own input closed, this is descriptor 0 already.
  int null = open("/dev/null", O_RDONLY);
  if (null < 0) fail(errno);
  if (null != 0 && dup2(null, 0) < 0) fail(errno);
  const int targets[] = {kOut, kErr, kControl, kStatus};
  for (int i = 0; i < 4; ++i)
    if (dup2(kept[i], targets[i]) < 0) fail(errno);
  if (close_range(kFirstFree, ~0U, 0) != 0) fail(errno);
}

[[noreturn]] void exec_program(char* const* argv, char* const* envp, int exec_error) {
  // A group of its own, so that the core's group signals (a terminal's Ctrl-C) do not reach it.
  setpgid(0, 0);
  // The core ignores SIGPIPE, and an ignored disposition survives exec: the program would get EPIPE
  // instead of the ordinary end when its reader goes away.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvpe(argv[0], argv, envp);
  int error = errno;
  while (write(exec_error, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

}  // namespace

void run(const Setup& s) {
  arrange_descriptors(s);
  run_arranged(s.argv, s.envp, s.grace_ms);
}

void run_arranged(char* const* argv, char* const* envp, int grace_ms) {
  // Every signal waits: the reaper ends only by its own decision or SIGKILL, and learns of its
  // children's ends from a signalfd. SIGCHLD must not be ignored, or ended children would not wait
  // to be collected.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGCHLD, &dfl, nullptr);

  // Only the program takes the streams and none of the reaper's own descriptors.
  fcntl(kControl, F_SETFD, FD_CLOEXEC);
  fcntl(kStatus, F_SETFD, FD_CLOEXEC);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) fail_start(errno);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  Run run;
  run.signals = signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  if (run.signals < 0) fail_start(errno);
  int exec_error[2];
  if (pipe2(exec_error, O_CLOEXEC) != 0) fail_start(errno);

  run.program = fork();
  if (run.program < 0) fail_start(errno);
  if (run.program == 0) exec_program(argv, envp, exec_error[1]);
  close(exec_error[1]);
  close(0);
  close(kOut);
  close(kErr);
  int error = 0;
  ssize_t n;
  do {
    n = read(exec_error[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(exec_error[0]);
  if (n == sizeof error) {
    while (waitpid(run.program, nullptr, 0) < 0 && errno == EINTR) {
    }
    fail_start(error);
  }
  report(Report::Started, run.program);

  // Until the core asks for the end, the program's end is told as it comes and orphans that end
  // are collected.
  bool control_open = true;
  bool byte = false;
  while (control_open && !byte) {
    byte = wait_event(run, control_open, -1);
    collect(run);
  }
  // After a byte a second one may still come, to cut the grace short; after the pipe's end none can.
  end_descendants(run, control_open, grace_ms);
  _exit(0);
}

}  // namespace orvane::tool_reaper
