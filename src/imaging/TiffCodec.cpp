#include "imaging/TiffCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>

#include "imaging/Quantize.h"

namespace vexa::img {
namespace {

[[noreturn]] void Fail(const std::string& why) { throw ImageError("TIFF: " + why); }

// Tags this file reads, writes or relocates.
enum : std::uint16_t {
  kNewSubfileType = 254,
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kXResolution = 282,
  kYResolution = 283,
  kPlanarConfig = 284,
  kFreeOffsets = 288,
  kFreeByteCounts = 289,
  kResolutionUnit = 296,
  kPageNumber = 297,
  kSoftware = 305,
  kPredictor = 317,
  kColorMap = 320,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kExtraSamples = 338,
  kSampleFormat = 339,
  kJpegIfOffset = 513,
  kJpegIfLength = 514,
  kJpegQTables = 519,
  kJpegDcTables = 520,
  kJpegAcTables = 521,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kInteropIfd = 40965,
};

// Field types.
enum : std::uint16_t { kTypeByte = 1, kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5, kTypeIfd = 13 };

int TypeSize(std::uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE ASCII SBYTE UNDEFINED
    case 3: case 8: return 2;                   // SHORT SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG SLONG FLOAT IFD
    case 5: case 10: case 12: return 8;         // RATIONAL SRATIONAL DOUBLE
    default: return 0;                          // unknown (or BigTIFF only)
  }
}

// Compression codes.
enum : int {
  kCompNone = 1,
  kCompLzw = 5,
  kCompDeflate = 8,
  kCompPackBits = 32773,
  kCompDeflateOld = 32946,
};

// ---------------------------------------------------------------------------
// The file as read: header, bounds-checked numbers in its byte order.

class TiffData {
 public:
  explicit TiffData(ByteView d) : d_(d) {
    if (d.size() < 8) Fail(d.size() >= 4 && IsTiff(d) ? "truncated file" : "not a TIFF file");
    if (d[0] == 'I' && d[1] == 'I') big_ = false;
    else if (d[0] == 'M' && d[1] == 'M') big_ = true;
    else Fail("not a TIFF file");
    const std::uint16_t magic = U16(2);
    if (magic == 43) Fail("BigTIFF is not supported");
    if (magic != 42) Fail("not a TIFF file");
    first_ = U32(4);
  }

