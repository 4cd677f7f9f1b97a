// The program's built-in icon as raw pixels.
#pragma once

#include <cstdint>

namespace nb {

// 32 x 32 RGBA, rows top to bottom, 4,096 bytes.
struct IconBitmap {
  int width = 0;
  int height = 0;
  const std::uint8_t* rgba = nullptr;
};

}  // namespace nb
