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

}  // namespace orvane
