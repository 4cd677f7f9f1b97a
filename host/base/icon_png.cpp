/*
 * Turns PNG bytes into packed RGBA pixels through gdk-pixbuf, decoding afresh on each call with
 * nothing cached. The choice among the art entries rests on their declared sizes alone, and only
 * the chosen entry's bytes are decoded.
 */
#include "host/base/icon_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace nb {

std::optional<RgbaImage> decode_png(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return std::nullopt;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return std::nullopt;
  bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  // Closing ends the input and reports a truncated file, so the pixels count only if both steps
  // succeeded.
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  // The loader owns this pixbuf, which is why the loader is released last.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<RgbaImage> image;
  if (pixbuf && gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
    GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(with_alpha), height = gdk_pixbuf_get_height(with_alpha);
    const int stride = gdk_pixbuf_get_rowstride(with_alpha);
    const guint8* pixels = gdk_pixbuf_read_pixels(with_alpha);
    image = RgbaImage{width, height, {}};
    image->rgba.reserve(std::size_t(width) * height * 4);
    // Row by row, because the stride may be wider than width * 4.
    for (int y = 0; y < height; ++y)
      image->rgba.insert(image->rgba.end(), pixels + std::size_t(y) * stride,
                         pixels + std::size_t(y) * stride + std::size_t(width) * 4);
    g_object_unref(with_alpha);
  }
  g_object_unref(loader);
  return image;
}

std::optional<RgbaImage> decode_art_at_least(const std::vector<IconArt>& art, int size) {
  const IconArt* best = nullptr;
  for (const IconArt& a : art) {
    bool fits = a.size >= size, best_fits = best && best->size >= size;
    // Works for art in any order: with 16, 32 and 64, asking for 24 gives 32, and asking for 100
    // gives 64.
    if (!best || (fits && (!best_fits || a.size < best->size)) || (!fits && !best_fits && a.size > best->size))
      best = &a;
  }
  return best ? decode_png(best->png, best->png_size) : std::nullopt;
}

}  // namespace nb