  bool Big() const { return big_; }
  std::size_t Size() const { return d_.size(); }
  const std::uint8_t* At(std::size_t at) const { return d_.data() + at; }
  std::uint32_t FirstIfd() const { return first_; }

  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= d_.size() && n <= d_.size() - at; }
  void Need(std::uint64_t at, std::uint64_t n, const char* what = "truncated file") const {
    if (!Has(at, n)) Fail(what);
  }
  ByteView Span(std::uint64_t at, std::uint64_t n, const char* what = "truncated file") const {
    Need(at, n, what);
    return d_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
  }
  std::uint16_t U16(std::uint64_t at) const {
    Need(at, 2);
    const std::uint8_t* p = d_.data() + at;
    return big_ ? static_cast<std::uint16_t>((p[0] << 8) | p[1]) : static_cast<std::uint16_t>((p[1] << 8) | p[0]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    Need(at, 4);
    const std::uint8_t* p = d_.data() + at;
    return big_ ? (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]
                : (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
  }

 private:
  ByteView d_;
  bool big_ = false;
  std::uint32_t first_ = 0;
};

struct Entry {
  std::uint16_t tag = 0, type = 0;
  std::uint32_t count = 0;
  std::uint64_t byteSize = 0;   // count * type size; 0 for an unknown type
  std::uint32_t entryPos = 0;   // where the 12-byte entry starts
  std::uint32_t valuePos = 0;   // where the value bytes are (inline or not)
};

struct Ifd {
  std::vector<Entry> entries;
  std::uint32_t next = 0;
  const Entry* Find(std::uint16_t tag) const {
    for (const Entry& e : entries)
      if (e.tag == tag) return &e;
    return nullptr;
  }
};

// Checks that the directory at `offset` fits in the file; its entry count.
std::uint16_t IfdEntryCount(const TiffData& f, std::uint32_t offset) {
  f.Need(offset, 2, "IFD outside the file");
  const std::uint16_t n = f.U16(offset);
  if (n == 0) Fail("empty IFD");
  f.Need(std::uint64_t(offset) + 2, std::uint64_t(n) * 12 + 4, "truncated file (IFD cut short)");
  return n;
}

Ifd ReadIfd(const TiffData& f, std::uint32_t offset) {
  const std::uint16_t n = IfdEntryCount(f, offset);
  Ifd ifd;
  ifd.entries.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Entry e;
    e.entryPos = offset + 2 + i * 12;
    e.tag = f.U16(e.entryPos);
    e.type = f.U16(e.entryPos + 2);
    e.count = f.U32(e.entryPos + 4);
    e.byteSize = std::uint64_t(e.count) * TypeSize(e.type);
    e.valuePos = e.byteSize <= 4 ? e.entryPos + 8 : f.U32(e.entryPos + 8);
    ifd.entries.push_back(e);
  }
  ifd.next = f.U32(std::uint64_t(offset) + 2 + std::uint64_t(n) * 12);
  return ifd;
}

std::string TagName(std::uint16_t tag) { return "tag " + std::to_string(tag); }

// Integer values of a BYTE, SHORT, LONG or IFD field.
std::vector<std::uint32_t> Values(const TiffData& f, const Entry& e) {
  if (e.type != kTypeByte && e.type != kTypeShort && e.type != kTypeLong && e.type != kTypeIfd)
    Fail(TagName(e.tag) + " has an unexpected type " + std::to_string(e.type));
  f.Need(e.valuePos, e.byteSize, "tag value outside the file");
  std::vector<std::uint32_t> v(e.count);
  const int size = TypeSize(e.type);
  for (std::uint32_t i = 0; i < e.count; ++i) {
    const std::uint64_t at = std::uint64_t(e.valuePos) + std::uint64_t(i) * size;
    v[i] = size == 1 ? *f.At(static_cast<std::size_t>(at)) : size == 2 ? f.U16(at) : f.U32(at);
  }
  return v;
}

std::uint32_t Value(const TiffData& f, const Ifd& ifd, std::uint16_t tag, std::uint32_t fallback) {
  const Entry* e = ifd.Find(tag);
  if (!e) return fallback;
  if (e->count == 0) Fail(TagName(tag) + " has no value");
  if (e->type != kTypeByte && e->type != kTypeShort && e->type != kTypeLong)
    Fail(TagName(tag) + " has an unexpected type " + std::to_string(e->type));
  const int size = TypeSize(e->type);
  f.Need(e->valuePos, static_cast<std::uint64_t>(size), "tag value outside the file");
  return size == 1 ? *f.At(e->valuePos) : size == 2 ? f.U16(e->valuePos) : f.U32(e->valuePos);
}

constexpr std::uint64_t kMaxChainEntries = 1u << 22;

// The offsets of every page's IFD, following the chain from the header.
std::vector<std::uint32_t> WalkChain(const TiffData& f) {
  std::vector<std::uint32_t> pages;
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t entries = 0;
  std::uint32_t off = f.FirstIfd();
  if (off == 0) Fail("the file has no page");
  while (off != 0) {
    if (!seen.insert(off).second) Fail("IFD loop");
    if (pages.size() >= static_cast<std::size_t>(kTiffMaxPages))
      Fail("more than " + std::to_string(kTiffMaxPages) + " pages");
    const std::uint16_t n = IfdEntryCount(f, off);
    // Overlapping IFDs could make reading every page's entries very slow.
    entries += n;
    if (entries > kMaxChainEntries) Fail("too many IFD entries");
    pages.push_back(off);
    off = f.U32(std::uint64_t(off) + 2 + std::uint64_t(n) * 12);
  }
  return pages;
}

// ---------------------------------------------------------------------------
// One page as its tags describe it.

enum class Kind { Grey, Rgb, Palette };

struct Page {
  std::uint32_t width = 0, height = 0;
  int bps = 1, spp = 1;
  int compression = kCompNone;
  int photometric = 1;
  int planar = 1, predictor = 1, fillOrder = 1;
  Kind kind = Kind::Grey;
  int alphaSample = -1;        // index of the sample read as alpha, or -1
  bool associatedAlpha = false;
  bool tiled = false;
  std::uint32_t chunkW = 0, chunkH = 0;  // tile size, or width x rows per strip
  std::vector<std::uint32_t> offsets, counts;
  std::vector<std::uint32_t> colormap;   // BGRA as 0xAARRGGBB, 1 << bps entries
};

// Size and depth only (what ReadTiffParams reports).
void ParseBasics(const TiffData& f, const Ifd& ifd, Page& p) {
  if (!ifd.Find(kImageWidth) || !ifd.Find(kImageLength)) Fail("image width or height missing");
  p.width = Value(f, ifd, kImageWidth, 0);
  p.height = Value(f, ifd, kImageLength, 0);
  p.spp = static_cast<int>(std::min<std::uint32_t>(Value(f, ifd, kSamplesPerPixel, 1), 1u << 16));
  if (p.spp < 1 || p.spp > 64) Fail("unsupported samples per pixel " + std::to_string(p.spp));
  if (const Entry* e = ifd.Find(kBitsPerSample)) {
    if (e->count == 0) Fail("bits per sample missing");
    std::vector<std::uint32_t> bits = Values(f, *e);
    for (std::uint32_t b : bits)
      if (b != bits[0]) Fail("samples of different depths are not supported");
    p.bps = static_cast<int>(std::min<std::uint32_t>(bits[0], 1024));
  }
  if (p.bps < 1) Fail("bits per sample 0");
}

std::string CompressionName(std::uint32_t c) {
  switch (c) {
    case 2: return "CCITT modified Huffman";
    case 3: return "CCITT Group 3 fax";
    case 4: return "CCITT Group 4 fax";
    case 6: case 7: return "JPEG";
    case 34712: return "JPEG 2000";
    case 34925: return "LZMA";
    case 50000: return "Zstandard";
    case 50001: return "WebP";
    default: return std::to_string(c);
  }
}

std::uint8_t Scale16(std::uint32_t v) {  // ImageMagick's 16 to 8 bits: round(v / 257)
  return static_cast<std::uint8_t>(((v + 128) - ((v + 128) >> 8)) >> 8);
}

// Everything needed to decode; refuses what we do not support.
Page ParsePage(const TiffData& f, const Ifd& ifd) {
  Page p;
  ParseBasics(f, ifd, p);
  if (!Image::SizeAllowed(p.width, p.height))
    Fail(Image::SizeRefusal(p.width, p.height));

  p.compression = static_cast<int>(Value(f, ifd, kCompression, kCompNone));
  switch (p.compression) {
    case kCompNone: case kCompLzw: case kCompDeflate: case kCompDeflateOld: case kCompPackBits: break;
    default: Fail("unsupported compression " + CompressionName(static_cast<std::uint32_t>(p.compression)));
  }

  if (const Entry* e = ifd.Find(kSampleFormat)) {
    for (std::uint32_t v : Values(f, *e))
      if (v != 1 && v != 4) Fail(v == 3 ? "floating-point samples are not supported" : "signed samples are not supported");
  }

  const std::uint32_t photometric = Value(f, ifd, kPhotometric, p.spp >= 3 ? 2 : 1);
  p.photometric = static_cast<int>(photometric);
  int baseSamples = 1;
  switch (photometric) {
    case 0: case 1:
      p.kind = Kind::Grey;
      if (p.bps != 1 && p.bps != 2 && p.bps != 4 && p.bps != 8 && p.bps != 16)
        Fail("unsupported grey depth " + std::to_string(p.bps) + " bits");
      break;
    case 2:
      p.kind = Kind::Rgb;
      baseSamples = 3;
      if (p.spp < 3) Fail("RGB with fewer than 3 samples per pixel");
      if (p.bps != 8 && p.bps != 16) Fail("unsupported RGB depth " + std::to_string(p.bps) + " bits per sample");
      break;
    case 3:
      p.kind = Kind::Palette;
      if (p.bps != 1 && p.bps != 2 && p.bps != 4 && p.bps != 8)
        Fail("unsupported palette depth " + std::to_string(p.bps) + " bits");
      break;
    case 4: Fail("transparency masks are not supported");
    case 5: Fail("CMYK is not supported");
    case 6: Fail("YCbCr is not supported");
    case 8: case 9: case 10: Fail("CIE Lab is not supported");
    default: Fail("unsupported photometric interpretation " + std::to_string(photometric));
  }
  if (p.spp > baseSamples) {
    // Like ImageMagick: the first extra sample is alpha; without ExtraSamples
    // only RGB with 4 samples has one.
    if (const Entry* e = ifd.Find(kExtraSamples)) {
      std::vector<std::uint32_t> extra = Values(f, *e);
      if (!extra.empty()) {
        p.alphaSample = baseSamples;
        p.associatedAlpha = extra[0] == 1;
      } else if (p.kind == Kind::Rgb && p.spp == 4) {
        p.alphaSample = 3;
      }
    } else if (p.kind == Kind::Rgb && p.spp == 4) {
      p.alphaSample = 3;
    }
  }

  p.planar = static_cast<int>(Value(f, ifd, kPlanarConfig, 1));
  if (p.planar != 1 && p.planar != 2) Fail("unsupported planar configuration " + std::to_string(p.planar));
  if (p.spp == 1) p.planar = 1;
  p.fillOrder = static_cast<int>(Value(f, ifd, kFillOrder, 1));
  if (p.fillOrder != 1 && p.fillOrder != 2) Fail("unsupported fill order " + std::to_string(p.fillOrder));
  if (p.compression == kCompLzw || p.compression == kCompDeflate || p.compression == kCompDeflateOld) {
    p.predictor = static_cast<int>(Value(f, ifd, kPredictor, 1));
    if (p.predictor == 3) Fail("the floating-point predictor is not supported");
    if (p.predictor != 1 && p.predictor != 2) Fail("unsupported predictor " + std::to_string(p.predictor));
    if (p.predictor == 2 && p.bps != 8 && p.bps != 16)
      Fail("the horizontal predictor with " + std::to_string(p.bps) + "-bit samples is not supported");
  }

  if (p.kind == Kind::Palette) {
    const Entry* e = ifd.Find(kColorMap);
    if (!e) Fail("palette missing");
    std::vector<std::uint32_t> map = Values(f, *e);
    const std::size_t n = std::size_t(1) << p.bps;
    if (map.size() < 3 * n) Fail("palette too short");
    // Like ImageMagick: a palette whose values all stay below 256 holds 8-bit values.
    const bool eightBit = std::all_of(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(3 * n),
                                      [](std::uint32_t v) { return v < 256; });
    p.colormap.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto c = [&](std::size_t k) { return eightBit ? static_cast<int>(map[k]) : Scale16(map[k]); };
      p.colormap[i] = Argb(255, c(i), c(n + i), c(2 * n + i));
    }
  }

