/*
 * Gives each current child a GLib child watch whose callback only closes the pid, so ended
 * children are reaped.
 */
#include "shell/inherited_children.h"

#include <glib.h>

#include <vector>

#include "platform/process.h"

namespace orvane {

std::size_t adopt_inherited_children() {
  std::vector<pid_t> children = child_processes();
  for (pid_t child : children) {
    g_child_watch_add(child, +[](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  }
  return children.size();
}

}  // namespace orvane
