#include <gtest/gtest.h>

#include <cstdlib>

#include "ImagingTestUtil.h"
#include "imaging/ImageFiles.h"
#include "imaging/Thumbnail.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

// Four flat quarters: red, green, blue, white.
Image Quarters(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2, bottom = y >= h / 2;
      img.SetPixel(x, y, !bottom ? (right ? Argb(255, 0, 200, 0) : Argb(255, 220, 0, 0))
                                 : (right ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 210)));
    }
  return img;
}

Bytes Encoded(const Image& img, TImageFileType type, int quality = 95) {
  FileParams p;
  p.JpegQuality = quality;
  return WriteImageData(img, p, type);
}

void ExpectNear(std::uint32_t got, std::uint32_t want, int tolerance, const std::string& where) {
  EXPECT_NEAR(AlphaOf(got), AlphaOf(want), tolerance) << where;
  EXPECT_NEAR(RedOf(got), RedOf(want), tolerance) << where;
  EXPECT_NEAR(GreenOf(got), GreenOf(want), tolerance) << where;
  EXPECT_NEAR(BlueOf(got), BlueOf(want), tolerance) << where;
}

}  // namespace

TEST(Thumbnail, FitsInsideTheBoxKeepingProportionsAndNeverEnlarges) {
  const struct {
    int w, h, boxW, boxH, wantW, wantH;
  } cases[] = {
      {3840, 2160, 150, 150, 150, 84},  // 84.375
      {2160, 3840, 150, 150, 84, 150},
      {100, 400, 150, 150, 38, 150},    // 37.5 rounds up
      {151, 150, 150, 150, 150, 149},
      {150, 150, 150, 150, 150, 150},
      {100, 50, 150, 150, 100, 50},     // small pictures stay as they are
      {150, 10, 150, 150, 150, 10},
      {5000, 1, 150, 150, 150, 1},      // never below one pixel
      {1, 5000, 150, 150, 1, 150},
      {400, 300, 200, 100, 133, 100},   // a box that is not square
      {400, 100, 200, 100, 200, 50},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    FitThumbnailSize(c.w, c.h, c.boxW, c.boxH, w, h);
    EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
  }
}

TEST(Thumbnail, EveryReadableFormatGivesTheFittedSizeAndColours) {
  // 480 x 270 reaches JPEG's scaled decoding (1/2) as well as the reduction after it.
  const Image src = Quarters(480, 270);
  const struct {
    TImageFileType type;
    int tolerance;
  } formats[] = {{ftPNG, 1}, {ftBMP, 1}, {ftJPEG, 12}, {ftTGA, 1}, {ftPCX, 1}, {ftPXM, 1}, {ftTIFF, 1}};
  for (const auto& f : formats) {
    const Image t = MakeThumbnail(Encoded(src, f.type), 150, 150, f.type);
    ASSERT_EQ(t.Width(), 150) << f.type;
    ASSERT_EQ(t.Height(), 84) << f.type;
    const std::string name = "type " + std::to_string(f.type);
    ExpectNear(t.Pixel(30, 20), Argb(255, 220, 0, 0), f.tolerance, name + " top left");
    ExpectNear(t.Pixel(120, 20), Argb(255, 0, 200, 0), f.tolerance, name + " top right");
    ExpectNear(t.Pixel(30, 65), Argb(255, 0, 0, 210), f.tolerance, name + " bottom left");
    ExpectNear(t.Pixel(120, 65), Argb(255, 255, 255, 255), f.tolerance, name + " bottom right");
  }
}

TEST(Thumbnail, EveryPngLayoutGivesTheSameThumbnail) {
  // Rows are reduced as libpng hands them over; interlaced files are read whole.
  TempDir dir;
  const Image src = ScreenLike(480, 270, true);
  const Image want = MakeThumbnail(Encoded(src, ftPNG), 150, 150);
  ASSERT_EQ(want.Height(), 84);
  for (const char* options : {"-interlace PNG ", "-depth 16 ", "PNG32:", "PNG64:"}) {
    const Image got = MakeThumbnail(ImageMagickWrite(dir, src, options, "out.png"), 150, 150);
    EXPECT_LE(MaxChannelDiff(got, want), 1) << options;
  }
  // Grey and palette files come out as the same colours.
  const Image few = FewColors(300, 200, 12);
  const Image wantFew = MakeThumbnail(Encoded(few, ftPNG), 150, 150);
  EXPECT_LE(MaxChannelDiff(MakeThumbnail(ImageMagickWrite(dir, few, "PNG8:", "out.png"), 150, 150), wantFew), 1);
  const Image grey = OnWhite(BlackAndWhite(300, 200));
  EXPECT_EQ(MakeThumbnail(ImageMagickWrite(dir, grey, "-type Grayscale PNG:", "out.png"), 150, 150),
            MakeThumbnail(Encoded(grey, ftPNG), 150, 150));
}

