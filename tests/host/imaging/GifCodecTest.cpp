#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ImagingTestUtil.h"
#include "imaging/GifCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

// ---- hand-built files, independent of the writer under test ----

// Literal-only LZW: one code per pixel, the code width following the
// reader's table growth, with a clear code every `clearEvery` codes (never
// when 0, so the table fills up and stays full).
void PutLiteralLzw(Bytes& out, const std::vector<std::uint8_t>& pixels, int minSize, int clearEvery) {
  Bytes packed;
  std::uint32_t acc = 0;
  int bits = 0;
  auto put = [&](int code, int size) {
    acc |= static_cast<std::uint32_t>(code) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) packed.push_back(static_cast<std::uint8_t>(acc));
  };
  const int clear = 1 << minSize;
  int size = minSize + 1, next = clear + 2, sinceClear = 0;
  put(clear, size);
  for (std::uint8_t p : pixels) {
    if (clearEvery && sinceClear == clearEvery) {
      put(clear, size);
      size = minSize + 1, next = clear + 2, sinceClear = 0;
    }
    put(p, size);
    if (sinceClear++ > 0 && next < 4096 && ++next == (1 << size) && size < 12) ++size;
  }
  put(clear + 1, size);
  if (bits) packed.push_back(static_cast<std::uint8_t>(acc));
  out.push_back(static_cast<std::uint8_t>(minSize));
  for (std::size_t i = 0; i < packed.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
               packed.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  out.push_back(0);
}

void PutU16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v & 255));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutTable(Bytes& out, const std::vector<std::uint32_t>& table) {
  for (std::uint32_t c : table) {
    out.push_back(static_cast<std::uint8_t>(RedOf(c)));
    out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
    out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
  }
}

int TableBits(std::size_t entries) {
  int bits = 1;
  while ((std::size_t{1} << bits) < entries) ++bits;
  return bits;
}

struct TestFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, whatever the storage order
  std::vector<std::uint32_t> localTable;  // a power of two entries, or empty
  int disposal = 0, transparent = -1;
  bool control = true, interlaced = false;
  int clearEvery = 0;
};

// One frame's blocks: control extension, descriptor, table, data.
Bytes FrameBytes(const TestFrame& f) {
  Bytes out;
  if (f.control) {
    out.insert(out.end(), {0x21, 0xF9, 4, static_cast<std::uint8_t>((f.disposal << 2) | (f.transparent >= 0)), 5, 0,
                           static_cast<std::uint8_t>(std::max(f.transparent, 0)), 0});
  }
  out.push_back(0x2C);
  PutU16(out, f.left);
  PutU16(out, f.top);
  PutU16(out, f.width);
  PutU16(out, f.height);
  std::uint8_t flags = f.interlaced ? 0x40 : 0;
  if (!f.localTable.empty()) flags |= 0x80 | (TableBits(f.localTable.size()) - 1);
  out.push_back(flags);
  PutTable(out, f.localTable);
  std::vector<std::uint8_t> stored;
  if (f.interlaced) {
    constexpr int kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    for (auto [start, step] : kPasses)
      for (int y = start; y < f.height; y += step)
        stored.insert(stored.end(), f.pixels.begin() + y * f.width, f.pixels.begin() + (y + 1) * f.width);
  } else {
    stored = f.pixels;
  }
  PutLiteralLzw(out, stored, 8, f.clearEvery);
  return out;
}

Bytes GifHeader(int width, int height, const std::vector<std::uint32_t>& globalTable) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  PutU16(out, width);
  PutU16(out, height);
  out.push_back(globalTable.empty() ? 0 : static_cast<std::uint8_t>(0xF0 | (TableBits(globalTable.size()) - 1)));
  out.push_back(0);
  out.push_back(0);
  PutTable(out, globalTable);
  return out;
}

