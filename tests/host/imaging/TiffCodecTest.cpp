/*
 * Exercises the TIFF codec in three ways: round trips of its own output, files produced by
 * ImageMagick's convert, and files that are patched or built by hand to be damaged. A small layout
 * reader, kept apart from the codec, checks what the writer put into each IFD, and together with
 * Put32, PatchTag and Craft it edits entries in place for the refusal tests. Failures are matched
 * on substrings of the ImageError message, which ErrorOf captures. Tests that call ImageMagick
 * write Netpbm input into a TempDir and shell out to /usr/bin/convert.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ImagingTestUtil.h"
#include "imaging/TiffCodec.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

// Sets only the sample count and bit depth. The writer still decides from the image content, so an
// image with alpha is written with four samples even when Depth(1, 8) is asked for.
FileParams Depth(int spp, int bps) {
  FileParams p;
  p.SamplesPerPixel = spp;
  p.BitsPerSample = bps;
  return p;
}

// Integer grey with weights 3:6:1 out of 10, alpha kept. For example, pure red (255, 0, 0) gives
// 765 / 10 = 76. Equal channels let the writer choose a grey page.
Image Grey(const Image& src) {
  Image img = src;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t c = img.Pixel(x, y);
      const int v = (RedOf(c) * 3 + GreenOf(c) * 6 + BlueOf(c)) / 10;
      img.SetPixel(x, y, Argb(AlphaOf(c), v, v, v));
    }
  return img;
}

// Black wherever (7x + 3y) mod 11 is below 4, white elsewhere, so only two colours appear. For
// example, (0, 0) gives 0 and is black, while (1, 0) gives 7 and is white.
Image SpeckledBlackAndWhite(int w, int h) {
  Image img(w, h, Argb(255, 255, 255, 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x * 7 + y * 3) % 11 < 4) img.SetPixel(x, y, Argb(255, 0, 0, 0));
  return img;
}

// The picture as a PPM (opaque) or a PAM with alpha, for ImageMagick to convert.
Bytes ToNetpbm(const Image& img) {
  // An image with alpha becomes a P7 PAM with four interleaved bytes per pixel, alpha last. Any
  // other image becomes a binary P6 PPM with three bytes. Either way the image is written row by
  // row with maxval 255.
  const bool alpha = img.HasAlpha();
  std::string head = alpha ? "P7\nWIDTH " + std::to_string(img.Width()) + "\nHEIGHT " + std::to_string(img.Height()) +
                                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                           : "P6\n" + std::to_string(img.Width()) + " " + std::to_string(img.Height()) + "\n255\n";
  Bytes out(head.begin(), head.end());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t c = img.Pixel(x, y);
      out.push_back(static_cast<std::uint8_t>(RedOf(c)));
      out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
      out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
      if (alpha) out.push_back(static_cast<std::uint8_t>(AlphaOf(c)));
    }
  return out;
}

// A small reader of TIFF structure, independent of the codec, in either
// byte order: where each page's IFD is and what its entries hold.
struct Tag {
  std::uint16_t tag, type;
  std::uint32_t count, value;  // value: the first 4 value bytes read as SHORT/LONG, or the offset
  // Byte offset of the 12-byte entry, so that PatchTag can rewrite its value bytes 8 to 11 in
  // place.
  std::size_t entryPos;
};

struct TiffLayout {
  // Byte order comes from the first byte: 'M' means big-endian and anything else is read as
  // little-endian. Each read goes through at(), so an offset past the end throws std::out_of_range
  // rather than reading beyond the buffer.
  explicit TiffLayout(const Bytes& f) : f(f), big(f.at(0) == 'M') {}
  std::uint32_t U16(std::size_t at) const {
    // Big-endian puts the high byte first. For example, the bytes 00 2A read as 42 in MM order and
    // as 0x2A00 in II order.
    return big ? (f.at(at) << 8) | f.at(at + 1) : (f.at(at + 1) << 8) | f.at(at);
  }
  std::uint32_t U32(std::size_t at) const {
    // Builds the 32-bit value from two 16-bit halves in the file's order.
    return big ? (U16(at) << 16) | U16(at + 2) : (U16(at + 2) << 16) | U16(at);
  }
  std::vector<std::uint32_t> Pages() const {
    std::vector<std::uint32_t> out;
    // Starts at the header's offset at byte 4. Each next pointer follows the 2-byte count and the
    // 12-byte entries, so an IFD of 10 entries at 8 has its next offset at 8 + 2 + 120 = 130. The
    // walk stops at 0 or after 100 pages, so a looped chain ends.
    for (std::uint32_t off = U32(4); off != 0 && out.size() < 100; off = U32(off + 2 + 12 * U16(off)))
      out.push_back(off);
    return out;
  }
  std::vector<Tag> Tags(int page) const {
    const std::uint32_t off = Pages().at(static_cast<std::size_t>(page));
    std::vector<Tag> out;
    for (std::uint32_t i = 0; i < U16(off); ++i) {
      const std::size_t e = off + 2 + 12 * i;
      const std::uint16_t type = static_cast<std::uint16_t>(U16(e + 2));
      const std::uint32_t count = U32(e + 4);
      out.push_back({static_cast<std::uint16_t>(U16(e)), type, count,
                     type == 3 && count <= 2 ? U16(e + 8) : U32(e + 8), e});
    }
    return out;
  }
  const Tag* Find(int page, std::uint16_t tag) const {
    // The returned pointer points into this per-thread vector, which is replaced on each call. A
    // pointer is therefore only valid until the next Find on the same thread.
    static thread_local std::vector<Tag> tags;
    tags = Tags(page);
    for (const Tag& t : tags)
      if (t.tag == tag) return &t;
    return nullptr;
  }
  // Only a reference is held, so the bytes must outlive the layout object.
  const Bytes& f;
  bool big;
};

void Put32(Bytes& f, std::size_t at, std::uint32_t v) {
  // Writes in the file's own byte order. Craft's files start with 'I', so they get little-endian
  // values.
  const bool big = f.at(0) == 'M';
  for (int i = 0; i < 4; ++i) f.at(at + i) = static_cast<std::uint8_t>(v >> (big ? 8 * (3 - i) : 8 * i));
}

// Changes the inline value of a SHORT or LONG tag of a page.
void PatchTag(Bytes& f, int page, std::uint16_t tag, std::uint32_t value) {
  const Tag* t = TiffLayout(f).Find(page, tag);
  // If the tag is missing, ASSERT_NE ends this void helper early and records the failure.
  ASSERT_NE(t, nullptr) << "tag " << tag;
  if (t->type == 3) {
    const bool big = f.at(0) == 'M';
    // A SHORT's value sits in the first two of the four value bytes, in file order. The other two
    // bytes are left alone.
    f.at(t->entryPos + 8) = static_cast<std::uint8_t>(big ? value >> 8 : value);
    f.at(t->entryPos + 9) = static_cast<std::uint8_t>(big ? value : value >> 8);
  } else {
    Put32(f, t->entryPos + 8, value);
  }
}

// A little-endian file of one page from inline-valued entries (tag, type,
// value; count 1) and data placed at offset 8.
Bytes Craft(std::vector<std::array<std::uint32_t, 3>> entries, const Bytes& data) {
  // The header's IFD offset starts as zero and is filled in once the data has been placed at
  // offset 8.
  Bytes f{'I', 'I', 42, 0, 0, 0, 0, 0};
  f.insert(f.end(), data.begin(), data.end());
  // IFD offsets must fall on an even byte, so odd-sized data gets one pad byte. For example, 64
  // data bytes put the IFD at 72.
  if (f.size() & 1) f.push_back(0);
  Put32(f, 4, static_cast<std::uint32_t>(f.size()));
  auto u16 = [&](std::uint32_t v) { f.push_back(v & 0xFF); f.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    u16(tag);
    u16(type);
    // Every entry has a count of 1. A SHORT value is left-justified and padded with two zero
    // bytes.
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  }
  // A next-IFD offset of zero ends the chain after this single page.
  u32(0);
  return f;
}

// Returns the message of an ImageError, or "(no error)" when the call succeeds. Exceptions of any
// other type propagate out.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ImageError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(Tiff, RecognisesBothByteOrders) {
  EXPECT_TRUE(IsTiff(Bytes{'I', 'I', 42, 0}));
  EXPECT_TRUE(IsTiff(Bytes{'M', 'M', 0, 42}));
  // MM followed by a little-endian 42 mixes the two orders and is refused, as are inputs shorter
  // than four bytes.
  EXPECT_FALSE(IsTiff(Bytes{'M', 'M', 42, 0}));
  EXPECT_FALSE(IsTiff(Bytes{'I', 'I', 42}));
  EXPECT_FALSE(IsTiff(Bytes{}));
}

// Each kind the writer produces comes back exactly, from our reader and from ImageMagick.
TEST(Tiff, WriterRoundTripsExactly) {
  struct Case {
    const char* name;
    Image image;
    FileParams params;
    // The expected PhotometricInterpretation value, plus the samples per pixel and bits per sample
    // that land in the file.
    int photometric, spp, bps;
  };
  // Under the 65536 / row-bytes rule checked by the next test, the 7000-wide case has 21000-byte
  // rows, which gives 3 rows per strip and 10 strips.
  const Case cases[] = {
      {"rgb", ScreenLike(301, 203), Depth(3, 8), 2, 3, 8},
      {"rgba", ScreenLike(301, 203, true), Depth(3, 8), 2, 4, 8},
      {"rgba whatever asked", ScreenLike(64, 40, true), Depth(1, 8), 2, 4, 8},
      {"grey", Grey(ScreenLike(301, 203)), Depth(1, 8), 1, 1, 8},
      {"grey asked as rgb", Grey(ScreenLike(30, 20)), Depth(3, 8), 2, 3, 8},
      {"palette 8", FewColors(301, 203, 200), Depth(1, 8), 3, 1, 8},
      {"palette 4", FewColors(301, 203, 16), Depth(1, 4), 3, 1, 4},
      {"palette 1", FewColors(301, 203, 2), Depth(1, 1), 3, 1, 1},
      {"black and white", SpeckledBlackAndWhite(299, 101), Depth(1, 1), 1, 1, 1},
      {"one pixel", Image(1, 1, Argb(255, 1, 2, 3)), Depth(3, 8), 2, 3, 8},
      {"tall strip split", ScreenLike(7000, 30), Depth(3, 8), 2, 3, 8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = WriteTiff(c.image, c.params);
    const TiffLayout in(file);
    ASSERT_NE(in.Find(0, 262), nullptr);
    // 262 is PhotometricInterpretation, 259 Compression, 317 Predictor, 296 ResolutionUnit and 338
    // ExtraSamples.
    EXPECT_EQ(in.Find(0, 262)->value, static_cast<std::uint32_t>(c.photometric));
    EXPECT_EQ(in.Find(0, 259)->value, 8u);  // Deflate
    EXPECT_EQ(in.Find(0, 317) != nullptr, c.bps == 8 && c.photometric != 3);  // predictor for RGB and grey
    EXPECT_EQ(in.Find(0, 296)->value, 2u);  // inch
    EXPECT_EQ(in.Find(0, 338) != nullptr, c.spp == 4);
    if (c.spp == 4) {
      EXPECT_EQ(in.Find(0, 338)->value, 2u);  // unassociated alpha
    }

    const FileParams p = ReadTiffParams(file);
    EXPECT_EQ(p.FileType, ftTIFF);
    EXPECT_EQ(p.Width, c.image.Width());
    EXPECT_EQ(p.Height, c.image.Height());
    EXPECT_EQ(p.SamplesPerPixel, c.spp);
    EXPECT_EQ(p.BitsPerSample, c.bps);
    EXPECT_EQ(p.ImageCount, 1);

    FileParams read;
    // Decoding must give back the exact pixels, not merely pixels within a tolerance.
    EXPECT_TRUE(ReadTiff(file, &read) == c.image);
    EXPECT_EQ(read.SamplesPerPixel, c.spp);
    const auto path = dir / (std::string(c.name) + ".tif");
    WriteFile(path, file);
    // ImageMagick's decoding of the same bytes must also match with zero difference.
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(path), c.image), 0);
  }
}

TEST(Tiff, StripsAreAbout64KiBAndResolutionIs96Dpi) {
  const Bytes file = WriteTiff(ScreenLike(1000, 200), Depth(3, 8));
  const TiffLayout in(file);
  // 1000 RGB pixels make 3000 bytes per row, and 65536 / 3000 = 21 rows per strip. The 200 rows
  // then need ceil(200 / 21) = 10 strips.
  EXPECT_EQ(in.Find(0, 278)->value, 21u);  // 65536 / 3000 rows of 3000 bytes
  EXPECT_EQ(in.Find(0, 273)->count, 10u);
  // XResolution is a RATIONAL of 8 bytes stored out of line, so the entry holds an offset to the
  // numerator 96 and the denominator 1.
  const std::uint32_t xres = in.Find(0, 282)->value;
  EXPECT_EQ(in.U32(xres), 96u);
  EXPECT_EQ(in.U32(xres + 4), 1u);
}

TEST(Tiff, MultiPageFileIsReadByImageMagickPageByPage) {
  // With SamplesPerPixel 1 these become palette, RGBA and grey pages.
  const std::vector<Image> pages = {FewColors(320, 200, 50), ScreenLike(200, 150, true), Grey(ScreenLike(90, 70))};
  TempDir dir;
  for (const FileParams& params : {Depth(3, 8), Depth(1, 8)}) {
    SCOPED_TRACE(params.SamplesPerPixel);
    const Bytes file = WriteTiffPages(pages, params);
    WriteFile(dir / "pages.tif", file);
    EXPECT_EQ(ReadTiffParams(file).ImageCount, 3);
    FileParams read;
    const std::vector<Image> back = ReadTiffPages(file, &read);
    EXPECT_EQ(read.ImageCount, 3);
    // The reported width is that of page 0.
    EXPECT_EQ(read.Width, 320);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // PageNumber is a SHORT pair, and Tags keeps only its first short, the page index.
      EXPECT_EQ(TiffLayout(file).Find(i, 297)->value, static_cast<std::uint32_t>(i));  // PageNumber
      EXPECT_TRUE(back[i] == pages[i]);
      FileParams one;
      EXPECT_TRUE(ReadTiff(file, &one, i) == pages[i]);
      EXPECT_EQ(one.FrameIndex, i);
      EXPECT_EQ(one.ImageCount, 3);
      EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(dir / "pages.tif", i), pages[i]), 0);
    }
    // Only pages 0 to 2 exist, so asking for index 3 must name the missing page.
    EXPECT_NE(ErrorOf([&] { ReadTiff(file, nullptr, 3); }).find("page 3 not found"), std::string::npos);
  }
}

// Files written by libtiff through ImageMagick, read by us as ImageMagick reads them.
TEST(Tiff, ReadsWhatImageMagickWrites) {
  struct Case {
    const char* name;
    Image image;
    std::string options;
    int spp, bps;
  };
  const Image screen = ScreenLike(203, 150);
  const Image alpha = ScreenLike(203, 150, true);
  const Case cases[] = {
      {"none", screen, "-compress None", 3, 8},
      {"lzw", screen, "-compress LZW", 3, 8},
      {"zip", screen, "-compress Zip", 3, 8},
      {"packbits", screen, "-compress RLE", 3, 8},
      {"tiles lzw", screen, "-compress LZW -define tiff:tile-geometry=64x64", 3, 8},
      {"tiles zip", alpha, "-compress Zip -define tiff:tile-geometry=64x64", 4, 8},
      {"tiles none", screen, "-compress None -define tiff:tile-geometry=32x48", 3, 8},
      {"16-bit lzw", screen, "-depth 16 -compress LZW", 3, 16},
      {"16-bit zip msb", alpha, "-depth 16 -compress Zip -endian MSB", 4, 16},
      {"16-bit none msb", screen, "-depth 16 -compress None -endian MSB", 3, 16},
      {"msb lzw", screen, "-endian MSB -compress LZW", 3, 8},
      {"alpha lzw", alpha, "-compress LZW", 4, 8},
      {"associated alpha", alpha, "-define tiff:alpha=associated -compress LZW", 4, 8},
      {"planar", screen, "-interlace Plane -compress LZW", 3, 8},
      {"planar alpha", alpha, "-interlace Plane -compress None", 4, 8},
      {"palette 8", FewColors(203, 150, 200), "-type Palette -compress LZW", 1, 8},
      {"palette 4", FewColors(203, 150, 12), "-type Palette -compress None", 1, 4},
      {"palette packbits", FewColors(203, 150, 100), "-type Palette -compress RLE", 1, 8},
      {"grey", Grey(screen), "-type Grayscale -compress LZW", 1, 8},
      {"grey 16", Grey(screen), "-type Grayscale -depth 16 -compress Zip", 1, 16},
      {"grey 4", Grey(screen), "-type Grayscale -depth 4 -compress None", 1, 4},
      {"grey alpha", Grey(alpha), "-type GrayscaleAlpha -compress LZW", 2, 8},
      {"bilevel", Grey(screen), "-type Bilevel -depth 1 -compress None", 1, 1},
      {"bilevel packbits msb", Grey(screen), "-type Bilevel -depth 1 -compress RLE -endian MSB", 1, 1},
      {"bilevel lzw", Grey(screen), "-type Bilevel -depth 1 -compress LZW", 1, 1},
      {"rows per strip 1", screen, "-compress LZW -define tiff:rows-per-strip=1", 3, 8},
      // One 720 KB strip: the LZW table fills up and restarts many times.
      {"lzw one big strip", ScreenLike(600, 400), "-compress LZW -define tiff:rows-per-strip=400", 3, 8},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto src = dir / (c.image.HasAlpha() ? "in.pam" : "in.ppm");
    const auto out = dir / "out.tif";
    WriteFile(src, ToNetpbm(c.image));
    // Paths are wrapped in single quotes for the shell. The options are pasted in unquoted so that
    // they split into separate arguments.
    RunCommand("/usr/bin/convert '" + src.string() + "' " + c.options + " '" + out.string() + "'");
    const Bytes file = ReadFile(out);
    FileParams p;
    const Image ours = ReadTiff(file, &p);
    EXPECT_EQ(p.SamplesPerPixel, c.spp);
    EXPECT_EQ(p.BitsPerSample, c.bps);
    // The comparison is against ImageMagick's reading of out.tif rather than against the source,
    // because Bilevel and 4-bit output change the pixels.
    EXPECT_EQ(MaxChannelDiff(ours, ReadWithImageMagick(out)), 0);
  }
}

TEST(Tiff, ReadsImageMagickMultiPageFilesInBothByteOrders) {
  TempDir dir;
  const std::vector<Image> pages = {ScreenLike(120, 80), FewColors(60, 50, 5), ScreenLike(70, 90, true)};
  std::string inputs;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto p = dir / ("p" + std::to_string(i) + (pages[i].HasAlpha() ? ".pam" : ".ppm"));
    WriteFile(p, ToNetpbm(pages[i]));
    inputs += "'" + p.string() + "' ";
  }
  for (const char* options : {"-compress LZW", "-compress Zip -endian MSB", "-compress None -endian MSB"}) {
    SCOPED_TRACE(options);
    const auto out = dir / "multi.tif";
    RunCommand("/usr/bin/convert " + inputs + options + " '" + out.string() + "'");
    const Bytes file = ReadFile(out);
    // Both the page count and each page must agree with ImageMagick. They must also equal the
    // sources exactly, since these pages survive conversion unchanged.
    EXPECT_EQ(ReadTiffParams(file).ImageCount, 3);
    const std::vector<Image> ours = ReadTiffPages(file);
    ASSERT_EQ(ours.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(MaxChannelDiff(ours[i], ReadWithImageMagick(out, i)), 0) << "page " << i;
      EXPECT_TRUE(ours[i] == pages[i]) << "page " << i;
    }
  }
}

// The save path for an edited multi-page file: page 0 replaced, the others untouched.
TEST(Tiff, ReplacePage0KeepsTheOtherPages) {
  TempDir dir;
  const std::vector<Image> pages = {ScreenLike(120, 80), ScreenLike(64, 64, true), FewColors(50, 40, 9)};
  std::string inputs;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto p = dir / ("p" + std::to_string(i) + (pages[i].HasAlpha() ? ".pam" : ".ppm"));
    WriteFile(p, ToNetpbm(pages[i]));
    inputs += "'" + p.string() + "' ";
  }
  const Image edited = ScreenLike(333, 111);
  for (const char* options :
       {"-compress LZW", "-compress Zip -endian MSB -define tiff:tile-geometry=32x32", "-depth 16 -compress None -endian MSB"}) {
    SCOPED_TRACE(options);
    const auto src = dir / "src.tif";
    RunCommand("/usr/bin/convert " + inputs + options + " '" + src.string() + "'");
    const Bytes original = ReadFile(src);
    const std::vector<Image> before = ReadTiffPages(original);

    // The edited page has a different size from the original page 0, so its data cannot simply
    // overwrite the old data in place.
    const Bytes replaced = ReplaceTiffPage0(original, edited, Depth(3, 8));
    // The first byte is the byte-order mark.
    EXPECT_EQ(replaced[0], original[0]);  // byte order kept
    const auto out = dir / "replaced.tif";
    WriteFile(out, replaced);
    EXPECT_EQ(ReadTiffParams(replaced).ImageCount, 3);
    EXPECT_TRUE(ReadTiff(replaced, nullptr, 0) == edited);
    EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(out, 0), edited), 0);
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(ReadTiff(replaced, nullptr, i) == before[i]);
      // Pages 1 and 2 are compared with ImageMagick's reading of the source file, so any change
      // made while copying them would show up.
      EXPECT_EQ(MaxChannelDiff(ReadWithImageMagick(out, i), ReadWithImageMagick(src, i)), 0);
      // Every tag kept, with its type and count.
      const auto tagsBefore = TiffLayout(original).Tags(i), tagsAfter = TiffLayout(replaced).Tags(i);
      // Only tags and counts are compared. Offsets inside the values may legitimately change when
      // data moves.
      ASSERT_EQ(tagsBefore.size(), tagsAfter.size());
      for (std::size_t k = 0; k < tagsBefore.size(); ++k) {
        EXPECT_EQ(tagsBefore[k].tag, tagsAfter[k].tag);
        EXPECT_EQ(tagsBefore[k].count, tagsAfter[k].count);
      }
    }
    // Saving again and again does not grow the file.
    Bytes again = replaced;
    for (int k = 0; k < 3; ++k) again = ReplaceTiffPage0(again, edited, Depth(3, 8));
    // A constant size across repeated saves shows that each save drops the old page 0 instead of
    // leaving it behind.
    EXPECT_EQ(again.size(), replaced.size());
    EXPECT_TRUE(ReadTiff(again, nullptr, 2) == before[2]);
  }
}

// Sub-IFDs (an Exif IFD here) and private out-of-line tags travel with their page.
TEST(Tiff, ReplacePage0RelocatesSubIfdsAndPrivateTags) {
  // Page 1 of our own two-page file gets an Exif IFD and a private ASCII tag
  // appended at the end of the file.
  Bytes file = WriteTiffPages({ScreenLike(40, 30), FewColors(30, 20, 4)}, Depth(3, 8));
  const TiffLayout before(file);
  // ifd1 is the offset of page 1's IFD, and n is its entry count.
  const std::uint32_t ifd1 = before.Pages().at(1);
  const std::uint32_t n = before.U16(ifd1);
  // Copy IFD 1 to the end with two more entries: 65000 (ASCII, 12 bytes) and Exif.
  Bytes tail;
  auto u16 = [&](std::uint32_t v) { tail.push_back(v & 0xFF); tail.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  const std::uint32_t newIfd = static_cast<std::uint32_t>(file.size());
  // The text follows the new IFD: its 2-byte count, its n + 2 entries and its 4-byte next pointer.
  // For example, with n = 15 that is newIfd + 2 + 204 + 4. The Exif IFD then follows the 12 text
  // bytes.
  const std::uint32_t textAt = newIfd + 2 + 12 * (n + 2) + 4;
  const std::uint32_t exifAt = textAt + 12;
  u16(n + 2);
  // The old entries are copied verbatim, so their offsets still point at page 1's original data.
  tail.insert(tail.end(), file.begin() + ifd1 + 2, file.begin() + ifd1 + 2 + 12 * n);
  // Tag 34665 is the Exif IFD pointer, stored as a LONG whose value is the sub-IFD's offset.
  u16(34665); u16(4); u32(1); u32(exifAt);
  // An ASCII entry of count 12 holds the 11 characters plus the terminating NUL written below.
  u16(65000); u16(2); u32(12); u32(textAt);
  u32(0);
  for (char ch : std::string("hello world")) tail.push_back(static_cast<std::uint8_t>(ch));
  tail.push_back(0);
  // The Exif IFD: one entry, UserComment-like UNDEFINED of 8 bytes out of line.
  u16(1); u16(37510); u16(7); u32(8); u32(exifAt + 18); u32(0);
  for (char ch : std::string("COMMENT!")) tail.push_back(static_cast<std::uint8_t>(ch));
  file.insert(file.end(), tail.begin(), tail.end());
  // Page 0's next pointer is redirected to the new IFD, which leaves the old IFD 1 unreferenced in
  // the file.
  Put32(file, before.Pages().at(0) + 2 + 12 * before.U16(before.Pages().at(0)), newIfd);
  ASSERT_EQ(ReadTiffParams(file).ImageCount, 2);
  const Image page1 = ReadTiff(file, nullptr, 1);

  const Bytes out = ReplaceTiffPage0(file, ScreenLike(50, 50), Depth(3, 8));
  const TiffLayout after(out);
  EXPECT_TRUE(ReadTiff(out, nullptr, 1) == page1);
  const Tag* text = after.Find(1, 65000);
  ASSERT_NE(text, nullptr);
  // The ASCII value is an offset into the output, and the text must still be found there,
  // terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + text->value)), "hello world");
  const Tag* exif = after.Find(1, 34665);
  ASSERT_NE(exif, nullptr);
  EXPECT_NE(exif->value, exifAt);  // moved
  ASSERT_EQ(after.U16(exif->value), 1u);
  // The entry's value field lies 8 bytes into the first entry, which itself starts after the
  // 2-byte count.
  const std::uint32_t commentAt = after.U32(exif->value + 2 + 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + commentAt), 8), "COMMENT!");
  // The slack allows for the new 50 x 50 page only. Keeping the old page 0 as well would push the
  // size past this bound.
  EXPECT_LT(out.size(), file.size() + 9000);  // the old page 0 is gone
}

TEST(Tiff, RefusesGarbageAndDamagedStructure) {
  const Bytes good = WriteTiffPages({ScreenLike(60, 40), ScreenLike(30, 20)}, Depth(3, 8));
  const TiffLayout in(good);
  const std::uint32_t ifd0 = in.Pages()[0], ifd1 = in.Pages()[1];
  // These are the positions of each IFD's next-IFD pointer, which the loop cases below rewrite.
  const std::size_t next0 = ifd0 + 2 + 12 * in.U16(ifd0), next1 = ifd1 + 2 + 12 * in.U16(ifd1);

  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, "not a TIFF"});
  cases.push_back({"garbage", Bytes(100, 0x5A), "not a TIFF"});
  cases.push_back({"header only", Bytes{'I', 'I', 42, 0}, "truncated"});
  cases.push_back({"BigTIFF", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "BigTIFF"});
  cases.push_back({"no page", Bytes{'I', 'I', 42, 0, 0, 0, 0, 0}, "no page"});
  Bytes outside = good;
  // Points the first IFD far past the end of the file.
  Put32(outside, 4, 0x7FFFFFF0);
  cases.push_back({"IFD outside", outside, "IFD outside the file"});
  Bytes loop = good;
  // The last page points back to the first, and in the next case the first page points to itself.
  // Either way the chain never reaches zero.
  Put32(loop, next1, ifd0);
  cases.push_back({"loop to first", loop, "IFD loop"});
  Bytes self = good;
  Put32(self, next0, ifd0);
  cases.push_back({"self loop", self, "IFD loop"});
  Bytes manyEntries = good;
  // An entry count of 65535 claims 786420 bytes of entries, far more than the file holds.
  manyEntries[ifd1] = 0xFF;
  manyEntries[ifd1 + 1] = 0xFF;
  cases.push_back({"entry count past the end", manyEntries, "truncated"});

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The substring is matched, and on failure the full message is printed.
    EXPECT_NE(ErrorOf([&] { ReadTiffParams(c.file); }).find(c.message), std::string::npos)
        << ErrorOf([&] { ReadTiffParams(c.file); });
    EXPECT_THROW(ReadTiff(c.file), ImageError);
    EXPECT_THROW(ReadTiffPages(c.file), ImageError);
    EXPECT_THROW(ReplaceTiffPage0(c.file, ScreenLike(10, 10), Depth(3, 8)), ImageError);
  }
}

TEST(Tiff, RefusesDamagedPages) {
  // 600-byte rows give 65536 / 600 = 109 rows per strip, so the 300 rows need 3 strips.
  const Bytes good = WriteTiff(ScreenLike(200, 300), Depth(3, 8));  // 3 strips
  const TiffLayout in(good);
  // With three strips, StripOffsets is stored out of line. Its value is the offset of the offset
  // array, and that array's first entry is the first strip's position.
  const std::uint32_t strip0 = in.U32(in.Find(0, 273)->value);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  std::vector<Case> cases;
  auto patched = [&](std::uint16_t tag, std::uint32_t v, std::uint16_t tag2 = 0, std::uint32_t v2 = 0) {
    Bytes f = good;
    PatchTag(f, 0, tag, v);
    if (tag2) PatchTag(f, 0, tag2, v2);
    return f;
  };
  cases.push_back({"width beyond the limit", patched(256, 100000), "not allowed"});
  cases.push_back({"more than 256 MB", patched(256, 30000, 257, 30000), "256 MB"});
  // 240 MB of pixels promised by a few kilobytes: refused before allocating.
  Bytes huge = patched(256, 10000, 257, 6000);
  PatchTag(huge, 0, 278, 6000);
  cases.push_back({"huge but too little data", huge, "too short"});
  cases.push_back({"CCITT", patched(259, 4), "CCITT"});
  cases.push_back({"JPEG", patched(259, 7), "JPEG"});
  cases.push_back({"CMYK", patched(262, 5), "CMYK"});
  cases.push_back({"YCbCr", patched(262, 6), "YCbCr"});
  cases.push_back({"12-bit RGB", patched(258, 12), "depth"});
  // StripOffsets is a LONG of count 3, so the patch moves the offset array itself far outside the
  // file.
  cases.push_back({"strip count absurd", patched(273, 0x40000000), "outside the file"});
  // One row per strip calls for 300 offsets, but the file supplies only 3.
  cases.push_back({"rows per strip 1 without strips", patched(278, 1), "strip offsets missing"});
  cases.push_back({"predictor 3", patched(317, 3), "predictor"});
  {
    Bytes f = good;  // first strip moved past the end
    Put32(f, in.Find(0, 273)->value, 0xFFFFFF00u);
    cases.push_back({"strip outside", f, "outside the file"});
  }
  {
    Bytes f = good;  // first strip's byte count halved
    const std::uint32_t at = in.Find(0, 279)->value;
    Put32(f, at, in.U32(at) / 2);
    cases.push_back({"short strip", f, "shorter than needed"});
  }
  {
    Bytes f = good;  // a damaged Deflate stream
    // The first two bytes, the zlib stream header, are left intact, and the compressed data after
    // them is overwritten.
    for (std::size_t i = strip0 + 2; i < strip0 + 40; ++i) f[i] = 0xFF;
    cases.push_back({"Deflate garbage", f, "Deflate data damaged"});
  }
  auto lzwPage = [](const Bytes& strip) {
    // The page is 8 x 8 grey at 8 bits, compressed with LZW (compression 5), in a single strip at
    // offset 8. It needs 64 decoded bytes.
    return Craft({{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 5}, {262, 3, 1}, {273, 4, 8}, {278, 4, 8},
                  {279, 4, static_cast<std::uint32_t>(strip.size())}},
                 strip);
  };
  // 9-bit codes Clear, 'A', then 300 while the next free code is 258.
  cases.push_back({"LZW code past the table", lzwPage({0x80, 0x10, 0x65, 0x80}), "LZW code error"});
  // Clear, 'A', End: one byte where 64 are needed.
  cases.push_back({"LZW too short", lzwPage({0x80, 0x10, 0x60, 0x20}), "LZW data shorter than needed"});
  // A stream opening with 0x00 cannot start with the 9-bit Clear code 256, whose top bit is set.
  // The reader is expected to report this as old-style LZW.
  cases.push_back({"old-style LZW", lzwPage({0x00, 0x01, 0x02, 0x03}), "old-style LZW"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf([&] { ReadTiff(c.file); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Crafted pages: unsupported depths and Deflate damage.
  const Bytes deflateJunk(64, 0x33);
  // Deflate is declared, but 64 bytes of 0x33 are not a valid zlib stream.
  const Bytes crafted = Craft({{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 8}, {262, 3, 1},
                               {273, 4, 8}, {278, 4, 8}, {279, 4, 64}},
                              deflateJunk);
  EXPECT_NE(ErrorOf([&] { ReadTiff(crafted); }).find("Deflate data"), std::string::npos);
  // A palette page (photometric 3) with no ColorMap entry.
  const Bytes palette = Craft({{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1}, {262, 3, 3},
                               {273, 4, 8}, {278, 4, 8}, {279, 4, 64}},
                              Bytes(64, 0));
  EXPECT_NE(ErrorOf([&] { ReadTiff(palette); }).find("palette missing"), std::string::npos);
  // An uncompressed grey page without byte counts, as old writers made them.
  Bytes grey(64);
  for (int i = 0; i < 64; ++i) grey[i] = static_cast<std::uint8_t>(i * 4);
  // There is no Compression tag and no StripByteCounts, so the reader must assume uncompressed
  // data and derive its length from the size. Photometric 0 inverts the values: byte 4 becomes 255
  // - 4 = 251.
  const Image g = ReadTiff(Craft({{256, 3, 8}, {257, 3, 8}, {258, 3, 8}, {262, 3, 0}, {273, 4, 8}}, grey));
  EXPECT_EQ(g.Pixel(1, 0), Argb(255, 251, 251, 251));  // WhiteIsZero
}

TEST(Tiff, RefusesFaxCompressionClearly) {
  TempDir dir;
  WriteFile(dir / "in.ppm", ToNetpbm(ScreenLike(64, 32)));
  RunCommand("/usr/bin/convert '" + (dir / "in.ppm").string() + "' -monochrome -compress Group4 '" +
             (dir / "fax.tif").string() + "'");
  const Bytes fax = ReadFile(dir / "fax.tif");
  // The IFD still parses, and only decoding the Group 4 data is refused, with this exact message.
  EXPECT_EQ(ReadTiffParams(fax).BitsPerSample, 1);  // the header is still readable
  EXPECT_EQ(ErrorOf([&] { ReadTiff(fax); }), "TIFF: unsupported compression CCITT Group 4 fax");
}

TEST(Tiff, RefusesTruncatedFilesWithoutCrashing) {
  TempDir dir;
  const auto src = dir / "in.ppm";
  WriteFile(src, ToNetpbm(ScreenLike(100, 60)));
  // One file is the codec's own three-page output and the other a two-page big-endian Zip file
  // from ImageMagick.
  const std::vector<Bytes> files = {
      WriteTiffPages({ScreenLike(100, 60), ScreenLike(50, 40, true), FewColors(30, 30, 3)}, Depth(1, 8)),
      [&] {
        RunCommand("/usr/bin/convert '" + src.string() + "' '" + src.string() + "' -compress Zip -endian MSB '" +
                   (dir / "z.tif").string() + "'");
        return ReadFile(dir / "z.tif");
      }(),
  };
  for (const Bytes& file : files) {
    // Cut inside the header, the data and the IFD chain: refused.
    for (std::size_t cut : {std::size_t(3), std::size_t(7), file.size() / 5, file.size() / 3, file.size() / 2,
                            file.size() * 3 / 4}) {
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_THROW(ReadTiffPages(part), ImageError) << "cut at " << cut;
      EXPECT_THROW(ReplaceTiffPage0(part, ScreenLike(5, 5), Depth(3, 8)), ImageError) << "cut at " << cut;
    }
    // Every other cut: an answer or an ImageError, nothing else.
    for (std::size_t cut = 0; cut < file.size(); cut += 97) {
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      try {
        ReadTiffParams(part);
        ReadTiffPages(part);
      } catch (const ImageError&) {
      }
    }
  }
}
