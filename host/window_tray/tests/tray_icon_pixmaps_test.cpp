// The tray pixmaps: byte order, and each size from its own art.
#include "host/window_tray/tray_icon_pixmaps.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nb {
namespace {

// One flat colour throughout, so a scaled copy keeps it and a single pixel tells which art a
// pixmap came from.
std::vector<std::uint8_t> filled(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::vector<std::uint8_t> rgba(std::size_t(size) * size * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = a;
  return rgba;
}

TEST(TrayIconPixmaps, ReordersRgbaToArgbInNetworkOrder) {
  // All eight bytes differ, so any swapped channel or pixel shows. The second pixel has zero alpha
  // and must still keep its colour bytes, which rules out premultiplying.
  const std::uint8_t rgba[] = {0x11, 0x22, 0x33, 0x44, 0xa1, 0xb2, 0xc3, 0x00};
  const TrayPixmap p = rgba_to_tray_pixmap(2, 1, rgba);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 1);
  EXPECT_EQ(p.argb, (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0x00, 0xa1, 0xb2, 0xc3}));
}

RgbaImage art(int size, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 0xff) {
  return {size, size, filled(size, r, g, b, a)};
}

// The bytes come in A, R, G, B order, so index 1 is red and index 3 is blue in the checks below.
// The pixel must lie inside the pixmap; nothing checks it here.
std::vector<std::uint8_t> argb_of(const TrayPixmap& p, std::size_t pixel) {
  return {p.argb.begin() + pixel * 4, p.argb.begin() + pixel * 4 + 4};
}

TEST(TrayIconPixmaps, EverySizeComesFromTheArtDrawnForIt) {
  // Red rises by 0x10 from one size to the next, so the pixmap at index i must show 0x10 * (i +
  // 1): the 64 px art at index 2 gives 0x30. This needs kTrayPixmapSizes to keep the same order as
  // the art.
  std::vector<RgbaImage> drawn{art(32, 0x10, 0, 0), art(48, 0x20, 0, 0), art(64, 0x30, 0, 0), art(128, 0x40, 0, 0)};
  // One odd corner pixel in the 32 px art. It must come through exactly, where resampling could
  // blend it with its neighbours.
  drawn[0].rgba[0] = 0x01, drawn[0].rgba[1] = 0x02, drawn[0].rgba[2] = 0x03, drawn[0].rgba[3] = 0x04;
  const std::vector<TrayPixmap> pixmaps = tray_pixmaps(drawn);

  ASSERT_EQ(pixmaps.size(), std::size(kTrayPixmapSizes));
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    const int size = kTrayPixmapSizes[i];
    EXPECT_EQ(pixmaps[i].width, size);
    EXPECT_EQ(pixmaps[i].height, size);
    ASSERT_EQ(pixmaps[i].argb.size(), std::size_t(size) * size * 4);
    EXPECT_EQ(argb_of(pixmaps[i], std::size_t(size) * size - 1),
              (std::vector<std::uint8_t>{0xff, std::uint8_t(0x10 * (i + 1)), 0, 0}))
        << size << " px";
  }
  EXPECT_EQ(argb_of(pixmaps.front(), 0), (std::vector<std::uint8_t>{0x04, 0x01, 0x02, 0x03}));
}

TEST(TrayIconPixmaps, ASizeWithoutArtIsScaledDownFromTheNextLargerArt) {
  // No 48 or 128 px art: 48 comes from the 64, 128 from the 256, never up from 32.
  const std::vector<RgbaImage> drawn{art(256, 0x40, 0, 0), art(32, 0x10, 0, 0), art(64, 0x30, 0, 0)};
  const std::vector<TrayPixmap> pixmaps = tray_pixmaps(drawn);
  ASSERT_EQ(pixmaps.size(), 4u);
  // In the order 32, 48, 64, 128. The art above is listed out of order, so the choice must not
  // depend on the order of the input.
  const std::uint8_t expected_red[] = {0x10, 0x30, 0x30, 0x40};
  for (std::size_t i = 0; i < pixmaps.size(); ++i) {
    EXPECT_EQ(pixmaps[i].width, kTrayPixmapSizes[i]);
    EXPECT_EQ(argb_of(pixmaps[i], 5)[1], expected_red[i]) << kTrayPixmapSizes[i] << " px";
  }
  // Only smaller art: the largest is scaled up rather than nothing offered.
  const std::vector<TrayPixmap> from_small = tray_pixmaps({art(32, 0x10, 0, 0)});
  EXPECT_EQ(from_small.back().width, 128);
  EXPECT_EQ(argb_of(from_small.back(), 5)[1], 0x10);
}

TEST(TrayIconPixmaps, TransparentPixelsStayTransparentWhenScaled) {
  for (const TrayPixmap& p : tray_pixmaps({art(256, 0, 0, 0, 0)})) {
    // Steps over the alpha bytes alone; the colour of a transparent pixel is left open.
    for (std::size_t i = 0; i < p.argb.size(); i += 4) ASSERT_EQ(p.argb[i], 0) << p.width << " px, byte " << i;
  }
}

TEST(TrayIconPixmaps, RejectsMissingOrBrokenArt) {
  EXPECT_THROW(tray_pixmaps({}), std::invalid_argument);
  EXPECT_THROW(tray_pixmaps({RgbaImage{32, 32, {}}}), std::invalid_argument);
  // Not square, and its buffer holds 32 * 32 * 4 = 4096 bytes where 32 by 16 pixels take 2048.
  EXPECT_THROW(tray_pixmaps({RgbaImage{32, 16, filled(32, 0, 0, 0, 0)}}), std::invalid_argument);
}

TEST(TrayIconPixmaps, TheAttentionDotSitsTopRightAndLeavesTheRestAlone) {
  for (int size : kTrayPixmapSizes) {
    SCOPED_TRACE(size);
    // A half-transparent blue icon: the dot must stand out opaque over it.
    const TrayPixmap plain = rgba_to_tray_pixmap(size, size, art(size, 0, 0, 0xff, 0x80).rgba.data());
    const TrayPixmap marked = with_attention_dot(plain);
    ASSERT_EQ(marked.argb.size(), plain.argb.size());
    // Pixels are stored row by row from the top, so a small y is near the upper edge.
    auto at = [&](const TrayPixmap& p, int x, int y) { return argb_of(p, std::size_t(y) * size + x); };
    // The dot's centre lies 22 percent of the size in from the top and right edges, rounded down.
    // At 32 px the inset is 7, giving (24, 7); at 128 px it is 28, giving (99, 28).
    const int cx = size - 1 - size * 22 / 100, cy = size * 22 / 100;
    // The icon's own alpha is 0x80, so 0xff here shows that the dot replaces the pixel's alpha
    // rather than keeping it.
    EXPECT_EQ(at(marked, cx, cy)[0], 0xff);  // opaque
    EXPECT_GT(at(marked, cx, cy)[1], 0xc0);  // red
    EXPECT_LT(at(marked, cx, cy)[3], 0x40);  // not blue
    // The ring between the dot and the icon is white.
    EXPECT_EQ(at(marked, cx, 1), (std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff}));
    // The other three corners and the middle are the icon's.
    for (auto [x, y] : {std::pair{0, 0}, {0, size - 1}, {size - 1, size - 1}, {size / 2, size / 2}})
      EXPECT_EQ(at(marked, x, y), at(plain, x, y)) << x << "," << y;
  }
}

}  // namespace
}  // namespace nb
