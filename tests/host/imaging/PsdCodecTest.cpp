#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "ImagingTestUtil.h"
#include "imaging/PnmCodec.h"
#include "imaging/PsdCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

void ExpectError(ByteView file, const std::string& message) {
  ExpectRefused([&] { ReadPsd(file); }, message);
}


std::uint32_t Be32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
int Be16At(const Bytes& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A hand-made document: the sections as given, then the image data.
Bytes Psd(int channels, int h, int w, int depth, int mode, const Bytes& colourData, const Bytes& resources,
          const Bytes& layers, const Bytes& imageData, int version = 1) {
  Bytes b = {'8', 'B', 'P', 'S'};
  Put16(b, version);
  b.insert(b.end(), 6, 0);
  Put16(b, channels);
  Put32(b, static_cast<std::uint32_t>(h));
  Put32(b, static_cast<std::uint32_t>(w));
  Put16(b, depth);
  Put16(b, mode);
  for (const Bytes* part : {&colourData, &resources, &layers}) {
    Put32(b, static_cast<std::uint32_t>(part->size()));
    b.insert(b.end(), part->begin(), part->end());
  }
  b.insert(b.end(), imageData.begin(), imageData.end());
  return b;
}

}  // namespace

TEST(PsdWrite, OpaquePictureRoundTripsAndImageMagickAgrees) {
  const Image src = ScreenLike(61, 37);
  const Bytes file = WritePsd(src, FileParams{});
  ASSERT_TRUE(IsPsd(file));
  EXPECT_EQ(Be16At(file, 12), 3);   // channels
  EXPECT_EQ(Be32At(file, 14), 37u);
  EXPECT_EQ(Be32At(file, 18), 61u);
  EXPECT_EQ(Be16At(file, 22), 8);   // depth
  EXPECT_EQ(Be16At(file, 24), 3);   // RGB
  EXPECT_EQ(Be32At(file, 26), 0u);  // colour mode data
  EXPECT_EQ(Be32At(file, 30), 0u);  // image resources
  EXPECT_EQ(Be32At(file, 34), 0u);  // layer and mask information
  EXPECT_EQ(Be16At(file, 38), 1);   // RLE
  EXPECT_LT(file.size(), 61u * 37 * 3);

  FileParams params;
  EXPECT_EQ(ReadPsd(file, &params), src);
  EXPECT_EQ(params.FileType, ftPSD);
  EXPECT_EQ(params.BitsPerSample, 8);
  EXPECT_EQ(params.SamplesPerPixel, 3);

  TempDir dir;
  WriteFile(dir / "rgb.psd", file);
  EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "rgb.psd"), src), 0);
}

TEST(PsdWrite, TransparencyRoundTripsExactlyAndImageMagickSeesIt) {
  Image src = ScreenLike(61, 37, true);
  src.SetPixel(0, 0, Argb(0, 10, 200, 30));  // a colour under full transparency is kept too
  const Bytes file = WritePsd(src, FileParams{});
  EXPECT_EQ(Be16At(file, 12), 4);
  EXPECT_NE(Be32At(file, 34), 0u);  // one layer

  FileParams params;
  EXPECT_EQ(ReadPsd(file, &params), src);
  EXPECT_EQ(params.SamplesPerPixel, 4);
  EXPECT_EQ(ReadPsdParams(file).SamplesPerPixel, 4);

  TempDir dir;
  WriteFile(dir / "rgba.psd", file);
  // The layer, ImageMagick's second picture, holds the exact pixels.
  EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "rgba.psd", 1), src), 0);
  // The merged picture is stored over white and taken back off it: alpha is
  // exact, colours within rounding where something is visible.
  const Image merged = ReadWithImageMagick(dir / "rgba.psd", 0);
  ASSERT_EQ(merged.Width(), src.Width());
  ASSERT_EQ(merged.Height(), src.Height());
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const std::uint32_t a = src.Pixel(x, y), b = merged.Pixel(x, y);
      ASSERT_EQ(AlphaOf(a), AlphaOf(b)) << x << "," << y;
      if (AlphaOf(a) == 0) continue;
      ASSERT_LE(std::abs(RedOf(a) - RedOf(b)), 1) << x << "," << y;
      ASSERT_LE(std::abs(GreenOf(a) - GreenOf(b)), 1) << x << "," << y;
      ASSERT_LE(std::abs(BlueOf(a) - BlueOf(b)), 1) << x << "," << y;
    }
}

