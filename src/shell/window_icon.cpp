/*
 * Exposes the pixel bytes linked into the executable, the full icon and a block of concatenated
 * copies, as spans over that memory.
 */
#include "shell/window_icon.h"

extern "C" {
extern const std::uint8_t orvane_window_icon[], orvane_window_icon_end[];
extern const std::uint8_t orvane_window_icon_copies[], orvane_window_icon_copies_end[];
}

namespace orvane {

const WindowIcon& default_window_icon() {
  static const WindowIcon icon{kWindowIconSize, kWindowIconSize,
                               {orvane_window_icon, static_cast<std::size_t>(orvane_window_icon_end - orvane_window_icon)}};
  return icon;
}

// The copy's offset is the sum of the smaller sizes' byte counts. For 48 that is 16·16·4 + 32·32·4
// = 5120, and the copy takes 9216 bytes. A size not in the list, or a block too short, returns a
// zero-width icon, which set_icons skips.
WindowIcon window_icon_copy(int size) {
  // The copies lie one after another, in the order of the sizes.
  std::size_t offset = 0;
  for (int s : kWindowIconCopySizes) {
    std::size_t bytes = static_cast<std::size_t>(s) * s * 4;
    if (s == size && orvane_window_icon_copies + offset + bytes <= orvane_window_icon_copies_end)
      return {s, s, {orvane_window_icon_copies + offset, bytes}};
    offset += bytes;
  }
  return {};
}

}  // namespace orvane
