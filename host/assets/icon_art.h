// The program icon as drawn for each size (icons/NxN.png), embedded at build
// time as the PNG files themselves, smallest first.
#pragma once

#include <vector>

#include "host/base/icon_bitmap.h"

namespace nb {

const std::vector<IconArt>& icon_art();

}  // namespace nb
