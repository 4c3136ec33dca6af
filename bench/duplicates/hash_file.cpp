// Hashes each file given with the duplicate search's hasher (one thread, 64 KiB reads) and prints
// the hash as b3sum does, so the two can be timed against each other.
#include <cstdio>
#include <vector>

#include "analyses/file_hash.h"

int main(int argc, char** argv) {
  std::vector<std::uint8_t> buffer(orvane::kHashReadSize);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    auto digest = orvane::hash_file(argv[i], buffer);
    if (!digest) {
      std::fprintf(stderr, "cannot hash %s\n", argv[i]);
      status = 1;
      continue;
    }
    std::printf("%s  %s\n", orvane::digest_hex(*digest).c_str(), argv[i]);
  }
  return status;
}
