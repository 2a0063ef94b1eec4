/*
 * Reads and writes BMP files and the bitmaps stored inside icons, always through a 32-bit Image
 * whose rows run top to bottom. ParseDib turns the headers into a Dib, refusing sizes, depths,
 * compressions and masks it cannot decode and locating the colour table and pixels. DecodeDib then
 * expands palette, RLE (through DecodeRle) or masked pixels (through Channel), keeping alpha only
 * when AnyAlpha finds a non-zero value. ReadIconBitmap adds the AND mask when no alpha survived.
 * The writers pick a depth, flatten or quantize as needed and emit rows bottom-up.
 */
#include "imaging/BmpCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "imaging/Quantize.h"

namespace vexa::img {
namespace {

// The biCompression codes. Alpha bitfields adds a fourth, alpha, mask after the three colour
// masks.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                        kBiAlphaBitfields = 6;
// 'BM', the file size, a reserved word and the pixel offset, which ParseBmp reads at offset 10.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kPixelsPerMeter = 3780;  // 96 dots per inch, a screen's

// Icon bitmaps have no file header and a doubled height. Their colour table is skipped by size, as
// there is no pixel offset.
enum class DibKind { File, Icon };

// 12 is the OS/2 1.x core header, 16 to 64 covers OS/2 2.x and the Windows info headers, and 108
// and 124 are V4 and V5. IsBmp sniffs with the same test.
bool KnownHeaderSize(std::uint32_t size) {
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

// One channel of a masked pixel, widened to 8 bits by repeating its bits.
class Channel {
 public:
  Channel() = default;
  // shift_ is the mask's trailing zeros and bits_ its width after shifting. For a width of 8 or
  // less, each value's bits are repeated until 8 are filled and the top 8 are kept. Example: mask
  // 0x03E0 gives shift 5 and bits 5; v=22 gives 22<<5|22 = 726, filled 10, 726>>2 = 181, so 31
  // maps to 255.
  explicit Channel(std::uint32_t mask) : mask_(mask) {
    if (!mask) return;
    shift_ = std::countr_zero(mask);
    bits_ = 32 - std::countl_zero(mask >> shift_);
    if (bits_ <= 8)
      for (std::uint32_t v = 0; v < (1u << bits_); ++v) {
        std::uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
          out = (out << bits_) | v;
          filled += bits_;
        }
        table_[v] = static_cast<std::uint8_t>(out >> (filled - 8));
      }
  }
  bool Present() const { return mask_ != 0; }
  // An empty mask reads as 0. Wider channels keep their top 8 bits.
  std::uint8_t Get(std::uint32_t px) const {
    if (!mask_) return 0;
    const std::uint32_t v = (px & mask_) >> shift_;
    return bits_ <= 8 ? table_[v] : static_cast<std::uint8_t>(v >> (bits_ - 8));
  }

 private:
  std::uint32_t mask_ = 0;
  int shift_ = 0, bits_ = 0;
  std::array<std::uint8_t, 256> table_{};
};

// What the headers say, checked against the buffer's size.
struct Dib {
  DibKind kind = DibKind::File;
  std::uint32_t headerSize = 0;
  bool os2 = false;  // OS/2 1.x or 2.x header
  int width = 0, height = 0;
  bool topDown = false;
  int bpp = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t masks[4] = {};  // red, green, blue, alpha
  bool maskedAlpha = false;     // alpha from masks[3], unless it is zero everywhere
  std::vector<std::uint32_t> palette;
  std::size_t pixels = 0;      // offset of the pixel data in the buffer
  std::uint64_t rowBytes = 0;  // uncompressed rows, padded to 4 bytes
};

// `offBits` is the file header's pixel offset, 0 for icons, and `what` prefixes every refusal
// raised through r.Fail. The reader ends past the header, masks and colour table.
Dib ParseDib(ByteView data, std::size_t at, DibKind kind, std::uint32_t offBits, const char* what) {
  ByteReader r(data, what);
  r.Seek(at);
  Dib d;
  d.kind = kind;
  const std::uint32_t size = r.U32LE();
  if (!KnownHeaderSize(size)) r.Fail("unknown header size " + std::to_string(size));
  d.headerSize = size;
  std::int64_t width, height;
  std::uint32_t clrUsed = 0;
  bool masksInHeader = false;
  if (size == 12) {  // OS/2 1.x BITMAPCOREHEADER
    d.os2 = true;
    width = r.U16LE();
    height = r.U16LE();  // unsigned: always bottom-up
    r.U16LE();           // planes
    d.bpp = r.U16LE();
  } else {
    // Read as signed, so a negative height marks a top-down picture.
    width = static_cast<std::int32_t>(r.U32LE());
    height = static_cast<std::int32_t>(r.U32LE());
    r.U16LE();  // planes
    d.bpp = r.U16LE();
    // Sizes below 40 and from 57 to 64 are taken as OS/2 2.x headers, whose masks are not read
    // from the header.
    d.os2 = size < 40 || (size > 56 && size <= 64);
    std::uint32_t f[10] = {};  // the 32-bit fields from offset 16 on
    // Only the fields the header holds, at most ten, are read. Example: size 40 gives (40-16)/4 =
    // 6 fields, with compression in f[0] and the colours used in f[4]. Size 56 reaches f[9], the
    // alpha mask.
    const std::size_t n = std::min<std::size_t>((size - 16) / 4, 10);
    for (std::size_t i = 0; i < n; ++i) f[i] = r.U32LE();
    d.compression = f[0];
    clrUsed = f[4];
    if (!d.os2 && size >= 52) {
      masksInHeader = true;
      d.masks[0] = f[6];
      d.masks[1] = f[7];
      d.masks[2] = f[8];
      if (size >= 56) d.masks[3] = f[9];
    }
  }
  // Skips whatever the header holds beyond the fields read, such as the colour-space part of V4
  // and V5 headers.
  r.Seek(at + size);

  if (width <= 0 || height == 0) r.Fail("bad picture size");
  if (height < 0) {
    d.topDown = true;
    height = -height;
  }
  // The stored height covers the colour pixels and the AND mask. Example: 64 becomes 32 for a
  // 32×32 icon.
  if (kind == DibKind::Icon) {
    height /= 2;  // the AND mask shares the height
    if (height == 0) r.Fail("bad icon height");
  }
  if (!Image::SizeAllowed(width, height))
    r.Fail(Image::SizeRefusal(width, height));
  d.width = static_cast<int>(width);
  d.height = static_cast<int>(height);

  // Depth and compression.
  if (d.os2 && d.compression == 3) r.Fail("OS/2 Huffman compression is not supported");
  if (d.os2 && d.compression == 4) r.Fail("OS/2 RLE24 compression is not supported");
  if (!d.os2 && (d.compression == kBiJpeg || d.compression == kBiPng))
    r.Fail("embedded JPEG or PNG pixels are not supported");
  const bool bitfields = !d.os2 && (d.compression == kBiBitfields || d.compression == kBiAlphaBitfields);
  switch (d.bpp) {
    case 1:
    case 2:
    case 4:
    case 8:
      // Palette depths take no compression, or RLE8 only at 8 bits and RLE4 only at 4 bits.
      if (d.compression != kBiRgb && !(d.compression == kBiRle8 && d.bpp == 8) &&
          !(d.compression == kBiRle4 && d.bpp == 4))
        r.Fail("compression " + std::to_string(d.compression) + " does not fit " + std::to_string(d.bpp) + " bits");
      break;
    case 16:
    case 24:
    case 32:
      if (d.compression != kBiRgb && !bitfields)
        r.Fail("compression " + std::to_string(d.compression) + " does not fit " + std::to_string(d.bpp) + " bits");
      break;
    default:
      r.Fail("unsupported depth " + std::to_string(d.bpp));
  }
  if (kind == DibKind::Icon && d.compression != kBiRgb && !bitfields)
    r.Fail("compressed icon bitmaps are not supported");

  // Masks.
  if (bitfields) {
    // A 40-byte header leaves the masks after it: three, or four with alpha bitfields.
    if (!masksInHeader) {
      d.masks[0] = r.U32LE();
      d.masks[1] = r.U32LE();
      d.masks[2] = r.U32LE();
      if (d.compression == kBiAlphaBitfields) d.masks[3] = r.U32LE();
    }
    // Bits beyond the pixel's width are cleared so Channel never reads them.
    if (d.bpp == 16) {
      for (auto& m : d.masks) m &= 0xFFFF;
    } else if (d.bpp == 24) {
      for (auto& m : d.masks) m &= 0xFFFFFF;
    }
    if (!d.masks[0] && !d.masks[1] && !d.masks[2]) r.Fail("colour masks are empty");
    d.maskedAlpha = d.masks[3] != 0;
  } else if (d.bpp == 16) {
    d.masks[0] = 0x7C00;
    d.masks[1] = 0x03E0;
    d.masks[2] = 0x001F;
    d.masks[3] = 0;
  } else if (d.bpp >= 24) {
    d.masks[0] = 0xFF0000;
    d.masks[1] = 0x00FF00;
    d.masks[2] = 0x0000FF;
    d.masks[3] = 0;
    // The fourth byte: alpha in icons, and in files with a V4 or V5 header.
    if (d.bpp == 32 && (kind == DibKind::Icon || (!d.os2 && size >= 108))) {
      d.masks[3] = 0xFF000000u;
      d.maskedAlpha = true;
    }
  }

  // Colour table: RGBTRIPLEs after an OS/2 1.x header, RGBQUADs otherwise.
  if (clrUsed > 65536) r.Fail("bad colour count");
  const std::size_t entrySize = size == 12 ? 3 : 4;
  std::size_t stored = clrUsed;
  if (d.bpp <= 8) {
    // A count of zero means a full table. Entries beyond 2^bpp are not kept. Example: 8 bits with
    // 300 stored keeps 256.
    if (stored == 0) stored = std::size_t{1} << d.bpp;
    const std::size_t used = std::min(stored, std::size_t{1} << d.bpp);
    // An OS/2 1.x file has no colour count; its table may be shorter than the
    // depth allows when the pixels follow sooner.
    std::size_t count = used;
    // The table is shortened when the pixel offset comes before its end, but keeps at least one
    // entry. Example: OS/2 1.x at 8 bits with the table at 26 and offBits 74 keeps (74-26)/3 = 16
    // entries.
    if (kind == DibKind::File && offBits > r.Pos() && (offBits - r.Pos()) / entrySize < count)
      count = std::max<std::size_t>(1, (offBits - r.Pos()) / entrySize);
    d.palette.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t b = r.U8(), g = r.U8(), red = r.U8();
      if (entrySize == 4) r.U8();
      d.palette.push_back(Argb(255, red, g, b));
    }
    // Icons have no offset to jump to, so the unread entries are skipped to land on the pixels.
    if (kind == DibKind::Icon) r.Skip((stored - count) * entrySize);
  } else if (kind == DibKind::Icon) {
    r.Skip(stored * entrySize);
  }

