#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "platform/dir_reader.h"
#include "platform/linux/tool_reaper.h"
#include "platform/small_file.h"

extern char** environ;

namespace orvane {

namespace {

using Fd = UniqueFd;
using Clock = std::chrono::steady_clock;

// The reaper's descriptors 0 to 4 are set in order, each from a pipe end; an end that was itself
// one of those numbers would be overwritten before its turn (with a standard descriptor of the
// process closed, pipe2 hands out 1 or 2).
constexpr int kFirstFreeFd = 5;

// A line of /proc/PID/stat is some 300 bytes; a command name is at most 15 of them.
constexpr std::size_t kStatLimit = 4096;

// A close-on-exec pipe whose ends are never below kFirstFreeFd.
int make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  for (Fd* end : {&read_end, &write_end}) {
    if (end->get() >= kFirstFreeFd) continue;
    int moved = fcntl(end->get(), F_DUPFD_CLOEXEC, kFirstFreeFd);
    if (moved < 0) return errno;
    end->reset(moved);
  }
  return 0;
}

// The runs still going, by their reaper, with the write end of its control pipe (-1 once the run
// has closed it), for the exit path. Never destroyed: workers may still be running when static
// objects would be torn down.
struct LiveRuns {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<pid_t, int> runs;
  bool closing = false;
};

LiveRuns& live_runs() {
  static auto* runs = new LiveRuns();
  return *runs;
}

bool closing() {
  LiveRuns& live = live_runs();
  std::lock_guard lock(live.mutex);
  return live.closing;
}

// Asks a run's reaper to end the run or, asked before, to kill what is left of it at once.
void nudge(int control) {
  const char byte = 'x';
  while (write(control, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Milliseconds until `until`, as poll takes them.
int poll_timeout(Clock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
  left = std::clamp(left, std::chrono::milliseconds::zero(), std::chrono::milliseconds(INT_MAX));
  return static_cast<int>(left.count());
}

// The status pipe of one run's reaper: the program's start, then its end.
class ReaperStatus {
 public:
  explicit ReaperStatus(Fd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }
  bool start_told() const { return start_told_; }
  // The reaper told the program's end, or went without telling it: the end is then unknown,
  // neither exited nor signalled.
  bool ended() const { return ended_; }

  // One read of what the reaper wrote (blocking when nothing is there).
  void read_some(ProcessRun& run) {
    ssize_t got = read(fd_.get(), buffer_ + held_, sizeof buffer_ - held_);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
      fd_.reset();
      ended_ = true;
      return;
    }
    held_ += static_cast<std::size_t>(got);
    while (held_ >= sizeof(tool_reaper::Record)) {
      tool_reaper::Record record;
      std::memcpy(&record, buffer_, sizeof record);
      held_ -= sizeof record;
      std::memmove(buffer_, buffer_ + sizeof record, held_);
      take(record, run);
    }
  }

  void read_to_end(ProcessRun& run) {
    while (fd_.ok()) read_some(run);
  }

 private:
  void take(const tool_reaper::Record& record, ProcessRun& run) {
    switch (record.kind) {
      case tool_reaper::Report::Started:
        start_told_ = true;
        run.started = true;
        run.pid = record.value;
        break;
      case tool_reaper::Report::StartFailed:
        start_told_ = true;
        run.start_error = record.value;
        ended_ = true;
        break;
      case tool_reaper::Report::Ended:
        ended_ = true;
        if (WIFEXITED(record.value)) {
          run.exited = true;
          run.exit_status = WEXITSTATUS(record.value);
        } else if (WIFSIGNALED(record.value)) {
          run.term_signal = WTERMSIG(record.value);
        }
        break;
    }
  }

  Fd fd_;
  char buffer_[4 * sizeof(tool_reaper::Record)];
  std::size_t held_ = 0;
  bool start_told_ = false;
  bool ended_ = false;
};

// Reads both streams together, so that a program blocked on a full stderr pipe never waits for us
// while we wait on its stdout, until the program has ended and both streams are closed, it has been
// gone for the linger time, or a limit is reached.
ProcessStop drain(ReaperStatus& status, Fd& out_fd, Fd& err_fd, ProcessRun& run, const ProcessLimits& limits) {
  struct Stream {
    Fd* fd;
    std::string* sink;
  };
  const Clock::time_point deadline = Clock::now() + limits.time_limit;
  Clock::time_point linger_until{};
  bool ended = false;
  char buf[65536];
  for (;;) {
    if (!ended && status.ended()) {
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
    if (!ended) fds[watched++] = {status.fd(), POLLIN, 0};
    if (poll(fds, watched, poll_timeout(ended ? linger_until : deadline)) < 0) {
      if (errno == EINTR) continue;
      out_fd.reset();
      err_fd.reset();
      run.output_complete = false;
      continue;  // the program's end and the limits still decide
    }
    if (watched > n && fds[n].revents) status.read_some(run);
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

std::atomic<bool> forced_fork{false};

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The reaper's executable, looked for once: beside ours (the build's programs), in the libexec
// folder of the prefix ours is installed in, and where the build put it (for the build's programs
// in other folders, the tests). Empty when there is none.
const std::string& reaper_executable() {
  static const std::string found = [] {
    std::string ours(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", ours.data(), ours.size());
    std::vector<std::string> candidates;
    if (n > 0) {
      ours.resize(static_cast<std::size_t>(n));
      const std::string folder = ours.substr(0, ours.rfind('/') + 1);
      candidates.push_back(folder + "orvane-tool-reaper");
      candidates.push_back(folder + ORVANE_REAPER_FROM_BINDIR);
    }
    candidates.push_back(ORVANE_REAPER_BUILT);
    for (const std::string& path : candidates)
      if (executable_file(path)) return path;
    return std::string();
  }();
  return found;
}

// Starts the reaper's executable with descriptors 0 to 4 in place: 0 on /dev/null, then the
// program's streams, the control pipe and the status pipe.
int spawn_reaper(const std::string& executable, const std::vector<std::string>& argv, int grace_ms,
                 const int (&fds)[4], pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  for (int i = 0; i < 4 && !e; ++i) e = posix_spawn_file_actions_adddup2(&actions, fds[i], i + 1);
  if (!e) e = posix_spawn_file_actions_addclosefrom_np(&actions, kFirstFreeFd);
  sigset_t none;
  sigemptyset(&none);
  if (!e) e = posix_spawnattr_setsigmask(&attr, &none);
  if (!e) e = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  if (!e) {
    std::vector<std::string> words = {"orvane-tool-reaper", std::to_string(grace_ms)};
    words.insert(words.end(), argv.begin(), argv.end());
    std::vector<char*> cwords;
    for (std::string& w : words) cwords.push_back(w.data());
    cwords.push_back(nullptr);
    e = posix_spawn(&pid, executable.c_str(), &actions, &attr, cwords.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return e;
}

// Waits for the reaper, which exits once every descendant of the program has ended.
void collect_reaper(pid_t reaper) {
  while (waitpid(reaper, nullptr, 0) < 0 && errno == EINTR) {
  }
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

  Fd out_r, out_w, err_r, err_w, control_r, control_w, status_r, status_w;
  for (auto [r, w] : {std::pair{&out_r, &out_w}, std::pair{&err_r, &err_w}, std::pair{&control_r, &control_w},
                      std::pair{&status_r, &status_w}})
    if (int e = make_pipe(*r, *w)) return run.start_error = e, run;

  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (const std::string& arg : argv) cargv.push_back(const_cast<char*>(arg.c_str()));
  cargv.push_back(nullptr);
  const tool_reaper::Setup setup{cargv.data(), environ,          out_w.get(), err_w.get(), control_r.get(),
                                 status_w.get(), static_cast<int>(std::min<long long>(limits.grace.count(), INT_MAX))};

  LiveRuns& live = live_runs();
  pid_t reaper = -1;
  {
    // Started and registered in one step, so that the exit path misses no run.
    std::lock_guard lock(live.mutex);
    if (live.closing) return run.start_error = ECANCELED, run;
    const std::string& executable = reaper_executable();
    if (!executable.empty() && !forced_fork) {
      const int fds[4] = {out_w.get(), err_w.get(), control_r.get(), status_w.get()};
      if (int e = spawn_reaper(executable, argv, setup.grace_ms, fds, reaper)) return run.start_error = e, run;
    } else {
      // The same reaper as a copy of this process, slower the larger the process is.
      reaper = fork();
      if (reaper == 0) tool_reaper::run(setup);
      if (reaper < 0) return run.start_error = errno, run;
    }
    live.runs[reaper] = control_w.get();
  }
  // Only the reaper and the program may hold these ends, or the reads below would never see the end.
  out_w.reset();
  err_w.reset();
  control_r.reset();
  status_w.reset();

  ReaperStatus status(std::move(status_r));
  while (!status.start_told() && !status.ended()) status.read_some(run);
  if (!run.started && run.start_error == 0) run.start_error = ECHILD;  // the reaper went without a word
  if (run.started) {
    run.stopped = drain(status, out_r, err_r, run, limits);
    // Closed first: a writer blocked on a full pipe then fails and can end.
    out_r.reset();
    err_r.reset();
  }
  {
    // Out of the exit path's reach before it is closed, so that no byte goes to a reused descriptor.
    std::lock_guard lock(live.mutex);
    live.runs[reaper] = -1;
    control_w.reset();
  }
  status.read_to_end(run);
  collect_reaper(reaper);
  {
    std::lock_guard lock(live.mutex);
    live.runs.erase(reaper);
  }
  live.changed.notify_all();
  return run;
}

void stop_all_processes(std::chrono::milliseconds grace) {
  LiveRuns& live = live_runs();
  std::unique_lock lock(live.mutex);
  live.closing = true;
  for (auto [reaper, control] : live.runs)
    if (control >= 0) nudge(control);
  live.changed.wait_for(lock, grace, [&] { return live.runs.empty(); });
  for (auto [reaper, control] : live.runs)
    if (control >= 0) nudge(control);
}

namespace process_testing {

void fork_reapers(bool on) { forced_fork = on; }

}  // namespace process_testing

void reopen_processes() {
  LiveRuns& live = live_runs();
  std::lock_guard lock(live.mutex);
  live.closing = false;
}

int replace_program(const std::string& executable, const std::vector<std::string>& argv) {
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  execv(executable.c_str(), args.data());
  return errno;
}

std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  UniqueFd proc;
  std::vector<std::string> names;
  if (platform::open_dir("/proc", platform::FollowLast::yes, proc) != 0 || platform::list_names(proc.get(), names) != 0)
    return children;
  const pid_t self = getpid();
  for (const std::string& name : names) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    if (platform::read_small_file("/proc/" + name + "/stat", kStatLimit, platform::FileLinks::follow, stat) != 0)
      continue;
    if (tool_reaper::parent_in_stat(stat.data(), stat.size()) == self)
      children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return children;
}

}  // namespace orvane