Bytes BuildGif(int width, int height, const std::vector<std::uint32_t>& globalTable,
               const std::vector<TestFrame>& frames, bool trailer = true) {
  Bytes out = GifHeader(width, height, globalTable);
  for (const TestFrame& f : frames) {
    const Bytes b = FrameBytes(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  if (trailer) out.push_back(0x3B);
  return out;
}

TestFrame Filled(int left, int top, int width, int height, std::uint8_t index) {
  TestFrame f;
  f.left = left, f.top = top, f.width = width, f.height = height;
  f.pixels.assign(static_cast<std::size_t>(width) * height, index);
  return f;
}

const std::vector<std::uint32_t> kTable{Argb(255, 0, 0, 0),   Argb(255, 255, 0, 0),   Argb(255, 0, 255, 0),
                                        Argb(255, 0, 0, 255), Argb(255, 255, 255, 0), Argb(255, 0, 255, 255),
                                        Argb(255, 255, 0, 255), Argb(255, 255, 255, 255)};

// A picture of at most 256 opaque colours with little to compress, so the
// writer's code table fills up and clears many times.
Image Noise256(int w, int h) {
  std::mt19937 rng(99);
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = static_cast<int>(rng() & 255);
      img.SetPixel(x, y, Argb(255, k, (k * 7) & 255, 255 - k));
    }
  return img;
}

// ImageMagick's composed frames (coalesce), for files with partial frames.
std::vector<Image> CoalesceWithImageMagick(const TempDir& dir, const std::filesystem::path& file, int frames) {
  RunCommand("/usr/bin/convert '" + file.string() + "' -coalesce '" + (dir / "c_%d.pam").string() + "' 2>/dev/null");
  std::vector<Image> out;
  for (int i = 0; i < frames; ++i) out.push_back(ReadWithImageMagick(dir / ("c_" + std::to_string(i) + ".pam")));
  return out;
}

}  // namespace

TEST(Gif, Signature) {
  EXPECT_TRUE(IsGif(Bytes{'G', 'I', 'F', '8', '9', 'a'}));
  EXPECT_TRUE(IsGif(Bytes{'G', 'I', 'F', '8', '7', 'a', 0}));
  EXPECT_FALSE(IsGif(Bytes{'G', 'I', 'F', '8', '8', 'a'}));
  EXPECT_FALSE(IsGif(Bytes{'G', 'I', 'F'}));
}

