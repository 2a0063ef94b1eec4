#include "imaging/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include <libdeflate.h>
#include <zlib.h>

#include "core/Parallel.h"
#include "imaging/PngIo.h"
#include "imaging/Quantize.h"

namespace vexa::img {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Header fields straight from IHDR, which must be the first chunk.
FileParams ParseHeader(ByteView data) {
  if (!IsPng(data) || data.size() < 33) throw ImageError("PNG: not a PNG file");
  ByteReader r(data, "PNG");
  r.Seek(8);
  if (r.U32BE() != 13 || r.U32BE() != 0x49484452u) throw ImageError("PNG: missing header chunk");
  FileParams p;
  p.FileType = ftPNG;
  p.Width = static_cast<int>(r.U32BE() & 0x7FFFFFFF);
  p.Height = static_cast<int>(r.U32BE() & 0x7FFFFFFF);
  p.BitsPerSample = r.U8();
  const int colorType = r.U8();
  switch (colorType) {
    case 0: p.SamplesPerPixel = 1; break;  // grey
    case 2: p.SamplesPerPixel = 3; break;  // RGB
    case 3: p.SamplesPerPixel = 1; break;  // palette
    case 4: p.SamplesPerPixel = 2; break;  // grey + alpha
    case 6: p.SamplesPerPixel = 4; break;  // RGBA
    default: throw ImageError("PNG: unknown colour type");
  }
  return p;
}

}  // namespace

bool IsPng(ByteView data) { return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0; }

FileParams ReadPngParams(ByteView data) { return ParseHeader(data); }

namespace {
// Only plain values here: libpng may jump back out of any call.
bool ReadPhase(PngIo& ctx, png_structp png, png_infop info, png_bytep* rows, const FileParams& header,
               std::size_t stride) {
  if (setjmp(ctx.jump)) return false;
  png_set_read_fn(png, &ctx, PngReadBytes);
  png_set_user_limits(png, Image::kMaxSide, Image::kMaxSide);
  // Text and colour-profile chunks are never used; skipping them unread also
  // keeps their decompression, a source of past libpng faults, out of reach.
  static const png_byte unused[] = "iCCP\0iTXt\0tEXt\0zTXt\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, 4);
  png_read_info(png, info);
  if (static_cast<int>(png_get_image_width(png, info)) != header.Width ||
      static_cast<int>(png_get_image_height(png, info)) != header.Height)
    png_error(png, "inconsistent header");
  // Everything becomes 8-bit BGRA.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout");
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}
}  // namespace

Image ReadPng(ByteView data, FileParams* params) {
  const FileParams header = ParseHeader(data);
  if (!Image::SizeAllowed(header.Width, header.Height))
    throw ImageError("PNG: " + Image::SizeRefusal(header.Width, header.Height));
  Image image(header.Width, header.Height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(header.Height));
  for (int y = 0; y < header.Height; ++y) rows[static_cast<std::size_t>(y)] = image.Row(y);

  PngIo ctx;
  ctx.input = data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngOnError, PngOnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && ReadPhase(ctx, png, info, rows.data(), header, image.Stride());
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) throw ImageError(png ? ctx.message : "PNG: out of memory");
  if (params) *params = header;
  return image;
}