TEST(PsdRead, FilesWrittenByImageMagickMatchItsDecode) {
  TempDir dir;
  const auto screen = dir / "screen.ppm";
  WriteFile(screen, WritePnm(ScreenLike(61, 37), FileParams{}));
  const auto few = dir / "few.ppm";
  WriteFile(few, WritePnm(FewColors(61, 37, 40), FileParams{}));
  const Image fewColours = FewColors(61, 37, 40);
  const auto bw = dir / "bw.pbm";
  WriteFile(bw, WritePnm(BlackAndWhite(61, 37), FileParams{}));
  const auto alpha = dir / "alpha.pam";
  WriteFile(alpha, ToPam(ScreenLike(61, 37, true), true));
  struct Case {
    const char* name;
    const std::filesystem::path* source;
    const char* args;
    int depth, mode, compression;  // what ImageMagick writes
    int tolerance = 0;
    const Image* expected = nullptr;  // the source, where ImageMagick cannot read its own file
    int frame = 0;                    // ImageMagick's picture to compare with
  };
  const Case cases[] = {
      {"RGB", &screen, "", 8, 3, 1},
      {"RGB uncompressed", &screen, "-compress none", 8, 3, 0},
      {"16-bit RGB", &screen, "-depth 16", 16, 3, 1},
      {"greyscale", &screen, "-colorspace gray", 8, 1, 1},
      // ImageMagick 6.9.11 refuses the indexed documents it writes ("improper
      // image header"): the source picture is the reference.
      {"indexed", &few, "-type palette", 8, 2, 1, 0, &fewColours},
      {"bitmap", &bw, "", 1, 0, 1},
      // ImageMagick's own CMYK to RGB rounds a little differently.
      {"CMYK", &screen, "-colorspace CMYK", 8, 4, 1, 1},
      // ImageMagick stores these merged colours as they are, yet reads them
      // as over white (like Photoshop) and wraps what goes below zero; its
      // layer, the second picture it reads, holds the true pixels.
      {"RGB with alpha", &alpha, "", 8, 3, 1, 0, nullptr, 1},
      {"grey with alpha", &alpha, "-colorspace gray", 8, 1, 1, 0, nullptr, 1},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir / ("im" + std::to_string(i++) + ".psd");
    RunCommand("/usr/bin/convert " + Quote(*c.source) + " " + c.args + " " + Quote(out) + " 2>&1");
    const Bytes file = ReadFile(out);
    ASSERT_EQ(Be16At(file, 22), c.depth);
    ASSERT_EQ(Be16At(file, 24), c.mode);
    FileParams params;
    const Image ours = ReadPsd(file, &params);
    EXPECT_EQ(params.BitsPerSample, c.depth);
    EXPECT_LE(MaxChannelDiff(ours, c.expected ? *c.expected : ReadWithImageMagick(out, c.frame)), c.tolerance);
  }
}