  // Chunks: strips or tiles.
  const Entry* offsetsTag = nullptr;
  const Entry* countsTag = nullptr;
  if (ifd.Find(kTileWidth) || ifd.Find(kTileOffsets)) {
    p.tiled = true;
    p.chunkW = Value(f, ifd, kTileWidth, 0);
    p.chunkH = Value(f, ifd, kTileLength, 0);
    if (p.chunkW == 0 || p.chunkH == 0) Fail("tile size missing");
    offsetsTag = ifd.Find(kTileOffsets);
    countsTag = ifd.Find(kTileByteCounts);
    if (!offsetsTag) Fail("tile offsets missing");
  } else {
    p.chunkW = p.width;
    std::uint32_t rps = Value(f, ifd, kRowsPerStrip, p.height);
    if (rps == 0 || rps > p.height) rps = p.height;
    p.chunkH = rps;
    offsetsTag = ifd.Find(kStripOffsets);
    countsTag = ifd.Find(kStripByteCounts);
    if (!offsetsTag) Fail("strip offsets missing");
  }
  const std::uint64_t across = (std::uint64_t(p.width) + p.chunkW - 1) / p.chunkW;
  const std::uint64_t down = (std::uint64_t(p.height) + p.chunkH - 1) / p.chunkH;
  const std::uint64_t planes = p.planar == 2 ? static_cast<std::uint64_t>(p.spp) : 1;
  const std::uint64_t chunks = across * down * planes;
  if (offsetsTag->count < chunks) Fail(p.tiled ? "tile offsets missing" : "strip offsets missing");
  if (chunks > f.Size()) Fail("more strips or tiles than the file can hold");

  // Limits before allocating: a chunk may not exceed the raw picture (or
  // 16 MiB), nor 1 GiB (so that sizes fit 32 bits).
  const std::uint64_t pixelSamples = p.planar == 2 ? 1 : static_cast<std::uint64_t>(p.spp);
  const std::uint64_t rowBytes = (std::uint64_t(p.chunkW) * pixelSamples * p.bps + 7) / 8;
  const std::uint64_t rawBytes =
      (std::uint64_t(p.width) * p.spp * p.bps + 7) / 8 * p.height;
  const std::uint64_t chunkBytes = rowBytes * p.chunkH;
  if (p.chunkW > (1u << 24) || p.chunkH > (1u << 24) || chunkBytes > std::max<std::uint64_t>(rawBytes, 1u << 24) ||
      chunkBytes > Image::kMaxBytes)
    Fail((p.tiled ? "tile size " : "strip size ") + std::to_string(p.chunkW) + " x " + std::to_string(p.chunkH) +
         " not allowed");

  // The bytes each chunk decodes to (a last strip may be shorter).
  auto chunkOut = [&](std::size_t i) {
    if (p.tiled) return chunkBytes;
    const std::uint64_t y0 = (i % down) * p.chunkH;
    return rowBytes * std::min<std::uint64_t>(p.chunkH, p.height - y0);
  };
  p.offsets = Values(f, *offsetsTag);
  p.offsets.resize(static_cast<std::size_t>(chunks));
  if (countsTag) {
    if (countsTag->count < chunks) Fail("byte counts missing");
    p.counts = Values(f, *countsTag);
    p.counts.resize(static_cast<std::size_t>(chunks));
  } else if (p.compression == kCompNone) {
    // Old writers left them out of uncompressed files: the chunk's own size.
    p.counts.resize(static_cast<std::size_t>(chunks));
    for (std::size_t i = 0; i < p.counts.size(); ++i) p.counts[i] = static_cast<std::uint32_t>(chunkOut(i));
  } else {
    Fail("byte counts missing");
  }

  // Every chunk within the file, and enough compressed data for the picture.
  std::uint64_t totalIn = 0, totalOut = 0;
  for (std::size_t i = 0; i < p.offsets.size(); ++i) {
    f.Need(p.offsets[i], p.counts[i], p.tiled ? "tile data outside the file" : "strip data outside the file");
    totalIn += p.counts[i];
    totalOut += chunkOut(i);
  }
  // The best each compression can do: PackBits 2 bytes for 128, Deflate
  // about 1:1032, LZW at most one 12-bit code for ~4000 bytes.
  std::uint64_t ratio = 1;
  if (p.compression == kCompPackBits) ratio = 64;
  else if (p.compression == kCompLzw) ratio = 4096;
  else if (p.compression == kCompDeflate || p.compression == kCompDeflateOld) ratio = 1100;
  if (totalIn < (totalOut + ratio - 1) / ratio)
    Fail("image data too short for a " + std::to_string(p.width) + " x " + std::to_string(p.height) + " picture");
  return p;
}

// ---------------------------------------------------------------------------
// Decompression. Each fills exactly `need` bytes or throws.

void UnpackBits(ByteView in, std::uint8_t* out, std::size_t need) {
  std::size_t ip = 0, op = 0;
  while (op < need && ip < in.size()) {
    const int n = static_cast<std::int8_t>(in[ip++]);
    if (n >= 0) {
      const std::size_t len = static_cast<std::size_t>(n) + 1;
      const std::size_t take = std::min({len, need - op, in.size() - ip});
      std::memcpy(out + op, in.data() + ip, take);
      op += take;
      ip += len;
      if (take < len && op < need) break;
    } else if (n != -128) {
      if (ip >= in.size()) break;
      const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(1 - n), need - op);
      std::memset(out + op, in[ip++], len);
      op += len;
    }
  }
  if (op < need) Fail("PackBits data shorter than needed");
}

