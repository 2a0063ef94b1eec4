#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "ImagingTestUtil.h"
#include "imaging/Resample.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

const ResampleFilter kFilters[] = {ResampleFilter::Nearest, ResampleFilter::Linear, ResampleFilter::Lanczos3};
const ResampleFilter kSmoothFilters[] = {ResampleFilter::Linear, ResampleFilter::Lanczos3};

// Sizes that enlarge, reduce, or do one on each axis, by whole and uneven factors.
const struct {
  int w, h;
} kTargets[] = {{17, 13}, {123, 91}, {50, 7}, {3, 40}, {1, 1}, {150, 20}, {41, 160}};

void WritePpm(const std::filesystem::path& p, const Image& img) {
  std::ofstream f(p, std::ios::binary);
  f << "P6\n" << img.Width() << " " << img.Height() << "\n255\n";
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t c = img.Pixel(x, y);
      const char rgb[3] = {static_cast<char>(RedOf(c)), static_cast<char>(GreenOf(c)), static_cast<char>(BlueOf(c))};
      f.write(rgb, 3);
    }
}

// Smooth gradients and waves, with waves short enough that the filters give
// clearly different results.
Image SmoothPattern(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.SetPixel(x, y,
                   Argb(255, static_cast<int>(127.5 + 127 * std::sin(x * 0.3) * std::cos(y * 0.2)),
                        x * 255 / (w - 1), static_cast<int>(127.5 + 127 * std::sin((x + 2 * y) * 0.15))));
  return img;
}

}  // namespace

TEST(Resample, SameSizeKeepsEveryPixelWithEveryFilter) {
  const Image src = ScreenLike(37, 23, true);
  for (ResampleFilter f : kFilters) EXPECT_EQ(Resample(src, 37, 23, f), src) << int(f);
}

TEST(Resample, SolidColourStaysExactlyThatColour) {
  // Opaque and half-transparent: the alpha, too, comes out unchanged.
  for (std::uint32_t colour : {Argb(255, 12, 200, 99), Argb(128, 10, 100, 250), Argb(1, 255, 255, 255)}) {
    const Image src(50, 40, colour);
    for (ResampleFilter f : kFilters)
      for (auto t : kTargets) EXPECT_EQ(Resample(src, t.w, t.h, f), Image(t.w, t.h, colour)) << int(f) << " " << t.w << "x" << t.h;
  }
}

TEST(Resample, NearestDoublingRepeatsEachPixel) {
  const Image src = ScreenLike(23, 17, true);
  const Image big = Resample(src, 46, 34, ResampleFilter::Nearest);
  for (int y = 0; y < 34; ++y)
    for (int x = 0; x < 46; ++x) ASSERT_EQ(big.Pixel(x, y), src.Pixel(x / 2, y / 2)) << x << "," << y;
  // And halving again gives the picture back.
  EXPECT_EQ(Resample(big, 23, 17, ResampleFilter::Nearest), src);
}

TEST(Resample, LinearEnlargementInterpolatesBetweenPixelCentres) {
  Image src(2, 1);
  src.SetPixel(0, 0, Argb(255, 0, 0, 0));
  src.SetPixel(1, 0, Argb(255, 255, 255, 255));
  const Image big = Resample(src, 4, 1, ResampleFilter::Linear);
  // Output centres fall at 0.25, 0.75, 1.25, 1.75 source pixels.
  const int expected[] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(RedOf(big.Pixel(x, 0)), expected[x]) << x;
}

TEST(Resample, StrongReductionAveragesFineDetail) {
  // A one-pixel checkerboard: without a kernel widened by the factor, the
  // result would alias to black or white stripes.
  Image src(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) src.SetPixel(x, y, (x + y) % 2 ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0));
  for (ResampleFilter f : kSmoothFilters)
    for (auto [w, h] : {std::pair{30, 20}, std::pair{23, 200}, std::pair{7, 3}}) {
      const Image small = Resample(src, w, h, f);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_NEAR(GreenOf(small.Pixel(x, y)), 127.5, 4) << int(f) << " " << x << "," << y;
    }
}

TEST(Resample, Lanczos3MatchesImageMagickLanczos) {
  // Tolerance: 1 level a channel (ImageMagick rounds through 16 bits, we
  // work in float). Reductions, enlargements and one of each.
  TempDir dir;
  const Image src = SmoothPattern(400, 300);
  WritePpm(dir / "in.ppm", src);
  for (auto t : {std::pair{130, 97}, std::pair{200, 150}, std::pair{57, 211}, std::pair{640, 480}, std::pair{533, 71},
                 std::pair{1000, 700}}) {
    const std::string size = std::to_string(t.first) + "x" + std::to_string(t.second);
    RunCommand("/usr/bin/convert '" + (dir / "in.ppm").string() + "' -filter Lanczos -resize " + size + "! '" +
               (dir / "im.ppm").string() + "'");
    const Image im = ReadWithImageMagick(dir / "im.ppm");
    EXPECT_LE(MaxChannelDiff(Resample(src, t.first, t.second, ResampleFilter::Lanczos3), im), 1) << size;
    // The comparison tells filters apart: the triangle filter is further off.
    EXPECT_GT(MaxChannelDiff(Resample(src, t.first, t.second, ResampleFilter::Linear), im), 4) << size;
  }
}

