/*
 * Makes the launch key from 32 kernel random bytes, each written as two hex digits with the high
 * half first, and compares keys by OR-ing every byte difference.
 */
#include "shell/invocation_key.h"

#include <cstdint>

#include "common/sys_error.h"
#include "platform/random.h"

namespace orvane {

Expected<std::string> make_invocation_key() {
  unsigned char raw[32];
  if (int err = platform::random_bytes(raw)) return Failure{"getrandom: " + system_error_text(err)};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : raw) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Volatile keeps the loop from ending early at the first difference.
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff = diff | static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace orvane
