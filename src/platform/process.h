#pragma once
// Running an external program as a child process and capturing what it prints.
#include <string>
#include <vector>

namespace orvane {

// How one run ended. A program that cannot be started is told apart from one that ran and exited
// with 127, which a shell would report the same way.
struct ProcessRun {
  bool started = false;
  int start_error = 0;   // errno of the failed start, when !started
  bool exited = false;   // ended through exit (not by a signal)
  int exit_status = 0;   // when exited
  int term_signal = 0;   // when killed by a signal
  std::string out;       // standard output, in full
  std::string err;       // standard error, in full
  bool output_complete = true;  // false when reading a stream failed before its end

  // Started, ended by exit with status 0, and everything it printed was read.
  bool succeeded() const { return started && exited && exit_status == 0 && output_complete; }
};

// Runs argv[0] (looked up on the search path of the process) with argv, the environment and the
// working directory of the process, standard input from /dev/null, and both output streams
// captured. No shell is involved and there is no time limit: the call returns when the child has
// ended and closed both streams. Never throws for a failing child; an empty argv is a failed start.
ProcessRun run_process(const std::vector<std::string>& argv);

}  // namespace orvane
