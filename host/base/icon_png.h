// Decodes the icon art (PNG files) into pixels, with gdk-pixbuf. Done when an
// image is first needed, so start-up pays only for the sizes it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/base/icon_bitmap.h"

namespace nb {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, packed rows top to bottom
};

// Nothing when the bytes are not a readable image.
std::optional<RgbaImage> decode_png(const std::uint8_t* data, std::size_t size);

// The art of the smallest size of at least `size` (else the largest), decoded.
std::optional<RgbaImage> decode_art_at_least(const std::vector<IconArt>& art, int size);

}  // namespace nb
