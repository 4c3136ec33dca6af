#pragma once
// What a process holds that a child run must give back: descriptors, threads, and the processes of
// a child's group.
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace orvane::test {

std::size_t open_descriptors();  // entries of /proc/self/fd
std::size_t threads();           // entries of /proc/self/task
// Processes of group `group` that have not ended (zombies are ended).
std::size_t live_group_members(pid_t group);
// True while process `pid` exists and is no zombie.
bool process_alive(pid_t pid);

}  // namespace orvane::test
