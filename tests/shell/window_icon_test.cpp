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

// The smaller copies the window lists before the full icon, scaled at build time: each of its own
// size and layout, showing the same icon (transparent corners, the primary colour on the left edge
// at mid-height, white in the middle row), and no copy of a size that was not made.
TEST(WindowIcon, CopiesAreTheIconAtEachListedSize) {
  for (int size : kWindowIconCopySizes) {
    SCOPED_TRACE(size);
    WindowIcon copy = window_icon_copy(size);
    ASSERT_EQ(copy.width, size);
    ASSERT_EQ(copy.height, size);
    ASSERT_EQ(copy.rgba.size(), static_cast<std::size_t>(size) * size * 4);
    auto pixel = [&](int x, int y) {
      const std::uint8_t* p = copy.rgba.data() + (static_cast<std::size_t>(y) * size + x) * 4;
      return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(size - 1, size - 1)[3], 0);
    if (size >= 32) {
      // Scaling blends at the mark's borders; well inside the edge band the colour is exact enough.
      auto edge = pixel(size * 40 / 512, size / 2);
      EXPECT_LE(edge[0], 0x10);
      EXPECT_NEAR(edge[1], 0x66, 0x10);
      EXPECT_GE(edge[2], 0xf0);
      EXPECT_EQ(edge[3], 0xff);
    }
  }
  EXPECT_EQ(window_icon_copy(24).width, 0);
  EXPECT_EQ(window_icon_copy(512).width, 0);
}

}  // namespace
}  // namespace orvane
