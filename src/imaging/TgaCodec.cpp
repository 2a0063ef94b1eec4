#include "imaging/TgaCodec.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vexa::img {
namespace {

constexpr std::size_t kHeaderSize = 18, kFooterSize = 26, kExtensionSize = 495;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE.";  // with its terminating zero: 18 bytes
constexpr int kColourMapped = 1, kTrueColour = 2, kGrey = 3;

struct Header {
  int idLength = 0, mapType = 0, type = 0;
  int mapFirst = 0, mapLength = 0, mapBits = 0;
  int width = 0, height = 0, bpp = 0, descriptor = 0;
};

Header ReadHeader(ByteReader& r) {
  Header h;
  h.idLength = r.U8();
  h.mapType = r.U8();
  h.type = r.U8();
  h.mapFirst = r.U16LE();
  h.mapLength = r.U16LE();
  h.mapBits = r.U8();
  r.U16LE();  // x origin
  r.U16LE();  // y origin
  h.width = r.U16LE();
  h.height = r.U16LE();
  h.bpp = r.U8();
  h.descriptor = r.U8();
  return h;
}

bool KnownKind(const Header& h) {
  const int kind = h.type & 7;
  if (h.type != kind && h.type != kind + 8) return false;
  if (h.mapType > 1) return false;
  switch (kind) {
    case kColourMapped:
      return h.mapType == 1 && h.mapLength > 0 && (h.bpp == 8 || h.bpp == 16) &&
             (h.mapBits == 15 || h.mapBits == 16 || h.mapBits == 24 || h.mapBits == 32);
    case kTrueColour:
      return h.bpp == 15 || h.bpp == 16 || h.bpp == 24 || h.bpp == 32;
    case kGrey:
      return h.bpp == 8 || h.bpp == 16;
    default:
      return false;
  }
}

bool HasFooter(ByteView data) {
  return data.size() >= kHeaderSize + kFooterSize &&
         std::memcmp(data.data() + data.size() - 18, kFooterSignature, 18) == 0;
}

// The TGA 2.0 extension area's attributes type, or -1 without one.
int AttributesType(ByteView data) {
  if (!HasFooter(data)) return -1;
  ByteReader r(data, "TGA");
  r.Seek(data.size() - kFooterSize);
  const std::uint32_t ext = r.U32LE();
  if (ext < kHeaderSize || static_cast<std::uint64_t>(ext) + kExtensionSize > data.size() - kFooterSize) return -1;
  r.Seek(ext);
  if (r.U16LE() < kExtensionSize) return -1;
  return data[ext + kExtensionSize - 1];
}

// 5-bit channels as ImageMagick widens them.
constexpr std::uint8_t Widen5(std::uint32_t v) { return static_cast<std::uint8_t>((v & 31) * 255 / 31); }

// A pixel or colour-map entry of `bits` bits, raw value to ARGB.
inline std::uint32_t ToArgb(std::uint32_t raw, int bits, bool grey, bool alpha) {
  if (grey) {
    const int g = static_cast<int>(raw & 0xFF);
    return Argb(bits == 16 && alpha ? static_cast<int>(raw >> 8) : 255, g, g, g);
  }
  switch (bits) {
    case 15:
    case 16:
      return Argb(bits == 16 && alpha ? ((raw & 0x8000) ? 255 : 0) : 255, Widen5(raw >> 10), Widen5(raw >> 5),
                  Widen5(raw));
    case 24:
      return 0xFF000000u | (raw & 0xFFFFFF);
    default:
      return alpha ? raw : (0xFF000000u | (raw & 0xFFFFFF));
  }
}

inline std::uint32_t ReadRaw(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

struct Tga {
  Header h;
  int kind = 0;
  bool rle = false;
  bool topDown = false, rightToLeft = false;
  bool alpha = false;  // the pixels' (or map's) alpha is used
  bool premultiplied = false;
  std::vector<std::uint32_t> map;
  std::size_t pixels = 0;  // offset of the image data
};

Tga Parse(ByteView data) {
  ByteReader r(data, "TGA");
  Tga t;
  t.h = ReadHeader(r);
  const Header& h = t.h;
  if (h.type == 0) r.Fail("no image data");
  if (!KnownKind(h)) r.Fail("unsupported type " + std::to_string(h.type) + " with " + std::to_string(h.bpp) + " bits");
  t.kind = h.type & 7;
  t.rle = h.type > 8;
  if (!Image::SizeAllowed(h.width, h.height))
    r.Fail(Image::SizeRefusal(h.width, h.height));
  t.topDown = (h.descriptor & 0x20) != 0;
  t.rightToLeft = (h.descriptor & 0x10) != 0;

  // Alpha: the extension area decides when there is one, else the attribute bits.
  const int attributes = AttributesType(data);
  const bool carriesAlpha =
      t.kind == kColourMapped ? (h.mapBits == 16 || h.mapBits == 32) : (h.bpp == 16 || h.bpp == 32);
  t.alpha = carriesAlpha && (attributes >= 0 ? (attributes == 3 || attributes == 4) : (h.descriptor & 0x0F) != 0);
  t.premultiplied = t.alpha && attributes == 4;

  r.Skip(static_cast<std::size_t>(h.idLength));
  const std::size_t entryBytes = (static_cast<std::size_t>(h.mapBits) + 7) / 8;
  if (h.mapType == 1 && t.kind == kColourMapped) {
    ByteView raw = r.Take(static_cast<std::size_t>(h.mapLength) * entryBytes);
    t.map.resize(static_cast<std::size_t>(h.mapLength));
    for (std::size_t i = 0; i < t.map.size(); ++i)
      t.map[i] = ToArgb(ReadRaw(raw.data() + i * entryBytes, static_cast<int>(entryBytes)), h.mapBits, false, t.alpha);
  } else if (h.mapType == 1) {
    r.Skip(static_cast<std::size_t>(h.mapLength) * entryBytes);  // a map a true-colour picture does not use
  }
  t.pixels = r.Pos();
  return t;
}

FileParams ParamsOf(const Tga& t, bool alpha) {
  FileParams p;
  p.FileType = ftTGA;
  p.Width = t.h.width;
  p.Height = t.h.height;
  p.BitsPerSample = 8;
  if (alpha)
    p.SamplesPerPixel = 4;
  else
    p.SamplesPerPixel = (t.kind == kColourMapped || t.kind == kGrey) ? 1 : 3;
  return p;
}

void AppendPixel(ByteWriter& out, const std::uint8_t* p, int bytes) {
  out.Append(ByteView(p, static_cast<std::size_t>(bytes)));
}

}  // namespace

bool IsTga(ByteView data) {
  if (data.size() < kHeaderSize) return false;
  ByteReader r(data, "TGA");
  const Header h = ReadHeader(r);
  if (!KnownKind(h) || h.width == 0 || h.height == 0) return false;
  if (HasFooter(data)) return true;
  return (h.descriptor & 0xC0) == 0 && (h.descriptor & 0x0F) <= 8;
}

FileParams ReadTgaParams(ByteView data) {
  const Tga t = Parse(data);
  return ParamsOf(t, t.alpha);
}

Image ReadTga(ByteView data, FileParams* params) {
  const Tga t = Parse(data);
  const Header& h = t.h;
  const int bytes = (h.bpp + 7) / 8;
  const std::uint64_t count = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
  const std::uint64_t avail = data.size() - t.pixels;
  // Checked before allocating: raw data needs every pixel, RLE data at least
  // one packet of at most 128 pixels for each 128.
  const std::uint64_t need =
      t.rle ? (count + 127) / 128 * static_cast<std::uint64_t>(1 + bytes) : count * static_cast<std::uint64_t>(bytes);
  if (need > avail) throw ImageError("TGA: truncated file");

  Image img(h.width, h.height);
  const bool grey = t.kind == kGrey, mapped = t.kind == kColourMapped;
  std::uint32_t alphaSeen = 0;
  auto convert = [&](std::uint32_t raw) -> std::uint32_t {
    std::uint32_t c;
    if (mapped) {
      const std::int64_t i = static_cast<std::int64_t>(raw) - h.mapFirst;
      c = (i >= 0 && static_cast<std::size_t>(i) < t.map.size()) ? t.map[static_cast<std::size_t>(i)]
                                                                 : Argb(255, 0, 0, 0);
    } else {
      c = ToArgb(raw, h.bpp, grey, t.alpha);
    }
    alphaSeen |= c >> 24;
    return c;
  };
  // Stream position to picture position, row by row.
  int col = 0, fileRow = 0;
  auto rowFor = [&](int fr) { return reinterpret_cast<std::uint32_t*>(img.Row(t.topDown ? fr : h.height - 1 - fr)); };
  std::uint32_t* row = rowFor(0);
  auto put = [&](std::uint32_t c) {
    const int x = t.rightToLeft ? h.width - 1 - col : col;
    std::memcpy(row + x, &c, 4);
    if (++col == h.width) {
      col = 0;
      if (++fileRow < h.height) row = rowFor(fileRow);
    }
  };

  ByteReader r(data, "TGA");
  r.Seek(t.pixels);
  if (!t.rle) {
    const std::uint8_t* p = r.Take(static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes)).data();
    for (std::uint64_t i = 0; i < count; ++i, p += bytes) put(convert(ReadRaw(p, bytes)));
  } else {
    std::uint64_t done = 0;
    while (done < count) {
      const std::uint8_t packet = r.U8();
      const std::uint64_t n = std::min<std::uint64_t>((packet & 0x7F) + 1, count - done);
      if (packet & 0x80) {
        const std::uint32_t c = convert(ReadRaw(r.Take(static_cast<std::size_t>(bytes)).data(), bytes));
        for (std::uint64_t k = 0; k < n; ++k) put(c);
      } else {
        const std::uint8_t* p = r.Take(static_cast<std::size_t>(n) * static_cast<std::size_t>(bytes)).data();
        for (std::uint64_t k = 0; k < n; ++k, p += bytes) put(convert(ReadRaw(p, bytes)));
      }
      done += n;
    }
  }