TEST(PsdRead, MergedColoursWithoutAPlainLayerComeOffWhiteWhenStoredSo) {
  // With the layer's blend mode changed the merged picture is what counts:
  // ours is stored over white, ImageMagick's as it is.
  const Image src = ScreenLike(61, 37, true);
  TempDir dir;
  WriteFile(dir / "src.pam", ToPam(src, true));
  RunCommand("/usr/bin/convert " + Quote(dir / "src.pam") + " " + Quote(dir / "im.psd"));
  const std::string key = "8BIMnorm";
  struct Case {
    const char* name;
    Bytes file;
    int slack;  // taking colours off white rounds
  };
  for (Case c : {Case{"ours", WritePsd(src, FileParams{}), 1}, Case{"ImageMagick's", ReadFile(dir / "im.psd"), 0}}) {
    SCOPED_TRACE(c.name);
    Bytes& file = c.file;
    const auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
    ASSERT_NE(at, file.end());
    std::copy_n("mul ", 4, at + 4);
    const Image back = ReadPsd(file);
    for (int y = 0; y < src.Height(); ++y)
      for (int x = 0; x < src.Width(); ++x) {
        const std::uint32_t a = src.Pixel(x, y), b = back.Pixel(x, y);
        ASSERT_EQ(AlphaOf(a), AlphaOf(b)) << x << "," << y;
        if (AlphaOf(a) == 0) continue;
        const int slack = c.slack;
        ASSERT_LE(std::abs(RedOf(a) - RedOf(b)), slack) << x << "," << y;
        ASSERT_LE(std::abs(GreenOf(a) - GreenOf(b)), slack) << x << "," << y;
        ASSERT_LE(std::abs(BlueOf(a) - BlueOf(b)), slack) << x << "," << y;
      }
  }
}

TEST(PsdRead, HandMadeDocuments) {
  // Indexed, with the transparent index named in the resources.
  Bytes palette(768, 0);
  palette[1] = 200;            // entry 1 red
  palette[256 + 2] = 100;      // entry 2 green
  Bytes resources = {'8', 'B', 'I', 'M', 0x04, 0x17, 0, 0};  // id 0x0417, empty name
  Put32(resources, 2);
  Put16(resources, 2);
  Bytes raw;
  Put16(raw, 0);
  raw.insert(raw.end(), {0, 1, 2});
  const Image indexed = ReadPsd(Psd(1, 1, 3, 8, 2, palette, resources, {}, raw));
  EXPECT_EQ(indexed.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(indexed.Pixel(1, 0), Argb(255, 200, 0, 0));
  EXPECT_EQ(AlphaOf(indexed.Pixel(2, 0)), 0);

  // A fourth channel without a layer section is a saved selection, not
  // transparency (Photoshop, and ImageMagick, show the picture opaque).
  Bytes four;
  Put16(four, 0);
  four.insert(four.end(), {10, 20, 30, 40, 50, 60, 7, 8});
  const Bytes saved = Psd(4, 1, 2, 8, 3, {}, {}, {}, four);
  const Image opaque = ReadPsd(saved);
  EXPECT_EQ(opaque.Pixel(0, 0), Argb(255, 10, 30, 50));
  EXPECT_EQ(ReadPsdParams(saved).SamplesPerPixel, 3);
  TempDir dir;
  WriteFile(dir / "saved.psd", saved);
  EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "saved.psd"), opaque), 0);

  // PackBits: a run longer than its row is cut, no-op headers are skipped,
  // and rows of several channels follow each other.
  Bytes rle;
  Put16(rle, 1);
  for (int n : {4, 3, 3}) Put16(rle, n);
  rle.insert(rle.end(), {0x80, 0xFD, 9, 0x80});  // no-op, run of 4 (2 used), no-op
  rle.insert(rle.end(), {0x01, 5, 6});             // literal of 2
  rle.insert(rle.end(), {0xFF, 7, 0x80});          // run of 2
  const Image packed = ReadPsd(Psd(3, 1, 2, 8, 3, {}, {}, {}, rle));
  EXPECT_EQ(packed.Pixel(0, 0), Argb(255, 9, 5, 7));
  EXPECT_EQ(packed.Pixel(1, 0), Argb(255, 9, 6, 7));

  // 16-bit grey, scaled to 8 bits.
  Bytes wide;
  Put16(wide, 0);
  wide.insert(wide.end(), {0x80, 0x00, 0xFF, 0xFF, 0x00, 0x80});
  const Image grey = ReadPsd(Psd(1, 1, 3, 16, 1, {}, {}, {}, wide));
  EXPECT_EQ(grey.Pixel(0, 0), Argb(255, 128, 128, 128));
  EXPECT_EQ(grey.Pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(grey.Pixel(2, 0), 0xFF000000u);
}

