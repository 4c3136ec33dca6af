#include "shell/url_scope.h"

namespace orvane {

namespace {

// Iterative glob with only '*': '?' must stay literal because the settings address carries one.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool url_in_scope(const std::vector<std::string>& patterns, std::string_view url) {
  // Control characters and blanks never belong in a URL handed to another program.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  for (const auto& pattern : patterns)
    if (glob_match(pattern, url)) return true;
  return false;
}

std::string url_not_allowed_text(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

}  // namespace orvane
