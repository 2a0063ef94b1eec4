#include <gtest/gtest.h>

#include <random>

#include "ImagingTestUtil.h"
#include "imaging/TgaCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {


// A TGA file put together field by field.
struct TgaLayout {
  int type = 2, bpp = 24, descriptor = 0;
  int width = 1, height = 1;
  int mapFirst = 0, mapBits = 0;
  std::vector<std::uint32_t> map;  // raw entries of mapBits bits
  int idLength = 0;
  Bytes pixels;
  int attributesType = -1;  // with a TGA 2.0 extension area and footer when 0 or more
};

Bytes BuildTga(const TgaLayout& l) {
  ByteWriter w;
  w.U8(static_cast<std::uint8_t>(l.idLength));
  w.U8(l.map.empty() ? 0 : 1);
  w.U8(static_cast<std::uint8_t>(l.type));
  w.U16LE(static_cast<std::uint16_t>(l.mapFirst));
  w.U16LE(static_cast<std::uint16_t>(l.map.size()));
  w.U8(static_cast<std::uint8_t>(l.mapBits));
  w.U16LE(0);
  w.U16LE(0);
  w.U16LE(static_cast<std::uint16_t>(l.width));
  w.U16LE(static_cast<std::uint16_t>(l.height));
  w.U8(static_cast<std::uint8_t>(l.bpp));
  w.U8(static_cast<std::uint8_t>(l.descriptor));
  for (int i = 0; i < l.idLength; ++i) w.U8(static_cast<std::uint8_t>('a' + i));
  for (std::uint32_t e : l.map)
    for (int k = 0; k < (l.mapBits + 7) / 8; ++k) w.U8(static_cast<std::uint8_t>(e >> (8 * k)));
  w.Append(ByteView(l.pixels));
  if (l.attributesType >= 0) {
    const std::size_t ext = w.Size();
    Bytes area(495, 0);
    area[0] = 495 & 0xFF;
    area[1] = 495 >> 8;
    area[494] = static_cast<std::uint8_t>(l.attributesType);
    w.Append(ByteView(area));
    w.U32LE(static_cast<std::uint32_t>(ext));
    w.U32LE(0);
    w.Append(std::string("TRUEVISION-XFILE.") + '\0');
  }
  return std::move(w.Out());
}

Image Pic(int w, int h, std::initializer_list<std::uint32_t> px) {
  Image img(w, h);
  auto it = px.begin();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, *it++);
  return img;
}

// ImageMagick 6 keeps a TGA's rows in file order and only records the
// origin; -auto-orient turns them the way every other reader shows them.
Image ReadTgaWithImageMagick(const TempDir& dir, const std::string& name) {
  RunCommand("/usr/bin/convert '" + (dir / name).string() + "' -auto-orient '" + (dir / "oriented.pam").string() + "'");
  return ReadWithImageMagick(dir / "oriented.pam");
}

FileParams Samples(int n) {
  FileParams p;
  p.SamplesPerPixel = n;
  return p;
}


}  // namespace