  // The file's offset wins when it lies at or after the header's end. A smaller offset is ignored
  // and the reader's position stands.
  d.pixels = r.Pos();
  if (kind == DibKind::File && offBits >= at + size) {
    if (offBits > data.size()) r.Fail("truncated file");
    d.pixels = offBits;
  }
  // Rows are padded to 32 bits. Example: width 10 at 24 bits is 240 bits, so (240+31)/32*4 = 32
  // bytes.
  d.rowBytes = (static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.bpp) + 31) / 32 * 4;
  return d;
}

// Reads the pixel value of column x from an uncompressed row of 16, 24 or 32 bits.
inline std::uint32_t MaskedPixel(const std::uint8_t* row, int x, int bpp) {
  // Pixels are bpp/8 bytes each, in little-endian order.
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp / 8);
  switch (bpp) {
    case 16:
      return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    case 24:
      return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default:
      return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
}

// Bytes an uncompressed picture needs: the last row's padding may be missing.
std::uint64_t UncompressedBytes(const Dib& d) {
  // Example: width 10, 24 bits, height 3 gives 32*2 + 30 = 94 bytes.
  return d.rowBytes * static_cast<std::uint64_t>(d.height - 1) +
         (static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.bpp) + 7) / 8;
}

// True when some alpha value of the masked pixels is not zero; scans what is
// there without failing.
bool AnyAlpha(ByteView data, const Dib& d) {
  // An alpha mask that is zero everywhere is taken as no alpha, so the picture decodes opaque
  // instead of invisible. A row that runs past the buffer ends the scan, since truncation is
  // checked by DecodeDib.
  if (!d.maskedAlpha || d.bpp <= 8 || d.compression == kBiRle8 || d.compression == kBiRle4) return false;
  const std::uint32_t am = d.masks[3];
  const std::size_t rowUsed = static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.bpp / 8);
  for (int i = 0; i < d.height; ++i) {
    const std::uint64_t at = d.pixels + d.rowBytes * static_cast<std::uint64_t>(i);
    if (at + rowUsed > data.size()) break;
    const std::uint8_t* row = data.data() + at;
    for (int x = 0; x < d.width; ++x)
      if (MaskedPixel(row, x, d.bpp) & am) return true;
  }
  return false;
}

