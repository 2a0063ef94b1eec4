#include <gtest/gtest.h>

#include <random>
#include <set>

#include "ImagingTestUtil.h"
#include "imaging/BmpCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {


std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
int U16At(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// A bitmap file put together field by field.
struct BmpLayout {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1, height = 1;  // a negative height is top-down
  int bpp = 24;
  std::uint32_t compression = 0;
  std::vector<std::uint32_t> masks;    // in the header from 52 bytes on, after it otherwise
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  Bytes pixels;
};

Bytes BuildBmp(const BmpLayout& l) {
  const std::size_t entry = l.headerSize == 12 ? 3 : 4;
  const std::size_t masksAfter = l.headerSize < 52 ? l.masks.size() * 4 : 0;
  const std::size_t off = 14 + l.headerSize + masksAfter + l.palette.size() * entry;
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32LE(static_cast<std::uint32_t>(off + l.pixels.size()));
  w.U32LE(0);
  w.U32LE(static_cast<std::uint32_t>(off));
  if (l.headerSize == 12) {
    w.U32LE(12);
    w.U16LE(static_cast<std::uint16_t>(l.width));
    w.U16LE(static_cast<std::uint16_t>(l.height));
    w.U16LE(1);
    w.U16LE(static_cast<std::uint16_t>(l.bpp));
  } else {
    ByteWriter h;
    h.U32LE(l.headerSize);
    h.U32LE(static_cast<std::uint32_t>(l.width));
    h.U32LE(static_cast<std::uint32_t>(l.height));
    h.U16LE(1);
    h.U16LE(static_cast<std::uint16_t>(l.bpp));
    h.U32LE(l.compression);
    h.U32LE(static_cast<std::uint32_t>(l.pixels.size()));
    h.U32LE(0);
    h.U32LE(0);
    h.U32LE(static_cast<std::uint32_t>(l.palette.size()));
    h.U32LE(0);
    if (l.headerSize >= 52)
      for (std::uint32_t m : l.masks) h.U32LE(m);
    h.Out().resize(l.headerSize, 0);
    w.Append(ByteView(h.Out()));
    if (l.headerSize < 52)
      for (std::uint32_t m : l.masks) w.U32LE(m);
  }
  for (std::uint32_t c : l.palette) {
    w.U8(static_cast<std::uint8_t>(c));
    w.U8(static_cast<std::uint8_t>(c >> 8));
    w.U8(static_cast<std::uint8_t>(c >> 16));
    if (entry == 4) w.U8(0);
  }
  w.Append(ByteView(l.pixels));
  return std::move(w.Out());
}

// A picture from rows of 0xAARRGGBB values.
Image Pic(int w, int h, std::initializer_list<std::uint32_t> px) {
  Image img(w, h);
  auto it = px.begin();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, *it++);
  return img;
}

FileParams Depth(int bits, int samples) {
  FileParams p;
  p.BitsPerSample = bits;
  p.SamplesPerPixel = samples;
  return p;
}

Image OurBmpDecodeByImageMagick(const Bytes& file) {
  TempDir dir;
  WriteFile(dir / "ours.bmp", file);
  return ReadWithImageMagick(dir / "ours.bmp");
}


}  // namespace

