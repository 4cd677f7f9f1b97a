// Turns the icon art (RGBA, straight alpha) into the pixmaps a
// StatusNotifierItem publishes: ARGB32 in network byte order, one per size.
#pragma once

#include <cstdint>
#include <vector>

#include "host/base/icon_png.h"

namespace nb {

struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;  // A, R, G, B per pixel, rows top to bottom
};

// The sizes offered, so HiDPI trays need not scale.
inline constexpr int kTrayPixmapSizes[] = {32, 48, 64, 128};

// Reorders RGBA bytes to ARGB. Throws std::invalid_argument when the bitmap is
// empty or `rgba` is null.
TrayPixmap rgba_to_tray_pixmap(int width, int height, const std::uint8_t* rgba);

// One pixmap for each of kTrayPixmapSizes, smallest first, each from the art
// drawn for that size. A size with no art of its own is scaled down from the
// next larger art (up from the largest only when there is none larger), with
// gdk-pixbuf. Throws std::invalid_argument when no art is usable.
std::vector<TrayPixmap> tray_pixmaps(const std::vector<RgbaImage>& art);

// The same picture with a red dot at its top-right corner, ringed in white so
// it shows on dark and light trays: the icon while an alarm rings.
TrayPixmap with_attention_dot(const TrayPixmap& pixmap);

}  // namespace nb
