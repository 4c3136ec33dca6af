/*
 * Turns raw tool output into a short message. The bytes are read as lossy UTF-8, Unicode white
 * space is stripped from both ends one code point at a time, and a long message is cut back to a
 * character boundary and trimmed again.
 */
#include "cleanup/devtool_text.h"

#include "common/utf8.h"

namespace orvane {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  // The lead byte alone sets the length. For 0xE2, extra is 2, and the mask 0x3F >> 2 = 0x0F keeps
  // its low four bits.
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  ++pos;
  // Stops at the end of the text, so a cut-off sequence gives a partial value instead of reading
  // past the view.
  for (int i = 0; i < extra && pos < text.size(); ++i) c = (c << 6) | (byte(pos++) & 0x3F);
  return c;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_space(next_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    if (!is_unicode_space(next_code_point(text, probe))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string tool_output_text(std::string_view bytes) {
  std::string text = lossy_utf8(bytes);
  std::string_view message = trim_space(text);
  if (message.size() > kToolMessageBytes) {
    std::size_t end = kToolMessageBytes;
    // Back to the start of the character the cut falls in; the text is valid UTF-8 by now.
    while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
    message = trim_space(message.substr(0, end));
  }
  return std::string(message);
}

}  // namespace orvane
