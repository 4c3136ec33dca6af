#pragma once
// Random bytes from the kernel, for what must not be guessed.
#include <span>

namespace orvane::platform {

// Fills `out` from the kernel's random source, waiting, once after boot, until that is seeded. 0, or
// the errno.
int random_bytes(std::span<unsigned char> out);

}  // namespace orvane::platform
