// Icon art to StatusNotifierItem pixmaps; gdk-pixbuf scales where a size has no art.
#include "host/window_tray/tray_icon_pixmaps.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace nb {
namespace {

// Keeps only square art whose buffer length matches its dimensions, then makes one pixmap for each
// offered size. Art of the exact size goes straight to rgba_to_tray_pixmap; other art is first
// scaled through pixbufs and repacked, so both paths get their ARGB order from the same function.
// PixbufUnref releases those pixbufs even when an exception leaves the loop.
struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

void check_bitmap(int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) throw std::invalid_argument("empty tray icon bitmap");
}

}  // namespace

TrayPixmap rgba_to_tray_pixmap(int width, int height, const std::uint8_t* rgba) {
  check_bitmap(width, height, rgba);
  // Widening to size_t before multiplying keeps the byte count out of int arithmetic.
  TrayPixmap pixmap{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  // The alpha byte moves to the front and colours are not premultiplied: 10 20 30 FF becomes FF 10
  // 20 30.
  for (std::size_t i = 0; i < pixmap.argb.size(); i += 4) {
    pixmap.argb[i] = rgba[i + 3];
    pixmap.argb[i + 1] = rgba[i];
    pixmap.argb[i + 2] = rgba[i + 1];
    pixmap.argb[i + 3] = rgba[i + 2];
  }
  return pixmap;
}

std::vector<TrayPixmap> tray_pixmaps(const std::vector<RgbaImage>& art) {
  std::vector<const RgbaImage*> usable;
  for (const RgbaImage& image : art) {
    // Later steps read width * height * 4 bytes unchecked, so a 32 by 32 image must hold exactly
    // 4096.
    if (image.width > 0 && image.width == image.height && image.rgba.size() == std::size_t(image.width) * image.height * 4)
      usable.push_back(&image);
  }
  if (usable.empty()) throw std::invalid_argument("no usable tray icon art");
  std::vector<TrayPixmap> pixmaps;
  for (int size : kTrayPixmapSizes) {
    // Its own art, else the smallest larger one, else the largest.
    const RgbaImage* source = nullptr;
    // With art of 32, 64 and 256, size 48 starts at 32, moves to 64 and refuses 256; size 128 ends
    // at 256.
    for (const RgbaImage* image : usable) {
      bool larger = image->width >= size, source_larger = source && source->width >= size;
      if (!source || (larger && (!source_larger || image->width < source->width)) ||
          (!larger && !source_larger && image->width > source->width))
        source = image;
    }
    if (source->width == size) {
      pixmaps.push_back(rgba_to_tray_pixmap(size, size, source->rgba.data()));
      continue;
    }
    // The pixbuf borrows the art's pixels; it is not kept past this loop.
    PixbufPtr from(gdk_pixbuf_new_from_data(const_cast<guchar*>(source->rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, source->width,
                                            source->height, source->width * 4, nullptr, nullptr));
    PixbufPtr scaled(gdk_pixbuf_scale_simple(from.get(), size, size, GDK_INTERP_HYPER));
    if (!scaled) throw std::runtime_error("cannot scale the tray icon");
    // gdk-pixbuf may pad rows; copy them out packed.
    const int stride = gdk_pixbuf_get_rowstride(scaled.get());
    const guchar* pixels = gdk_pixbuf_read_pixels(scaled.get());
    std::vector<std::uint8_t> packed(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y) {
      // Only size * 4 bytes are taken from each row, leaving any stride padding behind.
      std::copy_n(pixels + std::size_t(y) * stride, std::size_t(size) * 4, packed.begin() + std::size_t(y) * size * 4);
    }
    pixmaps.push_back(rgba_to_tray_pixmap(size, size, packed.data()));
  }
  return pixmaps;
}

}  // namespace nb