namespace {

// Rows in the layout being written: either packed in `pixels` or, for colour,
// converted from the picture's own BGRA rows as they are compressed.
struct Prepared {
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  std::size_t rowBytes = 0;
  Bytes pixels;
  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  const Image* direct = nullptr;
  // Bytes per pixel for the filters (1 below 8 bits).
  std::size_t pixelBytes = 3;
  // Palettes do best unfiltered; everything else gets a filter chosen row
  // by row.
  bool adaptive = true;
};

Prepared Prepare(const Image& image, const FileParams& params) {
  Prepared out;
  const int w = image.Width(), h = image.Height();
  const bool alpha = image.HasAlpha();
  const bool indexed = params.SamplesPerPixel == 1 && !alpha;
  if (indexed && params.BitsPerSample == 8 && image.IsGrey()) {
    out.colorType = PNG_COLOR_TYPE_GRAY;
    out.pixelBytes = 1;
    out.rowBytes = static_cast<std::size_t>(w);
    out.pixels.resize(out.rowBytes * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = image.Row(y);
      std::uint8_t* d = out.pixels.data() + out.rowBytes * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x) d[x] = s[4 * x];
    }
    return out;
  }
  if (indexed || (alpha && params.SamplesPerPixel == 1)) {
    const int bits = params.BitsPerSample == 1 ? 1 : params.BitsPerSample == 4 ? 4 : 8;
    const IndexedImage q = QuantizeImage(image, 1 << bits, alpha);
    out.colorType = PNG_COLOR_TYPE_PALETTE;
    out.bitDepth = bits;
    out.pixelBytes = 1;
    out.adaptive = false;
    for (std::uint32_t c : q.Palette) {
      out.palette.push_back({static_cast<png_byte>(RedOf(c)), static_cast<png_byte>(GreenOf(c)),
                             static_cast<png_byte>(BlueOf(c))});
      out.paletteAlpha.push_back(static_cast<png_byte>(AlphaOf(c)));
    }
    // Only the entries up to the last non-opaque one need a tRNS value.
    while (!out.paletteAlpha.empty() && out.paletteAlpha.back() == 255) out.paletteAlpha.pop_back();
    const int perByte = 8 / bits;
    out.rowBytes = static_cast<std::size_t>((w + perByte - 1) / perByte);
    out.pixels.assign(out.rowBytes * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = q.Indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      std::uint8_t* d = out.pixels.data() + out.rowBytes * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        d[x / perByte] = static_cast<std::uint8_t>(d[x / perByte] | (s[x] << shift));
      }
    }
    return out;
  }
  out.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
  out.pixelBytes = alpha ? 4u : 3u;
  out.rowBytes = static_cast<std::size_t>(w) * out.pixelBytes;
  out.direct = &image;
  return out;
}

// Row y as PNG stores it before filtering; `scratch` holds converted rows.
const std::uint8_t* RawRow(const Prepared& p, int y, std::uint8_t* scratch) {
  if (!p.direct) return p.pixels.data() + p.rowBytes * static_cast<std::size_t>(y);
  const std::uint8_t* s = p.direct->Row(y);
  const int w = p.direct->Width();
  std::uint8_t* d = scratch;
  if (p.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    for (int x = 0; x < w; ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
  } else {
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return scratch;
}

inline std::uint8_t PaethOf(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The filtered byte as a signed distance from zero.
inline unsigned Cost(std::uint8_t v) {
  const std::uint8_t negated = static_cast<std::uint8_t>(-v);
  return v < negated ? v : negated;
}

// The filter of the standard heuristic: the one whose bytes, read as signed,
// add up to the least. One simple loop per filter, so that each vectorises.
int ChooseFilter(std::size_t n, std::size_t bpp, const std::uint8_t* prev, const std::uint8_t* cur) {
  if (n <= bpp) return 0;
  unsigned sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < bpp; ++i) {
    sums[0] += Cost(cur[i]);
    sums[1] += Cost(cur[i]);
    sums[2] += Cost(static_cast<std::uint8_t>(cur[i] - prev[i]));
    sums[3] += Cost(static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1)));
    sums[4] += Cost(static_cast<std::uint8_t>(cur[i] - prev[i]));
  }
  unsigned none = 0, sub = 0, up = 0, average = 0, paeth = 0;
  for (std::size_t i = bpp; i < n; ++i) none += Cost(cur[i]);
  for (std::size_t i = bpp; i < n; ++i) up += Cost(static_cast<std::uint8_t>(cur[i] - prev[i]));
  // Rows that repeat the one above (most of a screen) need no more.
  if (up + sums[2] == 0) return 2;
  for (std::size_t i = bpp; i < n; ++i) sub += Cost(static_cast<std::uint8_t>(cur[i] - cur[i - bpp]));
  for (std::size_t i = bpp; i < n; ++i)
    average += Cost(static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1)));
  for (std::size_t i = bpp; i < n; ++i) {
    const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    paeth += Cost(static_cast<std::uint8_t>(cur[i] - predicted));
  }
  sums[0] += none;
  sums[1] += sub;
  sums[2] += up;
  sums[3] += average;
  sums[4] += paeth;
  int best = 0;
  for (int f = 1; f < 5; ++f)
    if (sums[f] < sums[best]) best = f;
  return best;
}

