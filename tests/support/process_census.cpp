/*
 * Counts what the current process holds by listing /proc: open descriptors and threads are counted
 * as directory entries. Other processes are inspected through the state letter and process group
 * read from their stat line. A process in state Z or X counts as ended, both when counting a
 * group's live members and when asking whether a single pid is alive.
 */
#include "support/process_census.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace orvane::test {

namespace {

std::size_t entries(const char* folder) {
  std::size_t n = 0;
  if (DIR* dir = opendir(folder)) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

struct Stat {
  char state = 0;
  long group = -1;
};

// State and process group from /proc/<pid>/stat, after the command name in parentheses.
bool read_stat(const std::string& pid, Stat& out) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name in parentheses may itself contain ')' or spaces, so the last ')' marks where
  // the fixed fields start. The state letter sits two characters after it, past the separating
  // space.
  std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  out.state = line[close + 2];
  char* rest = nullptr;
  // The parent pid is parsed only to move `rest` past it, onto the process group field that
  // follows.
  std::strtol(line.c_str() + close + 3, &rest, 10);  // parent
  out.group = std::strtol(rest, nullptr, 10);
  return true;
}

}  // namespace

// The listing itself holds one descriptor while it runs.
std::size_t open_descriptors() { return entries("/proc/self/fd") - 1; }

std::size_t threads() { return entries("/proc/self/task"); }

std::size_t live_group_members(pid_t group) {
  std::size_t n = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (dirent* e = readdir(proc)) {
    std::string_view name = e->d_name;
    // Only names made entirely of digits are process folders; entries such as "self" are skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    Stat st;
    // A process that exits between the listing and the read fails read_stat and is simply not
    // counted.
    if (read_stat(e->d_name, st) && st.group == group && st.state != 'Z' && st.state != 'X') ++n;
  }
  closedir(proc);
  return n;
}

bool process_alive(pid_t pid) {
  Stat st;
  return read_stat(std::to_string(pid), st) && st.state != 'Z' && st.state != 'X';
}

}  // namespace orvane::test
