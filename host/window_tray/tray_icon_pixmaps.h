// Turns the default window icon (RGBA, straight alpha) into the pixmaps a
// StatusNotifierItem publishes: ARGB32 in network byte order, one per size.
#pragma once

#include <cstdint>
#include <vector>

namespace nb {

struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;  // A, R, G, B per pixel, rows top to bottom
};

// The sizes offered besides the icon's own, so HiDPI trays need not upscale.
inline constexpr int kTrayPixmapSizes[] = {32, 48, 64, 128};

// Reorders RGBA bytes to ARGB. Throws std::invalid_argument when the bitmap is
// empty or `rgba` is null.
TrayPixmap rgba_to_tray_pixmap(int width, int height, const std::uint8_t* rgba);

// The icon scaled to each of kTrayPixmapSizes, smallest first (gdk-pixbuf
// does the scaling). Throws std::invalid_argument for an empty bitmap.
std::vector<TrayPixmap> tray_pixmaps(int width, int height, const std::uint8_t* rgba);

}  // namespace nb