// Row `cur` under filter `f`, given the row above (zeros for the first).
void ApplyFilter(int f, std::size_t n, std::size_t bpp, const std::uint8_t* prev, const std::uint8_t* cur,
                 std::uint8_t* out) {
  const std::size_t head = bpp < n ? bpp : n;
  switch (f) {
    case 0: std::memcpy(out, cur, n); break;
    case 1:
      std::memcpy(out, cur, head);
      for (std::size_t i = bpp; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
      break;
    default:
      for (std::size_t i = 0; i < head; ++i) out[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
      for (std::size_t i = bpp; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(cur[i] - PaethOf(cur[i - bpp], prev[i], prev[i - bpp]));
      break;
  }
}

// Filter byte and filtered bytes of a row, given the row above (null for
// the first row).
void FilterRow(const Prepared& p, const std::uint8_t* previous, const std::uint8_t* current,
               const std::uint8_t* zeros, std::uint8_t* out) {
  const std::uint8_t* above = previous ? previous : zeros;
  const int f = p.adaptive ? ChooseFilter(p.rowBytes, p.pixelBytes, above, current) : 0;
  out[0] = static_cast<std::uint8_t>(f);
  ApplyFilter(f, p.rowBytes, p.pixelBytes, above, current, out + 1);
}

constexpr std::size_t kWindow = 32768;

// How hard deflate works on a band. Screens (mostly runs and repeats once
// filtered) compress best at level 6 with the default strategy; on photos
// that costs twice the time of level 4 with the strategy for filtered data,
// which gives smaller files there (measured against pnmtopng).
struct Effort {
  int level = 6;
  int strategy = Z_DEFAULT_STRATEGY;
};

Effort EffortFor(const Prepared& p, int first, int end) {
  if (!p.adaptive) return {};
  std::vector<std::uint8_t> above(p.rowBytes), current(p.rowBytes), line(p.rowBytes + 1);
  const std::vector<std::uint8_t> zeros(p.rowBytes, 0);
  std::size_t zero = 0, total = 0;
  // A few rows spread over the band: screens filter to mostly zeros.
  const int samples = std::min(16, end - first);
  for (int i = 0; i < samples; ++i) {
    const int y = first + static_cast<int>(static_cast<long long>(end - first) * i / samples);
    const std::uint8_t* a = y > 0 ? RawRow(p, y - 1, above.data()) : nullptr;
    FilterRow(p, a, RawRow(p, y, current.data()), zeros.data(), line.data());
    zero += static_cast<std::size_t>(std::count(line.begin() + 1, line.end(), 0));
    total += p.rowBytes;
  }
  if (zero * 2 >= total) return {};
  return {4, Z_FILTERED};
}

// One band of rows compressed as raw deflate, primed with the window the
// band before it leaves, so bands joined end to end form one stream (the
// way parallel gzip tools split work) and cost almost nothing in size.
struct Band {
  int first = 0, end = 0;
  bool last = false;
  Bytes deflated;
  uLong adler = 1;
  std::size_t length = 0;
};

void CompressBand(const Prepared& p, Band& band) {
  const std::size_t lineBytes = p.rowBytes + 1;
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(p.rowBytes), std::vector<std::uint8_t>(p.rowBytes)};
  std::vector<std::uint8_t> line(lineBytes);
  const std::vector<std::uint8_t> zeros(p.rowBytes, 0);
  const std::uint8_t* previous = nullptr;
  int slot = 0;
  auto filtered = [&](int y) {
    const std::uint8_t* current = RawRow(p, y, rows[slot].data());
    FilterRow(p, previous, current, zeros.data(), line.data());
    previous = current;
    slot ^= 1;
  };

  const Effort effort = EffortFor(p, band.first, band.end);
  z_stream z{};
  if (deflateInit2(&z, effort.level, Z_DEFLATED, -15, 9, effort.strategy) != Z_OK)
    throw ImageError("PNG: out of memory");
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};

  if (band.first > 0) {
    const int back = static_cast<int>((kWindow + lineBytes - 1) / lineBytes);
    const int from = band.first > back ? band.first - back : 0;
    std::vector<std::uint8_t> window;
    window.reserve(static_cast<std::size_t>(band.first - from) * lineBytes);
    if (from > 0) {
      previous = RawRow(p, from - 1, rows[slot].data());
      slot ^= 1;
    }
    for (int y = from; y < band.first; ++y) {
      filtered(y);
      window.insert(window.end(), line.begin(), line.end());
    }
    const std::size_t keep = window.size() < kWindow ? window.size() : kWindow;
    deflateSetDictionary(&z, window.data() + window.size() - keep, static_cast<uInt>(keep));
  }

  band.deflated.resize(deflateBound(&z, static_cast<uLong>(lineBytes * static_cast<std::size_t>(band.end - band.first))) + 64);
  z.next_out = band.deflated.data();
  z.avail_out = static_cast<uInt>(band.deflated.size());
  auto pump = [&](int flush) {
    for (;;) {
      if (z.avail_out == 0) {
        const std::size_t used = band.deflated.size();
        band.deflated.resize(used * 2);
        z.next_out = band.deflated.data() + used;
        z.avail_out = static_cast<uInt>(band.deflated.size() - used);
      }
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_END) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw ImageError("PNG: compression failed");
      if (z.avail_in == 0 && z.avail_out != 0) return;
    }
  };
  for (int y = band.first; y < band.end; ++y) {
    filtered(y);
    band.adler = adler32(band.adler, line.data(), static_cast<uInt>(lineBytes));
    band.length += lineBytes;
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(lineBytes);
    pump(Z_NO_FLUSH);
  }
  // Every band but the last ends byte-aligned on a non-final block.
  z.avail_in = 0;
  pump(band.last ? Z_FINISH : Z_SYNC_FLUSH);
  band.deflated.resize(band.deflated.size() - z.avail_out);
}