// An index past the table uses entry 0, or opaque black when there is no table.
inline std::uint32_t PaletteColour(const Dib& d, unsigned index) {
  if (index < d.palette.size()) return d.palette[index];
  return d.palette.empty() ? Argb(255, 0, 0, 0) : d.palette[0];
}

// Decodes RLE8 or RLE4 into colour-table indices, rows in file order.
std::vector<std::uint8_t> DecodeRle(ByteView data, const Dib& d, const char* what) {
  const std::uint64_t pixelCount = static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.height);
  const std::uint64_t avail = data.size() - d.pixels;
  // A run of 2 bytes gives at most 255 pixels; only skips and an early end
  // give more, which no writer uses for pictures this large.
  if (pixelCount > (std::uint64_t{1} << 24) && pixelCount / 256 > avail)
    throw ImageError(std::string(what) + ": RLE data too short for the picture size");
  ByteReader r(data, what);
  r.Seek(d.pixels);
  // Zero-filled, so skipped or never-written pixels take palette entry 0.
  std::vector<std::uint8_t> idx(static_cast<std::size_t>(pixelCount), 0);
  const bool rle8 = d.compression == kBiRle8;
  const std::int64_t w = d.width, h = d.height;
  std::int64_t x = 0, y = 0;
  auto put = [&](std::int64_t px, std::uint8_t v) {
    if (px < w && y < h) idx[static_cast<std::size_t>(y * w + px)] = v;
  };
  // n>0 is a repeated run. After a zero byte, 0 ends the line, 1 ends the picture, 2 moves by
  // dx,dy, and 3 or more starts an absolute run of that many pixels.
  while (y < h) {
    if (r.Left() < 2) {
      // Tolerates a final row that is already full but has no end-of-line or end-of-picture mark.
      if (y == h - 1 && x >= w) break;  // the last row without its end marks
      r.Fail("truncated RLE data");
    }
    const std::uint8_t n = r.U8(), c = r.U8();
    if (n > 0) {  // pixels past the row's end are dropped
      // RLE4 alternates the high and low nibble. Example: n=5 with c=0x3A gives 3,A,3,A,3.
      for (int k = 0; k < n; ++k) put(x + k, rle8 ? c : ((k & 1) ? (c & 15) : (c >> 4)));
      x += n;
    } else if (c == 0) {
      x = 0;
      ++y;
    } else if (c == 1) {
      break;
    } else if (c == 2) {
      x += r.U8();
      y += r.U8();
    } else {
      // Example: RLE4 with c=5 takes 3 bytes, and being odd, one pad byte follows.
      const std::size_t bytes = rle8 ? c : (static_cast<std::size_t>(c) + 1) / 2;
      ByteView run = r.Take(bytes);
      if ((bytes & 1) && r.Left()) r.Skip(1);  // absolute runs end on a 16-bit boundary
      for (int k = 0; k < c; ++k) {
        const std::uint8_t b = run[rle8 ? static_cast<std::size_t>(k) : static_cast<std::size_t>(k / 2)];
        put(x + k, rle8 ? b : ((k & 1) ? (b & 15) : (b >> 4)));
      }
      x += c;
    }
  }
  return idx;
}

