#include "imaging/PsPdfWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "imaging/Resample.h"

namespace vexa::img {

namespace {

void CheckPicture(const Image& image, const char* what) {
  if (image.Empty()) throw ImageError(std::string(what) + ": empty picture");
}

// ---- PostScript ----

// Bits packed most significant first, as LZWDecode reads them.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void Put(unsigned code, int width) {
    acc_ = (acc_ << width) | code;
    bits_ += width;
    while (bits_ >= 8) {
      bits_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> bits_));
    }
    acc_ &= (1u << bits_) - 1;
  }
  void Flush() {
    if (bits_) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - bits_)));
    acc_ = 0;
    bits_ = 0;
  }

 private:
  Bytes& out_;
  std::uint32_t acc_ = 0;
  int bits_ = 0;
};

// LZW as LZWDecode reads it with its default EarlyChange 1: codes of 9 to 12
// bits, 256 clears the table, 257 ends the data. The table of sequences is a
// hash of (prefix code, next byte); a generation number empties it at a clear.
Bytes LzwEncode(ByteView data) {
  constexpr unsigned kClear = 256, kEnd = 257, kFirst = 258, kLimit = 4094;
  constexpr std::size_t kSlots = 1 << 14;
  struct Slot {
    std::uint32_t key;
    std::uint16_t code, gen;
  };
  std::vector<Slot> table(kSlots, Slot{0, 0, 0});
  std::uint16_t gen = 1;
  Bytes out;
  out.reserve(data.size() / 2 + 64);
  BitWriter bits(out);
  int width = 9;
  unsigned next = kFirst;
  bits.Put(kClear, width);
  if (data.empty()) {
    bits.Put(kEnd, width);
    bits.Flush();
    return out;
  }
  unsigned prefix = data[0];
  for (std::size_t i = 1; i < data.size(); ++i) {
    const std::uint32_t key = (prefix << 8) | data[i];
    std::size_t h = (key * 2654435761u) >> (32 - 14);
    while (table[h].gen == gen && table[h].key != key) h = (h + 1) & (kSlots - 1);
    if (table[h].gen == gen) {
      prefix = table[h].code;
      continue;
    }
    bits.Put(prefix, width);
    table[h] = Slot{key, static_cast<std::uint16_t>(next), gen};
    ++next;
    if (next == kLimit) {
      // The decoder, one entry behind, still reads 12 bits here.
      bits.Put(kClear, width);
      width = 9;
      next = kFirst;
      if (++gen == 0) {
        std::fill(table.begin(), table.end(), Slot{0, 0, 0});
        gen = 1;
      }
    } else if (next == (1u << width)) {
      ++width;  // the code after entry 511 (1023, 2047) is created is one bit wider
    }
    prefix = data[i];
  }
  bits.Put(prefix, width);
  // The decoder adds an entry for that last code before reading the end code.
  if (next + 1 == (1u << width) && width < 12) ++width;
  bits.Put(kEnd, width);
  bits.Flush();
  return out;
}

// ASCII85 in lines of at most 75 characters; no line starts with '%', so
// DSC readers never take data for a comment.
void Ascii85(ByteView data, std::string& out) {
  int column = 0;
  auto put = [&](char c) {
    if (column == 75) {
      out += '\n';
      column = 0;
    }
    if (column == 0 && c == '%') {
      out += ' ';
      ++column;
    }
    out += c;
    ++column;
  };
  std::size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    std::uint32_t v = (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) |
                      (std::uint32_t(data[i + 2]) << 8) | data[i + 3];
    if (v == 0) {
      put('z');
      continue;
    }
    char c[5];
    for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
    for (char ch : c) put(ch);
  }
  if (const std::size_t rest = data.size() - i) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | (k < rest ? data[i + k] : 0);
    char c[5];
    for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
    for (std::size_t k = 0; k <= rest; ++k) put(c[k]);
  }
  if (column + 2 > 75) out += '\n';
  out += "~>\n";
}

// RGB bytes of the picture laid on white.
Bytes RgbOnWhite(const Image& image) {
  Bytes rgb(static_cast<std::size_t>(image.Width()) * image.Height() * 3);
  std::uint8_t* d = rgb.data();
  for (int y = 0; y < image.Height(); ++y) {
    const std::uint8_t* s = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, s += 4, d += 3) {
      const int a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = OverWhite(s[2 - c], a);
    }
  }
  return rgb;
}

// ---- PDF ----