TEST(BmpCodec, RoundTripsEachWrittenDepthAndImageMagickAgrees) {
  struct Case {
    const char* name;
    Image picture;
    FileParams asked;
    int fileBpp;  // depth in the written header
    std::uint32_t headerSize;
    int readBits, readSamples;  // what the reader reports
    bool exact;                 // read back equals the picture
  };
  const Case cases[] = {
      {"24 bits, odd width", ScreenLike(97, 61), Depth(8, 3), 24, 40, 8, 3, true},
      {"32 bits with alpha", ScreenLike(97, 61, true), Depth(8, 4), 32, 124, 8, 4, true},
      {"256 colours, few colours", FewColors(45, 33, 200), Depth(8, 1), 8, 40, 8, 1, true},
      {"16 colours, few colours", FewColors(45, 33, 16), Depth(4, 1), 4, 40, 4, 1, true},
      {"black and white", BlackAndWhite(37, 21), Depth(1, 1), 1, 40, 1, 1, true},
      {"256 colours, screen", ScreenLike(120, 90), Depth(8, 1), 8, 40, 8, 1, false},
      {"16 colours, screen", ScreenLike(120, 90), Depth(4, 1), 4, 40, 4, 1, false},
      {"1 bit, screen", ScreenLike(120, 90), Depth(1, 1), 1, 40, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteBmp(c.picture, c.asked);
    ASSERT_TRUE(IsBmp(file));
    EXPECT_EQ(U32At(file, 14), c.headerSize);
    EXPECT_EQ(U16At(file, 28), c.fileBpp);
    FileParams p;
    const Image back = ReadBmp(file, &p);
    EXPECT_EQ(p.FileType, ftBMP);
    EXPECT_EQ(p.Width, c.picture.Width());
    EXPECT_EQ(p.Height, c.picture.Height());
    EXPECT_EQ(p.BitsPerSample, c.readBits);
    EXPECT_EQ(p.SamplesPerPixel, c.readSamples);
    const FileParams header = ReadBmpParams(file);
    EXPECT_EQ(header.BitsPerSample, c.readBits);
    EXPECT_EQ(header.SamplesPerPixel, c.readSamples);
    if (c.exact) {
      ExpectSamePixels(back, c.picture);
    }
    if (c.fileBpp == 1) {  // only black and white
      for (int y = 0; y < back.Height(); ++y)
        for (int x = 0; x < back.Width(); ++x) {
          const std::uint32_t v = back.Pixel(x, y);
          ASSERT_TRUE(v == Argb(255, 0, 0, 0) || v == Argb(255, 255, 255, 255));
        }
    }
    if (c.fileBpp <= 8) {  // the colour count fits the depth
      std::set<std::uint32_t> colours;
      for (int y = 0; y < back.Height(); ++y)
        for (int x = 0; x < back.Width(); ++x) colours.insert(back.Pixel(x, y));
      EXPECT_LE(colours.size(), std::size_t{1} << c.fileBpp);
    }
    EXPECT_EQ(MaxChannelDiff(OurBmpDecodeByImageMagick(file), back), 0);
  }
}

TEST(BmpCodec, TransparencyNotKeptIsCompositedOnWhite) {
  const Image picture = Pic(3, 1, {Argb(0, 10, 20, 30), Argb(128, 0, 0, 0), Argb(255, 1, 2, 3)});
  for (const FileParams& asked : {Depth(8, 3), Depth(8, 1)}) {
    const Bytes file = WriteBmp(picture, asked);
    const Image back = ReadBmp(file);
    EXPECT_EQ(back.Pixel(0, 0), Argb(255, 255, 255, 255));
    EXPECT_EQ(back.Pixel(1, 0), Argb(255, 127, 127, 127));
    EXPECT_EQ(back.Pixel(2, 0), Argb(255, 1, 2, 3));
  }
  // Asked for alpha but the picture is opaque: 24 bits.
  EXPECT_EQ(U16At(WriteBmp(ScreenLike(20, 10), Depth(8, 4)), 28), 24);
}

TEST(BmpCodec, ReadsWhatImageMagickWrites) {
  struct Case {
    const char* name;
    Image picture;
    const char* options;  // between input and output of convert
    int bits, samples;    // reported by our reader
  };
  const Case cases[] = {
      {"BMP3 24 bits", ScreenLike(61, 37), "BMP3:", 8, 3},
      {"BMP3 8 bits", FewColors(61, 37, 100), "-type Palette -compress None BMP3:", 8, 1},
      {"BMP3 RLE8", FewColors(61, 37, 100), "-type Palette -compress RLE BMP3:", 8, 1},
      {"BMP3 RLE8 screen", ScreenLike(83, 57), "-type Palette -colors 200 -compress RLE BMP3:", 8, 1},
      {"BMP3 4 bits", FewColors(61, 37, 9), "-type Palette -compress None BMP3:", 4, 1},
      {"BMP3 1 bit", ScreenLike(61, 37), "-monochrome BMP3:", 1, 1},
      {"OS/2 24 bits", ScreenLike(61, 37), "BMP2:", 8, 3},
      {"OS/2 8 bits", FewColors(61, 37, 100), "-type Palette BMP2:", 8, 1},
      {"V5 24 bits", ScreenLike(61, 37), "BMP:", 8, 3},
      {"V5 32 bits with alpha", ScreenLike(61, 37, true), "BMP:", 8, 4},
      {"V5 RLE8", FewColors(61, 37, 100), "-type Palette -compress RLE BMP:", 8, 1},
      {"RGB565", ScreenLike(61, 37), "-define bmp:subtype=RGB565 BMP:", 8, 3},
      {"RGB555", ScreenLike(61, 37), "-define bmp:subtype=RGB555 BMP:", 8, 3},
      // Not ARGB1555 and ARGB4444: ImageMagick 6 writes the first with every
      // alpha bit clear and reads 4-bit channels as v << 4; hand-made files
      // check them.
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = ImageMagickWrite(dir, c.picture, c.options, "out.bmp");
    ASSERT_TRUE(IsBmp(file));
    FileParams p;
    const Image ours = ReadBmp(file, &p);
    EXPECT_EQ(p.BitsPerSample, c.bits);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    EXPECT_EQ(MaxChannelDiff(ours, ReadWithImageMagick(dir / "out.bmp")), 0);
  }
}

TEST(BmpCodec, ReadsEveryLayout) {
  const std::uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0), blue = Argb(255, 0, 0, 255),
                      white = Argb(255, 255, 255, 255), black = Argb(255, 0, 0, 0);
  struct Case {
    const char* name;
    BmpLayout layout;
    Image expected;
    int samples;  // reported SamplesPerPixel
  };
  const Case cases[] = {
      {"24 bits top-down",
       {40, 2, -2, 24, 0, {}, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 0}},
       Pic(2, 2, {red, green, blue, white}),
       3},
      {"24 bits bottom-up",
       {40, 2, 2, 24, 0, {}, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}},
       Pic(2, 2, {red, green, blue, white}),
       3},
      {"OS/2 1.x, 4 bits, 3-byte colour table",
       {12, 3, 1, 4, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF}, {0x12, 0x00, 0, 0}},
       Pic(3, 1, {green, blue, red}),
       1},
      {"OS/2 2.x, 64-byte header, 8 bits",
       {64, 2, 1, 8, 0, {}, {0x000000, 0xFFFFFF}, {1, 0, 0, 0}},
       Pic(2, 1, {white, black}),
       1},
      {"2 bits",
       {40, 4, 1, 2, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}, {0x1B, 0, 0, 0}},
       Pic(4, 1, {red, green, blue, white}),
       1},
      {"1 bit, index past the table takes entry 0",
       {40, 2, 1, 1, 0, {}, {0x0000FF}, {0x40, 0, 0, 0}},
       Pic(2, 1, {blue, blue}),
       1},
      {"16 bits 5-5-5", {40, 2, 1, 16, 0, {}, {}, {0x00, 0x7C, 0x1F, 0x00}}, Pic(2, 1, {red, blue}), 3},
      {"16 bits bitfields 5-6-5, bits repeated",
       {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x20, 0x00, 0x01, 0x08}},
       Pic(2, 1, {Argb(255, 0, 4, 0), Argb(255, 8, 0, 8)}),
       3},
      {"16 bits alpha bitfields 4-4-4-4 after a 40-byte header",
       {40, 2, 1, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, {0x21, 0x83, 0xFF, 0x0F}},
       Pic(2, 1, {Argb(0x88, 0x33, 0x22, 0x11), Argb(0x00, 0xFF, 0xFF, 0xFF)}),
       4},
      {"16 bits alpha bitfields 1-5-5-5 in a V5 header",
       {124, 2, 1, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, {0x1F, 0x80, 0x00, 0x7C}},
       Pic(2, 1, {Argb(255, 0, 0, 255), Argb(0, 255, 0, 0)}),
       4},
      {"32 bits, 40-byte header: the fourth byte is not alpha",
       {40, 1, 1, 32, 0, {}, {}, {1, 2, 3, 77}},
       Pic(1, 1, {Argb(255, 3, 2, 1)}),
       3},
      {"32 bits, V5 header: the fourth byte is alpha",
       {124, 2, 1, 32, 0, {}, {}, {1, 2, 3, 77, 4, 5, 6, 0}},
       Pic(2, 1, {Argb(77, 3, 2, 1), Argb(0, 6, 5, 4)}),
       4},
      {"32 bits, V4 header, alpha zero everywhere: opaque",
       {108, 2, 1, 32, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6, 0}},
       Pic(2, 1, {Argb(255, 3, 2, 1), Argb(255, 6, 5, 4)}),
       3},
      {"32 bits bitfields with an alpha mask in a V3 header",
       {56, 1, 1, 32, 3, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, {}, {0x40, 0x10, 0x20, 0x30}},
       Pic(1, 1, {Argb(0x40, 0x10, 0x20, 0x30)}),
       4},
      {"32 bits bitfields, alpha mask, alpha zero everywhere: opaque",
       {124, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {9, 8, 7, 0}},
       Pic(1, 1, {Argb(255, 7, 8, 9)}),
       3},
      {"RLE8: runs, absolute run with padding, skip, end of line and picture",
       {40,
        4,
        3,
        8,
        1,
        {},
        {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
        // bottom row: 2 x 1, absolute 2 3 1 (padded; the 1 falls past the row), end of line;
        // skip to x 1, 2 x 2, end of line; top row 4 x 3, end of picture.
        {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 0, 4, 3, 0, 1}},
       Pic(4, 3, {blue, blue, blue, blue, black, green, green, black, red, red, green, blue}),
       1},
      {"RLE4: alternating run, absolute run, end of picture leaving index 0",
       {40, 5, 2, 4, 2, {}, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF}, {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1}},
       Pic(5, 2, {blue, red, green, white, white, red, green, red, green, red}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BuildBmp(c.layout);
    ASSERT_TRUE(IsBmp(file));
    FileParams p;
    const Image img = ReadBmp(file, &p);
    ExpectSamePixels(img, c.expected);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    EXPECT_EQ(ReadBmpParams(file).SamplesPerPixel, c.samples);
  }
}