TEST(TgaCodec, RoundTripsAndImageMagickAgrees) {
  struct Case {
    const char* name;
    Image picture;
    FileParams asked;
    TgaOrigin origin;
    int bpp, descriptor;  // written
    int samples;          // read back
  };
  const Case cases[] = {
      {"24 bits, bottom-left", ScreenLike(97, 61), Samples(3), TgaOrigin::BottomLeft, 24, 0x00, 3},
      {"24 bits, top-left", ScreenLike(97, 61), Samples(3), TgaOrigin::TopLeft, 24, 0x20, 3},
      {"32 bits, bottom-left", ScreenLike(97, 61, true), Samples(3), TgaOrigin::BottomLeft, 32, 0x08, 4},
      {"32 bits, top-left", ScreenLike(97, 61, true), Samples(3), TgaOrigin::TopLeft, 32, 0x28, 4},
      {"opaque, asked for alpha", FewColors(40, 30, 5), Samples(4), TgaOrigin::BottomLeft, 32, 0x08, 4},
      {"runs longer than a packet", Image(300, 3, Argb(255, 9, 8, 7)), Samples(3), TgaOrigin::BottomLeft, 24, 0, 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteTga(c.picture, c.asked, c.origin);
    ASSERT_TRUE(IsTga(file));
    EXPECT_EQ(file[2], 10);
    EXPECT_EQ(file[16], c.bpp);
    EXPECT_EQ(file[17], c.descriptor);
    EXPECT_LT(file.size(), c.picture.ByteSize() * 3 / 4 + 600);  // smaller than raw for these pictures
    FileParams p;
    EXPECT_TRUE(ReadTga(file, &p) == c.picture);
    EXPECT_EQ(p.FileType, ftTGA);
    EXPECT_EQ(p.Width, c.picture.Width());
    EXPECT_EQ(p.Height, c.picture.Height());
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    EXPECT_EQ(ReadTgaParams(file).SamplesPerPixel, c.samples);
    WriteFile(dir / "ours.tga", file);
    EXPECT_EQ(MaxChannelDiff(ReadTgaWithImageMagick(dir, "ours.tga"), c.picture), 0);
  }
}

TEST(TgaCodec, ReadsWhatImageMagickWrites) {
  struct Case {
    const char* name;
    Image picture;
    const char* options;
    int type, samples;
  };
  const Case cases[] = {
      {"true colour", ScreenLike(61, 37), "", 2, 3},
      {"true colour RLE", ScreenLike(61, 37), "-compress RLE", 10, 3},
      {"true colour top-left", ScreenLike(61, 37), "-orient TopLeft", 2, 3},
      {"alpha", ScreenLike(61, 37, true), "", 2, 4},
      {"alpha RLE", ScreenLike(61, 37, true), "-compress RLE", 10, 4},
      {"grey", ScreenLike(61, 37), "-type Grayscale", 3, 1},
      {"grey RLE", ScreenLike(61, 37), "-type Grayscale -compress RLE", 11, 1},
      {"colour-mapped", FewColors(61, 37, 40), "-type Palette", 1, 1},
      {"colour-mapped RLE", ScreenLike(61, 37), "-type Palette -compress RLE", 9, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = ImageMagickWrite(dir, c.picture, std::string(c.options) + " ", "out.tga");
    ASSERT_TRUE(IsTga(file));
    EXPECT_EQ(file[2], c.type);
    FileParams p;
    const Image ours = ReadTga(file, &p);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    EXPECT_EQ(MaxChannelDiff(ours, ReadTgaWithImageMagick(dir, "out.tga")), 0);
  }
}

TEST(TgaCodec, ReadsEveryLayout) {
  const std::uint32_t red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0), blue = Argb(255, 0, 0, 255),
                      black = Argb(255, 0, 0, 0);
  struct Case {
    const char* name;
    TgaLayout layout;
    Image expected;
    int samples;
  };
  const Case cases[] = {
      {"16 bits, alpha bit, 5-bit channels widened",
       {2, 16, 1, 2, 1, 0, 0, {}, 0, {0x01, 0xFE, 0x1F, 0x00}},  // 0xFE01: a=1 r=31 g=16 b=1; 0x001F: a=0 b=31
       Pic(2, 1, {Argb(255, 255, 131, 8), Argb(0, 0, 0, 255)}),
       4},
      {"16 bits without attribute bits: opaque", {2, 16, 0, 1, 1, 0, 0, {}, 0, {0x1F, 0x00}}, Pic(1, 1, {blue}), 3},
      {"15 bits", {2, 15, 0, 1, 1, 0, 0, {}, 0, {0xE0, 0x03}}, Pic(1, 1, {green}), 3},
      {"32 bits without attribute bits: opaque",
       {2, 32, 0x20, 1, 1, 0, 0, {}, 0, {1, 2, 3, 4}},
       Pic(1, 1, {Argb(255, 3, 2, 1)}),
       3},
      {"32 bits, extension area says no alpha",
       {2, 32, 0x28, 1, 1, 0, 0, {}, 0, {1, 2, 3, 4}, 2},
       Pic(1, 1, {Argb(255, 3, 2, 1)}),
       3},
      {"32 bits, extension area says premultiplied",
       {2, 32, 0x28, 2, 1, 0, 0, {}, 0, {50, 25, 100, 100, 7, 7, 7, 0}, 4},
       Pic(2, 1, {Argb(100, 255, 64, 128), Argb(0, 7, 7, 7)}),
       4},
      {"32 bits, alpha zero everywhere: opaque",
       {2, 32, 0x28, 2, 1, 0, 0, {}, 0, {1, 2, 3, 0, 4, 5, 6, 0}},
       Pic(2, 1, {Argb(255, 3, 2, 1), Argb(255, 6, 5, 4)}),
       3},
      {"colour-mapped RLE, map from entry 2, packets across rows, index outside the map",
       {9, 8, 0x20, 3, 2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF}, 0, {0x83, 2, 0x01, 3, 9}},
       Pic(3, 2, {red, red, red, red, green, black}),
       1},
      {"colour-mapped, 16-bit map with alpha bits",
       {1, 8, 0x21, 2, 1, 0, 16, {0x801F, 0x7C00}, 0, {0, 1}},
       Pic(2, 1, {blue, Argb(0, 255, 0, 0)}),
       4},
      {"grey RLE, bottom-left",
       {11, 8, 0, 2, 2, 0, 0, {}, 0, {0x81, 10, 0x01, 20, 30}},
       Pic(2, 2, {Argb(255, 20, 20, 20), Argb(255, 30, 30, 30), Argb(255, 10, 10, 10), Argb(255, 10, 10, 10)}),
       1},
      {"grey and alpha",
       {3, 16, 0x28, 2, 1, 0, 0, {}, 0, {10, 255, 20, 128}},
       Pic(2, 1, {Argb(255, 10, 10, 10), Argb(128, 20, 20, 20)}),
       4},
      {"right-to-left, top row first, with an ID",
       {2, 24, 0x30, 2, 2, 0, 0, {}, 5, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}},
       Pic(2, 2, {green, red, black, blue}),
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = BuildTga(c.layout);
    ASSERT_TRUE(IsTga(file));
    FileParams p;
    const Image img = ReadTga(file, &p);
    ExpectSamePixels(img, c.expected);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
  }
}

