#include "imaging/PcxCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/Quantize.h"

namespace vexa::img {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTailPaletteSize = 769;  // 0x0C marker and 256 RGB triples
constexpr std::uint32_t kDcxMagic = 987654321u;
constexpr int kDcxMaxPages = 1023;

// The default EGA colours, for files whose header palette is left empty.
constexpr std::array<std::uint32_t, 16> kEgaPalette = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

struct PcxHeader {
  int version = 0;
  bool rle = true;
  int bitsPerPixel = 0;  // per plane
  int planes = 0;
  int bytesPerLine = 0;  // per plane
  int width = 0, height = 0;
  ByteView headerPalette;  // 48 bytes

  bool Indexed() const { return !(bitsPerPixel == 8 && planes >= 3); }
  bool TailPalette() const { return bitsPerPixel == 8 && planes == 1; }
  std::size_t LineBytes() const { return static_cast<std::size_t>(planes) * static_cast<std::size_t>(bytesPerLine); }
};

PcxHeader ParseHeader(ByteView data) {
  ByteReader r(data, "PCX");
  if (data.size() < kHeaderSize) r.Fail("truncated header");
  if (r.U8() != 0x0A) r.Fail("not a PCX file");
  PcxHeader h;
  h.version = r.U8();
  const int encoding = r.U8();
  if (encoding > 1) r.Fail("unknown encoding " + std::to_string(encoding));
  h.rle = encoding == 1;
  h.bitsPerPixel = r.U8();
  const int xMin = r.U16LE(), yMin = r.U16LE(), xMax = r.U16LE(), yMax = r.U16LE();
  r.Skip(4);  // resolution
  h.headerPalette = r.Take(48);
  r.Skip(1);
  h.planes = r.U8();
  h.bytesPerLine = r.U16LE();
  if (xMax < xMin || yMax < yMin) r.Fail("bad picture window");
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;

  const int bpp = h.bitsPerPixel, planes = h.planes;
  const bool supported = ((bpp == 1 || bpp == 2 || bpp == 4) && planes == 1) || (bpp == 1 && planes >= 2 && planes <= 4) ||
                         (bpp == 8 && (planes == 1 || planes == 3 || planes == 4));
  if (!supported)
    r.Fail("unsupported layout: " + std::to_string(bpp) + " bits x " + std::to_string(planes) + " planes");
  if (!Image::SizeAllowed(h.width, h.height))
    r.Fail(Image::SizeRefusal(h.width, h.height));
  const std::int64_t needed = (static_cast<std::int64_t>(h.width) * bpp + 7) / 8;
  if (h.bytesPerLine < needed) r.Fail("bytes per line too small for the width");
  return h;
}

FileParams ParamsOf(const PcxHeader& h) {
  FileParams p;
  p.FileType = ftPCX;
  p.Width = h.width;
  p.Height = h.height;
  p.BitsPerSample = h.bitsPerPixel == 8 ? 8 : h.bitsPerPixel * h.planes;
  p.SamplesPerPixel = h.Indexed() ? 1 : h.planes;
  return p;
}

// The RLE stream of a whole picture: runs may cross plane and line ends.
class RleSource {
 public:
  RleSource(ByteView data, bool rle) : data_(data), rle_(rle) {}

  void Fill(std::uint8_t* out, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      if (runLeft_ > 0) {
        const std::size_t k = std::min<std::size_t>(runLeft_, n - i);
        std::memset(out + i, runValue_, k);
        i += k;
        runLeft_ -= static_cast<int>(k);
        continue;
      }
      if (pos_ >= data_.size()) throw ImageError("PCX: truncated picture data");
      const std::uint8_t b = data_[pos_++];
      if (rle_ && (b & 0xC0) == 0xC0) {
        if (pos_ >= data_.size()) throw ImageError("PCX: truncated picture data");
        runLeft_ = b & 0x3F;
        runValue_ = data_[pos_++];
      } else {
        out[i++] = b;
      }
    }
  }

 private:
  ByteView data_;
  bool rle_;
  std::size_t pos_ = 0;
  int runLeft_ = 0;
  std::uint8_t runValue_ = 0;
};

