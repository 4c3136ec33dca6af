#pragma once
// Reference hashes from Debian's b3sum, and content that is the same on every run.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace orvane::test {

// b3sum's hash of the file, or nullopt when b3sum is not installed.
inline std::optional<std::string> b3sum_of(const std::string& path) {
  std::string cmd = "b3sum --no-names '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  char buf[128] = {};
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0 || out.size() < 64) return std::nullopt;
  return out.substr(0, 64);
}

// `size` bytes of a seeded xorshift stream.
inline std::string seeded_bytes(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 56);
  }
  return out;
}

}  // namespace orvane::test
