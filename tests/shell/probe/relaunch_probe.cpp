// Relaunches itself as the window does (exec of the same program, children kept) and reports, in
// the fresh start, whether every inherited child was collected and a child of its own still
// reports its own end to its own watch.
//
//   relaunch_probe          starts two children (one that ends at once, one that ends when the old
//                           program is gone), then execs itself with "fresh"
//   relaunch_probe fresh    adopts the inherited children, runs the main loop until none is left,
//                           and prints "adopted N, own child ended with S"
#include <fcntl.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "shell/inherited_children.h"

namespace {

// Our children, zombies included, as /proc lists them.
int count_children() {
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  int n = 0;
  for (std::string pid; in >> pid;) ++n;
  return n;
}

int before_exec(const char* self) {
  if (fork() == 0) _exit(0);  // ends at once: a zombie by the time of the exec
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) return 2;
  if (fork() == 0) {
    // Ends when the old program's end of the pipe closes at the exec, as the web view's processes
    // end when their connection to the window goes.
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(gate[0]);
  execl(self, self, "fresh", static_cast<char*>(nullptr));
  return 3;
}

int fresh() {
  std::size_t adopted = orvane::adopt_inherited_children();

  // A child of the fresh start with its own watch: its status must reach that watch.
  int own_status = -1;
  GPid own = 0;
  const char* argv[] = {"/bin/sh", "-c", "exit 7", nullptr};
  if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &own,
                     nullptr))
    return 4;
  g_child_watch_add(
      own, +[](GPid pid, gint status, gpointer out) {
        *static_cast<int*>(out) = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        g_spawn_close_pid(pid);
      },
      &own_status);

  // Until every child is gone, its end collected; a probe that never gets there is ended by its caller.
  while (count_children() > 0 || own_status < 0) g_main_context_iteration(nullptr, TRUE);
  std::printf("adopted %zu, own child ended with %d\n", adopted, own_status);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "fresh") == 0) return fresh();
  return before_exec(argv[0]);
}