std::array<std::uint32_t, 256> IndexedPalette(const PcxHeader& h, ByteView data) {
  std::array<std::uint32_t, 256> pal{};
  if (h.TailPalette()) {
    const std::size_t at = data.size() - kTailPaletteSize;
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t* c = data.data() + at + 1 + i * 3;
      pal[i] = Argb(255, c[0], c[1], c[2]);
    }
    return pal;
  }
  const std::uint8_t* c = h.headerPalette.data();
  bool empty = true;
  for (int i = 0; i < 16; ++i) {
    pal[i] = Argb(255, c[i * 3], c[i * 3 + 1], c[i * 3 + 2]);
    if (pal[i] != 0xFF000000u) empty = false;
  }
  const int colours = 1 << (h.bitsPerPixel * h.planes);
  if (colours == 2) {
    // Most monochrome writers leave the header palette alone: black and white.
    if (pal[0] == pal[1]) {
      pal[0] = 0xFF000000u;
      pal[1] = 0xFFFFFFFFu;
    }
  } else if (empty || h.version == 3) {
    std::copy(kEgaPalette.begin(), kEgaPalette.end(), pal.begin());
  }
  return pal;
}

Image DecodePcx(ByteView data, const PcxHeader& h) {
  std::size_t end = data.size();
  if (h.TailPalette()) {
    if (data.size() < kHeaderSize + kTailPaletteSize || data[data.size() - kTailPaletteSize] != 0x0C)
      throw ImageError("PCX: missing 256-colour palette (truncated file?)");
    end -= kTailPaletteSize;
  }
  const ByteView body = data.subspan(kHeaderSize, end - kHeaderSize);

  // Refuse a picture the data cannot hold before allocating it: a two-byte run
  // gives at most 63 bytes.
  const std::uint64_t total = static_cast<std::uint64_t>(h.LineBytes()) * static_cast<std::uint64_t>(h.height);
  const std::uint64_t most = h.rle ? (body.size() / 2) * 63 + (body.size() & 1) : body.size();
  if (total > most) throw ImageError("PCX: truncated picture data");

  const std::array<std::uint32_t, 256> pal = h.Indexed() ? IndexedPalette(h, data) : std::array<std::uint32_t, 256>{};
  Image img(h.width, h.height);
  std::vector<std::uint8_t> line(h.LineBytes());
  RleSource src(body, h.rle);
  const std::size_t bpl = static_cast<std::size_t>(h.bytesPerLine);
  for (int y = 0; y < h.height; ++y) {
    src.Fill(line.data(), line.size());
    std::uint8_t* out = img.Row(y);
    const std::uint8_t* l = line.data();
    if (!h.Indexed()) {
      for (int x = 0; x < h.width; ++x, out += 4) {
        out[0] = l[2 * bpl + x];
        out[1] = l[bpl + x];
        out[2] = l[x];
        out[3] = h.planes == 4 ? l[3 * bpl + x] : 255;
      }
    } else if (h.planes == 1) {
      const int bpp = h.bitsPerPixel, mask = (1 << bpp) - 1;
      for (int x = 0; x < h.width; ++x, out += 4) {
        const int bit = x * bpp;
        const int index = (l[bit >> 3] >> (8 - bpp - (bit & 7))) & mask;
        std::memcpy(out, &pal[index], 4);
      }
    } else {
      for (int x = 0; x < h.width; ++x, out += 4) {
        int index = 0;
        for (int p = 0; p < h.planes; ++p) index |= ((l[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
        std::memcpy(out, &pal[index], 4);
      }
    }
  }
  return img;
}


void EncodeRle(const std::uint8_t* p, std::size_t n, Bytes& out) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t v = p[i];
    std::size_t run = 1;
    while (run < 63 && i + run < n && p[i + run] == v) ++run;
    if (run > 1 || (v & 0xC0) == 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(v);
    i += run;
  }
}

}  // namespace

bool IsPcx(ByteView data) {
  if (data.size() < kHeaderSize || data[0] != 0x0A || data[2] > 1) return false;
  const int version = data[1], bpp = data[3];
  return (version == 0 || version == 2 || version == 3 || version == 4 || version == 5) &&
         (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8) && data[65] >= 1 && data[65] <= 4;
}

FileParams ReadPcxParams(ByteView data) { return ParamsOf(ParseHeader(data)); }

Image ReadPcx(ByteView data, FileParams* params) {
  const PcxHeader h = ParseHeader(data);
  Image img = DecodePcx(data, h);
  if (params) *params = ParamsOf(h);
  return img;
}

Bytes WritePcx(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("PCX: empty picture");
  const int w = image.Width(), h = image.Height();

  enum class Form { Mono, Ega, Palette256, Rgb, Rgba } form;
  if (params.BitsPerSample == 1) form = Form::Mono;
  else if (params.SamplesPerPixel == 1 && params.BitsPerSample >= 2 && params.BitsPerSample <= 4) form = Form::Ega;
  else if (params.SamplesPerPixel == 1 && params.BitsPerSample >= 5 && params.BitsPerSample <= 8) form = Form::Palette256;
  else form = image.HasAlpha() ? Form::Rgba : Form::Rgb;

  const int bpp = (form == Form::Mono || form == Form::Ega) ? 1 : 8;
  const int planes = form == Form::Mono || form == Form::Palette256 ? 1 : form == Form::Rgb ? 3 : 4;
  const std::size_t bpl = ((static_cast<std::size_t>(w) * bpp + 15) / 16) * 2;

  IndexedImage indexed;
  if (form == Form::Mono) indexed = MapToPalette(OnWhite(image), {0xFF000000u, 0xFFFFFFFFu}, true);
  else if (form == Form::Ega) indexed = QuantizeImage(OnWhite(image), 16, false);
  else if (form == Form::Palette256) indexed = QuantizeImage(OnWhite(image), 256, false);
  if (form != Form::Rgb && form != Form::Rgba && indexed.Indices.size() != static_cast<std::size_t>(w) * h)
    throw ImageError("PCX: palette reduction failed");

  ByteWriter out;
  out.U8(0x0A);
  out.U8(5);
  out.U8(1);
  out.U8(static_cast<std::uint8_t>(bpp));
  out.U16LE(0);
  out.U16LE(0);
  out.U16LE(static_cast<std::uint16_t>(w - 1));
  out.U16LE(static_cast<std::uint16_t>(h - 1));
  out.U16LE(96);
  out.U16LE(96);
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t c = (form == Form::Mono || form == Form::Ega) && i < static_cast<int>(indexed.Palette.size())
                                ? indexed.Palette[i]
                                : 0;
    out.U8(static_cast<std::uint8_t>(RedOf(c)));
    out.U8(static_cast<std::uint8_t>(GreenOf(c)));
    out.U8(static_cast<std::uint8_t>(BlueOf(c)));
  }
  out.U8(0);
  out.U8(static_cast<std::uint8_t>(planes));
  out.U16LE(static_cast<std::uint16_t>(bpl));
  out.U16LE(1);  // colour palette
  out.U16LE(0);
  out.U16LE(0);
  for (int i = 0; i < 54; ++i) out.U8(0);

  Bytes& bytes = out.Out();
  bytes.reserve(bytes.size() + static_cast<std::size_t>(h) * bpl * planes / 2 + kTailPaletteSize);
  std::vector<std::uint8_t> line(bpl * planes);
  for (int y = 0; y < h; ++y) {
    std::fill(line.begin(), line.end(), 0);
    const std::uint8_t* in = image.Row(y);
    switch (form) {
      case Form::Rgb:
      case Form::Rgba:
        for (int x = 0; x < w; ++x, in += 4) {
          line[x] = in[2];
          line[bpl + x] = in[1];
          line[2 * bpl + x] = in[0];
          if (planes == 4) line[3 * bpl + x] = in[3];
        }
        break;
      case Form::Palette256:
        std::memcpy(line.data(), indexed.Indices.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w));
        break;
      case Form::Mono:
      case Form::Ega: {
        const std::uint8_t* idx = indexed.Indices.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
          for (int p = 0; p < planes; ++p)
            if ((idx[x] >> p) & 1) line[p * bpl + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        break;
      }
    }
    for (int p = 0; p < planes; ++p) EncodeRle(line.data() + p * bpl, bpl, bytes);
  }
  if (form == Form::Palette256) {
    out.U8(0x0C);
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = i < static_cast<int>(indexed.Palette.size()) ? indexed.Palette[i] : 0;
      out.U8(static_cast<std::uint8_t>(RedOf(c)));
      out.U8(static_cast<std::uint8_t>(GreenOf(c)));
      out.U8(static_cast<std::uint8_t>(BlueOf(c)));
    }
  }
  return std::move(out.Out());
}

