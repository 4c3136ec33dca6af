#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <set>

#include "common/unique_fd.h"

extern char** environ;

namespace orvane {

namespace {

using Fd = UniqueFd;

// A close-on-exec pipe whose ends are never 0, 1 or 2: with a standard descriptor of the process
// closed, a pipe end could otherwise land on 1 or 2 and be overwritten by the other stream's dup2.
int make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  for (Fd* end : {&read_end, &write_end}) {
    if (end->get() >= 3) continue;
    int moved = fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    end->reset(moved);
  }
  return 0;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 or the error of the first step that failed.
  int prepare(int out_fd, int err_fd) {
    if (int e = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return e;
    if (int e = posix_spawn_file_actions_adddup2(&actions_, out_fd, 1)) return e;
    if (int e = posix_spawn_file_actions_adddup2(&actions_, err_fd, 2)) return e;
    // Descriptors opened elsewhere in the process without close-on-exec (or by a thread racing
    // with this spawn) must not leak into the child, where they could keep our pipes open.
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return e;

    // The process ignores SIGPIPE; an ignored disposition survives exec, so the child would get
    // EPIPE instead of the ordinary end when a reader goes away.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t mask;
    sigemptyset(&mask);
    if (int e = posix_spawnattr_setsigdefault(&attr_, &defaults)) return e;
    if (int e = posix_spawnattr_setsigmask(&attr_, &mask)) return e;
    // A group of its own, so that it can be stopped with everything it starts.
    if (int e = posix_spawnattr_setpgroup(&attr_, 0)) return e;
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

using Clock = std::chrono::steady_clock;

// The groups of every child still running, for the exit path. Never destroyed: workers may still
// be running when static objects would be torn down.
struct LiveGroups {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<pid_t> groups;
  bool closing = false;
};

LiveGroups& live_groups() {
  static auto* groups = new LiveGroups();
  return *groups;
}

bool closing() {
  LiveGroups& live = live_groups();
  std::lock_guard lock(live.mutex);
  return live.closing;
}

// Milliseconds until `until`, at most `step`, as poll takes them.
int poll_timeout(Clock::time_point until, std::chrono::milliseconds step = std::chrono::hours(24)) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  left = std::clamp(left, std::chrono::milliseconds::zero(), std::min(step, std::chrono::milliseconds(INT_MAX)));
  return static_cast<int>(left.count());
}

// The child, watched without reaping it until the end: an unreaped child keeps its process ID, and
// so its group's, from being handed to another process while we may still signal the group.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

  // Without a pidfd (an old kernel) the end is looked for at this interval.
  static constexpr std::chrono::milliseconds kCheckStep{10};

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_.get(); }
  // How long a poll may wait before the end must be looked for again.
  std::chrono::milliseconds step() const { return pidfd_.ok() ? std::chrono::hours(24) : kCheckStep; }

  bool ended() {
    if (ended_) return true;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno != EINTR) return ended_ = true;  // not ours to wait for: nothing left to watch
    }
    ended_ = info.si_pid == pid_;
    return ended_;
  }

  // Waits for the end until `until`; true when it came.
  bool wait_end(Clock::time_point until) {
    while (!ended()) {
      if (Clock::now() >= until) return false;
      pollfd p{pidfd_.get(), POLLIN, 0};
      poll(&p, pidfd_.ok() ? 1 : 0, poll_timeout(until, step()));
    }
    return true;
  }

  // Blocks until the child has ended and takes its status.
  void reap(ProcessRun& run) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    pidfd_.reset();
    if (waited != pid_) return;  // the end is unknown: neither exited nor signalled
    if (WIFEXITED(status)) {
      run.exited = true;
      run.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.term_signal = WTERMSIG(status);
    }
  }

 private:
  pid_t pid_;
  Fd pidfd_;
  bool ended_ = false;
};

