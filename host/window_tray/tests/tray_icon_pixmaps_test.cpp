// The tray pixmaps: byte order, sizes and scaling of the default window icon.
#include "host/window_tray/tray_icon_pixmaps.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nb {
namespace {

std::vector<std::uint8_t> filled(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = a;
  return rgba;
}

TEST(TrayIconPixmaps, ReordersRgbaToArgbInNetworkOrder) {
  const std::uint8_t rgba[] = {0x11, 0x22, 0x33, 0x44, 0xa1, 0xb2, 0xc3, 0x00};
  const TrayPixmap p = rgba_to_tray_pixmap(2, 1, rgba);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 1);
  EXPECT_EQ(p.argb, (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0x00, 0xa1, 0xb2, 0xc3}));
}

TEST(TrayIconPixmaps, OffersEverySizeWithTheIconsOwnPixelsAt32) {
  std::vector<std::uint8_t> icon = filled(32, 0x20, 0x80, 0xe0, 0xff);
  icon[0] = 0x01, icon[1] = 0x02, icon[2] = 0x03, icon[3] = 0x04;  // one marked corner
  const std::vector<TrayPixmap> pixmaps = tray_pixmaps(32, 32, icon.data());

  ASSERT_EQ(pixmaps.size(), std::size(kTrayPixmapSizes));
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    const int size = kTrayPixmapSizes[i];
    EXPECT_EQ(pixmaps[i].width, size);
    EXPECT_EQ(pixmaps[i].height, size);
    ASSERT_EQ(pixmaps[i].argb.size(), std::size_t(size) * size * 4);
    // Far from the marked corner the colour survives scaling unchanged.
    const std::size_t last = pixmaps[i].argb.size() - 4;
    EXPECT_EQ(pixmaps[i].argb[last], 0xff);
    EXPECT_EQ(pixmaps[i].argb[last + 1], 0x20);
    EXPECT_EQ(pixmaps[i].argb[last + 2], 0x80);
    EXPECT_EQ(pixmaps[i].argb[last + 3], 0xe0);
  }
  const TrayPixmap& own = pixmaps.front();
  EXPECT_EQ(own.argb.size(), 4096u);
  EXPECT_EQ((std::vector<std::uint8_t>(own.argb.begin(), own.argb.begin() + 4)),
            (std::vector<std::uint8_t>{0x04, 0x01, 0x02, 0x03}));
}

TEST(TrayIconPixmaps, TransparentPixelsStayTransparentWhenScaled) {
  const std::vector<std::uint8_t> icon = filled(32, 0, 0, 0, 0);
  for (const TrayPixmap& p : tray_pixmaps(32, 32, icon.data())) {
    for (std::size_t i = 0; i < p.argb.size(); i += 4) ASSERT_EQ(p.argb[i], 0) << p.width << " px, byte " << i;
  }
}

TEST(TrayIconPixmaps, RejectsAnEmptyBitmap) {
  const std::uint8_t pixel[4] = {};
  EXPECT_THROW(tray_pixmaps(0, 0, pixel), std::invalid_argument);
  EXPECT_THROW(tray_pixmaps(32, 32, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace nb
