#include "platform/volume.h"

#include <sys/statvfs.h>

#include <limits>
#include <string>

#include "common/utf8.h"

namespace orvane::platform {

namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> volume_stats(std::string_view path) {
  std::string text = lossy_utf8(path);
  if (text.find('\0') != std::string::npos) return {0, 0};
  struct statvfs st;
  if (statvfs(text.c_str(), &st) != 0) return {0, 0};
  return {saturating_mul(st.f_frsize, st.f_blocks), saturating_mul(st.f_frsize, st.f_bavail)};
}

}  // namespace orvane::platform