TEST(BmpCodec, RefusesTruncatedFiles) {
  TempDir dir;
  const Bytes files[] = {WriteBmp(ScreenLike(61, 37), Depth(8, 3)), WriteBmp(ScreenLike(61, 37, true), Depth(8, 4)),
                         WriteBmp(FewColors(61, 37, 100), Depth(8, 1)),
                         ImageMagickWrite(dir, FewColors(61, 37, 100), "-type Palette -compress RLE BMP3:", "rle.bmp")};
  for (const Bytes& file : files) {
    const std::size_t off = U32At(file, 10);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{13}, std::size_t{20}, std::size_t{53}, off - 3,
                            off + 1, (off + file.size()) / 2, file.size() - 70}) {
      SCOPED_TRACE(cut);
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_THROW(ReadBmp(part), ImageError);
    }
  }
}

TEST(BmpCodec, RefusesAbsurdSizesBeforeAllocating) {
  struct Case {
    const char* name;
    BmpLayout layout;
  };
  const Case cases[] = {
      {"larger than a picture may be", {40, 30000, 30000, 24, 0, {}, {}, Bytes(100)}},
      {"wider than a side may be", {40, 40000, 1, 24, 0, {}, {}, Bytes(100)}},
      {"allowed size, 100 bytes of pixels", {40, 16000, 16000, 24, 0, {}, {}, Bytes(100)}},
      {"allowed size, 100 bytes of RLE8", {40, 16000, 16000, 8, 1, {}, {0}, Bytes(100)}},
      {"negative width", {40, -5, 5, 24, 0, {}, {}, Bytes(100)}},
      {"zero height", {40, 5, 0, 24, 0, {}, {}, Bytes(100)}},
      {"most negative height", {40, 5, INT32_MIN, 24, 0, {}, {}, Bytes(100)}},
      {"depth 7", {40, 5, 5, 7, 0, {}, {}, Bytes(100)}},
      {"RLE8 with 24 bits", {40, 5, 5, 24, 1, {}, {}, Bytes(100)}},
      {"empty bitfields", {40, 5, 5, 32, 3, {0, 0, 0}, {}, Bytes(100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ReadBmp(BuildBmp(c.layout)), ImageError);
  }
}

TEST(BmpCodec, SurvivesGarbage) {
  std::mt19937 rng(7);
  Bytes noise(3000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  noise[0] = 'B';
  noise[1] = 'M';
  EXPECT_THROW(ReadBmp(noise), ImageError);
  EXPECT_FALSE(IsBmp(Bytes{'B', 'M', 0, 0}));
  EXPECT_FALSE(IsBmp(Bytes(100, 0)));
  // Damaged copies of good files: an error or a picture, never a crash.
  const Bytes files[] = {WriteBmp(ScreenLike(30, 20, true), Depth(8, 4)), WriteBmp(FewColors(30, 20, 12), Depth(4, 1)),
                         BuildBmp({40, 4, 3, 8, 1, {}, {0, 0xFF, 0xFF00}, {2, 1, 0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 0, 1}})};
  int read = 0;
  for (const Bytes& good : files)
    for (int i = 0; i < 400; ++i) {
      Bytes bad = good;
      for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      try {
        const Image img = ReadBmp(bad);
        EXPECT_FALSE(img.Empty());
        ++read;
      } catch (const ImageError&) {
      }
    }
  EXPECT_GT(read, 0);
}