TEST(Gif, FewColoursRoundTripExactly) {
  struct Case {
    const char* name;
    Image image;
    int bits, readBits;  // asked for; read back from the table size (1, 4 or 8)
  } cases[] = {
      {"one pixel", FewColors(1, 1, 1), 8, 1},
      {"two colours, 1 bit", FewColors(37, 23, 2), 1, 1},
      {"16 colours, 4 bits", FewColors(64, 48, 16), 4, 4},
      {"5 colours, default depth", FewColors(1, 300, 5), 8, 4},
      {"256 colours", FewColors(450, 400, 256), 8, 8},
      {"noise: table refills", Noise256(211, 157), 8, 8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileParams params;
    params.BitsPerSample = c.bits;
    const Bytes file = WriteGif(c.image, params);
    FileParams read;
    EXPECT_EQ(ReadGif(file, &read), c.image);
    EXPECT_EQ(read.FileType, ftGIF);
    EXPECT_EQ(read.Width, c.image.Width());
    EXPECT_EQ(read.Height, c.image.Height());
    EXPECT_EQ(read.ImageCount, 1);
    EXPECT_EQ(read.SamplesPerPixel, 1);
    EXPECT_EQ(read.BitsPerSample, c.readBits);
    WriteFile(dir / "a.gif", file);
    EXPECT_EQ(ReadWithImageMagick(dir / "a.gif"), c.image);
  }
}

TEST(Gif, ScreenPictureWithinTolerance) {
  const Image src = ScreenLike(400, 300);
  const Bytes file = WriteGif(src);
  const Image back = ReadGif(file);
  // Flat areas and glyphs exact; the dithered gradient band within 48 per channel.
  EXPECT_LE(MaxChannelDiff(back, src), 48);
  int exact = 0;
  for (int y = 0; y < 225; ++y)
    for (int x = 0; x < 400; ++x) exact += back.Pixel(x, y) == src.Pixel(x, y);
  EXPECT_EQ(exact, 400 * 225);
  TempDir dir;
  WriteFile(dir / "s.gif", file);
  EXPECT_EQ(ReadWithImageMagick(dir / "s.gif"), back);
  // 16 colours: coarser, the flat colours still exact.
  FileParams p16;
  p16.BitsPerSample = 4;
  const Bytes small = WriteGif(src, p16);
  EXPECT_EQ(ReadGifParams(small).BitsPerSample, 4);
  const Image coarse = ReadGif(small);
  EXPECT_LE(MaxChannelDiff(coarse, src), 128);
  EXPECT_EQ(coarse.Pixel(10, 10), src.Pixel(10, 10));
  EXPECT_EQ(coarse.Pixel(100, 200), src.Pixel(100, 200));
}

TEST(Gif, TransparencyKept) {
  const Image src = ScreenLike(160, 120, true);
  const Bytes file = WriteGif(src);
  TempDir dir;
  WriteFile(dir / "t.gif", file);
  const Image ours = ReadGif(file), magick = ReadWithImageMagick(dir / "t.gif");
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const int expected = AlphaOf(src.Pixel(x, y)) < 128 ? 0 : 255;
      ASSERT_EQ(AlphaOf(ours.Pixel(x, y)), expected) << x << "," << y;
      ASSERT_EQ(AlphaOf(magick.Pixel(x, y)), expected) << x << "," << y;
    }
  EXPECT_EQ(MaxChannelDiff(ours, magick), 0);
}

TEST(Gif, FramesWrittenReadAndAgreeWithImageMagick) {
  Image withHole = FewColors(90, 70, 12);
  for (int y = 10; y < 30; ++y)
    for (int x = 20; x < 60; ++x) withHole.SetPixel(x, y, 0);
  const std::vector<Image> frames{FewColors(90, 70, 3), withHole, FewColors(90, 70, 200), FewColors(90, 70, 3)};
  const Bytes file = WriteGifFrames(frames, FileParams{}, 7);
  FileParams params;
  const std::vector<Image> back = ReadGifFrames(file, &params);
  EXPECT_EQ(params.ImageCount, 4);
  EXPECT_EQ(ReadGifParams(file).ImageCount, 4);
  ASSERT_EQ(back.size(), frames.size());
  TempDir dir;
  WriteFile(dir / "m.gif", file);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i], frames[i]);  // the hole shows nothing of frame 0
    FileParams one;
    EXPECT_EQ(ReadGif(file, &one, i), frames[i]);
    EXPECT_EQ(one.FrameIndex, i);
    EXPECT_EQ(ReadWithImageMagick(dir / "m.gif", i), frames[i]);
  }
  EXPECT_THROW(ReadGif(file, nullptr, 4), ImageError);
  EXPECT_THROW(ReadGif(file, nullptr, -1), ImageError);
}