// ---- DCX ----

namespace {

// The pages of a DCX file, each as the bytes of its PCX file.
std::vector<ByteView> DcxPages(ByteView data) {
  ByteReader r(data, "DCX");
  if (r.U32LE() != kDcxMagic) r.Fail("not a DCX file");
  std::vector<std::uint32_t> offsets;
  while (r.Left() >= 4) {
    const std::uint32_t off = r.U32LE();
    if (off == 0) break;
    if (offsets.size() == kDcxMaxPages) r.Fail("more than 1023 pages");
    if (off < 8 || off >= data.size()) r.Fail("page offset outside the file");
    offsets.push_back(off);
  }
  if (offsets.empty()) r.Fail("no pages");
  std::vector<std::uint32_t> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  // Pages sharing data would let a small file claim a thousand big pictures.
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) r.Fail("two pages at one offset");
  std::vector<ByteView> pages;
  pages.reserve(offsets.size());
  for (std::uint32_t off : offsets) {
    // A page ends where the next one starts, or at the end of the file.
    auto next = std::upper_bound(sorted.begin(), sorted.end(), off);
    const std::size_t end = next == sorted.end() ? data.size() : *next;
    pages.push_back(data.subspan(off, end - off));
  }
  return pages;
}

void SetDcxParams(FileParams* params, const FileParams& page, int count, int frame) {
  if (!params) return;
  *params = page;
  params->FileType = ftDCX;
  params->ImageCount = count;
  params->FrameIndex = frame;
}

}  // namespace