// Every string in the table is already in the output: an entry is the
// previous string and the first byte after it, so it is kept as a position
// and a length, and decoding a code copies bytes written earlier.
void LzwDecode(ByteView in, std::uint8_t* out, std::size_t need) {
  if (in.size() >= 2 && in[0] == 0 && (in[1] & 1)) Fail("old-style LZW is not supported");
  constexpr int kClear = 256, kEoi = 257, kMaxCodes = 4096;
  std::size_t start[kMaxCodes];
  std::uint16_t length[kMaxCodes];
  for (int i = 0; i < 258; ++i) length[i] = 1;
  int width = 9, next = 258, prev = -1;
  std::size_t prevPos = 0;
  std::uint32_t bits = 0;
  int nbits = 0;
  std::size_t ip = 0, op = 0;
  while (op < need) {
    while (nbits < width) {
      if (ip >= in.size()) Fail("LZW data shorter than needed");
      bits = (bits << 8) | in[ip++];
      nbits += 8;
    }
    const int code = static_cast<int>((bits >> (nbits - width)) & ((1u << width) - 1));
    nbits -= width;
    if (code == kEoi) break;
    if (code == kClear) {
      width = 9;
      next = 258;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      if (code > 255) Fail("LZW code error");
      prevPos = op;
      out[op++] = static_cast<std::uint8_t>(code);
      prev = code;
      continue;
    }
    if (code > next || (code == next && next >= kMaxCodes)) Fail("LZW code error");
    if (next < kMaxCodes) {
      start[next] = prevPos;
      length[next] = static_cast<std::uint16_t>(length[prev] + 1);
      ++next;
      if (next >= (1 << width) - 1 && width < 12) ++width;
    }
    const std::size_t take = std::min<std::size_t>(length[code], need - op);
    if (code < 256) {
      out[op] = static_cast<std::uint8_t>(code);
    } else {
      const std::uint8_t* src = out + start[code];
      std::uint8_t* dst = out + op;
      if (src + take <= dst) {
        std::memcpy(dst, src, take);
      } else {  // the string just added (code == next): its last byte is its first
        for (std::size_t k = 0; k < take; ++k) dst[k] = src[k];
      }
    }
    prevPos = op;
    op += take;
    prev = code;
  }
  if (op < need) Fail("LZW data shorter than needed");
}

// zlib's inflate, one stream reused for every strip or tile of a page.
class Inflater {
 public:
  Inflater() {
    if (inflateInit(&zs_) != Z_OK) Fail("cannot start the Deflate decoder");
  }
  ~Inflater() { inflateEnd(&zs_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  void Decode(ByteView in, std::uint8_t* out, std::size_t need) {
    if (inflateReset(&zs_) != Z_OK) Fail("cannot start the Deflate decoder");
    zs_.next_in = const_cast<Bytef*>(in.data());
    zs_.avail_in = static_cast<uInt>(in.size());
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(need);
    const int rc = inflate(&zs_, Z_FINISH);
    if (zs_.avail_out > 0)  // what follows the data needed does not matter
      Fail(rc == Z_DATA_ERROR || rc == Z_NEED_DICT ? "Deflate data damaged" : "Deflate data shorter than needed");
  }

 private:
  z_stream zs_{};
};

std::uint8_t ReverseBits(std::uint8_t b) {
  b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// ---------------------------------------------------------------------------
// Samples to BGRA.

class PixelStore {
 public:
  PixelStore(const Page& p, bool big, Image& img) : p_(p), big_(big), img_(img) {
    const int maxRaw = p.bps >= 8 ? 255 : (1 << p.bps) - 1;
    for (int v = 0; v < 256; ++v) {
      const int scaled = p.bps >= 8 ? v : (v <= maxRaw ? v * 255 / maxRaw : 255);
      lut_[v] = static_cast<std::uint8_t>(scaled);
      greyLut_[v] = static_cast<std::uint8_t>(p.photometric == 0 ? 255 - scaled : scaled);
    }
    pixelSamples_ = p.planar == 2 ? 1 : p.spp;
  }

  // Stores n pixels from x0 on row y; `plane` is the sample held by a
  // separate plane (PlanarConfiguration 2), ignored otherwise.
  void Row(const std::uint8_t* src, int plane, int x0, int y, int n) {
    std::uint8_t* dst = img_.Row(y) + static_cast<std::size_t>(x0) * 4;
    if (p_.bps == 8 && p_.planar == 1) {
      const int spp = p_.spp, a = p_.alphaSample;
      switch (p_.kind) {
        case Kind::Rgb:
          for (int i = 0; i < n; ++i, src += spp, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (a >= 0) dst[3] = src[a];
          }
          return;
        case Kind::Grey:
          for (int i = 0; i < n; ++i, src += spp, dst += 4) {
            dst[0] = dst[1] = dst[2] = greyLut_[src[0]];
            if (a >= 0) dst[3] = src[a];
          }
          return;
        case Kind::Palette:
          for (int i = 0; i < n; ++i, src += spp, dst += 4) {
            const std::uint32_t c = p_.colormap[src[0]];
            dst[0] = static_cast<std::uint8_t>(c);
            dst[1] = static_cast<std::uint8_t>(c >> 8);
            dst[2] = static_cast<std::uint8_t>(c >> 16);
            if (a >= 0) dst[3] = src[a];
          }
          return;
      }
    }
    // Any depth, either planar configuration: unpack first.
    const std::size_t count = static_cast<std::size_t>(n) * pixelSamples_;
    raw_.resize(count);
    switch (p_.bps) {
      case 16:
        for (std::size_t i = 0; i < count; ++i, src += 2)
          raw_[i] = big_ ? static_cast<std::uint16_t>((src[0] << 8) | src[1])
                         : static_cast<std::uint16_t>((src[1] << 8) | src[0]);
        break;
      case 8:
        for (std::size_t i = 0; i < count; ++i) raw_[i] = src[i];
        break;
      default: {  // 1, 2 or 4 bits, most significant first
        const int bps = p_.bps, mask = (1 << bps) - 1;
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t bit = i * static_cast<std::size_t>(bps);
          raw_[i] = static_cast<std::uint16_t>((src[bit / 8] >> (8 - bps - static_cast<int>(bit % 8))) & mask);
        }
      }
    }
    const std::uint16_t* s = raw_.data();
    for (int i = 0; i < n; ++i, dst += 4)
      for (int k = 0; k < pixelSamples_; ++k) Apply(dst, p_.planar == 2 ? plane : k, *s++);
  }

  // Associated (premultiplied) alpha to straight alpha.
  void Unpremultiply() {
    for (int y = 0; y < img_.Height(); ++y) {
      std::uint8_t* px = img_.Row(y);
      for (int x = 0; x < img_.Width(); ++x, px += 4) {
        const int a = px[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) px[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (px[c] * 255 + a / 2) / a));
      }
    }
  }

 private:
  std::uint8_t To8(std::uint32_t raw) const { return p_.bps == 16 ? Scale16(raw) : lut_[raw & 0xFF]; }

  void Apply(std::uint8_t* dst, int sample, std::uint32_t raw) const {
    if (sample == p_.alphaSample) {
      dst[3] = To8(raw);
      return;
    }
    switch (p_.kind) {
      case Kind::Grey:
        if (sample == 0) dst[0] = dst[1] = dst[2] = p_.bps == 16 ? (p_.photometric == 0 ? 255 - Scale16(raw) : Scale16(raw))
                                                                  : greyLut_[raw & 0xFF];
        break;
      case Kind::Rgb:
        if (sample < 3) dst[2 - sample] = To8(raw);
        break;
      case Kind::Palette:
        if (sample == 0) {
          const std::uint32_t c = p_.colormap[raw & (p_.colormap.size() - 1)];
          dst[0] = static_cast<std::uint8_t>(c);
          dst[1] = static_cast<std::uint8_t>(c >> 8);
          dst[2] = static_cast<std::uint8_t>(c >> 16);
        }
        break;
    }
  }

  const Page& p_;
  bool big_;
  Image& img_;
  int pixelSamples_ = 1;
  std::uint8_t lut_[256], greyLut_[256];
  std::vector<std::uint16_t> raw_;
};

void UndoPredictor(std::uint8_t* data, std::size_t rows, std::size_t rowBytes, std::size_t pixels, int samples, int bps,
                   bool big) {
  const std::size_t n = pixels * static_cast<std::size_t>(samples);
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data + r * rowBytes;
    if (bps == 8) {
      for (std::size_t i = static_cast<std::size_t>(samples); i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + row[i - static_cast<std::size_t>(samples)]);
    } else {
      const int hi = big ? 0 : 1, lo = big ? 1 : 0;
      for (std::size_t i = static_cast<std::size_t>(samples); i < n; ++i) {
        std::uint8_t* cur = row + 2 * i;
        const std::uint8_t* prv = cur - 2 * static_cast<std::size_t>(samples);
        const unsigned v = ((cur[hi] << 8) | cur[lo]) + ((prv[hi] << 8) | prv[lo]);
        cur[hi] = static_cast<std::uint8_t>(v >> 8);
        cur[lo] = static_cast<std::uint8_t>(v);
      }
    }
  }
}

