// orvane-tool-reaper GRACE_MS PROGRAM [ARGUMENT...]: the reaper of one run of an external program
// (platform/linux/tool_reaper.h), started by the core with its descriptors 0 to 4 in place.
#include <cstdlib>

#include "platform/linux/tool_reaper.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  char* end = nullptr;
  long grace = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || grace < 0 || grace > 86'400'000) return 2;
  orvane::tool_reaper::run_arranged(argv + 2, environ, static_cast<int>(grace));
}
