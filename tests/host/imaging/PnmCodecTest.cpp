#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ImagingTestUtil.h"
#include "imaging/PnmCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `in` converted by ImageMagick with `args` into `out` (which may carry a "FMT:" prefix).
void Convert(const std::filesystem::path& in, const std::string& args, const std::string& out) {
  RunCommand("/usr/bin/convert " + Quote(in) + " " + args + " '" + out + "' 2>&1");
}


Image GreyRamp(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 255 / (w - 1) + y * 7) % 256;
      img.SetPixel(x, y, Argb(255, v, v, v));
    }
  return img;
}

std::string Magic(const Bytes& b) { return std::string(b.begin(), b.begin() + 2); }

}  // namespace

TEST(PnmWrite, PicksTheSmallestFaithfulMemberAndImageMagickAgrees) {
  struct Case {
    const char* name;
    Image picture;
    const char* magic;
    std::size_t rasterBytes;
    int bits, samples;  // as our reader reports them
  };
  const Case cases[] = {
      {"black and white", BlackAndWhite(61, 37), "P4", 8 * 37, 1, 1},
      {"grey", GreyRamp(61, 37), "P5", 61 * 37, 8, 1},
      {"colour", ScreenLike(61, 37), "P6", 61 * 37 * 3, 8, 3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WritePnm(c.picture, FileParams{});
    EXPECT_EQ(Magic(file), c.magic);
    const std::string header = c.magic + std::string("\n61 37\n") + (std::string(c.magic) == "P4" ? "" : "255\n");
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    EXPECT_EQ(file.size(), header.size() + c.rasterBytes);

    FileParams params;
    EXPECT_EQ(ReadPnm(file, &params), c.picture);
    EXPECT_EQ(params.FileType, ftPXM);
    EXPECT_EQ(params.BitsPerSample, c.bits);
    EXPECT_EQ(params.SamplesPerPixel, c.samples);

    const auto path = dir / (std::string(c.name) + ".pxm");
    WriteFile(path, file);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick("PNM:" + path.string()), c.picture), 0);
  }
}

TEST(PnmWrite, TransparencyIsPutOnWhite) {
  const Image src = ScreenLike(40, 30, true);
  const Bytes file = WritePnm(src, FileParams{});
  EXPECT_EQ(Magic(file), "P6");
  const Image back = ReadPnm(file);
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const std::uint32_t s = src.Pixel(x, y), d = back.Pixel(x, y);
      const int a = AlphaOf(s);
      auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
      ASSERT_EQ(d, Argb(255, over(RedOf(s)), over(GreenOf(s)), over(BlueOf(s)))) << x << "," << y;
    }
  // Fully transparent black came out white.
  EXPECT_EQ(back.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(PnmWrite, OneBitForcesAnImageMagickReadableDitheredBitmap) {
  Image src(64, 32, Argb(255, 128, 128, 128));  // mid grey: about half the dots white
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 8; ++x) src.SetPixel(x, y, Argb(255, 0, 0, 0));  // a black band stays black
  FileParams params;
  params.BitsPerSample = 1;
  params.SamplesPerPixel = 1;
  const Bytes file = WritePnm(src, params);
  EXPECT_EQ(Magic(file), "P4");
  EXPECT_EQ(file.size(), std::string("P4\n64 32\n").size() + 8 * 32);
  const Image back = ReadPnm(file);
  int white = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint32_t c = back.Pixel(x, y);
      ASSERT_TRUE(c == 0xFF000000u || c == 0xFFFFFFFFu);
      if (x < 8) {
        ASSERT_EQ(c, 0xFF000000u);
      }
      if (x >= 8 && c == 0xFFFFFFFFu) ++white;
    }
  EXPECT_NEAR(white, 56 * 32 / 2, 56 * 32 / 10);
  TempDir dir;
  WriteFile(dir / "bw.pbm", file);
  EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "bw.pbm"), back), 0);
}