TEST(Gif, ComposesPartialFramesWithEachDisposal) {
  // 6x4 screen; frame 0 paints red over the left half, later frames overlap it.
  TestFrame f0 = Filled(0, 0, 3, 4, 1);
  f0.disposal = 1;  // keep
  TestFrame f1 = Filled(2, 1, 3, 2, 2);
  f1.pixels[0] = 7;  // top-left of frame 1 is the transparent index
  f1.transparent = 7;
  f1.disposal = 2;  // clear to transparent afterwards
  TestFrame f2 = Filled(4, 0, 2, 2, 3);
  f2.disposal = 3;  // restore what was under it afterwards
  TestFrame f3 = Filled(5, 3, 1, 1, 4);
  f3.control = false;
  f3.localTable = {Argb(255, 1, 2, 3), Argb(255, 4, 5, 6), Argb(255, 7, 8, 9), Argb(255, 10, 11, 12),
                   Argb(255, 13, 14, 15), Argb(255, 16, 17, 18), Argb(255, 19, 20, 21), Argb(255, 22, 23, 24)};
  const Bytes file = BuildGif(6, 4, kTable, {f0, f1, f2, f3});

  // Expected screens, one letter per pixel: . transparent, R red, G green, B blue, L local colour 4.
  const char* expected[4][4] = {
      {"RRR...", "RRR...", "RRR...", "RRR..."},
      {"RRR...", "RRRGG.", "RRGGG.", "RRR..."},
      {"RRR.BB", "RR..BB", "RR....", "RRR..."},
      {"RRR...", "RR....", "RR....", "RRR..L"},
  };
  auto color = [](char c) {
    switch (c) {
      case 'R': return Argb(255, 255, 0, 0);
      case 'G': return Argb(255, 0, 255, 0);
      case 'B': return Argb(255, 0, 0, 255);
      case 'L': return Argb(255, 13, 14, 15);
      default: return 0u;
    }
  };
  const std::vector<Image> frames = ReadGifFrames(file);
  ASSERT_EQ(frames.size(), 4u);
  TempDir dir;
  WriteFile(dir / "c.gif", file);
  const std::vector<Image> magick = CoalesceWithImageMagick(dir, dir / "c.gif", 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Image want(6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) want.SetPixel(x, y, color(expected[i][y][x]));
    EXPECT_EQ(frames[i], want);
    EXPECT_EQ(ReadGif(file, nullptr, i), want);
    // ImageMagick agrees on every covered pixel; where nothing is, it shows
    // transparency or the background colour (entry 0) instead of leaving it transparent.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const std::uint32_t m = magick[i].Pixel(x, y);
        if (want.Pixel(x, y) == 0) EXPECT_TRUE(AlphaOf(m) == 0 || m == kTable[0]) << x << "," << y;
        else EXPECT_EQ(m, want.Pixel(x, y)) << x << "," << y;
      }
  }
}

TEST(Gif, InterlacedFramesAndFullCodeTable) {
  // 13 rows cover every interlace pass; without clear codes the table fills
  // up and the reader goes on with 12-bit codes.
  TestFrame f;
  f.width = 300, f.height = 13;
  f.interlaced = true;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) f.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 17) % 8));
  TestFrame g = f;
  g.interlaced = false;
  g.clearEvery = 100;
  for (const TestFrame& frame : {f, g}) {
    SCOPED_TRACE(frame.interlaced ? "interlaced" : "clear codes");
    const Bytes file = BuildGif(300, 13, kTable, {frame});
    const Image img = ReadGif(file);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 300; ++x) ASSERT_EQ(img.Pixel(x, y), kTable[frame.pixels[y * 300 + x]]) << x << "," << y;
    TempDir dir;
    WriteFile(dir / "i.gif", file);
    EXPECT_EQ(ReadWithImageMagick(dir / "i.gif"), img);
  }
}

TEST(Gif, FrameCountsWithoutDecoding) {
  // Frame data that does not decode is still counted by the header reader.
  TestFrame good = Filled(0, 0, 4, 4, 2);
  Bytes bad = FrameBytes(good);
  bad[8 + 10 + 2 + 2] = 0xFF;  // control block, descriptor, code size, block size: the second code is not a literal
  Bytes file = GifHeader(4, 4, kTable);
  for (int i = 0; i < 5; ++i) {
    const Bytes b = i == 3 ? bad : FrameBytes(good);
    file.insert(file.end(), b.begin(), b.end());
  }
  file.push_back(0x3B);
  const FileParams p = ReadGifParams(file);
  EXPECT_EQ(p.ImageCount, 5);
  EXPECT_EQ(p.Width, 4);
  EXPECT_EQ(p.Height, 4);
  EXPECT_EQ(p.BitsPerSample, 4);  // 8-entry table
  EXPECT_EQ(p.FileType, ftGIF);
  EXPECT_NO_THROW(ReadGif(file, nullptr, 2));
  EXPECT_THROW(ReadGif(file, nullptr, 3), ImageError);
  EXPECT_THROW(ReadGifFrames(file), ImageError);
}

