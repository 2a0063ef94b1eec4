#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ImagingTestUtil.h"
#include "imaging/PcxCodec.h"
#include "imaging/PnmCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

void ExpectError(ByteView file, const std::string& message) {
  ExpectRefused([&] { ReadPcx(file); }, message);
}

int U16At(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// A PCX header; the palette gives the first header colours as 0xRRGGBB.
Bytes Header(int bpp, int planes, int w, int h, int bpl, const std::vector<std::uint32_t>& palette = {},
             int version = 5, int encoding = 1) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[1] = static_cast<std::uint8_t>(version);
  b[2] = static_cast<std::uint8_t>(encoding);
  b[3] = static_cast<std::uint8_t>(bpp);
  auto put16 = [&b](std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(8, w - 1);
  put16(10, h - 1);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    b[16 + i * 3] = static_cast<std::uint8_t>(palette[i] >> 16);
    b[17 + i * 3] = static_cast<std::uint8_t>(palette[i] >> 8);
    b[18 + i * 3] = static_cast<std::uint8_t>(palette[i]);
  }
  b[65] = static_cast<std::uint8_t>(planes);
  put16(66, bpl);
  put16(68, 1);
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(PcxWrite, RoundTripsEveryFormAndImageMagickAgrees) {
  struct Case {
    const char* name;
    Image picture;
    int bits, samples;  // asked of the writer, and reported back by the reader
    int bpp, planes, bytesPerLine;
  };
  const Case cases[] = {
      {"24-bit", ScreenLike(61, 37), 8, 3, 8, 3, 62},
      {"32-bit with alpha", ScreenLike(61, 37, true), 8, 4, 8, 4, 62},
      {"256 colours", FewColors(61, 37, 200), 8, 1, 8, 1, 62},
      {"16 colours", FewColors(61, 37, 16), 4, 1, 1, 4, 8},
      {"black and white", BlackAndWhite(61, 37), 1, 1, 1, 1, 8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileParams ask;
    ask.BitsPerSample = c.bits;
    ask.SamplesPerPixel = c.samples == 4 ? 3 : c.samples;  // alpha is chosen by the picture
    const Bytes file = WritePcx(c.picture, ask);
    ASSERT_TRUE(IsPcx(file));
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[3], c.bpp);
    EXPECT_EQ(file[65], c.planes);
    EXPECT_EQ(U16At(file, 66), c.bytesPerLine);
    EXPECT_EQ(U16At(file, 8), 60);
    EXPECT_EQ(U16At(file, 10), 36);
    if (c.bpp == 8 && c.planes == 1) {
      EXPECT_EQ(file[file.size() - 769], 0x0C);
    }

    FileParams params;
    EXPECT_EQ(ReadPcx(file, &params), c.picture);
    EXPECT_EQ(params.FileType, ftPCX);
    EXPECT_EQ(params.BitsPerSample, c.bits);
    EXPECT_EQ(params.SamplesPerPixel, c.samples);
    EXPECT_EQ(ReadPcxParams(file).SamplesPerPixel, c.samples);

    const auto path = dir / (std::string(c.name) + ".pcx");
    WriteFile(path, file);
    Image expected = c.picture;
    if (c.bpp == 1 && c.planes == 1) {
      // ImageMagick 6.9.11 reads a set bit of a 1-bit PCX as black whatever
      // the palette says; the ZSoft convention (palette 0 black, 1 white)
      // that GIMP and netpbm follow, and that we write, is the reverse.
      for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x) expected.SetPixel(x, y, expected.Pixel(x, y) ^ 0x00FFFFFFu);
    }
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(path), expected), 0);
  }
}