Image DecodePage(const TiffData& f, std::uint32_t ifdOffset, FileParams* params) {
  const Ifd ifd = ReadIfd(f, ifdOffset);
  const Page p = ParsePage(f, ifd);
  Image img(static_cast<int>(p.width), static_cast<int>(p.height), Argb(255, 0, 0, 0));
  PixelStore store(p, f.Big(), img);

  const std::size_t pixelSamples = p.planar == 2 ? 1 : static_cast<std::size_t>(p.spp);
  const std::size_t rowBytes = (std::size_t(p.chunkW) * pixelSamples * static_cast<std::size_t>(p.bps) + 7) / 8;
  const std::size_t across = (p.width + p.chunkW - 1) / p.chunkW;
  const std::size_t down = (p.height + p.chunkH - 1) / p.chunkH;
  std::vector<std::uint8_t> buf, rawCopy;
  std::unique_ptr<Inflater> inflater;
  for (std::size_t i = 0; i < p.offsets.size(); ++i) {
    const int plane = static_cast<int>(i / (across * down));
    const std::size_t inPlane = i % (across * down);
    const std::uint32_t x0 = static_cast<std::uint32_t>(inPlane % across) * p.chunkW;
    const std::uint32_t y0 = static_cast<std::uint32_t>(inPlane / across) * p.chunkH;
    const std::size_t rows = p.tiled ? p.chunkH : std::min<std::size_t>(p.chunkH, p.height - y0);
    const std::size_t need = rowBytes * rows;

    ByteView in = f.Span(p.offsets[i], p.counts[i]);
    if (p.fillOrder == 2) {
      rawCopy.assign(in.begin(), in.end());
      for (std::uint8_t& b : rawCopy) b = ReverseBits(b);
      in = rawCopy;
    }
    const std::uint8_t* data;
    if (p.compression == kCompNone) {
      if (in.size() < need) Fail(p.tiled ? "tile data shorter than needed" : "strip data shorter than needed");
      data = in.data();
    } else {
      buf.resize(need);
      if (p.compression == kCompLzw) LzwDecode(in, buf.data(), need);
      else if (p.compression == kCompPackBits) UnpackBits(in, buf.data(), need);
      else {
        if (!inflater) inflater = std::make_unique<Inflater>();
        inflater->Decode(in, buf.data(), need);
      }
      if (p.predictor == 2)
        UndoPredictor(buf.data(), rows, rowBytes, p.chunkW, static_cast<int>(pixelSamples), p.bps, f.Big());
      data = buf.data();
    }
    const int n = static_cast<int>(std::min<std::uint32_t>(p.chunkW, p.width - x0));
    const std::size_t visibleRows = std::min<std::size_t>(rows, p.height - y0);
    for (std::size_t r = 0; r < visibleRows; ++r)
      store.Row(data + r * rowBytes, plane, static_cast<int>(x0), static_cast<int>(y0 + r), n);
  }
  if (p.associatedAlpha) store.Unpremultiply();

  if (params) {
    params->FileType = ftTIFF;
    params->Width = static_cast<int>(p.width);
    params->Height = static_cast<int>(p.height);
    params->BitsPerSample = p.bps;
    params->SamplesPerPixel = p.spp;
  }
  return img;
}

// ---------------------------------------------------------------------------
// Writing.

// Output in either byte order (a replaced page keeps its file's order).
class Out {
 public:
  explicit Out(bool big) : big_(big) {}
  bool Big() const { return big_; }
  Bytes& Data() { return d_; }
  std::uint32_t Pos() const {
    if (d_.size() > 0xFFFFFFF0u) Fail("file larger than 4 GiB");
    return static_cast<std::uint32_t>(d_.size());
  }
  void U8(std::uint8_t v) { d_.push_back(v); }
  void U16(std::uint16_t v) { Put(d_, v, big_); }
  void U32(std::uint32_t v) { Put(d_, v, big_); }
  void Append(ByteView b) { d_.insert(d_.end(), b.begin(), b.end()); }
  void Align() {
    if (d_.size() & 1) d_.push_back(0);
  }
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      d_.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (big_ ? 8 * (3 - i) : 8 * i));
  }
  void Header() {
    U8(big_ ? 'M' : 'I');
    U8(big_ ? 'M' : 'I');
    U16(42);
    U32(0);  // first IFD, patched
  }

  static void Put(Bytes& b, std::uint16_t v, bool big) {
    if (big) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  static void Put(Bytes& b, std::uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (big ? 8 * (3 - i) : 8 * i)));
  }

 private:
  bool big_;
  Bytes d_;
};

// An IFD entry to write; `data` is its value in the output's byte order.
struct OutEntry {
  std::uint16_t tag = 0, type = 0;
  std::uint32_t count = 0;
  Bytes data;
};

OutEntry Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& v, bool big) {
  OutEntry e{tag, kTypeShort, static_cast<std::uint32_t>(v.size()), {}};
  for (std::uint16_t x : v) Out::Put(e.data, x, big);
  return e;
}

OutEntry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& v, bool big) {
  OutEntry e{tag, kTypeLong, static_cast<std::uint32_t>(v.size()), {}};
  for (std::uint32_t x : v) Out::Put(e.data, x, big);
  return e;
}

OutEntry Rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den, bool big) {
  OutEntry e{tag, kTypeRational, 1, {}};
  Out::Put(e.data, num, big);
  Out::Put(e.data, den, big);
  return e;
}

