#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

#include "ImagingTestUtil.h"
#include "imaging/BmpCodec.h"
#include "imaging/IcoCodec.h"
#include "imaging/PngCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {


struct IcoEntry {
  Bytes data;
  int bits = 32;  // as the directory says
};

Bytes BuildIco(const std::vector<IcoEntry>& entries, int type = 1) {
  ByteWriter w;
  w.U16LE(0);
  w.U16LE(static_cast<std::uint16_t>(type));
  w.U16LE(static_cast<std::uint16_t>(entries.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
  for (const IcoEntry& e : entries) {
    w.U8(16);  // the directory's sizes are not trusted; the entry's header is
    w.U8(16);
    w.U8(0);
    w.U8(0);
    w.U16LE(1);
    w.U16LE(static_cast<std::uint16_t>(e.bits));
    w.U32LE(static_cast<std::uint32_t>(e.data.size()));
    w.U32LE(offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const IcoEntry& e : entries) w.Append(ByteView(e.data));
  return std::move(w.Out());
}

// An icon bitmap: value(x, y) is the colour-table index, 0xRRGGBB or
// 0xAARRGGBB; masked(x, y) sets the AND mask bit. Rows bottom-up, padded.
Bytes BuildIconDib(int w, int h, int bpp, const std::vector<std::uint32_t>& palette,
                   const std::function<std::uint32_t(int, int)>& value, const std::function<bool(int, int)>& masked,
                   bool withMask = true) {
  ByteWriter out;
  out.U32LE(40);
  out.U32LE(static_cast<std::uint32_t>(w));
  out.U32LE(static_cast<std::uint32_t>(h * 2));
  out.U16LE(1);
  out.U16LE(static_cast<std::uint16_t>(bpp));
  for (int i = 0; i < 3; ++i) out.U32LE(0);
  out.U32LE(0);
  out.U32LE(static_cast<std::uint32_t>(palette.size()));
  out.U32LE(0);
  for (std::uint32_t c : palette) out.U32LE(c & 0xFFFFFF);
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * bpp + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(rowBytes, 0);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = value(x, y);
      if (bpp <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x) * bpp;
        row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bpp - bit % 8));
      } else {
        for (int k = 0; k < bpp / 8; ++k)
          row[static_cast<std::size_t>(x) * (bpp / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
    out.Append(ByteView(row));
  }
  const std::size_t maskBytes = (static_cast<std::size_t>(w) + 31) / 32 * 4;
  for (int y = h - 1; withMask && y >= 0; --y) {
    Bytes row(maskBytes, 0);
    for (int x = 0; x < w; ++x)
      if (masked(x, y)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.Append(ByteView(row));
  }
  return std::move(out.Out());
}

Image Picture(int w, int h, const std::function<std::uint32_t(int, int)>& argb) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, argb(x, y));
  return img;
}


}  // namespace

TEST(IcoCodec, RoundTripsAndImageMagickAgrees) {
  const std::vector<Image> pictures = {ScreenLike(16, 16, true), ScreenLike(32, 32, true), FewColors(48, 48, 5),
                                       ScreenLike(256, 256, true), ScreenLike(21, 7)};
  TempDir dir;
  // One entry.
  {
    const Bytes file = WriteIco(pictures[0]);
    ASSERT_TRUE(IsIco(file));
    FileParams p;
    EXPECT_TRUE(ReadIco(file, &p) == pictures[0]);
    EXPECT_EQ(p.FileType, ftICO);
    EXPECT_EQ(p.ImageCount, 1);
    EXPECT_EQ(p.BitsPerSample, 8);
    EXPECT_EQ(p.SamplesPerPixel, 4);
    WriteFile(dir / "one.ico", file);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "one.ico"), pictures[0]), 0);
  }
  // Several entries.
  const Bytes file = WriteIcoFrames(pictures);
  ASSERT_TRUE(IsIco(file));
  EXPECT_EQ(file[6 + 16 * 3], 0);  // 256 written as 0
  EXPECT_EQ(file[6 + 16 * 3 + 1], 0);
  EXPECT_EQ(file[6 + 16 * 4], 21);
  FileParams p;
  const std::vector<Image> frames = ReadIcoFrames(file, &p);
  EXPECT_EQ(p.ImageCount, 5);
  ASSERT_EQ(frames.size(), pictures.size());
  WriteFile(dir / "several.ico", file);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(frames[i] == pictures[i]);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "several.ico", static_cast<int>(i)), pictures[i]), 0);
  }
  EXPECT_TRUE(ReadIco(file, &p, 2) == pictures[2]);
  EXPECT_EQ(p.FrameIndex, 2);
  EXPECT_TRUE(ReadIco(file, &p, kIcoBestFrame) == pictures[3]);
  EXPECT_EQ(p.FrameIndex, 3);
  const FileParams header = ReadIcoParams(file);
  EXPECT_EQ(header.ImageCount, 5);
  EXPECT_EQ(header.Width, 16);
  EXPECT_THROW(ReadIco(file, nullptr, 5), ImageError);
  EXPECT_THROW(WriteIcoFrames({}), ImageError);
}

