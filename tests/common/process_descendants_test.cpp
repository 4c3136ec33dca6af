// Programs a child starts in a session (and so a group) of their own, as `docker` helpers may, end
// with the run: when the child exits, when a limit stops it, and on the exit path.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/fixture.h"
#include "support/process_census.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

ProcessLimits limits(std::chrono::milliseconds time_limit) {
  ProcessLimits l;
  l.time_limit = time_limit;
  l.grace = 100ms;
  l.linger = 50ms;
  return l;
}

// Long enough that a child which ends by itself never meets it, even on a loaded machine.
constexpr auto kAmple = std::chrono::milliseconds(60'000);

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