OutEntry Ascii(std::uint16_t tag, const std::string& text) {
  OutEntry e{tag, kTypeAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
  e.data.assign(text.begin(), text.end());
  e.data.push_back(0);
  return e;
}

// Writes an IFD (entries sorted by tag) with its long values after it; the
// offset of the IFD. *nextPos receives where its next-IFD offset (0) sits.
std::uint32_t WriteIfd(Out& out, std::vector<OutEntry> entries, std::size_t* nextPos) {
  std::stable_sort(entries.begin(), entries.end(), [](const OutEntry& a, const OutEntry& b) { return a.tag < b.tag; });
  if (entries.empty() || entries.size() > 0xFFFF) Fail("cannot write an IFD of " + std::to_string(entries.size()) + " entries");
  out.Align();
  const std::uint32_t ifdPos = out.Pos();
  std::uint64_t valuePos = std::uint64_t(ifdPos) + 2 + 12 * entries.size() + 4;
  std::vector<std::uint32_t> where(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].data.size() <= 4) continue;
    valuePos += valuePos & 1;
    where[i] = static_cast<std::uint32_t>(valuePos);
    valuePos += entries[i].data.size();
    if (valuePos > 0xFFFFFFF0u) Fail("file larger than 4 GiB");
  }
  out.U16(static_cast<std::uint16_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OutEntry& e = entries[i];
    out.U16(e.tag);
    out.U16(e.type);
    out.U32(e.count);
    if (e.data.size() <= 4) {
      out.Append(e.data);
      for (std::size_t k = e.data.size(); k < 4; ++k) out.U8(0);
    } else {
      out.U32(where[i]);
    }
  }
  *nextPos = out.Data().size();
  out.U32(0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].data.size() <= 4) continue;
    out.Align();
    out.Append(entries[i].data);
  }
  return ifdPos;
}

// The compression of every page we write: Deflate (Adobe, code 8) at zlib's
// default level, with the horizontal predictor for RGB and grey. Measured on
// 3840 x 2160 screen pictures against LZW with the predictor (an LZW encoder
// written for the comparison): 395 KB instead of 813 KB on a flat synthetic
// screen, 847 KB instead of 1386 KB on a text-heavy one, written in 0.12 to
// 0.2 s either way; level 1 was twice as fast but nearly twice as large.
// libtiff, WIC and the usual editors read Deflate; a few old viewers read
// only LZW, and switching back means bringing back an LZW encoder.
constexpr int kWriteCompression = kCompDeflate;
constexpr int kDeflateLevel = 6;

// zlib's deflate, one stream reused for every strip of a page.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&zs_, kDeflateLevel) != Z_OK) Fail("cannot start the Deflate encoder");
  }
  ~Deflater() { deflateEnd(&zs_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  Bytes Encode(const std::uint8_t* data, std::size_t n) {
    if (deflateReset(&zs_) != Z_OK) Fail("Deflate compression failed");
    Bytes out(deflateBound(&zs_, static_cast<uLong>(n)));
    zs_.next_in = const_cast<Bytef*>(data);
    zs_.avail_in = static_cast<uInt>(n);
    zs_.next_out = out.data();
    zs_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&zs_, Z_FINISH) != Z_STREAM_END) Fail("Deflate compression failed");
    out.resize(out.size() - zs_.avail_out);
    return out;
  }

 private:
  z_stream zs_{};
};

enum class WriteMode { Rgb, Rgba, Grey, Palette, Bilevel };

