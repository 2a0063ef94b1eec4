#include <gtest/gtest.h>

#include "ImagingTestUtil.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

TEST(Png, RoundTripsWithOurReaderAndImageMagick) {
  TempDir dir;
  struct Case {
    const char* name;
    Image image;
    int samples, colorTypeSamples;
  } cases[] = {
      {"rgb", ScreenLike(97, 61), 3, 3},
      {"rgba", ScreenLike(64, 40, true), 3, 4},
      {"grey", [] {
         Image g(33, 17);
         for (int y = 0; y < 17; ++y)
           for (int x = 0; x < 33; ++x) g.SetPixel(x, y, Argb(255, x * 7, x * 7, x * 7));
         return g;
       }(), 1, 1},
      // Big enough to be compressed in bands on several threads.
      {"rgb-bands", ScreenLike(1500, 900), 3, 3},
      {"rgba-bands", ScreenLike(1100, 700, true), 4, 4},
  };
  for (auto& c : cases) {
    FileParams p;
    p.SamplesPerPixel = c.samples;
    const Bytes png = WritePng(c.image, p);
    FileParams read;
    EXPECT_EQ(ReadPng(png, &read), c.image) << c.name;
    EXPECT_EQ(read.SamplesPerPixel, c.colorTypeSamples) << c.name;
    EXPECT_EQ(read.Width, c.image.Width());
    const auto file = dir / (std::string(c.name) + ".png");
    WriteFile(file, png);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(file), c.image), 0) << c.name;
  }
}

TEST(Png, ReadsWhatImageMagickWrites) {
  TempDir dir;
  const Image src = ScreenLike(50, 30, true);
  WriteFile(dir / "src.png", WritePng(src));
  // 16-bit, palette, interlaced and commented variants of the same picture.
  for (const char* opts : {"-depth 16", "-define png:color-type=3 -colors 200", "-interlace PNG",
                           "-set comment \"a text chunk\" -define png:include-chunk=zTXt,tEXt,iTXt"}) {
    const auto out = dir / "im.png";
    RunCommand("/usr/bin/convert " + (dir / "src.png").string() + " " + opts + " " + out.string());
    const Image expected = ReadWithImageMagick(out);
    EXPECT_EQ(MaxChannelDiff(ReadPng(ReadFile(out)), expected), 0) << opts;
  }
}

TEST(Png, RefusesDamagedFiles) {
  const Bytes good = WritePng(ScreenLike(40, 30));
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{20}, std::size_t{40}, good.size() / 2,
                          good.size() - 13})
    EXPECT_THROW(ReadPng(ByteView(good.data(), cut)), ImageError) << cut;
  Bytes crc = good;
  crc[40] ^= 0x55;  // inside the compressed data: the CRC no longer matches
  EXPECT_THROW(ReadPng(crc), ImageError);
  // A header claiming 40000 x 40000 is refused before any allocation.
  Bytes huge = good;
  for (int i : {16, 20}) {
    huge[i] = 0;
    huge[i + 1] = 0;
    huge[i + 2] = 0x9C;
    huge[i + 3] = 0x40;
  }
  EXPECT_THROW(ReadPng(huge), ImageError);
}

TEST(Jpeg, QualityAndScaledDecoding) {
  TempDir dir;
  const Image src = ScreenLike(320, 200);
  for (int quality : {10, 35, 50, 75, 80, 92, 100}) {
    FileParams p;
    p.JpegQuality = quality;
    const Bytes jpg = WriteJpeg(src, p);
    EXPECT_EQ(EstimateJpegQuality(jpg), quality);
    // cjpeg, an independent writer, agrees with our estimate too.
    WriteFile(dir / "src.ppm", [&] {
      std::string h = "P6\n320 200\n255\n";
      Bytes b(h.begin(), h.end());
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          const auto c = src.Pixel(x, y);
          b.push_back(static_cast<std::uint8_t>(RedOf(c)));
          b.push_back(static_cast<std::uint8_t>(GreenOf(c)));
          b.push_back(static_cast<std::uint8_t>(BlueOf(c)));
        }
      return b;
    }());
    RunCommand("cjpeg -quality " + std::to_string(quality) + " -outfile " + (dir / "c.jpg").string() + " " +
               (dir / "src.ppm").string());
    EXPECT_EQ(EstimateJpegQuality(ReadFile(dir / "c.jpg")), quality);
  }
  FileParams p;
  p.JpegQuality = 90;
  const Bytes jpg = WriteJpeg(src, p);
  FileParams read;
  const Image back = ReadJpeg(jpg, &read);
  EXPECT_EQ(read.JpegQuality, 90);
  EXPECT_EQ(read.FileType, ftJPEG);
  EXPECT_LE(MaxChannelDiff(back, src), 60);  // lossy, sharp text edges
  WriteFile(dir / "ours.jpg", jpg);
  EXPECT_LE(MaxChannelDiff(ReadWithImageMagick(dir / "ours.jpg"), back), 2);
  // Thumbnails decode at 1/2 while the longer side stays at least 150.
  const Image thumb = ReadJpeg(jpg, nullptr, 150);
  EXPECT_EQ(thumb.Width(), 160);
  EXPECT_EQ(thumb.Height(), 100);
}

TEST(Jpeg, TransparencyIsShownOverWhite) {
  Image img(16, 16, 0);  // fully transparent
  const Image back = ReadJpeg(WriteJpeg(img, FileParams{}));
  EXPECT_LE(MaxChannelDiff(back, Image(16, 16, Argb(255, 255, 255, 255))), 1);
}

TEST(Jpeg, RefusesDamagedFiles) {
  const Bytes good = WriteJpeg(ScreenLike(64, 48), FileParams{});
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{30}, std::size_t{200}})
    EXPECT_THROW(ReadJpeg(ByteView(good.data(), cut)), ImageError) << cut;
  EXPECT_EQ(EstimateJpegQuality(ByteView(good.data(), 10)), 0);
  const Bytes garbage(500, 0xFF);
  EXPECT_THROW(ReadJpeg(garbage), ImageError);
  EXPECT_EQ(EstimateJpegQuality(garbage), 0);
}
