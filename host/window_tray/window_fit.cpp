/*
 * Replaces unusable inputs, applies the limits in page pixels, then scales and rounds up, so only
 * the work area cap acts on logical pixels.
 */
#include "host/window_tray/window_fit.h"

#include <algorithm>
#include <cmath>

namespace nb {
namespace {

// Rounds up, forgiving the float error of a product that is a whole number.
int logical_up(double page_pixels, double zoom) {
  // 100 * 1.1 comes out just above 110 in floating point; without the subtraction it would round
  // up to 111.
  return static_cast<int>(std::ceil(page_pixels * zoom - 1e-6));
}

}  // namespace

double page_zoom_for_font_dpi(double dpi) {
  return std::isfinite(dpi) && dpi > 0 ? dpi / 96.0 : 1.0;
}

Size fit_window_size(double width, double height, double zoom, const FitLimits& limits,
                     std::optional<int> work_area_height) {
  if (!std::isfinite(zoom) || zoom <= 0) zoom = 1.0;
  if (!std::isfinite(width)) width = limits.min_width;
  if (!std::isfinite(height)) height = limits.min_height;
  const int w = logical_up(std::clamp(width, limits.min_width, limits.max_width), zoom);
  const int min_h = logical_up(limits.min_height, zoom);
  int h = logical_up(std::max(height, limits.min_height), zoom);
  // The minimum wins over a smaller work area: with min_h 300 and a work area of 200, h is 300.
  if (work_area_height && *work_area_height > 0) h = std::max(min_h, std::min(h, *work_area_height));
  return {std::max(1, w), std::max(1, h)};
}

}  // namespace nb
