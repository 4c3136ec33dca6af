#pragma once
// The default window icon: the program's PNG icon, decoded at build time.
#include <cstdint>
#include <span>

namespace orvane {

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom, no padding
};

const WindowIcon& default_window_icon();

// The sizes of the smaller copies made from it at build time, in the order the list of the
// window's icons carries them (the full icon comes last).
inline constexpr int kWindowIconCopySizes[] = {16, 32, 48, 64, 128, 256};

// The copy of `size` (one of kWindowIconCopySizes), scaled down from the full icon at build time:
// scaling at start-up would cost the main thread more than everything else before the window shows.
WindowIcon window_icon_copy(int size);

}  // namespace orvane
