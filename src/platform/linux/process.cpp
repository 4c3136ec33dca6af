#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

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
    return posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Reads both streams together until both are closed, so that a child blocked on a full stderr pipe
// never waits for us while we wait on its stdout. False when a read failed for good.
bool drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  struct Stream {
    Fd* fd;
    std::string* sink;
  };
  bool complete = true;
  char buf[65536];
  while (out_fd.ok() || err_fd.ok()) {
    pollfd fds[2];
    Stream streams[2];
    nfds_t n = 0;
    for (Stream s : {Stream{&out_fd, &out}, Stream{&err_fd, &err}}) {
      if (!s.fd->ok()) continue;
      fds[n] = {s.fd->get(), POLLIN, 0};
      streams[n++] = s;
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      out_fd.reset();
      err_fd.reset();
      return false;
    }
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        streams[i].sink->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0) {
        streams[i].fd->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        streams[i].fd->reset();
        complete = false;
      }
    }
  }
  return complete;
}

}  // namespace

ProcessRun run_process(const std::vector<std::string>& argv) {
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

  pid_t pid = -1;
  // glibc reports a failed exec (a missing program included) as the spawn's own error.
  if (int e = posix_spawnp(&pid, cargv[0], setup.actions(), setup.attr(), cargv.data(), environ)) {
    run.start_error = e;
    return run;
  }
  run.started = true;
  // Only the child may hold the write ends, or the reads below would never see the end.
  out_w.reset();
  err_w.reset();

  run.output_complete = drain(out_r, err_r, run.out, run.err);

  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return run;  // the end is unknown: neither exited nor signalled
  if (WIFEXITED(status)) {
    run.exited = true;
    run.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.term_signal = WTERMSIG(status);
  }
  return run;
}

}  // namespace orvane
