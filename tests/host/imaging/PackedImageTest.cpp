#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "ImagingTestUtil.h"
#include "imaging/PackedImage.h"

using namespace vexa::img;

namespace {

// Every byte random, alpha included unless opaque.
Image Noise(int w, int h, bool opaque, unsigned seed = 1) {
  Image im(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.SetPixel(x, y, static_cast<std::uint32_t>(rng()) | (opaque ? 0xFF000000u : 0));
  return im;
}

// Rows of 1024 pixels make bands of 128 rows: 257 rows are two full bands and
// one of a single row. Differences from the row above wrap around (255 over
// 0 and back); one pixel in the middle band is barely transparent, on the
// band's last row, and the transparent pixels keep their own colours.
Image AcrossBands() {
  Image im(1024, 257);
  for (int y = 0; y < im.Height(); ++y)
    for (int x = 0; x < im.Width(); ++x)
      im.SetPixel(x, y, Argb(255, (x + y * 5) & 255, (y & 1) ? 255 : 0, (x * y) & 255));
  im.SetPixel(1023, 255, Argb(254, 1, 2, 3));
  for (int x = 0; x < 40; ++x) im.SetPixel(x, 130, Argb(0, 200 - x, x, 7));
  return im;
}

}  // namespace

TEST(PackedImage, UnpacksToTheSamePicture) {
  struct Case {
    const char* name;
    std::function<Image()> make;
  };
  const Case cases[] = {
      {"empty", [] { return Image(); }},
      {"1x1 opaque", [] { return Image(1, 1, Argb(255, 10, 20, 30)); }},
      {"1x1 half transparent", [] { return Image(1, 1, Argb(128, 10, 20, 30)); }},
      {"1x1 transparent black", [] { return Image(1, 1); }},
      {"odd size, opaque", [] { return Noise(17, 5, true); }},
      {"odd size, alpha", [] { return Noise(5, 3, false); }},
      {"one column", [] { return Noise(1, 301, true); }},
      {"grey with alpha on the first row only",
       [] {
         Image im(33, 9, Argb(255, 77, 77, 77));
         im.SetPixel(32, 0, Argb(1, 255, 255, 255));
         return im;
       }},
      {"transparent pixels keep their colours", [] { return Image(31, 7, Argb(0, 250, 128, 3)); }},
      {"screen-like with alpha", [] { return test::ScreenLike(333, 211, true); }},
      {"across bands, opaque and alpha bands mixed", AcrossBands},
      {"widest rows, four to a band", [] { return Noise(32767, 9, false, 3); }},
      {"noise, opaque", [] { return Noise(640, 480, true, 4); }},
      {"noise with alpha", [] { return Noise(640, 480, false, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image want = c.make();
    const PackedImage packed(want);
    EXPECT_EQ(packed.Width(), want.Width());
    EXPECT_EQ(packed.Height(), want.Height());
    EXPECT_EQ(packed.Empty(), want.Empty());
    const Image got = packed.Unpack();
    test::ExpectSamePixels(got, want);
    EXPECT_TRUE(got == want);
    // Unpacking twice gives the same again: nothing is consumed.
    EXPECT_TRUE(packed.Unpack() == want);
  }
}

TEST(PackedImage, NoiseCostsNoMoreThanItsPixels) {
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque" : "alpha");
    const Image noise = Noise(1000, 700, opaque, 9);
    const PackedImage packed(noise);
    EXPECT_LE(packed.PackedSize(), noise.ByteSize() + noise.ByteSize() / 100 + 4096);
  }
}

TEST(PackedImage, ScreenCaptureShrinksAndOutlivesItsSource) {
  Image screen = test::ScreenLike(1920, 1080);
  const Image copy = screen;
  const PackedImage packed(screen);
  EXPECT_LT(packed.PackedSize(), screen.ByteSize() / 20) << packed.PackedSize() << " bytes";
  screen.Fill(Argb(255, 1, 1, 1));
  EXPECT_TRUE(packed.Unpack() == copy);
  EXPECT_TRUE(PackedImage().Unpack().Empty());
}