TEST(Thumbnail, LargeJpegIsDecodedScaledAndReducedToTheBox) {
  // 1/8 decoding gives 200 x 113; the reduction makes it 150 x 84.
  const Image src = Quarters(1600, 900);
  const Image t = MakeThumbnail(Encoded(src, ftJPEG, 80), 150, 150);
  ASSERT_EQ(t.Width(), 150);
  ASSERT_EQ(t.Height(), 84);
  ExpectNear(t.Pixel(10, 10), Argb(255, 220, 0, 0), 12, "top left");
  ExpectNear(t.Pixel(140, 75), Argb(255, 255, 255, 255), 12, "bottom right");
}

TEST(Thumbnail, ReductionAveragesTheAreaEachPixelCovers) {
  // Fine stripes average to grey instead of beating into coarse stripes.
  Image stripes(400, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) stripes.SetPixel(x, y, (x & 1) ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0));
  const Image t = MakeThumbnail(Encoded(stripes, ftPNG), 150, 150);
  ASSERT_EQ(t.Width(), 150);
  ASSERT_EQ(t.Height(), 75);
  int lo = 255, hi = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      lo = std::min(lo, RedOf(t.Pixel(x, y)));
      hi = std::max(hi, RedOf(t.Pixel(x, y)));
    }
  // 8/3 source pixels per result pixel: shares of 1/3 give 96..160 at the extremes.
  EXPECT_GE(lo, 95);
  EXPECT_LE(hi, 160);

  // Uneven share: three pixels into two, each result covering one and a half.
  Image three(3, 1);
  three.SetPixel(0, 0, Argb(255, 0, 0, 0));
  three.SetPixel(1, 0, Argb(255, 90, 90, 90));
  three.SetPixel(2, 0, Argb(255, 180, 180, 180));
  const Image two = ReduceByArea(three, 2, 1);
  EXPECT_EQ(two.Pixel(0, 0), Argb(255, 30, 30, 30));    // (0 + 90 / 2) / 1.5
  EXPECT_EQ(two.Pixel(1, 0), Argb(255, 150, 150, 150));  // (90 / 2 + 180) / 1.5
}

TEST(Thumbnail, TransparentPixelsLendNoColourAndAlphaIsKept) {
  // Opaque red beside fully transparent green, one pixel each: a plain
  // average would turn the result olive.
  Image checker(300, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) checker.SetPixel(x, y, ((x + y) & 1) ? Argb(255, 255, 0, 0) : Argb(0, 0, 255, 0));
  const Image t = MakeThumbnail(Encoded(checker, ftPNG), 150, 150);
  ASSERT_EQ(t.Width(), 150);
  for (int y = 0; y < 150; y += 7)
    for (int x = 0; x < 150; x += 7) ExpectNear(t.Pixel(x, y), Argb(128, 255, 0, 0), 1, "checker");

  // The transparent corner and half-transparent band of a screen picture survive.
  const Image screen = MakeThumbnail(Encoded(ScreenLike(600, 300, true), ftPNG), 150, 150);
  ASSERT_EQ(screen.Height(), 75);
  EXPECT_EQ(AlphaOf(screen.Pixel(3, 3)), 0);
  EXPECT_NEAR(AlphaOf(screen.Pixel(100, 40)), 128, 1);
  EXPECT_EQ(AlphaOf(screen.Pixel(100, 70)), 255);
}

TEST(Thumbnail, DamagedFilesAndEmptyBoxesAreRefused) {
  const Bytes png = Encoded(ScreenLike(200, 100), ftPNG);
  const Bytes jpeg = Encoded(ScreenLike(640, 480), ftJPEG, 80);
  const Bytes cases[] = {
      Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
      Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 3)),
      Bytes(jpeg.begin(), jpeg.begin() + 40),
      Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
      Bytes(),
  };
  for (const Bytes& data : cases) {
    EXPECT_THROW(MakeThumbnail(data, 150, 150), ImageError) << data.size() << " bytes";
    // A wrong hint from the extension changes nothing.
    EXPECT_THROW(MakeThumbnail(data, 150, 150, ftJPEG), ImageError) << data.size() << " bytes";
  }
  EXPECT_THROW(MakeThumbnail(png, 0, 150), ImageError);
  EXPECT_THROW(MakeThumbnail(png, 150, -1), ImageError);
  EXPECT_THROW(ReduceByArea(Image(10, 10), 11, 5), ImageError);
  EXPECT_THROW(ReduceByArea(Image(), 1, 1), ImageError);
}