TEST(PcxWrite, IndexedFormsPutTransparencyOnWhiteAndReduceToTheirColours) {
  Image src = FewColors(20, 10, 8);
  src.SetPixel(0, 0, 0);                            // transparent black
  src.SetPixel(1, 0, Argb(128, 255, 0, 0));         // half-transparent red
  FileParams ask;
  ask.SamplesPerPixel = 1;
  ask.BitsPerSample = 8;
  const Image back = ReadPcx(WritePcx(src, ask));
  EXPECT_EQ(back.Pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(back.Pixel(1, 0), Argb(255, 255, 127, 127));
  EXPECT_EQ(back.Pixel(5, 5), src.Pixel(5, 5));

  // Black and white from a colourful picture: only the two colours remain.
  ask.BitsPerSample = 1;
  const Image mono = ReadPcx(WritePcx(ScreenLike(40, 30), ask));
  for (int y = 0; y < mono.Height(); ++y)
    for (int x = 0; x < mono.Width(); ++x) {
      const std::uint32_t c = mono.Pixel(x, y);
      ASSERT_TRUE(c == 0xFF000000u || c == 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST(PcxRead, FilesWrittenByImageMagickMatchItsDecode) {
  TempDir dir;
  const auto screen = dir / "screen.ppm";
  WriteFile(screen, WritePnm(ScreenLike(61, 37), FileParams{}));
  const auto few = dir / "few.ppm";
  WriteFile(few, WritePnm(FewColors(61, 37, 40), FileParams{}));
  const auto alpha = dir / "alpha.pam";
  WriteFile(alpha, ToPam(ScreenLike(61, 37, true), true));
  struct Case {
    const char* name;
    const std::filesystem::path* source;
    const char* args;
    int bpp, planes;  // what ImageMagick writes
  };
  const Case cases[] = {
      {"24-bit", &screen, "", 8, 3},
      {"32-bit", &alpha, "", 8, 4},
      {"palette", &few, "-type palette", 8, 1},
      {"palette of a reduced picture", &screen, "-colors 64 -type palette", 8, 1},
      {"two colours", &screen, "-colors 2 -type palette", 8, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir / ("im" + std::to_string(i++) + ".pcx");
    RunCommand("/usr/bin/convert " + Quote(*c.source) + " " + c.args + " " + Quote(out) + " 2>&1");
    const Bytes file = ReadFile(out);
    ASSERT_EQ(file[3], c.bpp);
    ASSERT_EQ(file[65], c.planes);
    EXPECT_EQ(MaxChannelDiff(ReadPcx(file), ReadWithImageMagick(out)), 0);
  }
}

TEST(PcxRead, HandMadeLayouts) {
  const std::vector<std::uint32_t> pal = {0x000000, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF,
                                          0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203,
                                          0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F};
  auto P = [&pal](int i) { return 0xFF000000u | pal[i]; };
  const std::uint32_t K = 0xFF000000u, W = 0xFFFFFFFFu;
  Bytes eight = Cat(Header(8, 1, 3, 1, 4, {}, 5, 0), {0xC5, 0x01, 0xFF, 0x00, 0x0C});
  eight.resize(eight.size() + 768, 0);
  eight[128 + 5 + 0xC5 * 3] = 9;  // palette entry 0xC5 is (9, 0, 0)
  eight[128 + 5 + 0xFF * 3 + 2] = 7;
  struct Case {
    const char* name;
    Bytes file;
    int w, h;
    std::vector<std::uint32_t> pixels;
  };
  const Case cases[] = {
      {"4-bit packed", Cat(Header(4, 1, 3, 2, 2, pal), {0x12, 0x30, 0xC1, 0xF0, 0x00}), 3, 2,
       {P(1), P(2), P(3), P(15), P(0), P(0)}},
      {"2-bit packed", Cat(Header(2, 1, 5, 1, 2, pal), {0x1B, 0x40}), 5, 1, {P(0), P(1), P(2), P(3), P(1)}},
      {"1-bit with an empty palette", Cat(Header(1, 1, 3, 1, 2), {0xA0, 0x00}), 3, 1, {W, K, W}},
      {"1-bit with its own colours", Cat(Header(1, 1, 2, 1, 2, {0xFF0000, 0x0000FF}), {0x40, 0x00}), 2, 1,
       {0xFFFF0000u, 0xFF0000FFu}},
      {"3 planes of 1 bit", Cat(Header(1, 3, 2, 1, 2, pal), {0x80, 0x00, 0x40, 0x00, 0xC1, 0xC0, 0x00}), 2, 1,
       {P(5), P(6)}},
      {"EGA planes of an old file", Cat(Header(1, 4, 2, 1, 2, {}, 3), {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0}), 2, 1,
       {W, K}},
      {"runs across lines and planes", Cat(Header(8, 3, 2, 2, 2), {0xCC, 0x55}), 2, 2,
       {0xFF555555u, 0xFF555555u, 0xFF555555u, 0xFF555555u}},
      {"uncompressed 8-bit", eight, 3, 1, {0xFF090000u, 0xFF000000u, 0xFF000007u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(IsPcx(c.file));
    const Image img = ReadPcx(c.file);
    ASSERT_EQ(img.Width(), c.w);
    ASSERT_EQ(img.Height(), c.h);
    for (int i = 0; i < c.w * c.h; ++i) EXPECT_EQ(img.Pixel(i % c.w, i / c.w), c.pixels[i]) << "pixel " << i;
  }
}

TEST(PcxRead, RefusesDamagedAndHostileFiles) {
  const Bytes rgb = WritePcx(ScreenLike(40, 30), FileParams{});
  FileParams ask;
  ask.SamplesPerPixel = 1;
  const Bytes indexed = WritePcx(FewColors(40, 30, 30), ask);
  for (const Bytes* file : {&rgb, &indexed}) {
    const std::size_t n = file->size();
    for (std::size_t cut : {std::size_t{0}, std::size_t{60}, std::size_t{127}, std::size_t{140}, n / 2, n - 400,
                            n - 769, n - 770, n - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(n));
      EXPECT_THROW(ReadPcx(ByteView(file->data(), cut)), ImageError);
    }
  }

  ExpectError(Cat(Header(8, 3, 8000, 8000, 8000), Bytes(200, 0x11)), "truncated");
  ExpectError(Cat(Header(8, 3, 40000, 2, 40000), Bytes(200, 0x11)), "not allowed");
  ExpectError(Cat(Header(8, 3, 100, 2, 99), Bytes(2000, 0x11)), "bytes per line");
  ExpectError(Cat(Header(8, 2, 10, 2, 10), Bytes(200, 0x11)), "unsupported");
  ExpectError(Cat(Header(8, 3, 10, 2, 10, {}, 5, 2), Bytes(200, 0x11)), "encoding");
  ExpectError(Cat(Header(8, 1, 10, 2, 10), Bytes(900, 0x11)), "palette");
  Bytes window = Header(8, 3, 10, 2, 10);
  window[4] = 20;  // xMin beyond xMax
  ExpectError(Cat(window, Bytes(200, 0x11)), "window");
  // Runs of nothing go nowhere: the data ends before the picture does.
  Bytes empty;
  for (int i = 0; i < 5000; ++i) empty.insert(empty.end(), {0xC0, 0x00});
  ExpectError(Cat(Header(8, 3, 10, 10, 10), empty), "truncated");

  // Long runs fill the picture and the rest is left alone.
  const Image full = ReadPcx(Cat(Header(8, 3, 1000, 1000, 1000), Bytes(100000, 0xFF)));
  EXPECT_EQ(full.Pixel(999, 999), 0xFFFFFFFFu);

  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    Bytes junk = Header(1 << (rng() % 4), 1 + rng() % 4, 1 + rng() % 300, 1 + rng() % 300, rng() % 200);
    junk.resize(128 + rng() % 2000);
    for (std::size_t k = (i % 3 ? 128 : 1); k < junk.size(); ++k) junk[k] = static_cast<std::uint8_t>(rng());
    try {
      ReadPcx(junk);
    } catch (const ImageError&) {
    }
  }
}

TEST(DcxWrite, PagesRoundTripAndImageMagickReadsEach) {
  const std::vector<Image> pages = {ScreenLike(61, 37), FewColors(17, 9, 5), ScreenLike(30, 40, true)};
  const Bytes file = WriteDcxFrames(pages, FileParams{});
  ASSERT_TRUE(IsDcx(file));
  EXPECT_FALSE(IsPcx(file));

  FileParams params;
  EXPECT_EQ(ReadDcxFrames(file, &params), pages);
  EXPECT_EQ(params.FileType, ftDCX);
  EXPECT_EQ(params.ImageCount, 3);
  const FileParams header = ReadDcxParams(file);
  EXPECT_EQ(header.ImageCount, 3);
  EXPECT_EQ(header.Width, 61);
  EXPECT_EQ(ReadDcx(file, &params, 2), pages[2]);
  EXPECT_EQ(params.FrameIndex, 2);
  EXPECT_EQ(params.SamplesPerPixel, 4);

  TempDir dir;
  WriteFile(dir / "pages.dcx", file);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "pages.dcx", i), pages[i]), 0);
  }

  const Bytes single = WriteDcx(pages[1], FileParams{});
  EXPECT_EQ(ReadDcxParams(single).ImageCount, 1);
  EXPECT_EQ(ReadDcx(single), pages[1]);
}

TEST(DcxRead, FileWrittenByImageMagick) {
  TempDir dir;
  const std::vector<Image> pages = {ScreenLike(40, 30), FewColors(23, 11, 7)};
  for (std::size_t i = 0; i < pages.size(); ++i) WriteFile(dir / (std::to_string(i) + ".ppm"), WritePnm(pages[i]));
  RunCommand("/usr/bin/convert " + Quote(dir / "0.ppm") + " " + Quote(dir / "1.ppm") + " " + Quote(dir / "im.dcx"));
  const Bytes file = ReadFile(dir / "im.dcx");
  const std::vector<Image> ours = ReadDcxFrames(file);
  ASSERT_EQ(ours.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(MaxChannelDiff(ours[i], ReadWithImageMagick(dir / "im.dcx", i)), 0);
    EXPECT_EQ(MaxChannelDiff(ours[i], pages[i]), 0);
  }
}

TEST(DcxRead, RefusesDamagedFiles) {
  const Bytes good = WriteDcxFrames({FewColors(10, 10, 3), FewColors(12, 8, 4)}, FileParams{});
  auto expectError = [](const Bytes& file, const std::string& message) {
    try {
      ReadDcxFrames(file);
      ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  };
  EXPECT_THROW(ReadDcx(good, nullptr, 2), ImageError);
  EXPECT_THROW(ReadDcx(good, nullptr, -1), ImageError);

  Bytes wrongMagic = good;
  wrongMagic[0] ^= 1;
  expectError(wrongMagic, "not a DCX");
  expectError(Bytes(good.begin(), good.begin() + 4100), "outside");
  Bytes noPages(good.begin(), good.begin() + 8);
  noPages[4] = noPages[5] = noPages[6] = noPages[7] = 0;
  expectError(noPages, "no pages");
  Bytes tooMany(4 + 4 * 1100, 0);
  tooMany[0] = 0xB1, tooMany[1] = 0x68, tooMany[2] = 0xDE, tooMany[3] = 0x3A;
  for (std::size_t i = 4; i < tooMany.size(); i += 4) tooMany[i] = 8;
  expectError(tooMany, "1023");
  expectError(Bytes(good.begin(), good.end() - 30), "truncated");
  Bytes shared = good;
  std::copy_n(shared.begin() + 4, 4, shared.begin() + 8);  // page 2 at page 1's offset
  expectError(shared, "two pages");
  EXPECT_THROW(WriteDcxFrames({}, FileParams{}), ImageError);
}
