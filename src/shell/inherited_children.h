#pragma once
// Children this process holds from before its last exec. A relaunch replaces the program but keeps
// the process, so the old web view's processes and a tool that was still running become children
// of the fresh start, which no code of it would ever wait for.
#include <cstddef>

namespace orvane {

// Hands every current child to the main loop, which collects each one's end as it comes (through a
// child watch of its own, so the web view's watches on the children it starts later are not
// touched). Called at the start of main, before this program starts a child of its own: then every
// child is an inherited one. Returns how many there were.
std::size_t adopt_inherited_children();

}  // namespace orvane