// Writes the strips and the IFD of one picture; the IFD's offset, and
// *nextPos where its next-IFD field sits.
std::uint32_t WritePage(Out& out, const Image& img, const FileParams& params, int pageIndex, int pageCount,
                        std::size_t* nextPos) {
  if (img.Empty()) Fail("cannot write an empty picture");
  const bool big = out.Big();
  const int w = img.Width(), h = img.Height();
  const int reqBits = params.BitsPerSample;
  WriteMode mode = WriteMode::Rgb;
  if (img.HasAlpha()) mode = WriteMode::Rgba;
  else if (params.SamplesPerPixel == 1 && (reqBits == 1 || reqBits == 4 || reqBits == 8))
    mode = reqBits == 8 && img.IsGrey() ? WriteMode::Grey : WriteMode::Palette;

  int spp = 3, bps = 8;
  IndexedImage indexed;
  if (mode == WriteMode::Rgba) spp = 4;
  else if (mode == WriteMode::Grey) spp = 1;
  else if (mode == WriteMode::Palette) {
    spp = 1;
    bps = reqBits;
    indexed = QuantizeImage(img, 1 << bps, false);
    if (indexed.Width != w || indexed.Height != h || indexed.Indices.size() != std::size_t(w) * std::size_t(h) ||
        indexed.Palette.empty() || indexed.Palette.size() > (std::size_t(1) << bps))
      Fail("palette reduction failed");
    for (std::uint8_t v : indexed.Indices)
      if (v >= indexed.Palette.size()) Fail("palette reduction failed");
    // Black and white only: baseline bilevel (BlackIsZero) rather than a
    // 1-bit palette, which fax-minded readers do not all take.
    const bool blackWhite = std::all_of(indexed.Palette.begin(), indexed.Palette.end(), [](std::uint32_t c) {
      return (c & 0xFFFFFF) == 0 || (c & 0xFFFFFF) == 0xFFFFFF;
    });
    if (bps == 1 && blackWhite) {
      mode = WriteMode::Bilevel;
      for (std::uint8_t& v : indexed.Indices) v = (indexed.Palette[v] & 0xFFFFFF) ? 1 : 0;
    }
  }
  const bool predictor = mode == WriteMode::Rgb || mode == WriteMode::Rgba || mode == WriteMode::Grey;
  const std::size_t rowBytes = (std::size_t(w) * spp * bps + 7) / 8;
  const std::size_t rps = std::clamp<std::size_t>(65536 / rowBytes, 1, static_cast<std::size_t>(h));
  const std::size_t strips = (static_cast<std::size_t>(h) + rps - 1) / rps;

  std::vector<std::uint32_t> offsets, counts;
  std::vector<std::uint8_t> raw(rowBytes * rps);
  Deflater deflater;
  for (std::size_t s = 0; s < strips; ++s) {
    const int y0 = static_cast<int>(s * rps);
    const int rows = std::min(static_cast<int>(rps), h - y0);
    std::fill(raw.begin(), raw.end(), 0);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* src = img.Row(y0 + r);
      std::uint8_t* dst = raw.data() + static_cast<std::size_t>(r) * rowBytes;
      switch (mode) {
        case WriteMode::Rgb:
          for (int x = 0; x < w; ++x, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
          }
          break;
        case WriteMode::Rgba:
          for (int x = 0; x < w; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
          }
          break;
        case WriteMode::Grey:
          for (int x = 0; x < w; ++x, src += 4) *dst++ = src[0];
          break;
        case WriteMode::Palette:
        case WriteMode::Bilevel: {
          const std::uint8_t* idx = indexed.Indices.data() + static_cast<std::size_t>(y0 + r) * w;
          for (int x = 0; x < w; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * bps;
            dst[bit / 8] = static_cast<std::uint8_t>(dst[bit / 8] | (idx[x] << (8 - bps - static_cast<int>(bit % 8))));
          }
          break;
        }
      }
      if (predictor) {
        std::uint8_t* row = raw.data() + static_cast<std::size_t>(r) * rowBytes;
        for (std::size_t i = rowBytes; i-- > static_cast<std::size_t>(spp);)
          row[i] = static_cast<std::uint8_t>(row[i] - row[i - static_cast<std::size_t>(spp)]);
      }
    }
    const Bytes packed = deflater.Encode(raw.data(), rowBytes * static_cast<std::size_t>(rows));
    offsets.push_back(out.Pos());
    counts.push_back(static_cast<std::uint32_t>(packed.size()));
    out.Append(packed);
  }

  std::vector<OutEntry> tags;
  if (pageCount > 1) tags.push_back(Longs(kNewSubfileType, {2}, big));  // a page of a multi-page file
  tags.push_back(Longs(kImageWidth, {static_cast<std::uint32_t>(w)}, big));
  tags.push_back(Longs(kImageLength, {static_cast<std::uint32_t>(h)}, big));
  tags.push_back(Shorts(kBitsPerSample, std::vector<std::uint16_t>(static_cast<std::size_t>(spp), static_cast<std::uint16_t>(bps)), big));
  tags.push_back(Shorts(kCompression, {static_cast<std::uint16_t>(kWriteCompression)}, big));
  const std::uint16_t photometric = mode == WriteMode::Grey || mode == WriteMode::Bilevel ? 1  // BlackIsZero
                                    : mode == WriteMode::Palette                          ? 3
                                                                                          : 2;  // RGB
  tags.push_back(Shorts(kPhotometric, {photometric}, big));
  tags.push_back(Longs(kStripOffsets, offsets, big));
  tags.push_back(Shorts(kSamplesPerPixel, {static_cast<std::uint16_t>(spp)}, big));
  tags.push_back(Longs(kRowsPerStrip, {static_cast<std::uint32_t>(rps)}, big));
  tags.push_back(Longs(kStripByteCounts, counts, big));
  tags.push_back(Rational(kXResolution, 96, 1, big));
  tags.push_back(Rational(kYResolution, 96, 1, big));
  tags.push_back(Shorts(kPlanarConfig, {1}, big));
  tags.push_back(Shorts(kResolutionUnit, {2}, big));  // inch
  if (pageCount > 1)
    tags.push_back(Shorts(kPageNumber, {static_cast<std::uint16_t>(pageIndex), static_cast<std::uint16_t>(std::min(pageCount, 0xFFFF))}, big));
  tags.push_back(Ascii(kSoftware, "Vexa Capture"));
  if (predictor) tags.push_back(Shorts(kPredictor, {2}, big));
  if (mode == WriteMode::Palette) {
    const std::size_t n = std::size_t(1) << bps;
    std::vector<std::uint16_t> map(3 * n, 0);
    for (std::size_t i = 0; i < indexed.Palette.size(); ++i) {
      const std::uint32_t c = indexed.Palette[i];
      map[i] = static_cast<std::uint16_t>(RedOf(c) * 257);
      map[n + i] = static_cast<std::uint16_t>(GreenOf(c) * 257);
      map[2 * n + i] = static_cast<std::uint16_t>(BlueOf(c) * 257);
    }
    tags.push_back(Shorts(kColorMap, map, big));
  }
  if (mode == WriteMode::Rgba) tags.push_back(Shorts(kExtraSamples, {2}, big));  // unassociated alpha
  return WriteIfd(out, std::move(tags), nextPos);
}

// ---------------------------------------------------------------------------
// Copying pages of another file, for ReplaceTiffPage0.

class PageCopier {
 public:
  PageCopier(const TiffData& f, Out& out, std::uint64_t budget) : f_(f), out_(out), budget_(budget) {}

  // Copies the IFD at `offset` with everything it points to; its new offset.
  // *nextPos receives where its next-IFD field sits, *oldNext the old value.
  std::uint32_t CopyIfd(std::uint32_t offset, int depth, std::size_t* nextPos, std::uint32_t* oldNext) {
    if (depth > 8) Fail("sub-IFDs nested too deep");
    if (++ifdsCopied_ > 2 * kTiffMaxPages) Fail("too many IFDs");
    const Ifd ifd = ReadIfd(f_, offset);
    const bool big = f_.Big();
    std::map<std::uint16_t, const Entry*> byTag;  // first entry of each tag
    for (const Entry& e : ifd.entries) byTag.emplace(e.tag, &e);
    auto find = [&](std::uint16_t tag) -> const Entry* {
      auto it = byTag.find(tag);
      return it == byTag.end() ? nullptr : it->second;
    };
    std::vector<OutEntry> entries;
    std::uint64_t pending = 0;  // bytes of the entries not written yet
    std::size_t counted = 0;
    for (const Entry& e : ifd.entries) {
      for (; counted < entries.size(); ++counted) pending += entries[counted].data.size() + 12;
      if (out_.Data().size() + pending > budget_) Fail("the file refers to its data too many times");
      if (TypeSize(e.type) == 0) continue;  // unknown type: its size is unknown, it cannot be copied
      switch (e.tag) {
        case kStripOffsets: case kTileOffsets: case kFreeOffsets: {
          const std::uint16_t countTag = e.tag == kStripOffsets ? kStripByteCounts
                                         : e.tag == kTileOffsets ? kTileByteCounts : kFreeByteCounts;
          const Entry* c = find(countTag);
          if (!c) Fail(TagName(e.tag) + " without byte counts");
          const std::vector<std::uint32_t> offs = Values(f_, e), counts = Values(f_, *c);
          if (counts.size() < offs.size()) Fail("byte counts missing");
          std::vector<std::uint32_t> moved(offs.size());
          for (std::size_t i = 0; i < offs.size(); ++i) moved[i] = CopyBlob(offs[i], counts[i]);
          entries.push_back(Longs(e.tag, moved, big));
          break;
        }
        case kJpegIfOffset: {
          const Entry* c = find(kJpegIfLength);
          if (!c || e.count == 0 || c->count == 0) Fail("JPEGInterchangeFormat without its length");
          entries.push_back(Longs(e.tag, {CopyBlob(Values(f_, e)[0], Values(f_, *c)[0])}, big));
          break;
        }
        case kJpegQTables: case kJpegDcTables: case kJpegAcTables: {
          std::vector<std::uint32_t> offs = Values(f_, e);
          for (std::uint32_t& o : offs) {
            std::uint64_t size = 64;
            if (e.tag != kJpegQTables) {  // 16 code counts, then the values they count
              size = 16;
              for (int k = 0; k < 16; ++k) {
                f_.Need(std::uint64_t(o) + k, 1, "JPEG table outside the file");
                size += *f_.At(o + static_cast<std::size_t>(k));
              }
            }
            o = CopyBlob(o, size);
          }
          entries.push_back(Longs(e.tag, offs, big));
          break;
        }
        default:
          if (e.tag == kSubIfds || e.tag == kExifIfd || e.tag == kGpsIfd || e.tag == kInteropIfd || e.type == kTypeIfd) {
            if (e.type == kTypeLong || e.type == kTypeIfd) {
              std::vector<std::uint32_t> offs = Values(f_, e);
              for (std::uint32_t& o : offs) o = o ? CopyChain(o, depth + 1) : 0;
              OutEntry moved = Longs(e.tag, offs, big);
              moved.type = e.type;
              entries.push_back(std::move(moved));
              break;
            }
          }
          // Any other value is copied as it is (same byte order).
          OutEntry copy{e.tag, e.type, e.count, {}};
          const ByteView v = f_.Span(e.valuePos, e.byteSize, "tag value outside the file");
          copy.data.assign(v.begin(), v.end());
          entries.push_back(std::move(copy));
      }
    }
    const std::uint32_t at = WriteIfd(out_, std::move(entries), nextPos);
    CheckBudget();
    *oldNext = ifd.next;
    return at;
  }