// Palette depths report their own bit count as one sample. Deeper pictures report 8-bit RGB, or
// RGBA when alpha is kept.
FileParams DibParams(const Dib& d, bool alpha) {
  FileParams p;
  p.Width = d.width;
  p.Height = d.height;
  if (d.bpp <= 8) {
    p.BitsPerSample = d.bpp;
    p.SamplesPerPixel = 1;
  } else {
    p.BitsPerSample = 8;
    p.SamplesPerPixel = alpha ? 4 : 3;
  }
  return p;
}

// Decodes the pixels; `alphaUsed` tells whether the masked alpha was kept.
Image DecodeDib(ByteView data, const Dib& d, const char* what, bool* alphaUsed) {
  *alphaUsed = false;
  const bool rle = d.compression == kBiRle8 || d.compression == kBiRle4;
  // Uncompressed data must be whole before anything is decoded.
  if (!rle && d.pixels + UncompressedBytes(d) > data.size()) throw ImageError(std::string(what) + ": truncated file");
  std::vector<std::uint8_t> rleIndices;
  if (rle) rleIndices = DecodeRle(data, d, what);

  Image img(d.width, d.height);
  const bool keepAlpha = d.maskedAlpha && AnyAlpha(data, d);
  const Channel red(d.masks[0]), green(d.masks[1]), blue(d.masks[2]), alpha(keepAlpha ? d.masks[3] : 0);
  // Example: 4 bits gives 15.
  const unsigned indexMask = d.bpp <= 8 ? (1u << d.bpp) - 1 : 0;
  std::array<std::uint32_t, 256> colours{};
  // All 256 entries are filled, so any index read from a row resolves without a bounds check.
  for (unsigned i = 0; d.bpp <= 8 && i < colours.size(); ++i) colours[i] = PaletteColour(d, i);
  for (int i = 0; i < d.height; ++i) {
    // File row i goes to image row y, so bottom-up files fill from the last row upwards.
    const int y = d.topDown ? i : d.height - 1 - i;
    auto* out = reinterpret_cast<std::uint32_t*>(img.Row(y));
    if (rle) {
      const std::uint8_t* src = rleIndices.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(d.width);
      for (int x = 0; x < d.width; ++x) std::memcpy(out + x, &colours[src[x]], 4);
      continue;
    }
    const std::uint8_t* row = data.data() + d.pixels + d.rowBytes * static_cast<std::uint64_t>(i);
    if (d.bpp <= 8) {
      for (int x = 0; x < d.width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(d.bpp);
        // Indices are packed high bits first. Example: 4 bits at x=3 is bit 12, byte 1, shift
        // 8-4-4 = 0, the low nibble.
        const unsigned index = (row[bit >> 3] >> (8 - d.bpp - static_cast<int>(bit & 7))) & indexMask;
        std::memcpy(out + x, &colours[index], 4);
      }
    } else if (d.bpp == 32 && d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF &&
               (!keepAlpha || d.masks[3] == 0xFF000000u)) {
      std::uint8_t* o = img.Row(y);
      std::memcpy(o, row, img.Stride());  // already B, G, R, A
      // Alpha was dropped, so every pixel is made opaque.
      if (!keepAlpha)
        for (int x = 0; x < d.width; ++x) o[static_cast<std::size_t>(x) * 4 + 3] = 255;
    } else if (d.bpp == 24 && d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF) {
      std::uint8_t* o = img.Row(y);
      for (int x = 0; x < d.width; ++x, row += 3, o += 4) {
        o[0] = row[0];
        o[1] = row[1];
        o[2] = row[2];
        o[3] = 255;
      }
    } else {
      // Any other mask layout goes through the channels one pixel at a time.
      for (int x = 0; x < d.width; ++x) {
        const std::uint32_t px = MaskedPixel(row, x, d.bpp);
        const std::uint32_t c = Argb(keepAlpha ? alpha.Get(px) : 255, red.Get(px), green.Get(px), blue.Get(px));
        std::memcpy(out + x, &c, 4);
      }
    }
  }
  *alphaUsed = keepAlpha;
  return img;
}