TEST(TgaCodec, RefusesTruncatedFiles) {
  TempDir dir;
  const Bytes raw = ImageMagickWrite(dir, ScreenLike(61, 37), "", "raw.tga");
  const Bytes map = ImageMagickWrite(dir, ScreenLike(61, 37), "-type Palette -compress RLE ", "map.tga");
  const Bytes ours = WriteTga(ScreenLike(61, 37, true));
  const std::size_t oursEnd = ours.size() - 495 - 26;  // where the pixels end
  const std::pair<Bytes, std::vector<std::size_t>> files[] = {
      {ours, {0, 10, 17, 19, oursEnd / 2, oursEnd - 5}},
      {raw, {5, 18, 100, 61 * 37 * 3}},
      {map, {18, 18 + 300, 18 + 800, 18 + 768 + 500}},
  };
  for (const auto& [file, cuts] : files)
    for (std::size_t cut : cuts) {
      SCOPED_TRACE(cut);
      ASSERT_LT(cut, file.size());
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_THROW(ReadTga(part), ImageError);
    }
}

TEST(TgaCodec, RefusesAbsurdAndUnsupportedHeaders) {
  struct Case {
    const char* name;
    TgaLayout layout;
  };
  const Case cases[] = {
      {"largest size, 100 bytes", {2, 24, 0, 65535, 65535, 0, 0, {}, 0, Bytes(100)}},
      {"allowed size, 100 bytes raw", {2, 24, 0, 16000, 16000, 0, 0, {}, 0, Bytes(100)}},
      {"allowed size, 100 bytes RLE", {10, 24, 0, 16000, 16000, 0, 0, {}, 0, Bytes(100)}},
      {"zero width", {2, 24, 0, 0, 5, 0, 0, {}, 0, Bytes(100)}},
      {"no image data (type 0)", {0, 24, 0, 5, 5, 0, 0, {}, 0, Bytes(100)}},
      {"Huffman type 32", {32, 8, 0, 5, 5, 0, 0, {}, 0, Bytes(100)}},
      {"12 bits", {2, 12, 0, 5, 5, 0, 0, {}, 0, Bytes(100)}},
      {"colour-mapped without a map", {1, 8, 0, 5, 5, 0, 24, {}, 0, Bytes(100)}},
      {"map entries of 7 bits", {1, 8, 0, 5, 5, 0, 7, {1, 2}, 0, Bytes(100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ReadTga(BuildTga(c.layout)), ImageError);
  }
}

TEST(TgaCodec, SurvivesGarbage) {
  EXPECT_FALSE(IsTga(Bytes(100, 0)));
  EXPECT_FALSE(IsTga(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0}));
  std::mt19937 rng(5);
  const Bytes files[] = {
      WriteTga(ScreenLike(30, 20, true)),
      BuildTga({9, 8, 0x20, 3, 2, 2, 24, {0xFF0000, 0x00FF00, 0x0000FF}, 0, {0x83, 2, 0x01, 3, 9}, 3})};
  int read = 0;
  for (const Bytes& good : files)
    for (int i = 0; i < 500; ++i) {
      Bytes bad = good;
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<std::uint8_t>(rng());
      try {
        EXPECT_FALSE(ReadTga(bad).Empty());
        ++read;
      } catch (const ImageError&) {
      }
    }
  EXPECT_GT(read, 0);
}
