/*
 * Parses the sizes Docker prints and formats byte counts, using from_chars and to_chars so the
 * locale plays no part. A size is cut at its first '(' and split at its first letter into a number
 * and a unit. The number is read as a fixed decimal and scaled by a case-insensitive unit table.
 */
#include "cleanup/docker_size.h"

#include <glib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "cleanup/devtool_text.h"

namespace orvane {

namespace {

// ASCII letters are tested by hand; beyond ASCII, GLib's alphabetic test decides.
bool is_letter(char32_t c) { return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : g_unichar_isalpha(c); }

// The number part as a double: an optional sign, digits and a point; false for anything else.
bool read_decimal(std::string_view text, double& value) {
  // from_chars takes no leading '+', so it is removed here; a lone "+" is then unreadable.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (end != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // No exponent can occur here (a letter ends the number), so only a long run of digits before
    // the point overflows; a long run of zeros after it underflows towards 0.
    bool negative = text.front() == '-';
    bool overflow = false;
    for (char c : text) {
      if (c == '.') break;
      if (c >= '1' && c <= '9') overflow = true;
    }
    // An infinity saturates later in parse_docker_size: +inf to UINT64_MAX, and -inf to 0.
    value = overflow ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
    return true;
  }
  return ec == std::errc();
}

double unit_multiplier(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, double>, 9> kUnits{{
      {"b", 1.0},
      {"kb", 1e3},
      {"mb", 1e6},
      {"gb", 1e9},
      {"tb", 1e12},
      {"kib", 1024.0},
      {"mib", 1048576.0},
      {"gib", 1073741824.0},
      {"tib", 1099511627776.0},
  }};
  std::string lower(unit);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [name, factor] : kUnits)
    if (lower == name) return factor;
  // An unknown or empty unit multiplies by 1, so "512" is 512 bytes.
  return 1.0;
}

}  // namespace

std::uint64_t parse_docker_size(std::string_view text) {
  // "1.5GB (50%)" becomes "1.5GB".
  text = trim_space(text.substr(0, text.find('(')));
  if (text.empty()) return 0;

  std::size_t split = text.size();
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t at = pos;
    // The split falls before the first letter: in "1.5GB" at 3, giving "1.5" and "GB".
    if (is_letter(next_code_point(text, pos))) {
      split = at;
      break;
    }
  }
  double number = 0;
  // An unreadable number, as in "abc" where the number text is empty, gives 0.
  if (!read_decimal(trim_space(text.substr(0, split)), number)) number = 0;
  double product = number * unit_multiplier(trim_space(text.substr(split)));

  if (!(product >= 0)) return 0;  // negative or NaN
  // 2^64 is the first double past the uint64 range, so values from there on saturate; below it,
  // the cast drops the fraction.
  if (product >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(product);
}

std::uint64_t parse_reclaimed_space(std::string_view output) {
  static constexpr std::string_view kMarker = "reclaimed space:";
  while (!output.empty()) {
    std::size_t eol = output.find('\n');
    std::string_view line = output.substr(0, eol);
    if (std::size_t at = line.find(kMarker); at != std::string_view::npos) {
      std::string_view rest = line.substr(at + kMarker.size());
      // The value stops at a second occurrence of the marker on the same line.
      return parse_docker_size(trim_space(rest.substr(0, rest.find(kMarker))));
    }
    if (eol == std::string_view::npos) break;
    output.remove_prefix(eol + 1);
  }
  return 0;
}

std::string format_decimal_size(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1000.0;
  int divisions = 1;
  // Division stops at TB, so 2^64-1 bytes prints as "18446744.1 TB".
  while (x >= 1000.0 && divisions < 4) {
    x /= 1000.0;
    ++divisions;
  }
  char buf[64];
  // to_chars rounds the exact binary value, an exact tie to the even digit.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1);
  std::string out(buf, ec == std::errc() ? end : buf);
  out += ' ';
  out += kUnits[divisions];
  return out;
}

}  // namespace orvane
