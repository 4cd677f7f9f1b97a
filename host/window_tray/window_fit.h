// How big the bar's window is for a size the page asks for. WebKitGTK shows
// the page zoomed by the desktop's text scale (its font resolution over 96
// DPI: "Large Text", a font-DPI setting, GDK_DPI_SCALE), so one page pixel is
// `zoom` logical pixels. The window follows the zoom, so the page keeps the
// layout it asked for, its text bigger, at any text scale. The height stops at
// the work area of the window's monitor; the page scrolls its panel beyond it.
#pragma once

#include <optional>

#include "host/shell/window.h"

namespace nb {

// The window's size limits in page pixels.
struct FitLimits {
  double min_width = 0, max_width = 0, min_height = 0;
};

// The page's zoom for a font resolution in DPI; 1 when the resolution is unknown.
double page_zoom_for_font_dpi(double dpi);

// The window's logical size for a page size (page pixels): scaled by `zoom`,
// rounded up so no page pixel is cut, the width within the limits, the height
// at least the minimum and at most `work_area_height` (logical) when known.
Size fit_window_size(double width, double height, double zoom, const FitLimits& limits,
                     std::optional<int> work_area_height);

}  // namespace nb
