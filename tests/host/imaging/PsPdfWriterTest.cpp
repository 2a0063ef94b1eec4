#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "ImagingTestUtil.h"
#include "imaging/PsPdfWriter.h"
#include "imaging/Resample.h"

using namespace vexa::img;
using namespace vexa::img::test;

namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Random colours from 2^bits levels a channel: fewer levels, more repeats.
Image Noise(int w, int h, int bits, unsigned seed = 7) {
  Image img(w, h);
  std::mt19937 rng(seed);
  const unsigned mask = (1u << bits) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = rng() & mask, g = rng() & mask, b = rng() & mask;
      img.SetPixel(x, y, Argb(255, r, g, b));
    }
  return img;
}

// The picture as it looks laid on white paper.
Image ExpectedOnWhite(const Image& img) {
  Image out(img.Width(), img.Height());
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t c = img.Pixel(x, y);
      const double a = AlphaOf(c) / 255.0;
      auto mix = [a](int v) { return static_cast<int>(v * a + 255 * (1 - a) + 0.5); };
      out.SetPixel(x, y, Argb(255, mix(RedOf(c)), mix(GreenOf(c)), mix(BlueOf(c))));
    }
  return out;
}

// Poppler smooths a picture drawn at less than four times its size, even at
// one pixel a point, so it renders at 288 dpi and ImageMagick samples the
// centre of each 4 x 4 block.
Image PopplerPixels(const std::filesystem::path& file) {
  const auto out = file.parent_path() / "poppler.ppm";
  RunCommand("pdftoppm -r 288 -singlefile '" + file.string() + "' | /usr/bin/convert ppm:- -sample 25% '" +
             out.string() + "'");
  return ReadWithImageMagick(out);
}

// "Page size: W x H pts" from pdfinfo.
std::pair<double, double> PdfPageSize(const std::filesystem::path& file) {
  const std::string info = RunCommand("pdfinfo '" + file.string() + "' 2>&1");
  const auto at = info.find("Page size:");
  if (at == std::string::npos) throw std::runtime_error("no page size in: " + info);
  std::istringstream in(info.substr(at + 10));
  double w = 0, h = 0;
  std::string x;
  in >> w >> x >> h;
  return {w, h};
}

}  // namespace

TEST(PostScript, ShowsEachPixelAsOnePointOnAPageOfThePictureSize) {
  // Tolerance 0: at 72 dpi every picture pixel is one device pixel.
  const Image pictures[] = {ScreenLike(161, 97), FewColors(40, 300, 5), Image(1, 1, Argb(255, 10, 20, 30)),
                            Noise(200, 150, 8)};
  for (const Image& img : pictures) {
    TempDir dir;
    const Bytes ps = WritePostScript(img, FileParams{});
    WriteFile(dir / "p.ps", ps);
    const Image page = RenderWithGhostscript(dir / "p.ps", 72);
    ASSERT_EQ(page.Width(), img.Width());
    ASSERT_EQ(page.Height(), img.Height());
    EXPECT_EQ(MaxChannelDiff(page, img), 0) << img.Width() << "x" << img.Height();

    // DSC: header, bounding box, lines short enough, no data line that a
    // DSC reader could take for a comment, trailer.
    const std::string text = Text(ps);
    const std::string size = std::to_string(img.Width()) + " " + std::to_string(img.Height());
    EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(text.find("\n%%BoundingBox: 0 0 " + size + "\n"), std::string::npos);
    EXPECT_NE(text.find("\n%%Page: 1 1\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "%%EOF\n");
    std::istringstream lines(text);
    std::string line;
    bool inData = false;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), 255u);
      for (char c : line) ASSERT_TRUE(c >= 32 && c < 127) << "7-bit clean";
      if (inData) {
        EXPECT_NE(line[0], '%') << line;
      }
      if (line.find("exec") != std::string::npos) inData = true;
      if (line.find("~>") != std::string::npos) inData = false;
    }
  }
}

TEST(PostScript, TransparencyIsLaidOnWhite) {
  // Tolerance 1: the expected picture rounds the blend on its own.
  TempDir dir;
  const Image img = ScreenLike(120, 90, true);
  WriteFile(dir / "p.ps", WritePostScript(img, FileParams{}));
  const Image page = RenderWithGhostscript(dir / "p.ps", 72);
  EXPECT_LE(MaxChannelDiff(page, ExpectedOnWhite(img)), 1);
  EXPECT_EQ(page.Pixel(0, 0), Argb(255, 255, 255, 255));  // the transparent corner
}

