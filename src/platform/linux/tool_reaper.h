#pragma once
// The process that stands between the core and one run of an external program. It is the child
// subreaper of the program it starts: whatever the program starts, and however that regroups
// (setsid, a double fork), stays below the reaper, for an orphan goes to its nearest subreaper
// rather than to init. So when the run ends, the reaper can end the program's whole descendancy and
// collect every end itself. The core's own process is no subreaper: the web view's processes and
// the children GLib starts keep their parents, and no status is taken from anybody else's wait.
//
// It is its own small executable, started without copying the core (a fork of the window's
// process copies the tables of all its memory and holds the window's page faults meanwhile). Where
// that executable cannot be found, the core forks the same code instead; it runs only
// async-signal-safe calls, as a forked copy of a process with threads must take no lock and not
// allocate.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace orvane::tool_reaper {

// What the reaper tells the core on its status pipe, in records written whole.
enum class Report : std::int32_t {
  Started = 1,      // value: the program's process ID (it leads a process group of its own)
  StartFailed = 2,  // value: the errno of the failed exec or fork
  Ended = 3,        // value: the program's wait status
};

struct Record {
  Report kind;
  std::int32_t value;
};

// The reaper's descriptors: the program's standard streams, the read end of the control pipe and
// the write end of the status pipe. On the control pipe, the core's first byte, or the pipe's end
// (the core closed it, exited or replaced itself), asks for the end of the run: every descendant is
// asked to terminate and, after the grace, killed. A second byte during the grace kills at once.
inline constexpr int kControlFd = 3;
inline constexpr int kStatusFd = 4;

// The parent's process ID in the text of /proc/PID/stat, "pid (name) S parent ...": after the last
// ')', which the name may hold as well; -1 when the text is cut before it. Async-signal-safe, for the
// reaper reads its descendants with it, and the core its own children.
pid_t parent_in_stat(const char* text, std::size_t n);

// For a forked reaper: where the descriptors are in the core's copy.
struct Setup {
  char* const* argv;  // argv[0] is looked up on the search path
  char* const* envp;
  int out_fd;      // the program's standard output
  int err_fd;      // and standard error
  int control_fd;  // read end of the control pipe
  int status_fd;   // write end of the status pipe
  int grace_ms;
};

// The forked reaper's whole life: its descriptors put in place, then run_arranged. Never returns.
[[noreturn]] void run(const Setup& setup);

// The reaper's life once descriptors 0 to 4 are in place and no other is open: starts `argv` and
// sees it, and all it starts, to the end. Never returns.
[[noreturn]] void run_arranged(char* const* argv, char* const* envp, int grace_ms);

}  // namespace orvane::tool_reaper
