#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ImagingTestUtil.h"
#include "imaging/Quantize.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

std::uint32_t Rgb(std::uint32_t argb) { return argb & 0xFFFFFFu; }

// The colour each pixel gets from the indexed picture.
std::uint32_t MappedColor(const IndexedImage& q, int x, int y) {
  return q.Palette.at(q.Indices.at(static_cast<std::size_t>(y) * q.Width + x));
}

void ExpectWellFormed(const IndexedImage& q, const Image& src, int maxColors) {
  ASSERT_EQ(q.Width, src.Width());
  ASSERT_EQ(q.Height, src.Height());
  ASSERT_EQ(q.Indices.size(), static_cast<std::size_t>(src.Width()) * src.Height());
  ASSERT_GE(q.Palette.size(), 1u);
  ASSERT_LE(q.Palette.size(), static_cast<std::size_t>(maxColors));
  for (std::uint8_t i : q.Indices) ASSERT_LT(i, q.Palette.size());
}

// Root of the mean squared channel error, transparent pixels left out.
double Rmse(const IndexedImage& q, const Image& src) {
  double sum = 0;
  std::size_t n = 0;
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const std::uint32_t a = src.Pixel(x, y), b = MappedColor(q, x, y);
      if (AlphaOf(b) == 0) continue;
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        sum += d * d;
      }
      n += 3;
    }
  return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace

TEST(Quantize, FewColorsAreKeptExactly) {
  struct Case {
    int colors, maxColors;
  } cases[] = {{1, 2}, {2, 2}, {16, 16}, {7, 256}, {200, 256}, {256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE("colors " + std::to_string(c.colors) + " max " + std::to_string(c.maxColors));
    const Image src = FewColors(450, 400, c.colors);
    std::set<std::uint32_t> distinct;
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) distinct.insert(src.Pixel(x, y));
    ASSERT_EQ(distinct.size(), static_cast<std::size_t>(c.colors));
    const IndexedImage q = QuantizeImage(src, c.maxColors, true);
    ExpectWellFormed(q, src, c.maxColors);
    EXPECT_EQ(q.Palette.size(), static_cast<std::size_t>(c.colors));
    EXPECT_EQ(q.TransparentIndex, -1);
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) ASSERT_EQ(MappedColor(q, x, y), src.Pixel(x, y)) << x << "," << y;
  }
}

TEST(Quantize, TransparentEntryCountsAgainstTheLimit) {
  // 15 colours plus transparency fit in 16 entries exactly; 16 colours do not.
  for (int colors : {15, 16}) {
    SCOPED_TRACE("colors " + std::to_string(colors));
    Image src = FewColors(64, 40, colors);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 64; ++x) src.SetPixel(x, y, Argb(y < 5 ? 0 : 127, 1, 2, 3));
    const IndexedImage q = QuantizeImage(src, 16, true);
    ExpectWellFormed(q, src, 16);
    ASSERT_GE(q.TransparentIndex, 0);
    EXPECT_EQ(q.Palette[static_cast<std::size_t>(q.TransparentIndex)], 0u);
    int exact = 0;
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) {
        const std::uint8_t i = q.Indices[static_cast<std::size_t>(y) * 64 + x];
        ASSERT_EQ(i == q.TransparentIndex, y < 10) << x << "," << y;
        if (y >= 10) {
          EXPECT_EQ(AlphaOf(q.Palette[i]), 255);
          exact += MappedColor(q, x, y) == src.Pixel(x, y);
        }
      }
    if (colors == 15) EXPECT_EQ(exact, 64 * 30);
    else EXPECT_LT(exact, 64 * 30);
  }
}

TEST(Quantize, AlphaIgnoredWithoutKeepTransparency) {
  const Image src = ScreenLike(120, 90, true);
  const IndexedImage q = QuantizeImage(src, 64, false);
  ExpectWellFormed(q, src, 64);
  EXPECT_EQ(q.TransparentIndex, -1);
  for (std::uint32_t c : q.Palette) EXPECT_EQ(AlphaOf(c), 255);
}