TEST(Gif, FrameCountIsCapped) {
  Bytes file = GifHeader(1, 1, kTable);
  const Bytes frame = FrameBytes(Filled(0, 0, 1, 1, 1));
  for (int i = 0; i < kGifMaxFrames + 50; ++i) file.insert(file.end(), frame.begin(), frame.end());
  file.push_back(0x3B);
  EXPECT_EQ(ReadGifParams(file).ImageCount, kGifMaxFrames);
  EXPECT_THROW(ReadGif(file, nullptr, kGifMaxFrames), ImageError);
}

TEST(Gif, ReplaceFrame0KeepsTheOtherFramesBytes) {
  // Frame 0 with a comment and a looping block before it; later frames partial,
  // one with its own table and a comment of its own.
  Bytes file = GifHeader(20, 10, kTable);
  const Bytes loop{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
  const Bytes comment{0x21, 0xFE, 5, 'h', 'e', 'l', 'l', 'o', 0};
  file.insert(file.end(), loop.begin(), loop.end());
  file.insert(file.end(), comment.begin(), comment.end());
  TestFrame f0 = Filled(0, 0, 20, 10, 1);
  f0.disposal = 1;
  const Bytes frame0 = FrameBytes(f0);
  file.insert(file.end(), frame0.begin(), frame0.end());
  Bytes rest = comment;
  TestFrame f1 = Filled(5, 5, 4, 3, 2);
  f1.localTable = kTable;
  std::reverse(f1.localTable.begin(), f1.localTable.end());
  for (const Bytes& b : {FrameBytes(f1), FrameBytes(Filled(0, 0, 2, 2, 3))}) rest.insert(rest.end(), b.begin(), b.end());
  file.insert(file.end(), rest.begin(), rest.end());
  file.push_back(0x3B);

  TempDir dir;
  WriteFile(dir / "old.gif", file);
  for (const Image& replacement : {FewColors(30, 12, 9), FewColors(8, 6, 2)}) {
    SCOPED_TRACE(replacement.Width());
    const Bytes out = ReplaceGifFrame0(file, replacement);
    // Every later frame, with its extensions, is the very same bytes at the end.
    ASSERT_GT(out.size(), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), out.end() - static_cast<std::ptrdiff_t>(rest.size()) - 1));
    EXPECT_EQ(out.back(), 0x3B);
    EXPECT_NE(std::search(out.begin(), out.end(), loop.begin(), loop.end()), out.end());
    // The new frame 0 keeps the old one's delay (5) and disposal (keep).
    const Bytes control{0x21, 0xF9, 4, 1 << 2, 5, 0};
    EXPECT_NE(std::search(out.begin(), out.end(), control.begin(), control.end()), out.end());

    FileParams p;
    const Image first = ReadGif(out, &p);
    EXPECT_EQ(p.ImageCount, 3);
    EXPECT_EQ(p.Width, std::max(20, replacement.Width()));
    EXPECT_EQ(p.Height, std::max(10, replacement.Height()));
    for (int y = 0; y < replacement.Height(); ++y)
      for (int x = 0; x < replacement.Width(); ++x) ASSERT_EQ(first.Pixel(x, y), replacement.Pixel(x, y));
    // Frame 1 is drawn over the new frame 0 (kept, disposal 1), in its own colours.
    const Image second = ReadGif(out, nullptr, 1);
    EXPECT_EQ(second.Pixel(6, 6), f1.localTable[2]);
    EXPECT_EQ(second.Pixel(1, 1), first.Pixel(1, 1));

    WriteFile(dir / "new.gif", out);
    EXPECT_EQ(ReadWithImageMagick(dir / "new.gif", 0), replacement);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(ReadWithImageMagick(dir / "new.gif", i), ReadWithImageMagick(dir / "old.gif", i));
  }
  EXPECT_THROW(ReplaceGifFrame0(Bytes{'G', 'I', 'F'}, FewColors(2, 2, 2)), ImageError);
}

