// Build-time tool: decodes the program's PNG icon into the raw pixels the window's default icon is
// made from (RGBA, 8 bits a channel, rows top to bottom, no padding).
//
//   orvane-icon-pixels <icon.png> <width> <height> <out.rgba> <copies.rgba>
//
// <copies.rgba> receives the smaller copies of the window's icon list, one after another in the
// order of kWindowIconCopySizes, in the same layout.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/window_icon.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Rows top to bottom, 4 bytes a pixel, the pixbuf's row padding left out.
bool append_rows(GdkPixbuf* image, std::FILE* out) {
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y)
    ok = std::fwrite(pixels + static_cast<std::size_t>(y) * stride, 4, width, out) == static_cast<std::size_t>(width);
  return ok;
}

bool write_rows(GdkPixbuf* image, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return false;
  }
  bool ok = append_rows(image, out);
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: orvane-icon-pixels <icon.png> <width> <height> <out.rgba> <copies.rgba>\n");
    return 2;
  }
  const int want_w = std::atoi(argv[2]), want_h = std::atoi(argv[3]);
  GError* error = nullptr;
  GdkPixbuf* decoded = gdk_pixbuf_new_from_file(argv[1], &error);
  if (!decoded) {
    std::fprintf(stderr, "orvane-icon-pixels: %s: %s\n", argv[1], error->message);
    return 1;
  }
  if (gdk_pixbuf_get_width(decoded) != want_w || gdk_pixbuf_get_height(decoded) != want_h ||
      gdk_pixbuf_get_bits_per_sample(decoded) != 8 || gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB) {
    std::fprintf(stderr, "orvane-icon-pixels: %s is not a %dx%d 8-bit RGB(A) image\n", argv[1], want_w, want_h);
    return 1;
  }
  // An opaque PNG still becomes four channels: the window's icon is RGBA.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(decoded);
  bool ok = write_rows(rgba, argv[4]);
  // The window's smaller icons, scaled as the window used to scale them at start-up.
  std::FILE* copies = ok ? std::fopen(argv[5], "wb") : nullptr;
  ok = copies != nullptr;
  for (int size : orvane::kWindowIconCopySizes) {
    if (!ok) break;
    GdkPixbuf* copy = gdk_pixbuf_scale_simple(rgba, size, size, GDK_INTERP_HYPER);
    ok = copy && append_rows(copy, copies);
    if (copy) g_object_unref(copy);
  }
  if (copies) ok = std::fclose(copies) == 0 && ok;
  g_object_unref(rgba);
  if (!ok) {
    std::fprintf(stderr, "orvane-icon-pixels: writing %s or %s failed\n", argv[4], argv[5]);
    return 1;
  }
  return 0;
}