void CheckBmpSignature(ByteView data) {
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') throw ImageError("BMP: not a BMP file");
}

// The file header's pixel offset sits at byte 10.
Dib ParseBmp(ByteView data) {
  CheckBmpSignature(data);
  ByteReader r(data, "BMP");
  r.Skip(10);
  const std::uint32_t offBits = r.U32LE();
  return ParseDib(data, kFileHeaderSize, DibKind::File, offBits, "BMP");
}


void WriteInfoHeader(ByteWriter& w, std::uint32_t size, int width, int height, int bpp, std::uint32_t compression,
                     std::uint32_t imageBytes, std::uint32_t colours, std::uint32_t pixelsPerMeter) {
  w.U32LE(size);
  w.U32LE(static_cast<std::uint32_t>(width));
  w.U32LE(static_cast<std::uint32_t>(height));
  w.U16LE(1);
  w.U16LE(static_cast<std::uint16_t>(bpp));
  w.U32LE(compression);
  w.U32LE(imageBytes);
  w.U32LE(pixelsPerMeter);
  w.U32LE(pixelsPerMeter);
  w.U32LE(colours);
  w.U32LE(0);
}

}  // namespace

// Needs 18 bytes to read the header size at offset 14. Refuses by returning false rather than
// throwing.
bool IsBmp(ByteView data) {
  if (data.size() < 18 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t size = static_cast<std::uint32_t>(data[14]) | (static_cast<std::uint32_t>(data[15]) << 8) |
                             (static_cast<std::uint32_t>(data[16]) << 16) |
                             (static_cast<std::uint32_t>(data[17]) << 24);
  return KnownHeaderSize(size);
}

FileParams ReadBmpParams(ByteView data) {
  const Dib d = ParseBmp(data);
  // Judges alpha the way decoding does, without decoding the pixels.
  FileParams p = DibParams(d, d.maskedAlpha && AnyAlpha(data, d));
  p.FileType = ftBMP;
  return p;
}

Image ReadBmp(ByteView data, FileParams* params) {
  const Dib d = ParseBmp(data);
  bool alpha = false;
  Image img = DecodeDib(data, d, "BMP", &alpha);
  if (params) {
    *params = DibParams(d, alpha);
    params->FileType = ftBMP;
  }
  return img;
}

// Depth example: one sample of 2 bits is written at 4 bits. Three samples give 24. Four samples
// give 32 only when the image has alpha.
Bytes WriteBmp(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("BMP: empty picture");
  const int w = image.Width(), h = image.Height();
  const bool hasAlpha = image.HasAlpha();
  int bpp = 24;
  if (params.SamplesPerPixel == 1)
    bpp = params.BitsPerSample <= 1 ? 1 : params.BitsPerSample <= 4 ? 4 : 8;
  else if (params.SamplesPerPixel == 4 && hasAlpha)
    bpp = 32;
  // Where the chosen depth cannot hold alpha, the picture is flattened onto white first.
  const Image flat = (bpp != 32 && hasAlpha) ? OnWhite(image) : Image();
  const Image& src = flat.Empty() ? image : flat;

  IndexedImage indexed;
  if (bpp == 1) {
    // 1 bit maps to a fixed black and white palette. Other palette depths quantize to at most
    // 2^bpp colours.
    indexed = MapToPalette(src, {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)}, true);
  } else if (bpp <= 8) {
    indexed = QuantizeImage(src, 1 << bpp, false);
  }
  // The reduction's result is checked before its indices are packed into rows.
  if (bpp <= 8) {
    if (indexed.Palette.empty() || indexed.Palette.size() > (std::size_t{1} << bpp) || indexed.Width != w ||
        indexed.Height != h || indexed.Indices.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
      throw ImageError("BMP: palette reduction failed");
  }

  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(bpp) + 31) / 32 * 4;
  const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(h);
  // 32 bits use the V5 header so the alpha mask is stored.
  const std::uint32_t headerSize = bpp == 32 ? kV5HeaderSize : 40;
  const std::size_t paletteBytes = bpp <= 8 ? indexed.Palette.size() * 4 : 0;
  const std::uint64_t offBits = kFileHeaderSize + headerSize + paletteBytes;
  const std::uint64_t fileSize = offBits + imageBytes;
  // The file size field holds only 32 bits.
  if (fileSize > 0xFFFFFFFFull) throw ImageError("BMP: picture too large");

  ByteWriter out;
  out.Out().reserve(static_cast<std::size_t>(fileSize));
  out.U8('B');
  out.U8('M');
  out.U32LE(static_cast<std::uint32_t>(fileSize));
  out.U32LE(0);
  out.U32LE(static_cast<std::uint32_t>(offBits));
  WriteInfoHeader(out, headerSize, w, h, bpp, bpp == 32 ? kBiBitfields : kBiRgb, static_cast<std::uint32_t>(imageBytes),
                  bpp <= 8 ? static_cast<std::uint32_t>(indexed.Palette.size()) : 0, kPixelsPerMeter);
  // The four masks, the colour space, 48 bytes of endpoints and gamma, and four more fields fill
  // the V5 header out to its 124 bytes.
  if (bpp == 32) {
    out.U32LE(0x00FF0000);
    out.U32LE(0x0000FF00);
    out.U32LE(0x000000FF);
    out.U32LE(0xFF000000u);
    out.U32LE(0x73524742);                         // LCS_sRGB
    for (int i = 0; i < 9 + 3; ++i) out.U32LE(0);  // endpoints and gamma, unused with sRGB
    out.U32LE(4);                                  // LCS_GM_IMAGES
    out.U32LE(0);                                  // profile data
    out.U32LE(0);                                  // profile size
    out.U32LE(0);                                  // reserved
  }
  // Entries are written as B, G, R and a zero byte.
  for (std::size_t i = 0; bpp <= 8 && i < indexed.Palette.size(); ++i) {
    const std::uint32_t c = indexed.Palette[i];
    out.U8(static_cast<std::uint8_t>(BlueOf(c)));
    out.U8(static_cast<std::uint8_t>(GreenOf(c)));
    out.U8(static_cast<std::uint8_t>(RedOf(c)));
    out.U8(0);
  }

  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  // Rows are written bottom-up, as the positive height declares. Clearing each row zeroes its
  // padding and the bits OR'ed in below.
  for (int y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    if (bpp <= 8) {
      const std::uint8_t* idx = indexed.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp);
        // Packed high bits first, mirroring the reader.
        row[bit >> 3] |= static_cast<std::uint8_t>(idx[x] << (8 - bpp - static_cast<int>(bit & 7)));
      }
    } else if (bpp == 24) {
      const std::uint8_t* p = src.Row(y);
      std::uint8_t* o = row.data();
      // Keeps B, G, R and drops each pixel's fourth byte.
      for (int x = 0; x < w; ++x, p += 4, o += 3) std::memcpy(o, p, 3);
    } else {
      std::memcpy(row.data(), src.Row(y), src.Stride());
    }
    out.Append(ByteView(row));
  }
  return std::move(out.Out());
}

