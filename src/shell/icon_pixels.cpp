// Build-time tool: decodes the program's PNG icon into the raw pixels the window's default icon is
// made from (RGBA, 8 bits a channel, rows top to bottom, no padding).
//
//   orvane-icon-pixels <icon.png> <width> <height> <out.rgba>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: orvane-icon-pixels <icon.png> <width> <height> <out.rgba>\n");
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
  FILE* out = std::fopen(argv[4], "wb");
  if (!out) {
    std::perror(argv[4]);
    return 1;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  bool ok = true;
  for (int y = 0; y < want_h && ok; ++y)
    ok = std::fwrite(pixels + static_cast<std::size_t>(y) * stride, 4, want_w, out) == static_cast<std::size_t>(want_w);
  ok = std::fclose(out) == 0 && ok;
  g_object_unref(rgba);
  if (!ok) {
    std::fprintf(stderr, "orvane-icon-pixels: writing %s failed\n", argv[4]);
    return 1;
  }
  return 0;
}