// The zlib stream of the image data, built in bands on every processor.
Bytes CompressInBands(const Prepared& p, int height) {
  const std::size_t total = (p.rowBytes + 1) * static_cast<std::size_t>(height);
  // Small pictures gain nothing from threads.
  const std::size_t minBand = std::size_t{1} << 20;
  int count = ProcessorCount();
  if (count > 8) count = 8;
  if (static_cast<std::size_t>(count) > total / minBand) count = static_cast<int>(total / minBand);
  if (count > height) count = height;
  if (count < 1) count = 1;
  std::vector<Band> bands(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    bands[static_cast<std::size_t>(i)].first = static_cast<int>(static_cast<long long>(height) * i / count);
    bands[static_cast<std::size_t>(i)].end = static_cast<int>(static_cast<long long>(height) * (i + 1) / count);
  }
  bands.back().last = true;
  RunParallel(count, [&](int i) { CompressBand(p, bands[static_cast<std::size_t>(i)]); });

  Bytes out;
  std::size_t size = 6;
  for (const Band& b : bands) size += b.deflated.size();
  out.reserve(size);
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x9C);  // default level, check bits
  uLong adler = 1;
  for (const Band& b : bands) {
    out.insert(out.end(), b.deflated.begin(), b.deflated.end());
    adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
  return out;
}

// Up to this much filtered data, the rows are filtered in bands on every
// processor into one buffer that libdeflate compresses in one call: on one
// core that is about twice as fast as zlib at the same size on screens, and
// three times on photos. libdeflate can neither continue a stream nor end
// one on a block that is not the last, so larger pictures, which would need
// that buffer beside them, go through zlib in bands instead.
std::size_t g_wholeLimit = std::size_t{96} << 20;