TEST(IcoCodec, LargePicturesAreScaledDownByAreaToFit256) {
  struct Case {
    const char* name;
    Image picture;
    int width, height;    // of the entry
    std::uint32_t pixel;  // every pixel of the entry
  };
  const Image checker =
      Picture(512, 512, [](int x, int y) { return ((x + y) & 1) ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0); });
  // Transparent red beside opaque blue: blue at half opacity, no red.
  const Image stripes = Picture(512, 2, [](int x, int) { return (x & 1) ? Argb(255, 0, 0, 255) : Argb(0, 255, 0, 0); });
  const Case cases[] = {
      {"uniform, wide", Image(600, 300, Argb(200, 10, 100, 250)), 256, 128, Argb(200, 10, 100, 250)},
      {"uniform, tall", Image(10, 1000, Argb(255, 1, 2, 3)), 3, 256, Argb(255, 1, 2, 3)},
      {"one-pixel checker", checker, 256, 256, Argb(255, 128, 128, 128)},
      {"transparent colour lends nothing", stripes, 256, 1, Argb(128, 0, 0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image entry = ReadIco(WriteIco(c.picture));
    ASSERT_EQ(entry.Width(), c.width);
    ASSERT_EQ(entry.Height(), c.height);
    for (int y = 0; y < entry.Height(); ++y)
      for (int x = 0; x < entry.Width(); ++x) ASSERT_EQ(entry.Pixel(x, y), c.pixel) << x << "," << y;
  }
  // A picture that fits is kept as it is.
  const Image small = ScreenLike(200, 256, true);
  EXPECT_TRUE(FitIconSize(small) == small);
}

TEST(IcoCodec, ReadsWhatImageMagickWrites) {
  struct Case {
    const char* name;
    Image picture;
    const char* options;
    int entries;
  };
  const Case cases[] = {
      {"16 to 256 with alpha (256 as PNG)", ScreenLike(300, 300, true), "-define icon:auto-resize=16,32,48,256", 4},
      {"opaque, few colours", FewColors(64, 64, 6), "-define icon:auto-resize=16,24,64", 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = ImageMagickWrite(dir, c.picture, std::string(c.options) + " ", "out.ico");
    ASSERT_TRUE(IsIco(file));
    FileParams p;
    const std::vector<Image> frames = ReadIcoFrames(file, &p);
    ASSERT_EQ(static_cast<int>(frames.size()), c.entries);
    EXPECT_EQ(p.ImageCount, c.entries);
    for (int i = 0; i < c.entries; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(MaxChannelDiff(frames[static_cast<std::size_t>(i)], ReadWithImageMagick(dir / "out.ico", i)), 0);
    }
  }
}

TEST(IcoCodec, ReadsEveryEntryKind) {
  std::vector<std::uint32_t> pal16, pal256;
  for (int i = 0; i < 16; ++i) pal16.push_back(Argb(0, i * 17, 255 - i * 17, (i * 50) & 255));
  for (int i = 0; i < 256; ++i) pal256.push_back(Argb(0, i, (i * 7) & 255, 255 - i));
  const auto opaque = [](std::uint32_t c, bool masked) { return (c & 0xFFFFFF) | (masked ? 0 : 0xFF000000u); };
  struct Case {
    const char* name;
    IcoEntry entry;
    Image expected;
    int bits, samples;
    bool imageMagickToo;  // ImageMagick reads it the same
  };
  const auto bw = [](int x, int y) { return static_cast<std::uint32_t>((x + y) % 2); };
  const auto diag = [](int x, int y) { return x == y; };
  const auto v4 = [](int x, int y) { return static_cast<std::uint32_t>((x * 3 + y) % 16); };
  const auto col0 = [](int x, int) { return x == 0; };
  const auto v8 = [](int x, int y) { return static_cast<std::uint32_t>(x * 40 + y); };
  const auto one = [](int x, int y) { return x == 2 && y == 1; };
  const auto rgb = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x500000 + y * 0x3000 + 0x11); };
  const auto lastCol = [](int x, int) { return x == 2; };
  const auto third = [](int x, int y) { return (x + y) % 3 == 0; };
  const auto argb = [](int x, int y) { return Argb(x * 60 + 10, y * 70, x * 20, 200); };
  const auto none = [](int, int) { return false; };
  const Image png = ScreenLike(20, 20, true);
  const Case cases[] = {
      {"1 bit, odd width",
       {BuildIconDib(9, 5, 1, {Argb(0, 0, 0, 0), Argb(0, 255, 255, 255)}, bw, diag), 1},
       Picture(9, 5, [&](int x, int y) { return opaque(bw(x, y) ? 0xFFFFFF : 0, diag(x, y)); }),
       1,
       1,
       true},
      {"4 bits",
       {BuildIconDib(7, 4, 4, pal16, v4, col0), 4},
       Picture(7, 4, [&](int x, int y) { return opaque(pal16[v4(x, y)], col0(x, y)); }),
       4,
       1,
       true},
      {"8 bits",
       {BuildIconDib(5, 3, 8, pal256, v8, one), 8},
       Picture(5, 3, [&](int x, int y) { return opaque(pal256[v8(x, y)], one(x, y)); }),
       8,
       1,
       true},
      {"24 bits",
       {BuildIconDib(3, 3, 24, {}, rgb, lastCol), 24},
       Picture(3, 3, [&](int x, int y) { return opaque(rgb(x, y), lastCol(x, y)); }),
       8,
       3,
       true},
      {"32 bits, alpha zero everywhere: the mask decides",
       {BuildIconDib(4, 3, 32, {}, rgb, third), 32},
       Picture(4, 3, [&](int x, int y) { return opaque(rgb(x, y), third(x, y)); }),
       8,
       4,
       false},
      {"32 bits with alpha and no mask",
       {BuildIconDib(4, 3, 32, {}, argb, none, false), 32},
       Picture(4, 3, argb),
       8,
       4,
       false},
      {"PNG", {WritePng(png), 32}, png, 8, 4, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BuildIco({c.entry});
    ASSERT_TRUE(IsIco(file));
    FileParams p;
    const Image img = ReadIco(file, &p);
    ExpectSamePixels(img, c.expected);
    EXPECT_EQ(p.BitsPerSample, c.bits);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    if (c.imageMagickToo) {
      WriteFile(dir / "entry.ico", file);
      EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "entry.ico"), img), 0);
    }
    // A cursor holds the same bitmaps.
    EXPECT_TRUE(ReadIco(BuildIco({c.entry}, 2)) == img);
  }
  // All of them in one file.
  std::vector<IcoEntry> all;
  for (const Case& c : cases) all.push_back(c.entry);
  const std::vector<Image> frames = ReadIcoFrames(BuildIco(all));
  ASSERT_EQ(frames.size(), std::size(cases));
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == cases[i].expected) << i;
}