  bool alpha = t.alpha;
  if (alpha && alphaSeen == 0) {
    // Alpha zero everywhere: a writer that left the bytes empty.
    for (std::size_t i = 3; i < img.ByteSize(); i += 4) img.Bits()[i] = 255;
    alpha = false;
  } else if (t.premultiplied) {
    for (std::size_t i = 0; i < img.ByteSize(); i += 4) {
      std::uint8_t* p = img.Bits() + i;
      if (p[3] == 0 || p[3] == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + p[3] / 2) / p[3]));
    }
  }
  if (params) *params = ParamsOf(t, alpha);
  return img;
}

Bytes WriteTga(const Image& image, const FileParams& params, TgaOrigin origin) {
  if (image.Empty()) throw ImageError("TGA: empty picture");
  const int w = image.Width(), h = image.Height();
  if (w > 0xFFFF || h > 0xFFFF) throw ImageError("TGA: picture too large");
  const bool alpha = image.HasAlpha() || params.SamplesPerPixel == 4;
  const int bytes = alpha ? 4 : 3;
  const bool topLeft = origin == TgaOrigin::TopLeft;

  ByteWriter out;
  out.U8(0);   // no ID
  out.U8(0);   // no colour map
  out.U8(10);  // RLE true colour
  out.U16LE(0);
  out.U16LE(0);
  out.U8(0);
  out.U16LE(0);  // x origin
  out.U16LE(0);  // y origin
  out.U16LE(static_cast<std::uint16_t>(w));
  out.U16LE(static_cast<std::uint16_t>(h));
  out.U8(static_cast<std::uint8_t>(bytes * 8));
  out.U8(static_cast<std::uint8_t>((alpha ? 8 : 0) | (topLeft ? 0x20 : 0)));

  // RLE packets never cross rows: runs of two or more equal pixels, raw
  // packets between them.
  const std::uint32_t keep = alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
  for (int fr = 0; fr < h; ++fr) {
    const std::uint8_t* rowBytes = image.Row(topLeft ? fr : h - 1 - fr);
    auto px = [&](int x) {
      std::uint32_t v;
      std::memcpy(&v, rowBytes + static_cast<std::size_t>(x) * 4, 4);
      return v & keep;
    };
    int x = 0;
    while (x < w) {
      int run = 1;
      while (x + run < w && run < 128 && px(x + run) == px(x)) ++run;
      if (run >= 2) {
        out.U8(static_cast<std::uint8_t>(0x80 | (run - 1)));
        AppendPixel(out, rowBytes + static_cast<std::size_t>(x) * 4, bytes);
        x += run;
        continue;
      }
      const int start = x++;
      while (x < w && x - start < 128 && !(x + 1 < w && px(x) == px(x + 1))) ++x;
      out.U8(static_cast<std::uint8_t>(x - start - 1));
      for (int i = start; i < x; ++i) AppendPixel(out, rowBytes + static_cast<std::size_t>(i) * 4, bytes);
    }
  }

  // TGA 2.0 extension area: only the software and the alpha's meaning.
  const std::size_t ext = out.Size();
  Bytes area(kExtensionSize, 0);
  area[0] = static_cast<std::uint8_t>(kExtensionSize & 0xFF);
  area[1] = static_cast<std::uint8_t>(kExtensionSize >> 8);
  const char software[] = "Vexa Capture";
  std::memcpy(area.data() + 426, software, sizeof software - 1);
  area[kExtensionSize - 1] = alpha ? 3 : 0;  // useful straight alpha, or none
  out.Append(ByteView(area));
  if (ext > 0xFFFFFFFFu) throw ImageError("TGA: file too large");
  out.U32LE(static_cast<std::uint32_t>(ext));
  out.U32LE(0);  // no developer area
  out.Append(ByteView(reinterpret_cast<const std::uint8_t*>(kFooterSignature), 18));
  return std::move(out.Out());
}

}  // namespace vexa::img
