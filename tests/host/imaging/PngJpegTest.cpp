#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstring>

#include "ImagingTestUtil.h"
#include "core/Parallel.h"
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

namespace {
// Restart markers in the entropy-coded data of a file.
int RestartMarkers(const Bytes& jpg) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] >= 0xD0 && jpg[i + 1] <= 0xD7) ++n;
  return n;
}
}  // namespace

TEST(Jpeg, BandsEncodedApartReadAsOneWholeEncode) {
  TempDir dir;
  const struct {
    int w, h, quality, processors;
  } cases[] = {
      {1001, 701, 80, 2},    // 4:2:0, the last band shorter than a row of MCUs
      {640, 1300, 80, 5},    // more bands than the eight restart numbers
      {777, 1031, 95, 3},    // 4:4:4
      {1920, 1080, 80, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality));
    const Image src = ScreenLike(c.w, c.h, true);
    FileParams p;
    p.JpegQuality = c.quality;
    vexa::SetProcessorCount(1);
    const Bytes whole = WriteJpeg(src, p);
    vexa::SetProcessorCount(c.processors);
    const Bytes banded = WriteJpeg(src, p);
    vexa::SetProcessorCount(0);
    EXPECT_EQ(RestartMarkers(whole), 0);
    const int mcuRows = c.quality >= 90 ? 8 : 16;
    EXPECT_EQ(RestartMarkers(banded), (c.h + mcuRows - 1) / mcuRows - 1);
    EXPECT_LT(banded.size(), whole.size() + whole.size() / 50);
    // djpeg, libjpeg's own reader as a program, reads both to the same
    // pixels and finds nothing to warn about.
    WriteFile(dir / "whole.jpg", whole);
    WriteFile(dir / "banded.jpg", banded);
    for (const char* name : {"whole", "banded"})
      EXPECT_EQ(RunCommand("djpeg -outfile " + (dir / (std::string(name) + ".ppm")).string() + " " +
                           (dir / (std::string(name) + ".jpg")).string() + " 2>&1"),
                "");
    EXPECT_EQ(ReadFile(dir / "whole.ppm"), ReadFile(dir / "banded.ppm"));
    EXPECT_EQ(MaxChannelDiff(ReadJpeg(banded), ReadJpeg(whole)), 0);
    EXPECT_EQ(EstimateJpegQuality(banded), c.quality);
  }
}

namespace {
// How many rows of a PNG file we wrote use each of the five filters.
std::array<int, 5> FilterUse(const Bytes& png, std::size_t lineBytes, int rows) {
  Bytes zdata;
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::size_t len = (std::size_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (std::memcmp(png.data() + pos + 4, "IDAT", 4) == 0)
      zdata.insert(zdata.end(), png.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                   png.begin() + static_cast<std::ptrdiff_t>(pos + 8 + len));
    pos += 12 + len;
  }
  Bytes raw(lineBytes * static_cast<std::size_t>(rows));
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, zdata.data(), static_cast<uLong>(zdata.size())), Z_OK);
  EXPECT_EQ(size, raw.size());
  std::array<int, 5> use{};
  for (int y = 0; y < rows; ++y) {
    const int f = raw[lineBytes * static_cast<std::size_t>(y)];
    EXPECT_LT(f, 5);
    if (f < 5) ++use[static_cast<std::size_t>(f)];
  }
  return use;
}

// Rows of several kinds, so that each filter wins somewhere: noise (none),
// horizontal ramps (sub), repeated rows (up), smooth slopes (average) and
// diagonal edges (Paeth).
Image FilterMix(int w, int h, bool alpha) {
  Image img(w, h);
  std::uint32_t seed = 7;
  auto noise = [&] { return (seed = seed * 1103515245u + 12345u) >> 24; };
  for (int y = 0; y < h; ++y) {
    const int kind = (y / 8) % 5;
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0, a = (x * 3 + y) & 0xFF;
      switch (kind) {
        case 0:
          r = static_cast<int>(noise()), g = static_cast<int>(noise()), b = static_cast<int>(noise());
          a = static_cast<int>(noise());
          break;
        case 1: r = x * 3, g = x * 5, b = 255 - x; break;
        case 2: r = (x / 5) * 37, g = (x / 3) * 11, b = (x * 13) % 251; break;
        case 3: r = (x * 2 + y * 2) / 2, g = (x + y * 3) / 2, b = (3 * x + y) / 4; break;
        default: r = ((x + y) / 6) % 2 ? 230 : 20, g = ((x - y + 600) / 9) % 2 ? 200 : 40, b = (x * y) / 64; break;
      }
      img.SetPixel(x, y, Argb(alpha ? a : 255, r & 0xFF, g & 0xFF, b & 0xFF));
    }
  }
  return img;
}
}  // namespace

TEST(Png, FiltersChosenRowByRowReadBackWithLibpngAndImageMagick) {
  TempDir dir;
  // Compressed in one piece by libdeflate, or by zlib in bands joined into
  // one stream (as pictures too large for one piece are).
  for (bool whole : {true, false})
    for (bool alpha : {false, true})
      for (int processors : {1, 3}) {
        SCOPED_TRACE(std::string(whole ? "whole, " : "bands, ") + (alpha ? "rgba" : "rgb") + ", " +
                     std::to_string(processors) + " threads");
        const Image img = FilterMix(700, 900, alpha);
        vexa::SetProcessorCount(processors);
        const std::size_t limit = SetPngWholeDeflateLimit(whole ? std::size_t{96} << 20 : 0);
        FileParams p;
        p.SamplesPerPixel = alpha ? 4 : 3;
        const Bytes png = WritePng(img, p);
        SetPngWholeDeflateLimit(limit);
        vexa::SetProcessorCount(0);
        const std::array<int, 5> use = FilterUse(png, 700 * (alpha ? 4u : 3u) + 1, 900);
        for (int f = 0; f < 5; ++f) EXPECT_GT(use[static_cast<std::size_t>(f)], 0) << "filter " << f;
        // libpng (through our reader) and ImageMagick read every pixel back.
        EXPECT_EQ(ReadPng(png), img);
        WriteFile(dir / "mix.png", png);
        EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "mix.png"), img), 0);
      }
}
