/*
 * Reports a volume's total and available bytes from statvfs.
 */
#include "platform/volume.h"

#include <sys/statvfs.h>

#include <string>

#include "common/saturating.h"
#include "common/utf8.h"

namespace orvane::platform {

std::pair<std::uint64_t, std::uint64_t> volume_stats(std::string_view path) {
  std::string text = lossy_utf8(path);
  // An embedded NUL or a failed statvfs gives {0, 0}; the byte products saturate rather than wrap.
  if (text.find('\0') != std::string::npos) return {0, 0};
  struct statvfs st;
  if (statvfs(text.c_str(), &st) != 0) return {0, 0};
  return {saturating_mul(st.f_frsize, st.f_blocks), saturating_mul(st.f_frsize, st.f_bavail)};
}

}  // namespace orvane::platform