TEST(PostScript, CompressedDataEndsExactlyAtItsEndMark) {
  // Pictures whose LZW data ends right where the code width grows (the end
  // code must then be written one bit wider), after the table was cleared,
  // and at the last table entry before a clear. The data is decoded to its
  // end by Ghostscript on its own, so no code may be misread at the end.
  const struct {
    int width, bits;
  } cases[] = {{116, 4}, {442, 4}, {1191, 4}, {1571, 8}, {1920, 8}, {1311, 8}, {2633, 8}, {2876, 4}, {2877, 4}};
  for (const auto& c : cases) {
    TempDir dir;
    const Image img = Noise(c.width, 1, c.bits);
    const std::string ps = Text(WritePostScript(img, FileParams{}));
    const auto begin = ps.find("exec\n") + 5, end = ps.find("~>", begin) + 2;
    WriteFile(dir / "data.a85", Bytes(ps.begin() + begin, ps.begin() + end));
    const std::string program =
        "/f (" + (dir / "data.a85").string() + ") (r) file /ASCII85Decode filter /LZWDecode filter def\n"
        "/o (" + (dir / "data.raw").string() + ") (w) file def /buf 4096 string def\n"
        "{ f buf readstring exch o exch writestring not { exit } if } loop o closefile\n";
    WriteFile(dir / "decode.ps", Bytes(program.begin(), program.end()));
    RunCommand("gs -q -dSAFER -dBATCH -dNODISPLAY --permit-file-all='" + dir.Path().string() + "/' '" +
               (dir / "decode.ps").string() + "' 2>&1");
    Bytes expected;
    for (int x = 0; x < img.Width(); ++x) {
      const std::uint32_t p = img.Pixel(x, 0);
      expected.insert(expected.end(), {std::uint8_t(RedOf(p)), std::uint8_t(GreenOf(p)), std::uint8_t(BlueOf(p))});
    }
    EXPECT_EQ(ReadFile(dir / "data.raw"), expected) << c.width << " pixels of " << c.bits << " bits";
  }
}

TEST(PostScript, RefusesAnEmptyPicture) { EXPECT_THROW(WritePostScript(Image(), FileParams{}), ImageError); }

TEST(Pdf, RendersTheSameWithPopplerAndGhostscript) {
  // Tolerance 0: one pixel a point.
  for (const Image& img : {ScreenLike(161, 97), Noise(90, 130, 8)}) {
    TempDir dir;
    const Bytes pdf = WritePdf(img, FileParams{});
    WriteFile(dir / "p.pdf", pdf);
    EXPECT_EQ(PdfPageSize(dir / "p.pdf"), std::make_pair(double(img.Width()), double(img.Height())));
    EXPECT_EQ(MaxChannelDiff(PopplerPixels(dir / "p.pdf"), img), 0);
    EXPECT_EQ(MaxChannelDiff(RenderWithGhostscript(dir / "p.pdf"), img), 0);
    EXPECT_EQ(Text(pdf).find("/SMask"), std::string::npos) << "an opaque picture needs no mask";
    EXPECT_EQ(WritePdf(img, FileParams{}), pdf) << "the same picture gives the same bytes";
  }
}

TEST(Pdf, TransparencyGoesToASoftMaskOverWhite) {
  // Tolerance 1: the renderers round the blend on their own.
  TempDir dir;
  const Image img = ScreenLike(150, 110, true);
  const Bytes pdf = WritePdf(img, FileParams{});
  EXPECT_NE(Text(pdf).find("/SMask"), std::string::npos);
  WriteFile(dir / "p.pdf", pdf);
  const Image expected = ExpectedOnWhite(img);
  EXPECT_LE(MaxChannelDiff(PopplerPixels(dir / "p.pdf"), expected), 1);
  EXPECT_LE(MaxChannelDiff(RenderWithGhostscript(dir / "p.pdf"), expected), 1);
}

TEST(Pdf, PageSizeComesFromTheParametersWhenBothAreGiven) {
  const Image img = ScreenLike(150, 100);
  const struct {
    int w, h, expectW, expectH;
  } cases[] = {{300, 200, 300, 200}, {300, 0, 150, 100}, {0, 200, 150, 100}, {-5, -5, 150, 100}};
  for (const auto& c : cases) {
    TempDir dir;
    FileParams params;
    params.PdfPageWidth = c.w;
    params.PdfPageHeight = c.h;
    WriteFile(dir / "p.pdf", WritePdf(img, params));
    EXPECT_EQ(PdfPageSize(dir / "p.pdf"), std::make_pair(double(c.expectW), double(c.expectH))) << c.w << "x" << c.h;
  }
  // Twice the size: the picture fills the page, each pixel drawn as 2 x 2.
  TempDir dir;
  FileParams params;
  params.PdfPageWidth = 300;
  params.PdfPageHeight = 200;
  WriteFile(dir / "p.pdf", WritePdf(img, params));
  const Image doubled = Resample(img, 300, 200, ResampleFilter::Nearest);
  EXPECT_EQ(MaxChannelDiff(RenderWithGhostscript(dir / "p.pdf"), doubled), 0);
  EXPECT_EQ(MaxChannelDiff(PopplerPixels(dir / "p.pdf"), doubled), 0);
}