TEST(PsdRead, RefusesDamagedAndHostileFiles) {
  const Bytes rgb = WritePsd(ScreenLike(40, 30), FileParams{});
  const Bytes rgba = WritePsd(ScreenLike(40, 30, true), FileParams{});
  for (const Bytes* file : {&rgb, &rgba}) {
    const std::size_t n = file->size();
    for (std::size_t cut : {std::size_t{3}, std::size_t{20}, std::size_t{30}, std::size_t{40}, std::size_t{200},
                            n / 2, n - 1}) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(n));
      EXPECT_THROW(ReadPsd(ByteView(file->data(), cut)), ImageError);
    }
  }

  Bytes rleHead, rawHead;
  Put16(rleHead, 1);
  Put16(rawHead, 0);
  const Bytes some(300, 0x11);
  auto with = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  ExpectError(Psd(3, 8000, 8000, 8, 3, {}, {}, {}, with(rleHead, some)), "truncated");
  ExpectError(Psd(3, 8000, 8000, 8, 3, {}, {}, {}, with(rawHead, some)), "truncated");
  ExpectError(Psd(3, 10, 40000, 8, 3, {}, {}, {}, with(rawHead, some)), "not allowed");
  ExpectError(Psd(3, 2, 2, 8, 9, {}, {}, {}, with(rawHead, some)), "unsupported colour mode (Lab)");
  ExpectError(Psd(3, 2, 2, 8, 7, {}, {}, {}, with(rawHead, some)), "unsupported colour mode (multichannel)");
  ExpectError(Psd(3, 2, 2, 32, 3, {}, {}, {}, with(rawHead, some)), "32-bit");
  ExpectError(Psd(3, 2, 2, 8, 3, {}, {}, {}, with(rawHead, some), 2), "PSB");
  ExpectError(Psd(0, 2, 2, 8, 3, {}, {}, {}, with(rawHead, some)), "channel count");
  ExpectError(Psd(2, 2, 2, 8, 3, {}, {}, {}, with(rawHead, some)), "too few channels");
  ExpectError(Psd(1, 2, 2, 8, 2, Bytes(100, 0), {}, {}, with(rawHead, some)), "palette");
  Bytes zip;
  Put16(zip, 2);
  ExpectError(Psd(3, 2, 2, 8, 3, {}, {}, {}, with(zip, some)), "ZIP");

  // Row byte counts that run past the data, and rows of nothing but no-ops.
  Bytes past;
  Put16(past, 1);
  for (int i = 0; i < 3; ++i) Put16(past, 5000);
  ExpectError(Psd(3, 1, 100, 8, 3, {}, {}, {}, with(past, some)), "truncated");
  Bytes noOps;
  Put16(noOps, 1);
  for (int i = 0; i < 3; ++i) Put16(noOps, 100);
  ExpectError(Psd(3, 1, 100, 8, 3, {}, {}, {}, with(noOps, Bytes(300, 0x80))), "RLE");

  std::mt19937 rng(5);
  for (int i = 0; i < 300; ++i) {
    Bytes junk = Psd(1 + rng() % 5, 1 + rng() % 50, 1 + rng() % 50, i % 2 ? 8 : 16, 1 + rng() % 4, {}, {}, {}, {});
    const std::size_t head = junk.size();
    junk.resize(head + rng() % 3000);
    for (std::size_t k = (i % 4 ? head : 14); k < junk.size(); ++k) junk[k] = static_cast<std::uint8_t>(rng());
    try {
      ReadPsd(junk);
    } catch (const ImageError&) {
    }
  }
}
