// The default window icon, made at build time from icons/32x32.png:
// 32 x 32 pixels, RGBA, rows top to bottom.
#pragma once

#include <cstdint>

namespace nb {

inline constexpr int kDefaultIconSize = 32;
inline constexpr int kDefaultIconBytes = kDefaultIconSize * kDefaultIconSize * 4;

extern const std::uint8_t kDefaultIconRgba[kDefaultIconBytes];

}  // namespace nb