FileParams ReadIconBitmapParams(ByteView dib) {
  const Dib d = ParseDib(dib, 0, DibKind::Icon, 0, "ICO bitmap");
  // Reports alpha for every 32-bit icon, whether or not its alpha bytes are used.
  return DibParams(d, d.bpp == 32);
}

Image ReadIconBitmap(ByteView dib, FileParams* params) {
  const char* what = "ICO bitmap";
  const Dib d = ParseDib(dib, 0, DibKind::Icon, 0, what);
  bool alpha = false;
  Image img = DecodeDib(dib, d, what, &alpha);
  // The AND mask decides transparency only when no alpha was kept.
  if (!alpha) {
    // The AND mask, bottom-up like the pixels: 1 is transparent.
    const std::uint64_t maskRow = (static_cast<std::uint64_t>(d.width) + 31) / 32 * 4;
    // The mask follows the colour pixels' full rows.
    const std::uint64_t maskAt = d.pixels + d.rowBytes * static_cast<std::uint64_t>(d.height);
    const std::uint64_t maskNeed =
        maskRow * static_cast<std::uint64_t>(d.height - 1) + (static_cast<std::uint64_t>(d.width) + 7) / 8;
    // The mask is applied only when whole. A 32-bit icon without one stays opaque, and other
    // depths are refused.
    if (maskAt + maskNeed <= dib.size()) {
      for (int i = 0; i < d.height; ++i) {
        const int y = d.topDown ? i : d.height - 1 - i;
        const std::uint8_t* m = dib.data() + maskAt + maskRow * static_cast<std::uint64_t>(i);
        std::uint8_t* p = img.Row(y);
        for (int x = 0; x < d.width; ++x)
          p[static_cast<std::size_t>(x) * 4 + 3] = (m[x >> 3] & (0x80 >> (x & 7))) ? 0 : 255;
      }
    } else if (d.bpp != 32) {
      throw ImageError(std::string(what) + ": truncated AND mask");
    }
  }
  // The caller's file type is kept, since DibParams does not set it.
  if (params) {
    const TImageFileType type = params->FileType;
    *params = DibParams(d, d.bpp == 32);
    params->FileType = type;
  }
  return img;
}