TEST(IcoCodec, RefusesBadFiles) {
  // Two entries (32 x 32 at 38, 16 x 16 after it), and one 32 x 32 entry.
  const Bytes two = WriteIcoFrames({ScreenLike(32, 32, true), ScreenLike(16, 16, true)});
  const Bytes one = WriteIco(ScreenLike(32, 32, true));
  const std::size_t second = two.size() - (40 + 16 * 16 * 4 + 16 * 4);
  const std::pair<const Bytes*, std::size_t> cuts[] = {{&two, 0},
                                                       {&two, 5},
                                                       {&two, 21},
                                                       {&two, 37},
                                                       {&two, second - 10},
                                                       {&two, second + 30},
                                                       {&two, two.size() - 100},
                                                       {&one, 22 + 20},
                                                       {&one, 22 + 40 + 100},
                                                       {&one, one.size() - 130}};
  for (const auto& [file, cut] : cuts) {
    SCOPED_TRACE(cut);
    const Bytes part(file->begin(), file->begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(ReadIcoFrames(part), ImageError);
  }
  const Bytes& good = two;
  // A 32-bit entry whose header claims w x h (h counting the mask) over one pixel of data.
  const auto big = [](std::uint32_t w, std::uint32_t h) {
    Bytes d = BuildIconDib(
        1, 1, 32, {}, [](int, int) { return 0xFF000000u; }, [](int, int) { return false; });
    for (int k = 0; k < 4; ++k) {
      d[4 + k] = static_cast<std::uint8_t>(w >> (8 * k));
      d[8 + k] = static_cast<std::uint8_t>(h >> (8 * k));
    }
    return d;
  };
  // A good PNG whose header is changed to claim w x h.
  const auto bigPng = [](std::uint32_t w, std::uint32_t h) {
    Bytes png = WritePng(ScreenLike(20, 20, true));
    for (int k = 0; k < 4; ++k) {
      png[16 + k] = static_cast<std::uint8_t>(w >> (8 * (3 - k)));
      png[20 + k] = static_cast<std::uint8_t>(h >> (8 * (3 - k)));
    }
    const uLong crc = crc32(0, png.data() + 12, 17);  // type and data of IHDR
    for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<std::uint8_t>(crc >> (8 * (3 - k)));
    return png;
  };
  EXPECT_EQ(ReadPngParams(bigPng(16000, 16000)).Width, 16000);
  struct Case {
    const char* name;
    Bytes file;
  };
  Bytes noEntries = {0, 0, 1, 0, 0, 0};
  Bytes badType = good;
  badType[2] = 3;
  Bytes offsetInDirectory = good;
  offsetInDirectory[18] = 4;
  offsetInDirectory[19] = offsetInDirectory[20] = offsetInDirectory[21] = 0;
  Bytes offsetPastEnd = good;
  offsetPastEnd[21] = 0x7F;
  const Case cases[] = {
      {"no entries", noEntries},
      {"type 3", badType},
      {"offset inside the directory", offsetInDirectory},
      {"offset past the end", offsetPastEnd},
      {"30000 x 30000 entry", BuildIco({{big(30000, 60000), 32}})},
      {"16000 x 16000 entry with one pixel of data", BuildIco({{big(16000, 32000), 32}})},
      {"zero height", BuildIco({{big(4, 1), 32}})},
      {"PNG entry claiming 16000 x 16000", BuildIco({{bigPng(16000, 16000), 32}})},
      {"PNG entry claiming 1025 x 1", BuildIco({{bigPng(1025, 1), 32}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ReadIcoFrames(c.file), ImageError);
    EXPECT_THROW(ReadIco(c.file), ImageError);
  }
  // Damaged copies: an error or pictures, never a crash.
  std::mt19937 rng(11);
  const Bytes small =
      BuildIco({{BuildIconDib(
                     9, 5, 1, {0, 0xFFFFFF}, [](int x, int y) { return static_cast<std::uint32_t>((x ^ y) & 1); },
                     [](int x, int) { return x == 3; }),
                 1},
                {WriteIconBitmap(ScreenLike(8, 8, true)), 32}});
  for (int i = 0; i < 1000; ++i) {
    Bytes bad = small;
    for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
    try {
      for (const Image& f : ReadIcoFrames(bad)) EXPECT_FALSE(f.Empty());
    } catch (const ImageError&) {
    }
  }
}
