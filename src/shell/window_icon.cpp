#include "shell/window_icon.h"

extern "C" {
extern const std::uint8_t orvane_window_icon[], orvane_window_icon_end[];
}

namespace orvane {

const WindowIcon& default_window_icon() {
  static const WindowIcon icon{kWindowIconSize, kWindowIconSize,
                               {orvane_window_icon, static_cast<std::size_t>(orvane_window_icon_end - orvane_window_icon)}};
  return icon;
}

}  // namespace orvane