TEST(Quantize, ScreenPictureKeepsFlatColoursAndStaysClose) {
  const Image src = ScreenLike(640, 400);
  for (int maxColors : {256, 64}) {
    SCOPED_TRACE("max " + std::to_string(maxColors));
    const IndexedImage q = QuantizeImage(src, maxColors, false);
    ExpectWellFormed(q, src, maxColors);
    // Title bar, side panel, background and glyph colours are used exactly.
    std::set<std::uint32_t> palette;
    for (std::uint32_t c : q.Palette) palette.insert(Rgb(c));
    for (std::uint32_t flat : {Argb(255, 30, 80, 160), Argb(255, 250, 250, 250), Argb(255, 240, 240, 240),
                               Argb(255, 20, 20, 20), Argb(255, 200, 30, 30)})
      EXPECT_TRUE(palette.count(Rgb(flat))) << std::hex << flat;
    for (int y = 0; y < src.Height() * 3 / 4; ++y)
      for (int x = 0; x < src.Width(); ++x) ASSERT_EQ(MappedColor(q, x, y), src.Pixel(x, y)) << x << "," << y;
    // The gradient band is dithered: small error on average, bounded everywhere.
    EXPECT_LT(Rmse(q, src), maxColors == 256 ? 2.0 : 4.0);
    Image mapped(src.Width(), src.Height());
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) mapped.SetPixel(x, y, MappedColor(q, x, y));
    EXPECT_LE(MaxChannelDiff(mapped, src), 48);
  }
}

TEST(Quantize, TinyPaletteForAGradient) {
  Image src(256, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 256; ++x) src.SetPixel(x, y, Argb(255, x, x, x));
  const IndexedImage q = QuantizeImage(src, 2, false);
  ExpectWellFormed(q, src, 2);
  ASSERT_EQ(q.Palette.size(), 2u);
  const int lo = std::min(RedOf(q.Palette[0]), RedOf(q.Palette[1]));
  const int hi = std::max(RedOf(q.Palette[0]), RedOf(q.Palette[1]));
  EXPECT_LT(lo, 100);
  EXPECT_GT(hi, 155);
  // Dithering keeps the average brightness of column bands the two entries can mix.
  int checked = 0;
  for (int band = 0; band < 256; band += 32) {
    if (band < lo || band + 31 > hi) continue;
    double sum = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = band; x < band + 32; ++x) sum += RedOf(MappedColor(q, x, y));
    EXPECT_NEAR(sum / (32 * 32), band + 15.5, 6) << band;
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

TEST(Quantize, LimitsOutsideTheRangeAreClamped) {
  const Image src = ScreenLike(50, 40);
  EXPECT_LE(QuantizeImage(src, 1, false).Palette.size(), 2u);
  EXPECT_LE(QuantizeImage(src, 1000, false).Palette.size(), 256u);
}

TEST(Quantize, SamePictureSameResult) {
  const Image src = ScreenLike(300, 200, true);
  const IndexedImage a = QuantizeImage(src, 100, true);
  const Image copy = src;
  const IndexedImage b = QuantizeImage(copy, 100, true);
  EXPECT_EQ(a.Palette, b.Palette);
  EXPECT_EQ(a.Indices, b.Indices);
  EXPECT_EQ(a.TransparentIndex, b.TransparentIndex);
}

TEST(MapToPalette, NearestColourAndTransparentEntry) {
  const std::vector<std::uint32_t> palette{Argb(255, 0, 0, 0), Argb(255, 255, 255, 255), Argb(0, 0, 0, 0),
                                           Argb(255, 255, 0, 0)};
  Image src(4, 1);
  src.SetPixel(0, 0, Argb(255, 30, 10, 20));    // near black
  src.SetPixel(1, 0, Argb(255, 220, 40, 30));   // near red
  src.SetPixel(2, 0, Argb(100, 250, 250, 250)); // transparent
  src.SetPixel(3, 0, Argb(200, 240, 230, 250)); // opaque enough: near white
  const IndexedImage q = MapToPalette(src, palette, false);
  EXPECT_EQ(q.TransparentIndex, 2);
  EXPECT_EQ(q.Palette, palette);
  EXPECT_EQ(q.Indices, (std::vector<std::uint8_t>{0, 3, 2, 1}));
  EXPECT_THROW(MapToPalette(src, {}, false), ImageError);
}

TEST(MapToPalette, DitherMixesEntriesToTheAverage) {
  const Image src(64, 64, Argb(255, 128, 128, 128));
  const std::vector<std::uint32_t> palette{Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)};
  const IndexedImage plain = MapToPalette(src, palette, false);
  EXPECT_EQ(std::set<std::uint8_t>(plain.Indices.begin(), plain.Indices.end()).size(), 1u);
  const IndexedImage dithered = MapToPalette(src, palette, true);
  double white = 0;
  for (std::uint8_t i : dithered.Indices) white += i;
  EXPECT_NEAR(white / dithered.Indices.size(), 128.0 / 255, 0.03);
}
