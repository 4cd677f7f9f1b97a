// The program's built-in icon: raw pixels of the default size, and the art
// drawn for each size as PNG files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nb {

// 32 x 32 RGBA, rows top to bottom, 4,096 bytes.
struct IconBitmap {
  int width = 0;
  int height = 0;
  const std::uint8_t* rgba = nullptr;
};

// The icon as drawn for one size: a PNG file of size x size pixels.
struct IconArt {
  int size = 0;
  const std::uint8_t* png = nullptr;
  std::size_t png_size = 0;
};

}  // namespace nb