 private:
  // A sub-IFD and the IFDs chained after it.
  std::uint32_t CopyChain(std::uint32_t offset, int depth) {
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t first = 0;
    std::size_t prevNext = 0;
    bool havePrev = false;
    while (offset != 0) {
      if (!seen.insert(offset).second) Fail("IFD loop");
      std::size_t nextPos;
      std::uint32_t oldNext;
      const std::uint32_t at = CopyIfd(offset, depth, &nextPos, &oldNext);
      if (havePrev) out_.PatchU32(prevNext, at);
      else first = at;
      prevNext = nextPos;
      havePrev = true;
      offset = oldNext;
    }
    return first;
  }

  // Copies file bytes once, however many times they are referenced.
  std::uint32_t CopyBlob(std::uint64_t offset, std::uint64_t size) {
    if (size == 0) return 0;
    const auto key = std::make_pair(offset, size);
    if (auto it = blobs_.find(key); it != blobs_.end()) return it->second;
    const ByteView b = f_.Span(offset, size, "data outside the file");
    out_.Align();
    const std::uint32_t at = out_.Pos();
    out_.Append(b);
    CheckBudget();
    blobs_[key] = at;
    return at;
  }

  void CheckBudget() const {
    if (out_.Data().size() > budget_) Fail("the file refers to its data too many times");
  }

  const TiffData& f_;
  Out& out_;
  std::uint64_t budget_;
  int ifdsCopied_ = 0;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> blobs_;
};

Bytes WritePages(const std::vector<const Image*>& images, const FileParams& params) {
  if (images.empty()) Fail("no page to write");
  if (images.size() > static_cast<std::size_t>(kTiffMaxPages)) Fail("too many pages");
  Out out(false);
  out.Header();
  std::size_t link = 4;  // the header's first-IFD field, then each IFD's next field
  const int count = static_cast<int>(images.size());
  for (int i = 0; i < count; ++i) {
    std::size_t nextPos;
    const std::uint32_t at = WritePage(out, *images[static_cast<std::size_t>(i)], params, i, count, &nextPos);
    out.PatchU32(link, at);
    link = nextPos;
  }
  return std::move(out.Data());
}

// Runs a public entry point; running out of memory becomes an ImageError.
template <class F>
auto Guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    Fail("not enough memory");
  }
}

}  // namespace

bool IsTiff(ByteView data) {
  if (data.size() < 4) return false;
  const bool ii = data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0;
  const bool mm = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return ii || mm;
}

FileParams ReadTiffParams(ByteView data) {
  return Guarded([&] {
    const TiffData f(data);
    const std::vector<std::uint32_t> pages = WalkChain(f);
    Page p;
    ParseBasics(f, ReadIfd(f, pages[0]), p);
    FileParams params;
    params.FileType = ftTIFF;
    params.Width = static_cast<int>(std::min<std::uint32_t>(p.width, 0x7FFFFFFF));
    params.Height = static_cast<int>(std::min<std::uint32_t>(p.height, 0x7FFFFFFF));
    params.BitsPerSample = p.bps;
    params.SamplesPerPixel = p.spp;
    params.FrameIndex = 0;
    params.ImageCount = static_cast<int>(pages.size());
    return params;
  });
}

Image ReadTiff(ByteView data, FileParams* params, int page) {
  return Guarded([&] {
    const TiffData f(data);
    const std::vector<std::uint32_t> pages = WalkChain(f);
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size())
      Fail("page " + std::to_string(page) + " not found; the file has " + std::to_string(pages.size()) +
           (pages.size() == 1 ? " page" : " pages"));
    FileParams found = params ? *params : FileParams{};
    Image img = DecodePage(f, pages[static_cast<std::size_t>(page)], &found);
    found.FrameIndex = page;
    found.ImageCount = static_cast<int>(pages.size());
    if (params) *params = found;
    return img;
  });
}

std::vector<Image> ReadTiffPages(ByteView data, FileParams* params) {
  return Guarded([&] {
    const TiffData f(data);
    const std::vector<std::uint32_t> pages = WalkChain(f);
    std::vector<Image> images;
    std::uint64_t total = 0;
    FileParams found = params ? *params : FileParams{};
    for (std::size_t i = 0; i < pages.size(); ++i) {
      Image img = DecodePage(f, pages[i], i == 0 ? &found : nullptr);
      total += img.ByteSize();
      if (total > Image::kMaxBytes) Fail("the pages together are too large");
      images.push_back(std::move(img));
    }
    found.FrameIndex = 0;
    found.ImageCount = static_cast<int>(pages.size());
    if (params) *params = found;
    return images;
  });
}

Bytes WriteTiff(const Image& image, const FileParams& params) {
  return Guarded([&] { return WritePages({&image}, params); });
}

Bytes WriteTiffPages(const std::vector<Image>& images, const FileParams& params) {
  return Guarded([&] {
    std::vector<const Image*> pages;
    for (const Image& img : images) pages.push_back(&img);
    return WritePages(pages, params);
  });
}

Bytes ReplaceTiffPage0(ByteView file, const Image& image, const FileParams& params) {
  return Guarded([&] {
    const TiffData f(file);
    const std::vector<std::uint32_t> pages = WalkChain(f);
    Out out(f.Big());
    out.Header();
    std::size_t nextPos;
    const int count = static_cast<int>(pages.size());
    out.PatchU32(4, WritePage(out, image, params, 0, count, &nextPos));
    // The other pages never need more than twice their bytes (SHORT offsets
    // become LONG); more means data referenced again and again.
    PageCopier copier(f, out, out.Data().size() + 2 * std::uint64_t(file.size()) + 65536);
    for (std::size_t i = 1; i < pages.size(); ++i) {
      std::size_t pageNext;
      std::uint32_t oldNext;
      out.PatchU32(nextPos, copier.CopyIfd(pages[i], 0, &pageNext, &oldNext));
      nextPos = pageNext;
    }
    return std::move(out.Data());
  });
}

}  // namespace vexa::img