TEST(PnmRead, HandWrittenFiles) {
  const std::uint32_t K = 0xFF000000u, W = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    Bytes file;
    int w, h, bits, samples;
    std::vector<std::uint32_t> pixels;
  };
  Bytes p5wide = B("P5\n2 1\n65535\n");
  p5wide.insert(p5wide.end(), {0x80, 0x00, 0xFF, 0xFF});
  Bytes p6 = B("P6 # a comment in the header\n2 1 100\n");
  p6.insert(p6.end(), {100, 0, 50, 0, 120, 1});  // 120 is above maxval: clamped
  Bytes p4 = B("P4\n10 2\n");
  p4.insert(p4.end(), {0xC0, 0x40, 0x01, 0x80});
  Bytes pamGreyAlpha = B("P7\n# made by hand\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n");
  pamGreyAlpha.insert(pamGreyAlpha.end(), {10, 255, 200, 0});
  Bytes pamBw = B("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n");
  pamBw.insert(pamBw.end(), {0, 1, 0});  // in PAM, 1 is white
  Bytes pamRgba = B("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  pamRgba.insert(pamRgba.end(), {1, 2, 3, 4, 5, 6, 7, 255});
  Bytes pamNoType = B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n");
  pamNoType.insert(pamNoType.end(), {9, 8, 7});
  Bytes pamGrey16 = B("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1000\nTUPLTYPE GRAYSCALE\nENDHDR\n");
  pamGrey16.insert(pamGrey16.end(), {0x01, 0xF4});  // 500 of 1000

  const Case cases[] = {
      {"P1 with comments", B("P1\n# c\n3 2\n0 1 0 # end of row\n1 0 1\n"), 3, 2, 1, 1, {W, K, W, K, W, K}},
      {"P1 digits run together", B("P1 3 2 010\n101"), 3, 2, 1, 1, {W, K, W, K, W, K}},
      {"P2 maxval 15", B("P2\n2 2\n15\n0 15\n7 8\n"), 2, 2, 8, 1,
       {K, W, Argb(255, 119, 119, 119), Argb(255, 136, 136, 136)}},
      {"P3", B("P3 2 1 255  255 0 0   0 128 255"), 2, 1, 8, 3, {Argb(255, 255, 0, 0), Argb(255, 0, 128, 255)}},
      {"P4 rows padded", p4, 10, 2, 1, 1, {K, K, W, W, W, W, W, W, W, K, W, W, W, W, W, W, W, K, K, W}},
      {"P5 16-bit", p5wide, 2, 1, 16, 1, {Argb(255, 128, 128, 128), W}},
      {"P6 maxval 100", p6, 2, 1, 8, 3, {Argb(255, 255, 0, 128), Argb(255, 0, 255, 3)}},
      {"PAM grey and alpha", pamGreyAlpha, 2, 1, 8, 4, {Argb(255, 10, 10, 10), Argb(0, 200, 200, 200)}},
      {"PAM black and white", pamBw, 3, 1, 1, 1, {K, W, K}},
      {"PAM RGB alpha", pamRgba, 1, 2, 8, 4, {Argb(4, 1, 2, 3), Argb(255, 5, 6, 7)}},
      {"PAM without tuple type", pamNoType, 1, 1, 8, 3, {Argb(255, 9, 8, 7)}},
      {"PAM maxval 1000", pamGrey16, 1, 1, 16, 1, {Argb(255, 128, 128, 128)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(IsPnm(c.file));
    FileParams params;
    const Image img = ReadPnm(c.file, &params);
    ASSERT_EQ(img.Width(), c.w);
    ASSERT_EQ(img.Height(), c.h);
    EXPECT_EQ(params.BitsPerSample, c.bits);
    EXPECT_EQ(params.SamplesPerPixel, c.samples);
    const FileParams header = ReadPnmParams(c.file);
    EXPECT_EQ(header.Width, c.w);
    EXPECT_EQ(header.BitsPerSample, c.bits);
    for (int i = 0; i < c.w * c.h; ++i)
      EXPECT_EQ(img.Pixel(i % c.w, i / c.w), c.pixels[i]) << "pixel " << i;
  }
}

TEST(PnmRead, FilesWrittenByImageMagickMatchItsDecode) {
  TempDir dir;
  const auto ppm = dir / "src.ppm";
  WriteFile(ppm, WritePnm(ScreenLike(61, 37), FileParams{}));
  const auto pam = dir / "alpha.pam";
  WriteFile(pam, ToPam(ScreenLike(61, 37, true), true));
  struct Case {
    const char* name;
    const std::filesystem::path* source;
    const char* args;
    const char* out;
    int tolerance = 0;  // ImageMagick's 16 to 8-bit scaling rounds a few values the other way
  };
  const Case cases[] = {
      {"binary pixmap", &ppm, "", "PPM:"},
      {"binary greymap", &ppm, "", "PGM:"},
      {"binary bitmap", &ppm, "", "PBM:"},
      {"ASCII pixmap", &ppm, "-compress none", "PPM:"},
      {"ASCII greymap", &ppm, "-compress none", "PGM:"},
      {"ASCII bitmap", &ppm, "-compress none", "PBM:"},
      {"16-bit pixmap", &ppm, "-depth 16", "PPM:"},
      {"16-bit greymap", &ppm, "-depth 16", "PGM:", 1},
      {"16-bit ASCII greymap", &ppm, "-depth 16 -compress none", "PGM:", 1},
      {"PAM RGB", &ppm, "", "PAM:"},
      {"PAM RGB alpha", &pam, "", "PAM:"},
      {"PAM grey alpha", &pam, "-colorspace gray", "PAM:"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir / ("out" + std::to_string(i++) + ".pnm");
    Convert(*c.source, c.args, c.out + out.string());
    const Image ours = ReadPnm(ReadFile(out));
    EXPECT_LE(MaxChannelDiff(ours, ReadWithImageMagick(out)), c.tolerance);
  }
}

TEST(PnmRead, RefusesDamagedAndHostileFiles) {
  const Bytes ppm = WritePnm(ScreenLike(20, 10), FileParams{});
  const Bytes pgm16 = [] {
    Bytes b = B("P5\n20 10\n65535\n");
    b.resize(b.size() + 400, 0x7F);
    return b;
  }();
  const Bytes ascii = B("P3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11 12\n");
  Bytes pam = B("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  pam.resize(pam.size() + 16, 0x40);
  for (const Bytes* file : std::initializer_list<const Bytes*>{&ppm, &pgm16, &ascii, &pam}) {
    ASSERT_NO_THROW(ReadPnm(*file));
    for (std::size_t cut : {std::size_t{1}, std::size_t{2}, std::size_t{5}, file->size() / 2, file->size() - 4}) {
      SCOPED_TRACE(std::string(file->begin(), file->begin() + 2) + " cut at " + std::to_string(cut));
      const ByteView part(file->data(), cut);
      EXPECT_THROW(ReadPnm(part), ImageError);
    }
  }

  struct Bad {
    const char* file;
    const char* message;  // part of the error text
  };
  const Bad bad[] = {
      {"P6\n100000 100000\n255\n\x01\x02", "not allowed"},
      {"P4\n32767 32767\n\x01\x02", "not allowed"},
      {"P5\n8000 8000\n255\n\x01\x02\x03", "truncated"},  // allowed size, far too little data
      {"P3\n8000 8000\n255\n1 2 3", "truncated"},
      {"P6\n0 5\n255\n", "not allowed"},
      {"P5\n1 1\n0\n\x01", "maxval"},
      {"P5\n1 1\n65536\n\x01\x02", "maxval"},
      {"P6\n99999999999 1\n255\n", "too large"},
      {"P2\n1 1\n255\nx", "sample"},
      {"P1\n2 1\n0 2", "digit"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x01\x02\x03\x04", "tuple type"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01\x02\x03", "too small"},
      {"P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n\x01", "DEPTH"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", "truncated"},
      {"P8\n1 1\n255\n\x01", "not a"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.file);
    try {
      ReadPnm(B(b.file));
      ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }

  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    Bytes junk(1 + rng() % 300);
    for (auto& v : junk) v = static_cast<std::uint8_t>(rng());
    if (i % 2) junk[0] = 'P', junk[1] = static_cast<std::uint8_t>('1' + i % 7), junk[2] = '\n';
    try {
      ReadPnm(junk);
    } catch (const ImageError&) {
    }
  }
}