TEST(Gif, ReplaceFrame0WithTransparency) {
  const Bytes file = WriteGifFrames({FewColors(40, 30, 4), FewColors(40, 30, 6)});
  const Image src = ScreenLike(40, 30, true);
  const Bytes out = ReplaceGifFrame0(file, src);
  const Image back = ReadGif(out);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(AlphaOf(back.Pixel(x, y)), AlphaOf(src.Pixel(x, y)) < 128 ? 0 : 255);
  EXPECT_EQ(ReadGif(out, nullptr, 1), FewColors(40, 30, 6));
}

TEST(Gif, DamagedFilesAreRefused) {
  const Bytes good = WriteGif(FewColors(50, 40, 20));
  ASSERT_NO_THROW(ReadGif(good));
  // Cut in the header, the colour table, the descriptor and the image data.
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{10}, std::size_t{40}, std::size_t{13 + 96 + 5},
                          good.size() / 2, good.size() - 3}) {
    SCOPED_TRACE(cut);
    const ByteView part(good.data(), cut);
    EXPECT_THROW(ReadGif(part), ImageError);
    EXPECT_THROW(ReadGifParams(part), ImageError);
  }
  // Only the trailer missing: a complete picture.
  EXPECT_EQ(ReadGif(ByteView(good.data(), good.size() - 1)), FewColors(50, 40, 20));

  std::mt19937 rng(7);
  Bytes garbage(3000);
  for (auto& b : garbage) b = static_cast<std::uint8_t>(rng());
  EXPECT_THROW(ReadGif(garbage), ImageError);
  std::copy_n("GIF89a", 6, garbage.begin());
  EXPECT_THROW(ReadGif(garbage), ImageError);
  EXPECT_THROW(ReadGif(Bytes{}), ImageError);
}

TEST(Gif, AbsurdSizesAndBadCodesAreRefused) {
  // Screen sides past the limits, and a zero-sized screen whose frame is huge.
  constexpr int kSizes[3][4] = {{65535, 65535, 1, 1}, {32767, 9000, 1, 1}, {0, 0, 60000, 2}};
  for (auto [w, h, fw, fh] : kSizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Bytes file = BuildGif(w, h, kTable, {Filled(0, 0, fw, fh, 1)});
    EXPECT_THROW(ReadGifParams(file), ImageError);
    EXPECT_THROW(ReadGif(file), ImageError);
  }
  // Every frame at once would need more than a picture may: refused before composing.
  Bytes many = GifHeader(4096, 4096, kTable);
  const Bytes dot = FrameBytes(Filled(0, 0, 1, 1, 1));
  for (int i = 0; i < 17; ++i) many.insert(many.end(), dot.begin(), dot.end());
  many.push_back(0x3B);
  EXPECT_EQ(ReadGifParams(many).ImageCount, 17);
  EXPECT_THROW(ReadGifFrames(many), ImageError);
  // A code beyond the next free table entry right after the first literal.
  Bytes file = GifHeader(4, 1, kTable);
  const Bytes frame{0x2C, 0, 0, 0, 0, 4, 0, 1, 0, 0, 2, 2, 0xC4, 0x01, 0};  // clear, 0, then code 7 of 3 bits
  file.insert(file.end(), frame.begin(), frame.end());
  file.push_back(0x3B);
  EXPECT_THROW(ReadGif(file), ImageError);
  // LZW code size out of range.
  Bytes wide = file;
  wide[file.size() - 6] = 12;
  EXPECT_THROW(ReadGif(wide), ImageError);
}
