// The default window icon as the build decoded it from icons/icon.png.
#include <gtest/gtest.h>

#include <array>

#include "shell/window_icon.h"

namespace orvane {
namespace {

TEST(WindowIcon, IsTheDecodedPngAsRgbaRowsTopToBottom) {
  const WindowIcon& icon = default_window_icon();
  ASSERT_EQ(icon.width, 512);
  ASSERT_EQ(icon.height, 512);
  ASSERT_EQ(icon.rgba.size(), 1048576u);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = icon.rgba.data() + (static_cast<std::size_t>(y) * 512 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Outside the rounded square: transparent. On its straight left edge: the opaque primary
  // colour #0066ff, which tells red from blue and catches rows or channels in the wrong order.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(511, 511)[3], 0);
  EXPECT_EQ(pixel(40, 256), (std::array<int, 4>{0x00, 0x66, 0xff, 0xff}));
  EXPECT_EQ(pixel(256, 40), (std::array<int, 4>{0x00, 0x66, 0xff, 0xff}));
  // The mark in the middle is white.
  int white = 0;
  for (int x = 0; x < 512; ++x)
    if (pixel(x, 256) == std::array<int, 4>{0xff, 0xff, 0xff, 0xff}) ++white;
  EXPECT_GT(white, 10) << "no white mark across the middle row";
}

}  // namespace
}  // namespace orvane