bool IsDcx(ByteView data) {
  return data.size() >= 8 && (data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24)) ==
                                 kDcxMagic;
}

std::vector<Image> ReadDcxFrames(ByteView data, FileParams* params) {
  const std::vector<ByteView> pages = DcxPages(data);
  std::vector<Image> frames;
  frames.reserve(pages.size());
  FileParams first;
  for (std::size_t i = 0; i < pages.size(); ++i) frames.push_back(ReadPcx(pages[i], i == 0 ? &first : nullptr));
  SetDcxParams(params, first, static_cast<int>(pages.size()), 0);
  return frames;
}

Image ReadDcx(ByteView data, FileParams* params, int frame) {
  const std::vector<ByteView> pages = DcxPages(data);
  if (frame < 0 || static_cast<std::size_t>(frame) >= pages.size())
    throw ImageError("DCX: no page " + std::to_string(frame) + " (the file has " + std::to_string(pages.size()) + ")");
  FileParams page;
  Image img = ReadPcx(pages[frame], &page);
  SetDcxParams(params, page, static_cast<int>(pages.size()), frame);
  return img;
}

FileParams ReadDcxParams(ByteView data) {
  const std::vector<ByteView> pages = DcxPages(data);
  FileParams p;
  SetDcxParams(&p, ReadPcxParams(pages[0]), static_cast<int>(pages.size()), 0);
  return p;
}

namespace {

Bytes WriteDcxPages(const std::vector<const Image*>& frames, const FileParams& params) {
  if (frames.empty()) throw ImageError("DCX: no page to write");
  if (frames.size() > kDcxMaxPages) throw ImageError("DCX: more than 1023 pages");
  ByteWriter out;
  out.U32LE(kDcxMagic);
  for (int i = 0; i <= kDcxMaxPages; ++i) out.U32LE(0);  // the table, ended by 0
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (out.Size() > 0xFFFFFFFFu) throw ImageError("DCX: file too large");
    out.PatchU32LE(4 + i * 4, static_cast<std::uint32_t>(out.Size()));
    out.Append(WritePcx(*frames[i], params));
  }
  return std::move(out.Out());
}

}  // namespace

Bytes WriteDcxFrames(const std::vector<Image>& frames, const FileParams& params) {
  std::vector<const Image*> pages;
  pages.reserve(frames.size());
  for (const Image& f : frames) pages.push_back(&f);
  return WriteDcxPages(pages, params);
}

Bytes WriteDcx(const Image& image, const FileParams& params) { return WriteDcxPages({&image}, params); }

}  // namespace vexa::img
