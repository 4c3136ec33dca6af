/*
 * Fills the buffer from the kernel's random source, returning 0 or the errno of the failed call.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace orvane::platform {

int random_bytes(std::span<unsigned char> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    // A call may return fewer bytes than asked, so each one continues where the last stopped.
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace orvane::platform