// zlib stream built in pieces.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&zs_, Z_DEFAULT_COMPRESSION) != Z_OK) throw ImageError("PDF: zlib initialisation failed");
  }
  ~Deflater() { deflateEnd(&zs_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(const std::uint8_t* p, std::size_t n) { Run(p, n, Z_NO_FLUSH); }
  Bytes Finish() {
    Run(nullptr, 0, Z_FINISH);
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  void Run(const std::uint8_t* p, std::size_t n, int flush) {
    zs_.next_in = const_cast<Bytef*>(p);
    zs_.avail_in = static_cast<uInt>(n);
    for (;;) {
      if (out_.size() - used_ < 65536) out_.resize(used_ + std::max<std::size_t>(65536, used_ / 2));
      zs_.next_out = out_.data() + used_;
      zs_.avail_out = static_cast<uInt>(out_.size() - used_);
      const int rc = deflate(&zs_, flush);
      used_ = out_.size() - zs_.avail_out;
      if (rc == Z_STREAM_END) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw ImageError("PDF: compression failed");
      if (flush == Z_NO_FLUSH && zs_.avail_in == 0) return;
    }
  }

  z_stream zs_{};
  Bytes out_;
  std::size_t used_ = 0;
};

int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row behind PNG filter F (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into
// out; returns the sum of the residues' sizes, the usual guess of how well
// the row will compress.
template <int F>
long FilterRow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::size_t bpp, std::uint8_t* out) {
  long score = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    const int pred = F == 0 ? 0 : F == 1 ? a : F == 2 ? b : F == 3 ? (a + b) / 2 : Paeth(a, b, c);
    const auto v = static_cast<std::uint8_t>(cur[i] - pred);
    out[i] = v;
    score += v < 128 ? v : 256 - v;
  }
  return score;
}

// Rows of `bpp` bytes a pixel, each behind the PNG filter that leaves the
// smallest residues (as /Predictor 15 reads them), deflated.
template <typename Extract>
Bytes DeflateRows(const Image& image, std::size_t bpp, Extract extract) {
  using Filter = long (*)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*);
  static constexpr Filter kFilters[] = {FilterRow<0>, FilterRow<1>, FilterRow<2>, FilterRow<3>, FilterRow<4>};
  const std::size_t n = static_cast<std::size_t>(image.Width()) * bpp;
  std::vector<std::uint8_t> prev(n, 0), cur(n), best(n + 1), trial(n + 1);
  Deflater z;
  for (int y = 0; y < image.Height(); ++y) {
    extract(image.Row(y), cur.data());
    long bestScore = -1;
    for (int f = 0; f < 5; ++f) {
      trial[0] = static_cast<std::uint8_t>(f);
      const long score = kFilters[f](cur.data(), prev.data(), n, bpp, trial.data() + 1);
      if (bestScore < 0 || score < bestScore) {
        bestScore = score;
        best.swap(trial);
      }
    }
    z.Add(best.data(), best.size());
    prev.swap(cur);
  }
  return z.Finish();
}

class PdfBuilder {
 public:
  PdfBuilder() { Text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }
  void Text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  // Starts object number offsets_.size() + 1.
  int Begin() {
    offsets_.push_back(out_.size());
    const int id = static_cast<int>(offsets_.size());
    Text(std::to_string(id) + " 0 obj\n");
    return id;
  }
  void Stream(const std::string& dict, ByteView data) {
    Text("<< " + (dict.empty() ? "" : dict + " ") + "/Length " + std::to_string(data.size()) + " >>\nstream\n");
    out_.insert(out_.end(), data.begin(), data.end());
    Text("\nendstream\nendobj\n");
  }
  Bytes Finish(int root, int info) {
    const std::size_t xref = out_.size();
    Text("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f\r\n");
    char entry[32];
    for (std::size_t off : offsets_) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(off));
      Text(entry);
    }
    Text("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " + std::to_string(root) +
         " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return std::move(out_);
  }

 private:
  Bytes out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