TEST(Pdf, CrossReferenceTablePointsAtEveryObject) {
  for (const Image& img : {ScreenLike(40, 30), ScreenLike(40, 30, true)}) {
    const std::string pdf = Text(WritePdf(img, FileParams{}));
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    const auto sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    const std::size_t xref = std::stoul(pdf.substr(sx + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::istringstream in(pdf.substr(xref + 5));
    int first = -1, count = 0;
    in >> first >> count;
    in.get();
    ASSERT_EQ(first, 0);
    ASSERT_GE(count, 6);
    std::string entry(20, ' ');
    in.read(entry.data(), 20);
    EXPECT_EQ(entry, "0000000000 65535 f\r\n");
    for (int i = 1; i < count; ++i) {
      in.read(entry.data(), 20);
      ASSERT_EQ(entry.substr(10), " 00000 n\r\n");
      const std::size_t offset = std::stoul(entry.substr(0, 10));
      const std::string head = std::to_string(i) + " 0 obj\n";
      EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << i;
    }
    std::string word;
    in >> word;
    EXPECT_EQ(word, "trailer");
    EXPECT_NE(pdf.find("/Size " + std::to_string(count) + " ", xref), std::string::npos);
  }
}

TEST(Pdf, RefusesAnEmptyPicture) { EXPECT_THROW(WritePdf(Image(), FileParams{}), ImageError); }

TEST(PdfPage, LandscapeIsTurnedClockwiseAndScaledToThePaperHeight) {
  TempDir dir;
  const Image img = ScreenLike(400, 300);  // blue title bar along the top, pale panel on the left
  WriteFile(dir / "p.pdf", WritePdfPage(img, 4));
  // A4: 842 points high; 300 x 842 / 400 = 631.5, rounded half up.
  EXPECT_EQ(PdfPageSize(dir / "p.pdf"), std::make_pair(632.0, 842.0));
  const Image expected = ResampleToHeight(RotateMinus90(img), 842, ResampleFilter::Lanczos3);
  const Image poppler = PopplerPixels(dir / "p.pdf");
  EXPECT_EQ(MaxChannelDiff(poppler, expected), 0);
  EXPECT_EQ(MaxChannelDiff(RenderWithGhostscript(dir / "p.pdf"), expected), 0);
  // The title bar now runs down the right side, the panel along the top.
  EXPECT_EQ(poppler.Pixel(631, 0), Argb(255, 30, 80, 160));
  EXPECT_EQ(poppler.Pixel(631, 841), Argb(255, 30, 80, 160));
  EXPECT_EQ(poppler.Pixel(0, 0), Argb(255, 250, 250, 250));
}

TEST(PdfPage, SquareAndPortraitPicturesKeepTheirOrientation) {
  const struct {
    int w, h, paper, pageW, pageH;
  } cases[] = {{300, 300, 6, 421, 421}, {150, 200, 6, 316, 421}, {200, 201, 5, 592, 595}};  // 315.75, 592.04
  for (const auto& c : cases) {
    TempDir dir;
    const Image img = ScreenLike(c.w, c.h);
    WriteFile(dir / "p.pdf", WritePdfPage(img, c.paper));
    EXPECT_EQ(PdfPageSize(dir / "p.pdf"), std::make_pair(double(c.pageW), double(c.pageH))) << c.w << "x" << c.h;
    const Image page = RenderWithGhostscript(dir / "p.pdf");
    EXPECT_EQ(MaxChannelDiff(page, Resample(img, c.pageW, c.pageH, ResampleFilter::Lanczos3)), 0);
    EXPECT_EQ(page.Pixel(c.pageW - 1, 0), Argb(255, 30, 80, 160)) << "title bar still on top";
  }
}

TEST(PdfPage, EachPaperGivesItsHeight) {
  const int heights[] = {3368, 2380, 1684, 1190, 842, 595, 421, 709, 792, 1008};
  const Image img(4, 100, Argb(255, 200, 100, 50));
  for (int i = 0; i < 10; ++i) {
    TempDir dir;
    WriteFile(dir / "p.pdf", WritePdfPage(img, i));
    const int width = (4 * heights[i] * 2 + 100) / 200;  // 4 x height / 100, rounded
    EXPECT_EQ(PdfPageSize(dir / "p.pdf"), std::make_pair(double(width), double(heights[i]))) << "paper " << i;
  }
}

TEST(PdfPage, TransparencyStaysInTheSoftMask) {
  TempDir dir;
  const Image img = ScreenLike(120, 160, true);
  const Bytes pdf = WritePdfPage(img, 6);
  EXPECT_NE(Text(pdf).find("/SMask"), std::string::npos);
  WriteFile(dir / "p.pdf", pdf);
  const Image expected = ExpectedOnWhite(ResampleToHeight(img, 421, ResampleFilter::Lanczos3));
  EXPECT_LE(MaxChannelDiff(RenderWithGhostscript(dir / "p.pdf"), expected), 1);
}

TEST(PdfPage, RefusesAnUnknownPaperOrAnEmptyPicture) {
  for (int paper : {-1, 10, 11, 1000}) EXPECT_THROW(WritePdfPage(ScreenLike(20, 10), paper), ImageError) << paper;
  EXPECT_THROW(WritePdfPage(Image(), 4), ImageError);
}