// Reads both streams together, so that a child blocked on a full stderr pipe never waits for us
// while we wait on its stdout, until the child has ended and both streams are closed, the child
// has been gone for the linger time, or a limit is reached.
ProcessStop drain(Child& child, Fd& out_fd, Fd& err_fd, ProcessRun& run, const ProcessLimits& limits) {
  struct Stream {
    Fd* fd;
    std::string* sink;
  };
  const Clock::time_point deadline = Clock::now() + limits.time_limit;
  Clock::time_point linger_until{};
  bool ended = false;
  char buf[65536];
  for (;;) {
    if (!ended && child.ended()) {
      ended = true;
      linger_until = Clock::now() + limits.linger;
    }
    if (closing()) return ProcessStop::Shutdown;
    bool streams_open = out_fd.ok() || err_fd.ok();
    if (ended && (!streams_open || Clock::now() >= linger_until)) return ProcessStop::None;
    if (!ended && Clock::now() >= deadline) return ProcessStop::TimeLimit;

    pollfd fds[3];
    Stream streams[2];
    nfds_t n = 0;
    for (Stream s : {Stream{&out_fd, &run.out}, Stream{&err_fd, &run.err}}) {
      if (!s.fd->ok()) continue;
      fds[n] = {s.fd->get(), POLLIN, 0};
      streams[n++] = s;
    }
    nfds_t watched = n;
    if (!ended && child.pidfd() >= 0) fds[watched++] = {child.pidfd(), POLLIN, 0};
    int timeout = ended ? poll_timeout(linger_until) : poll_timeout(deadline, child.step());
    if (poll(fds, watched, timeout) < 0) {
      if (errno == EINTR) continue;
      out_fd.reset();
      err_fd.reset();
      run.output_complete = false;
      continue;  // the child's end and the limits still decide
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        std::string& sink = *streams[i].sink;
        std::size_t room = limits.output_cap - std::min(limits.output_cap, sink.size());
        sink.append(buf, std::min(room, static_cast<std::size_t>(got)));
        if (static_cast<std::size_t>(got) > room) return ProcessStop::OutputCap;
      } else if (got == 0) {
        streams[i].fd->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        streams[i].fd->reset();
        run.output_complete = false;
      }
    }
  }
}

// True while any process of the group exists (one we may not signal included).
bool group_exists(pid_t group) { return kill(-group, 0) == 0 || errno == EPERM; }

// Ends the child's whole group: terminate, then kill what is left after the grace. The child is
// reaped first; the rest of the group are not our children, so they are watched through the group.
void end_group(Child& child, ProcessRun& run, std::chrono::milliseconds grace) {
  const pid_t group = child.pid();
  const Clock::time_point until = Clock::now() + grace;
  if (!child.ended()) {
    kill(-group, SIGTERM);
    if (!child.wait_end(until)) kill(-group, SIGKILL);
  }
  child.reap(run);
  auto wait_gone = [group](Clock::time_point limit) {
    while (group_exists(group) && Clock::now() < limit) poll(nullptr, 0, poll_timeout(limit, Child::kCheckStep));
    return !group_exists(group);
  };
  if (!group_exists(group)) return;
  kill(-group, SIGTERM);
  if (wait_gone(until)) return;
  kill(-group, SIGKILL);
  // A kill takes effect a moment later; the caller is told the group is gone only once it is.
  wait_gone(Clock::now() + grace);
}

}  // namespace

ProcessRun run_process(const std::vector<std::string>& argv, const ProcessLimits& limits) {
  ProcessRun run;
  if (argv.empty()) {
    run.start_error = ENOENT;
    return run;
  }
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) {
      run.start_error = EINVAL;
      return run;
    }
  }

  Fd out_r, out_w, err_r, err_w;
  if (int e = make_pipe(out_r, out_w)) return run.start_error = e, run;
  if (int e = make_pipe(err_r, err_w)) return run.start_error = e, run;

  SpawnSetup setup;
  if (int e = setup.prepare(out_w.get(), err_w.get())) return run.start_error = e, run;

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (const std::string& arg : argv) cargv.push_back(const_cast<char*>(arg.c_str()));
  cargv.push_back(nullptr);

  LiveGroups& live = live_groups();
  pid_t pid = -1;
  {
    // Started and registered in one step, so that the exit path misses no child.
    std::lock_guard lock(live.mutex);
    if (live.closing) return run.start_error = ECANCELED, run;
    // glibc reports a failed exec (a missing program included) as the spawn's own error.
    if (int e = posix_spawnp(&pid, cargv[0], setup.actions(), setup.attr(), cargv.data(), environ)) {
      run.start_error = e;
      return run;
    }
    live.groups.insert(pid);
  }
  run.started = true;
  run.pid = pid;
  // Only the child may hold the write ends, or the reads below would never see the end.
  out_w.reset();
  err_w.reset();

  Child child(pid);
  run.stopped = drain(child, out_r, err_r, run, limits);
  // Closed first: a writer blocked on a full pipe then fails and can end.
  out_r.reset();
  err_r.reset();
  end_group(child, run, limits.grace);
  {
    std::lock_guard lock(live.mutex);
    live.groups.erase(pid);
  }
  live.changed.notify_all();
  return run;
}

void stop_all_processes(std::chrono::milliseconds grace) {
  LiveGroups& live = live_groups();
  std::unique_lock lock(live.mutex);
  live.closing = true;
  for (pid_t group : live.groups) kill(-group, SIGTERM);
  live.changed.wait_for(lock, grace, [&] { return live.groups.empty(); });
  for (pid_t group : live.groups) kill(-group, SIGKILL);
}

void reopen_processes() {
  LiveGroups& live = live_groups();
  std::lock_guard lock(live.mutex);
  live.closing = false;
}

}  // namespace orvane