Bytes WritePostScript(const Image& image, const FileParams&) {
  CheckPicture(image, "PostScript");
  const std::string w = std::to_string(image.Width()), h = std::to_string(image.Height());
  std::string ps =
      "%!PS-Adobe-3.0\n"
      "%%Creator: Vexa Capture\n"
      "%%BoundingBox: 0 0 " + w + " " + h + "\n"
      "%%LanguageLevel: 2\n"
      "%%DocumentData: Clean7Bit\n"
      "%%Pages: 1\n"
      "%%EndComments\n"
      "%%BeginProlog\n"
      "%%EndProlog\n"
      "%%BeginSetup\n"
      "%%BeginFeature: *PageSize Custom\n"
      "mark { << /PageSize [" + w + " " + h + "] >> setpagedevice } stopped cleartomark\n"
      "%%EndFeature\n"
      "%%EndSetup\n"
      "%%Page: 1 1\n"
      "%%PageBoundingBox: 0 0 " + w + " " + h + "\n"
      "gsave\n" + w + " " + h + " scale\n"
      "/DeviceRGB setcolorspace\n"
      // The decoders are read to their end markers so the program goes on
      // right after the data.
      "4 dict begin\n"
      "{ /A85 currentfile /ASCII85Decode filter def /Lzw A85 /LZWDecode filter def\n"
      "  << /ImageType 1 /Width " + w + " /Height " + h + " /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
      "     /ImageMatrix [" + w + " 0 0 -" + h + " 0 " + h + "] /DataSource Lzw >> image\n"
      "  Lzw flushfile A85 flushfile } exec\n";
  Ascii85(LzwEncode(RgbOnWhite(image)), ps);
  ps +=
      "end\n"
      "grestore\n"
      "showpage\n"
      "%%PageTrailer\n"
      "%%Trailer\n"
      "%%EOF\n";
  return Bytes(ps.begin(), ps.end());
}

Bytes WritePdf(const Image& image, const FileParams& params) {
  CheckPicture(image, "PDF");
  const int w = image.Width(), h = image.Height();
  const bool pageGiven = params.PdfPageWidth > 0 && params.PdfPageHeight > 0;
  const std::string pw = std::to_string(pageGiven ? params.PdfPageWidth : w);
  const std::string ph = std::to_string(pageGiven ? params.PdfPageHeight : h);
  const bool alpha = image.HasAlpha();
  auto predictor = [w](int colors) {
    return "/DecodeParms << /Predictor 15 /Colors " + std::to_string(colors) + " /BitsPerComponent 8 /Columns " +
           std::to_string(w) + " >>";
  };
  const std::string common = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                             std::to_string(h) + " /BitsPerComponent 8 /Filter /FlateDecode ";

  PdfBuilder pdf;
  const int catalog = pdf.Begin();
  pdf.Text("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  pdf.Begin();
  pdf.Text("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  pdf.Begin();
  pdf.Text("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pw + " " + ph +
           "] /Resources << /XObject << /Im0 5 0 R >> /ProcSet [/PDF /ImageC] >> /Contents 4 0 R >>\nendobj\n");
  pdf.Begin();
  const std::string content = "q\n" + pw + " 0 0 " + ph + " 0 0 cm\n/Im0 Do\nQ\n";
  pdf.Stream("", ByteView(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  pdf.Begin();
  pdf.Stream(common + "/ColorSpace /DeviceRGB " + predictor(3) + (alpha ? " /SMask 6 0 R" : ""),
             DeflateRows(image, 3, [w](const std::uint8_t* s, std::uint8_t* d) {
               for (int x = 0; x < w; ++x, s += 4, d += 3) {
                 d[0] = s[2];
                 d[1] = s[1];
                 d[2] = s[0];
               }
             }));
  if (alpha) {
    pdf.Begin();
    pdf.Stream(common + "/ColorSpace /DeviceGray " + predictor(1),
               DeflateRows(image, 1, [w](const std::uint8_t* s, std::uint8_t* d) {
                 for (int x = 0; x < w; ++x) d[x] = s[4 * x + 3];
               }));
  }
  const int info = pdf.Begin();
  pdf.Text("<< /Producer (Vexa Capture) >>\nendobj\n");
  return pdf.Finish(catalog, info);
}

Bytes WritePdfPage(const Image& image, int paperIndex) {
  if (paperIndex < 0 || paperIndex >= static_cast<int>(std::size(kPdfPaperHeights)))
    throw ImageError("PDF: unknown paper size " + std::to_string(paperIndex));
  CheckPicture(image, "PDF");
  // Landscape pictures are turned to fit the portrait page.
  const Image scaled = image.Width() > std::max(1, image.Height())
                           ? ResampleToHeight(RotateMinus90(image), kPdfPaperHeights[paperIndex], ResampleFilter::Lanczos3)
                           : ResampleToHeight(image, kPdfPaperHeights[paperIndex], ResampleFilter::Lanczos3);
  FileParams params;
  params.FileType = ftPDF;
  params.PdfPageWidth = scaled.Width();
  params.PdfPageHeight = scaled.Height();
  return WritePdf(scaled, params);
}

}  // namespace vexa::img
