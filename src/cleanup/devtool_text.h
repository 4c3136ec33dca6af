#pragma once
// Text from the output of external tools, as the developer-tool commands show it.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Decodes one code point of valid UTF-8 at `pos` and advances `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// True for the code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// `text` (valid UTF-8) without white space at either end.
std::string_view trim_space(std::string_view text);

// A message taken from a tool's output: the bytes read as UTF-8 (invalid sequences replaced),
// trimmed, and cut to the first kToolMessageBytes at a whole character. A message says what went
// wrong in a few lines; a tool that prints megabytes of errors must not make a megabyte answer.
inline constexpr std::size_t kToolMessageBytes = 4096;
std::string tool_output_text(std::string_view bytes);

}  // namespace orvane