Bytes WriteIconBitmap(const Image& image) {
  if (image.Empty()) throw ImageError("ICO: empty picture");
  const int w = image.Width(), h = image.Height();
  // The doubled height must still fit a signed 32-bit field.
  if (h > 0x3FFFFFFF) throw ImageError("ICO: picture too large");
  const std::size_t maskRow = (static_cast<std::size_t>(w) + 31) / 32 * 4;
  const std::size_t xorBytes = image.ByteSize();
  const std::size_t andBytes = maskRow * static_cast<std::size_t>(h);
  ByteWriter out;
  out.Out().reserve(40 + xorBytes + andBytes);
  // A 40-byte header, 32 bits uncompressed, doubled height, no colour table and zero resolution,
  // followed by the pixels and then the mask.
  WriteInfoHeader(out, 40, w, h * 2, 32, kBiRgb, static_cast<std::uint32_t>(xorBytes + andBytes), 0, 0);
  for (int y = h - 1; y >= 0; --y) out.Append(ByteView(image.Row(y), image.Stride()));
  std::vector<std::uint8_t> row(maskRow);
  for (int y = h - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    const std::uint8_t* p = image.Row(y);
    // Pixels with alpha under 128 are marked transparent in the mask, high bit first.
    for (int x = 0; x < w; ++x)
      if (p[static_cast<std::size_t>(x) * 4 + 3] < 128)
        row[static_cast<std::size_t>(x) >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    out.Append(ByteView(row));
  }
  return std::move(out.Out());
}

}  // namespace vexa::img
