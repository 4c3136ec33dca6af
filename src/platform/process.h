#pragma once
// Running an external program as a child process and capturing what it prints; this process's own
// children, and replacing its program.
#include <chrono>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane {

// What one run may take. A child that outlasts its limit, or prints more than the cap on either
// stream, is stopped with everything it started.
struct ProcessLimits {
  std::chrono::milliseconds time_limit{60'000};
  // Between the terminate request and the kill, for the group to end on its own.
  std::chrono::milliseconds grace{2'000};
  // How long reading goes on once the child itself has exited: a program it left running in the
  // background may hold the pipes open for as long as it likes.
  std::chrono::milliseconds linger{250};
  std::size_t output_cap = std::size_t{16} << 20;  // bytes per stream
};

// Why a run was ended by us rather than by the child.
enum class ProcessStop { None, TimeLimit, OutputCap, Shutdown };

// How one run ended. A program that cannot be started is told apart from one that ran and exited
// with 127, which a shell would report the same way.
struct ProcessRun {
  bool started = false;
  int start_error = 0;   // errno of the failed start, when !started
  pid_t pid = -1;        // the child, which also names its process group
  bool exited = false;   // ended through exit (not by a signal)
  int exit_status = 0;   // when exited
  int term_signal = 0;   // when killed by a signal
  ProcessStop stopped = ProcessStop::None;
  std::string out;       // standard output, up to the cap
  std::string err;       // standard error, up to the cap
  bool output_complete = true;  // false when reading a stream failed before its end

  // Started, ended by exit with status 0 on its own, and everything it printed was read.
  bool succeeded() const {
    return started && stopped == ProcessStop::None && exited && exit_status == 0 && output_complete;
  }
};

// Runs argv[0] (looked up on the search path of the process) with argv, the environment and the
// working directory of the process, standard input from /dev/null, and both output streams
// captured. No shell is involved. The child leads a process group of its own, below a reaper
// process of its run that every program the child starts stays below, whatever session or group it
// moves to: whatever of them is still running when the call returns is stopped (terminate, then
// kill after the grace), so the call leaves no process, thread or descriptor behind. Never throws
// for a failing child; an empty argv is a failed start, and so is every start from
// stop_all_processes to reopen_processes.
ProcessRun run_process(const std::vector<std::string>& argv, const ProcessLimits& limits = {});

// The exit path of the process: stops every run still going with all it started (terminate, then
// kill after `grace`) and refuses later starts. Their callers return with ProcessStop::Shutdown.
void stop_all_processes(std::chrono::milliseconds grace = std::chrono::milliseconds{2'000});
// Accepts starts again, when the exit did not happen after all (a relaunch whose exec failed).
void reopen_processes();

// Replaces the program of this process with `executable` run with `argv`; the process, its ID and
// its children stay. Returns only when that failed, with the errno.
int replace_program(const std::string& executable, const std::vector<std::string>& argv);

// The processes whose parent is this process now, read from /proc (none where it cannot be read).
std::vector<pid_t> child_processes();

namespace process_testing {
// Starts every run's reaper as a copy of this process, as when the reaper's executable is missing.
void fork_reapers(bool on);
}  // namespace process_testing

}  // namespace orvane