TEST(Resample, TransparentPixelsLendNoColour) {
  // Transparent black beside opaque white: every visible result pixel stays
  // white, whatever its alpha.
  Image src(40, 40, Argb(255, 255, 255, 255));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 20; ++x) src.SetPixel(x, y, 0);
  for (ResampleFilter f : kSmoothFilters)
    for (auto t : kTargets) {
      const Image out = Resample(src, t.w, t.h, f);
      bool partial = false;
      for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
          const std::uint32_t c = out.Pixel(x, y);
          if (AlphaOf(c) == 0) continue;
          partial |= AlphaOf(c) < 255;
          ASSERT_EQ(c & 0xFFFFFF, 0xFFFFFFu) << int(f) << " " << t.w << "x" << t.h << " at " << x << "," << y;
        }
      if (t.w > 1) {
        EXPECT_TRUE(partial) << "the edge should be softened: " << t.w << "x" << t.h;
      }
    }
}

TEST(Resample, HalfTransparentEdgeKeepsItsAlpha) {
  // Left half alpha 128, right half opaque, both red: alpha goes from 128 to
  // 255 across the edge and the colour never changes.
  Image src(30, 10, Argb(255, 200, 0, 0));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 15; ++x) src.SetPixel(x, y, Argb(128, 200, 0, 0));
  const Image out = Resample(src, 60, 20, ResampleFilter::Lanczos3);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(AlphaOf(out.Pixel(0, y)), 128);
    EXPECT_EQ(AlphaOf(out.Pixel(59, y)), 255);
    for (int x = 0; x < 60; ++x) ASSERT_EQ(out.Pixel(x, y) & 0xFFFFFF, 0xC80000u) << x;
  }
}

TEST(Resample, ProportionalSideIsRoundedToNearest) {
  const struct {
    int w, h, target;
    bool byWidth;
    int expectW, expectH;
  } cases[] = {
      {300, 100, 100, true, 100, 33},   // 33.3
      {100, 300, 100, false, 33, 100},  // 33.3
      {300, 200, 100, false, 150, 100},
      {400, 300, 842, false, 1123, 842},  // 1122.7
      {4, 2, 3, true, 3, 2},              // 1.5 rounds up
      {1000, 1, 10, true, 10, 1},         // 0.01, but at least 1
      {3, 1000, 1, false, 1, 1},
  };
  for (const auto& c : cases) {
    const Image src(c.w, c.h, Argb(255, 1, 2, 3));
    const Image out = c.byWidth ? ResampleToWidth(src, c.target, ResampleFilter::Linear)
                                : ResampleToHeight(src, c.target, ResampleFilter::Linear);
    EXPECT_EQ(out.Width(), c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(out.Height(), c.expectH) << c.w << "x" << c.h;
  }
}

TEST(Resample, RefusesBadSizes) {
  const Image src(10, 10, Argb(255, 1, 2, 3));
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 5}, std::pair{40000, 5}, std::pair{30000, 30000}})
    for (ResampleFilter f : kFilters) EXPECT_THROW(Resample(src, w, h, f), ImageError) << w << "x" << h;
  EXPECT_THROW(Resample(Image(), 5, 5, ResampleFilter::Linear), ImageError);
  EXPECT_THROW(ResampleToWidth(src, 0, ResampleFilter::Linear), ImageError);
  EXPECT_THROW(ResampleToHeight(Image(1, 10), 32767 * 2, ResampleFilter::Nearest), ImageError);
  // 32767 x 32767 is over the bound for one picture.
  EXPECT_THROW(ResampleToWidth(Image(1, 1), 32767, ResampleFilter::Nearest), ImageError);
}

TEST(Rotate, QuarterTurnsMoveEachPixelWhereExpected) {
  // 3 x 2, all pixels different:   a b c
  //                                d e f
  const std::uint32_t a = 0xFF000001, b = 0xFF000002, c = 0xFF000003, d = 0xFF000004, e = 0x80000005, f = 0x00000006;
  Image src(3, 2);
  const std::uint32_t in[2][3] = {{a, b, c}, {d, e, f}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.SetPixel(x, y, in[y][x]);
  // Clockwise: d a / e b / f c; counter-clockwise: c f / b e / a d.
  const std::uint32_t cw[3][2] = {{d, a}, {e, b}, {f, c}};
  const std::uint32_t ccw[3][2] = {{c, f}, {b, e}, {a, d}};
  const Image r1 = RotateMinus90(src), r2 = Rotate90(src);
  ASSERT_EQ(r1.Width(), 2);
  ASSERT_EQ(r1.Height(), 3);
  ASSERT_EQ(r2.Width(), 2);
  ASSERT_EQ(r2.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(r1.Pixel(x, y), cw[y][x]) << x << "," << y;
      EXPECT_EQ(r2.Pixel(x, y), ccw[y][x]) << x << "," << y;
    }
}

TEST(Rotate, OppositeTurnsUndoEachOtherOnLargerPictures) {
  // Larger than one copy tile, with ragged edges.
  const Image src = ScreenLike(101, 67, true);
  EXPECT_EQ(Rotate90(RotateMinus90(src)), src);
  EXPECT_EQ(RotateMinus90(RotateMinus90(RotateMinus90(RotateMinus90(src)))), src);
  EXPECT_EQ(RotateMinus90(src).Pixel(66, 0), src.Pixel(0, 0));
  EXPECT_TRUE(RotateMinus90(Image()).Empty());
}
