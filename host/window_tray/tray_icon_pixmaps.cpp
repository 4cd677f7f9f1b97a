// Icon art to StatusNotifierItem pixmaps; gdk-pixbuf scales where a size has no art.
#include "host/window_tray/tray_icon_pixmaps.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace nb {
namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Only the sign of the sizes and the null pointer can be checked here; the buffer's length is not
// known, so the caller must supply width * height * 4 bytes.
void check_bitmap(int width, int height, const std::uint8_t* rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) throw std::invalid_argument("empty tray icon bitmap");
}

}  // namespace

TrayPixmap rgba_to_tray_pixmap(int width, int height, const std::uint8_t* rgba) {
  check_bitmap(width, height, rgba);
  TrayPixmap pixmap{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  // Steps one pixel at a time, moving alpha from last to first: bytes 11 22 33 44 become 44 11 22
  // 33.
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
    // Art that is not square, or whose byte count does not match its size, is skipped rather than
    // reported. The copying and scaling below read the pixels on the strength of this test.
    if (image.width > 0 && image.width == image.height && image.rgba.size() == std::size_t(image.width) * image.height * 4)
      usable.push_back(&image);
  }
  if (usable.empty()) throw std::invalid_argument("no usable tray icon art");
  std::vector<TrayPixmap> pixmaps;
  for (int size : kTrayPixmapSizes) {
    // Its own art, else the smallest larger one, else the largest.
    const RgbaImage* source = nullptr;
    for (const RgbaImage* image : usable) {
      bool larger = image->width >= size, source_larger = source && source->width >= size;
      // With art of 32 and 128, size 48 takes the 128; with 32 alone it takes the 32. The
      // comparisons are strict, so of two images equally wide the first wins. As `usable` is not
      // empty, `source` is set after this loop.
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
      std::copy_n(pixels + std::size_t(y) * stride, std::size_t(size) * 4, packed.begin() + std::size_t(y) * size * 4);
    }
    pixmaps.push_back(rgba_to_tray_pixmap(size, size, packed.data()));
  }
  return pixmaps;
}

TrayPixmap with_attention_dot(const TrayPixmap& pixmap) {
  TrayPixmap out = pixmap;
  const int size = std::min(pixmap.width, pixmap.height);
  if (size <= 0 || out.argb.size() < std::size_t(pixmap.width) * pixmap.height * 4) return out;
  // The ring is a sixteenth of the size wide but at least one pixel. At 32 the outer radius is
  // 7.04 and the inner 5.04.
  const double outer = size * 0.22, inner = outer - std::max(1.0, size / 16.0);
  // Half a pixel is left between the mark and the top and right edges; at 32 the centre is (24.46,
  // 7.54).
  const double cx = pixmap.width - outer - 0.5, cy = outer + 0.5;
  constexpr std::uint8_t kRing[3] = {255, 255, 255}, kDot[3] = {230, 40, 30};
  constexpr int kSamples = 4;  // per axis, for smooth edges
  // Both loops visit just the corner the mark can reach: at 32, rows 0 to 15 and columns from 16.
  for (int y = 0; y < pixmap.height && y < cy + outer + 1; ++y) {
    for (int x = std::max(0, int(cx - outer - 1)); x < pixmap.width; ++x) {
      int in_ring = 0, in_dot = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          double d = std::hypot(x + (sx + 0.5) / kSamples - cx, y + (sy + 0.5) / kSamples - cy);
          in_dot += d <= inner;
          in_ring += d > inner && d <= outer;
        }
      const double ring = double(in_ring) / (kSamples * kSamples), dot = double(in_dot) / (kSamples * kSamples);
      const double cover = ring + dot;
      // Pixels outside the mark keep their bytes, and the divisions by `cover` and `alpha` below
      // never meet a zero.
      if (cover <= 0) continue;
      // The mark over the icon, straight alpha: "over" per channel.
      std::uint8_t* p = &out.argb[(std::size_t(y) * pixmap.width + x) * 4];
      const double below = p[0] / 255.0, alpha = cover + below * (1 - cover);
      for (int ch = 0; ch < 3; ++ch) {
        const double mark = (kRing[ch] * ring + kDot[ch] * dot) / cover;
        // Dividing by `alpha` returns the colour to straight alpha. A ring covering half of an
        // opaque black pixel gives 255 * 0.5 / 1, rounded to 128; over a fully transparent pixel
        // the mark keeps its full colour and only alpha drops.
        const double value = (mark * cover + p[ch + 1] * below * (1 - cover)) / alpha;
        p[ch + 1] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
      }
      p[0] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  }
  return out;
}

}  // namespace nb