Bytes CompressWhole(const Prepared& p, int height) {
  const std::size_t lineBytes = p.rowBytes + 1;
  Bytes filtered(lineBytes * static_cast<std::size_t>(height));
  const int count = std::max(1, std::min({ProcessorCount(), 8, height / 64}));
  RunParallel(count, [&](int i) {
    const int first = static_cast<int>(static_cast<long long>(height) * i / count);
    const int end = static_cast<int>(static_cast<long long>(height) * (i + 1) / count);
    std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(p.rowBytes), std::vector<std::uint8_t>(p.rowBytes)};
    const std::vector<std::uint8_t> zeros(p.rowBytes, 0);
    const std::uint8_t* previous = first > 0 ? RawRow(p, first - 1, rows[1].data()) : nullptr;
    for (int y = first; y < end; ++y) {
      std::vector<std::uint8_t>& slot = rows[static_cast<std::size_t>(y - first) & 1];
      const std::uint8_t* current = RawRow(p, y, slot.data());
      FilterRow(p, previous, current, zeros.data(), filtered.data() + lineBytes * static_cast<std::size_t>(y));
      previous = current;
    }
  });
  struct Compressor {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    ~Compressor() { libdeflate_free_compressor(c); }
  } compressor;
  if (!compressor.c) throw ImageError("PNG: out of memory");
  Bytes out(libdeflate_zlib_compress_bound(compressor.c, filtered.size()));
  const std::size_t size =
      libdeflate_zlib_compress(compressor.c, filtered.data(), filtered.size(), out.data(), out.size());
  if (size == 0) throw ImageError("PNG: compression failed");
  out.resize(size);
  return out;
}

Bytes CompressImageData(const Prepared& p, int height) {
  const std::size_t total = (p.rowBytes + 1) * static_cast<std::size_t>(height);
  return total <= g_wholeLimit ? CompressWhole(p, height) : CompressInBands(p, height);
}

// Only plain values here: libpng may jump back out of any call.
bool WritePhase(PngIo& ctx, png_structp png, png_infop info, const Prepared& prepared, const Bytes& imageData,
                int width, int height) {
  if (setjmp(ctx.jump)) return false;
  png_set_write_fn(png, &ctx, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), prepared.bitDepth,
               prepared.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (prepared.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, const_cast<png_colorp>(prepared.palette.data()), static_cast<int>(prepared.palette.size()));
    if (!prepared.paletteAlpha.empty())
      png_set_tRNS(png, info, const_cast<png_bytep>(prepared.paletteAlpha.data()),
                   static_cast<int>(prepared.paletteAlpha.size()), nullptr);
  }
  png_write_info(png, info);
  // The image data is compressed by us (in parallel); libpng frames it.
  constexpr std::size_t kChunk = 1 << 18;
  static const png_byte idat[5] = "IDAT", iend[5] = "IEND";
  for (std::size_t at = 0; at < imageData.size(); at += kChunk) {
    const std::size_t n = imageData.size() - at < kChunk ? imageData.size() - at : kChunk;
    png_write_chunk(png, idat, imageData.data() + at, n);
  }
  png_write_chunk(png, iend, nullptr, 0);
  return true;
}

}  // namespace

std::size_t SetPngWholeDeflateLimit(std::size_t bytes) {
  const std::size_t old = g_wholeLimit;
  g_wholeLimit = bytes;
  return old;
}

Bytes WritePng(const Image& image, const FileParams& params) {
  if (image.Empty()) throw ImageError("PNG: empty picture");
  const Prepared prepared = Prepare(image, params);
  const Bytes imageData = CompressImageData(prepared, image.Height());
  Bytes out;
  out.reserve(imageData.size() + 1024);

  PngIo ctx;
  ctx.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngOnError, PngOnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = png && info && WritePhase(ctx, png, info, prepared, imageData, image.Width(), image.Height());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  if (!ok) throw ImageError(png ? ctx.message : "PNG: out of memory");
  return out;
}

}  // namespace vexa::img
