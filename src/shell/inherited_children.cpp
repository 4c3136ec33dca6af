#include "shell/inherited_children.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_reader.h"

namespace orvane {

namespace {

// The parent's ID in /proc/<pid>/stat, after the command name (which may hold spaces and parens).
pid_t parent_of(const char* pid) {
  std::ifstream in(std::string("/proc/") + pid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return -1;
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return -1;
  // ") S 1234 ..." : the state, then the parent.
  return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

std::vector<pid_t> current_children() {
  std::vector<pid_t> children;
  UniqueFd proc;
  std::vector<std::string> names;
  if (platform::open_dir("/proc", platform::FollowLast::yes, proc) != 0 || platform::list_names(proc.get(), names) != 0)
    return children;
  const pid_t self = getpid();
  for (const std::string& name : names) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(name.c_str()) == self) children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return children;
}

}  // namespace

std::size_t adopt_inherited_children() {
  std::vector<pid_t> children = current_children();
  for (pid_t child : children) {
    g_child_watch_add(child, +[](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  }
  return children.size();
}

}  // namespace orvane
