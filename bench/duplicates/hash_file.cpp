// Hashes each file given with the duplicate search's hasher (one thread, 64 KiB reads) and prints
// the hash as b3sum does, so the two can be timed against each other.
#include <cstdio>
#include <vector>

#include "analyses/file_hash.h"
#include "platform/regular_file.h"

int main(int argc, char** argv) {
  std::vector<std::uint8_t> buffer(orvane::kHashReadSize);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // As the search reads a candidate: opened once, its whole length hashed.
    orvane::HashOutcome h = orvane::hash_open_file(orvane::platform::RegularFile(argv[i]), buffer, false);
    if (h.kind != orvane::HashOutcome::Kind::Complete) {
      std::fprintf(stderr, "cannot hash %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", orvane::digest_hex(h.digest).c_str(), argv[i]);
  }
  return status;
}
