#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/process_census.h"

using namespace orvane;
using namespace orvane::test;

namespace {

ProcessRun sh(const std::string& script) { return run_process({"sh", "-c", script}); }

std::set<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

class IgnoredSigpipe {
 public:
  IgnoredSigpipe() { old_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoredSigpipe() { signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

}  // namespace

TEST(Process, CapturesBothStreamsApart) {
  auto run = sh("printf 'to out'; printf 'to err' >&2");
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.succeeded());
  EXPECT_EQ(run.out, "to out");
  EXPECT_EQ(run.err, "to err");
}

// A child that fills one pipe while we would be blocked on the other must not deadlock, whichever
// stream it fills first.
TEST(Process, CapturesMoreThanAPipeFullOnBothStreams) {
  struct Case {
    const char* script;
  } cases[] = {
      {"head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o"},
      {"head -c 2000000 /dev/zero | tr '\\0' o; head -c 3000000 /dev/zero | tr '\\0' e >&2"},
      {"head -c 2000000 /dev/zero | tr '\\0' o & head -c 3000000 /dev/zero | tr '\\0' e >&2; wait"},
  };
  for (const Case& c : cases) {
    auto run = sh(c.script);
    ASSERT_TRUE(run.succeeded()) << c.script;
    EXPECT_EQ(run.out, std::string(2000000, 'o')) << c.script;
    EXPECT_EQ(run.err, std::string(3000000, 'e')) << c.script;
  }
}

TEST(Process, EndsThatAreNotSuccess) {
  struct Case {
    const char* script;
    bool exited;
    int status;
    int signal;
  } cases[] = {
      {"exit 0", true, 0, 0},
      {"exit 1", true, 1, 0},
      {"exit 127", true, 127, 0},
      {"exit 255", true, 255, 0},
      {"kill -KILL $$", false, 0, SIGKILL},
      {"kill -SEGV $$", false, 0, SIGSEGV},
      {"echo partial; kill -TERM $$", false, 0, SIGTERM},
  };
  for (const Case& c : cases) {
    auto run = sh(c.script);
    EXPECT_TRUE(run.started) << c.script;
    EXPECT_EQ(run.exited, c.exited) << c.script;
    EXPECT_EQ(run.exit_status, c.status) << c.script;
    EXPECT_EQ(run.term_signal, c.signal) << c.script;
    EXPECT_EQ(run.succeeded(), c.exited && c.status == 0) << c.script;
  }
}

TEST(Process, ProgramsThatCannotStartAreToldApartFromExit127) {
  ScratchDir dir;
  std::string plain = dir.write_text("not-executable", "#!/bin/sh\nexit 0\n");
  chmod(plain.c_str(), 0644);  // even root cannot execute a file without any execute bit
  dir.mkdir("a-folder");
  // A name is looked up on the search path, where a folder that may not be searched (one of
  // another user's, or the working folder through an empty entry) turns "not found" into EACCES.
  ScopedEnv path("PATH", "/usr/bin:/bin");

  struct Case {
    std::vector<std::string> argv;
    int error;
  } cases[] = {
      {{"orvane-no-such-program-anywhere"}, ENOENT},
      {{dir / "missing"}, ENOENT},
      {{plain}, EACCES},
      {{dir / "a-folder"}, EACCES},
      {{}, ENOENT},
      {{"sh", std::string("-c\0x", 4)}, EINVAL},
  };
  for (const Case& c : cases) {
    auto run = run_process(c.argv);
    EXPECT_FALSE(run.started) << (c.argv.empty() ? "<empty>" : c.argv[0]);
    EXPECT_EQ(run.start_error, c.error) << (c.argv.empty() ? "<empty>" : c.argv[0]);
    EXPECT_FALSE(run.succeeded());
  }

  // A real program that exits with 127 ran: that is a failure of another kind.
  auto real = sh("exit 127");
  EXPECT_TRUE(real.started);
  EXPECT_EQ(real.start_error, 0);
  EXPECT_EQ(real.exit_status, 127);
}

TEST(Process, LooksTheProgramUpOnTheSearchPath) {
  ScratchDir dir;
  std::string tool = dir.write_text("bin/orvane-probe-tool", "#!/bin/sh\nprintf 'found %s' \"$1\"\n");
  chmod(tool.c_str(), 0755);
  {
    ScopedEnv path("PATH", dir / "bin");
    auto run = run_process({"orvane-probe-tool", "it"});
    ASSERT_TRUE(run.succeeded());
    EXPECT_EQ(run.out, "found it");
  }
  {
    ScopedEnv path("PATH", "/usr/bin:/bin");
    auto run = run_process({"orvane-probe-tool"});
    EXPECT_FALSE(run.started);
    EXPECT_EQ(run.start_error, ENOENT);
  }
}

TEST(Process, ChildGetsTheEnvironmentWorkingFolderAndEmptyInput) {
  ScratchDir dir;
  ScopedEnv probe("ORVANE_PROBE", "some value");
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto run = sh("printf '%s|' \"$ORVANE_PROBE\"; pwd -P; cat; readlink /proc/self/fd/0");
  ASSERT_EQ(chdir(old_cwd), 0);

  ASSERT_TRUE(run.succeeded()) << run.err;
  char real[4096];
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  EXPECT_EQ(run.out, "some value|" + std::string(real) + "\n/dev/null\n");
}

TEST(Process, ChildHasTheDefaultSigpipeEvenWhenWeIgnoreIt) {
  IgnoredSigpipe ignored;
  // With SIGPIPE inherited as ignored, `yes` would see EPIPE and complain on stderr.
  auto run = sh("yes | head -c 1 >/dev/null");
  ASSERT_TRUE(run.succeeded());
  EXPECT_EQ(run.err, "");

  auto status = run_process({"grep", "^SigIgn:", "/proc/self/status"});
  ASSERT_TRUE(status.succeeded());
  std::string hex = status.out.substr(status.out.find(':') + 1);
  unsigned long long mask = std::stoull(hex, nullptr, 16);
  EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << status.out;
}

TEST(Process, ChildInheritsNoDescriptorsBeyondTheStandardThree) {
  // A descriptor some other code opened without close-on-exec.
  int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  int high = dup2(leaky, 77);
  ASSERT_EQ(high, 77);

  auto run = run_process({"ls", "/proc/self/fd"});
  close(leaky);
  close(high);
  ASSERT_TRUE(run.succeeded());
  // ls itself holds one descriptor for the listing.
  for (const std::string& fd : words(run.out)) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2" || fd == "3") << fd;
}

TEST(Process, RunsSideBySideWithoutMixingStreams) {
  constexpr int kThreads = 8;
  std::vector<ProcessRun> runs(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&runs, i] {
      std::string n = std::to_string(i);
      runs[i] = sh("head -c 200000 /dev/zero | tr '\\0' x; printf " + n + "; printf e" + n + " >&2");
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(runs[i].succeeded());
    EXPECT_EQ(runs[i].out, std::string(200000, 'x') + std::to_string(i));
    EXPECT_EQ(runs[i].err, "e" + std::to_string(i));
  }
}

namespace {

using namespace std::chrono_literals;

ProcessLimits limits(std::chrono::milliseconds time_limit, std::size_t cap = std::size_t{1} << 20) {
  ProcessLimits l;
  l.time_limit = time_limit;
  l.grace = 100ms;
  l.linger = 50ms;
  l.output_cap = cap;
  return l;
}

// Long enough that a child which ends by itself never meets it, even on a loaded machine.
constexpr auto kAmple = std::chrono::milliseconds(60'000);

}  // namespace

// Whatever way a run ends, the process gets back every descriptor and thread, and nothing of the
// child's group is left running.
TEST(ProcessLimits, StopsTheWholeGroupAtTheLimits) {
  struct Case {
    const char* script;
    ProcessLimits limits;
    ProcessStop stopped;
    int signal;  // how the child ended, when it is certain
  } cases[] = {
      {"sleep 100000", limits(200ms), ProcessStop::TimeLimit, SIGTERM},
      {"sleep 100000 & sleep 100000 & wait", limits(200ms), ProcessStop::TimeLimit, SIGTERM},
      {"trap '' TERM; sleep 100000", limits(200ms), ProcessStop::TimeLimit, SIGKILL},
      {"exec >/dev/null 2>&1; sleep 100000", limits(200ms), ProcessStop::TimeLimit, SIGTERM},
      {"cat /dev/zero", limits(kAmple), ProcessStop::OutputCap, 0},
      {"cat /dev/zero >&2", limits(kAmple), ProcessStop::OutputCap, 0},
      {"trap '' TERM PIPE; cat /dev/zero", limits(kAmple), ProcessStop::OutputCap, 0},
  };
  for (const Case& c : cases) {
    std::size_t fds = open_descriptors();
    std::size_t tasks = threads();
    auto run = run_process({"sh", "-c", c.script}, c.limits);
    EXPECT_TRUE(run.started) << c.script;
    EXPECT_EQ(run.stopped, c.stopped) << c.script;
    EXPECT_FALSE(run.succeeded()) << c.script;
    if (c.signal) EXPECT_EQ(run.term_signal, c.signal) << c.script;
    if (c.stopped == ProcessStop::OutputCap) EXPECT_EQ(run.out.size() + run.err.size(), c.limits.output_cap) << c.script;
    EXPECT_EQ(live_group_members(run.pid), 0u) << c.script;
    EXPECT_EQ(open_descriptors(), fds) << c.script;
    EXPECT_EQ(threads(), tasks) << c.script;
  }
}

// The answer is the child's own: it comes once the child has exited, also when something it
// started in the background still holds the streams, and that something is stopped.
TEST(ProcessLimits, AnswersWhenTheChildExitsAndStopsWhatItLeftRunning) {
  struct Case {
    const char* script;
    int status;
  } cases[] = {
      {"sleep 100000 & echo $!", 0},
      {"sleep 100000 >&2 & echo $!; exit 3", 3},
      {"(trap '' TERM; exec sleep 100000) & echo $!", 0},
  };
  for (const Case& c : cases) {
    std::size_t fds = open_descriptors();
    auto run = run_process({"sh", "-c", c.script}, limits(kAmple));
    EXPECT_EQ(run.stopped, ProcessStop::None) << c.script;
    EXPECT_TRUE(run.exited) << c.script;
    EXPECT_EQ(run.exit_status, c.status) << c.script;
    EXPECT_EQ(run.succeeded(), c.status == 0) << c.script;
    ASSERT_FALSE(run.out.empty()) << c.script;
    EXPECT_FALSE(process_alive(std::stoi(run.out))) << c.script;
    EXPECT_EQ(live_group_members(run.pid), 0u) << c.script;
    EXPECT_EQ(open_descriptors(), fds) << c.script;
  }
}

TEST(ProcessLimits, ExitPathStopsRunningChildrenAndRefusesNewOnes) {
  ScratchDir dir;
  std::string started = dir / "started";
  ProcessRun running;
  std::thread worker([&] { running = run_process({"sh", "-c", "echo > '" + started + "'; sleep 100000"}, limits(kAmple)); });
  for (int i = 0; i < 30'000 && access(started.c_str(), F_OK) != 0; ++i) usleep(1000);
  ASSERT_EQ(access(started.c_str(), F_OK), 0) << "the child never started";

  stop_all_processes(100ms);
  worker.join();
  EXPECT_EQ(running.stopped, ProcessStop::Shutdown);
  EXPECT_FALSE(running.succeeded());
  EXPECT_EQ(live_group_members(running.pid), 0u);

  auto refused = sh("exit 0");
  EXPECT_FALSE(refused.started);
  EXPECT_EQ(refused.start_error, ECANCELED);
  reopen_processes();
  EXPECT_TRUE(sh("exit 0").succeeded());
}

// Programs a child starts in a session (and so a group) of their own, as `docker` helpers may, end
// with the run: when the child exits, when a limit stops it, and on the exit path.
namespace {

// The process IDs a script printed, one a line.
std::vector<pid_t> printed_pids(const std::string& out) {
  std::istringstream in(out);
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

}  // namespace

TEST(ProcessDescendants, ProgramsThatLeaveTheGroupEndWithTheRun) {
  // Each script prints the process ID of every program it leaves behind.
  struct Case {
    const char* name;
    const char* script;
    std::chrono::milliseconds time_limit;
    ProcessStop stopped;
  } cases[] = {
      {"a helper in a session of its own that holds the output", "setsid sleep 100000 & echo $!", kAmple,
       ProcessStop::None},
      {"a helper left by a double fork, its streams closed",
       "setsid sh -c 'sleep 100000 </dev/null >/dev/null 2>&1 & echo $!'", kAmple, ProcessStop::None},
      {"a helper of its own session that ignores the request to terminate",
       "setsid sh -c \"trap '' TERM; exec sleep 100000\" </dev/null >/dev/null 2>&1 & echo $!", kAmple,
       ProcessStop::None},
      {"two generations, each in a session of its own",
       "setsid sh -c 'setsid sleep 100000 </dev/null >/dev/null 2>&1 & echo $!; exec sleep 100000' "
       "</dev/null 2>/dev/null & echo $!",
       kAmple, ProcessStop::None},
      {"a child stopped at its limit, with a helper of its own session",
       "setsid sleep 100000 </dev/null >/dev/null 2>&1 & echo $!; sleep 100000", 300ms, ProcessStop::TimeLimit},
  };
  // The reaper as its own executable, and as a copy of this process where that cannot be found.
  for (bool forked : {false, true}) {
    process_testing::fork_reapers(forked);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (forked ? ", forked reaper" : ""));
      std::size_t fds = open_descriptors();
      std::size_t tasks = threads();
      ProcessRun run = run_process({"sh", "-c", c.script}, limits(c.time_limit));
      EXPECT_EQ(run.stopped, c.stopped);
      std::vector<pid_t> left = printed_pids(run.out);
      ASSERT_FALSE(left.empty()) << run.out << run.err;
      // Ended by the time the call returns: no waiting here.
      for (pid_t pid : left) EXPECT_FALSE(process_alive(pid)) << pid;
      EXPECT_EQ(live_group_members(run.pid), 0u);
      EXPECT_EQ(open_descriptors(), fds);
      EXPECT_EQ(threads(), tasks);
    }
  }
  process_testing::fork_reapers(false);
}

TEST(ProcessDescendants, TheExitPathEndsAHelperOfItsOwnSession) {
  ScratchDir dir;
  const std::string pids = dir / "pids";
  ProcessRun running;
  std::thread worker([&] {
    running = run_process(
        {"sh", "-c", "setsid sleep 100000 </dev/null >/dev/null 2>&1 & echo $! > '" + pids + "'; sleep 100000"},
        limits(kAmple));
  });
  std::vector<pid_t> left;
  for (int i = 0; i < 30'000 && left.empty(); ++i) {
    std::this_thread::sleep_for(1ms);
    std::ifstream in(pids);
    for (pid_t pid; in >> pid;) left.push_back(pid);
  }
  ASSERT_EQ(left.size(), 1u) << "the helper never started";

  stop_all_processes(100ms);
  worker.join();
  reopen_processes();
  EXPECT_EQ(running.stopped, ProcessStop::Shutdown);
  EXPECT_FALSE(process_alive(left[0]));
}
