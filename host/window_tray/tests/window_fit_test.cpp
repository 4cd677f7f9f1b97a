// The window's size for the page's size at each text scale.
#include "host/window_tray/window_fit.h"

#include <gtest/gtest.h>

#include <limits>

namespace nb {
namespace {

const FitLimits kBar{400, 400, 40};

TEST(WindowFit, ZoomFollowsTheFontResolution) {
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(96), 1.0);
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(120), 1.25);
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(192), 2.0);
  // GDK answers -1 while it knows no resolution.
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(-1), 1.0);
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(0), 1.0);
  EXPECT_DOUBLE_EQ(page_zoom_for_font_dpi(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(WindowFit, ScalesThePageSizeWithTheText) {
  struct Case {
    double width, height, zoom;
    std::optional<int> work_area;
    int expect_width, expect_height;
  };
  const Case cases[] = {
      {400, 40, 1.0, 800, 400, 40},
      {400, 213, 1.0, 800, 400, 213},
      {400, 428, 1.25, 800, 500, 535},
      {400, 212.2, 1.5, 800, 600, 319},   // rounded up: no page pixel cut
      {400, 300, 2.0, 1000, 800, 600},
      // Taller than the work area: the window stops there.
      {400, 428, 2.0, 800, 800, 800},
      {400, 428, 2.0, std::nullopt, 800, 856},
      // The page's limits hold in page pixels, so they scale too.
      {900, 12.3, 2.0, 800, 800, 80},
      {250, 10, 1.0, 800, 400, 40},
      // A work area smaller than the bar leaves the bar whole.
      {400, 40, 2.0, 60, 800, 80},
  };
  for (const Case& c : cases) {
    const Size size = fit_window_size(c.width, c.height, c.zoom, kBar, c.work_area);
    EXPECT_EQ(size.width, c.expect_width) << c.width << "x" << c.height << " at " << c.zoom;
    EXPECT_EQ(size.height, c.expect_height) << c.width << "x" << c.height << " at " << c.zoom;
  }
}

TEST(WindowFit, NonsenseFallsBackToTheLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Size size = fit_window_size(nan, nan, nan, kBar, 800);
  EXPECT_EQ(size.width, 400);
  EXPECT_EQ(size.height, 40);
}

}  // namespace
}  // namespace nb
