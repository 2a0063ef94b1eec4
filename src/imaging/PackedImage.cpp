#include "imaging/PackedImage.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "core/Parallel.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vexa::img {

namespace {

static_assert(std::endian::native == std::endian::little, "alpha is taken as the high byte of a pixel word");

// About 64 bands for a 4K picture: enough for the processors to share the
// work evenly when a photograph in one corner packs far slower than the
// flat areas around it.
constexpr std::size_t kBandBytes = 512 * 1024;
// Only runs of one byte are looked for. After the difference from the row
// above, flat areas and repeated rows are zeros, which runs catch almost as
// well as the full LZ77 search; without that search a 4K desktop packs in two
// thirds of the time for a tenth more bytes, the photographs on it twice as
// fast.
constexpr int kStrategy = Z_RLE;
constexpr std::uint32_t kHigh = 0x80808080u;

std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Byte-wise a - b and a + b, modulo 256 in each byte.
std::uint32_t SubBytes(std::uint32_t a, std::uint32_t b) { return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh); }
std::uint32_t AddBytes(std::uint32_t a, std::uint32_t b) { return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh); }

bool OpaqueRows(const Image& image, int first, int end) {
  const std::size_t n = static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(end - first);
  const std::uint8_t* p = image.Row(first);
  std::uint32_t all = 0xFF000000u;
  for (std::size_t i = 0; i < n; ++i) all &= Load(p + 4 * i);
  return (all & 0xFF000000u) == 0xFF000000u;
}

// Rows are worked on with this many spare bytes after them: pixels are
// written whole (four bytes at a time, sixteen with SSE2).
constexpr std::size_t kSpare = 16;

// A row as stored: its difference from the row above (none for a band's
// first row), three bytes a pixel in an opaque band.
void FilterRow(const std::uint8_t* row, const std::uint8_t* above, int width, bool opaque, std::uint8_t* out) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (!opaque) {
    if (above)
      for (std::size_t i = 0; i < 4 * w; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
    else
      std::memcpy(out, row, 4 * w);
    return;
  }
  std::size_t x = 0;
#ifdef __SSE2__
  // Four pixels at once, each moved down by the alpha bytes before it.
  const __m128i p0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0), p1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0),
                p2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0), p3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
  for (; x + 4 <= w; x += 4) {
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
    if (above) d = _mm_sub_epi8(d, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 4 * x)));
    const __m128i n = _mm_or_si128(_mm_or_si128(_mm_and_si128(d, p0), _mm_srli_si128(_mm_and_si128(d, p1), 1)),
                                   _mm_or_si128(_mm_srli_si128(_mm_and_si128(d, p2), 2), _mm_srli_si128(_mm_and_si128(d, p3), 3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), n);
  }
#endif
  for (; x < w; ++x) Store(out + 3 * x, above ? SubBytes(Load(row + 4 * x), Load(above + 4 * x)) : Load(row + 4 * x));
}

// Back from three bytes a pixel: `above` is the row already restored (none
// for a band's first row).
void WidenRow(const std::uint8_t* in, const std::uint8_t* above, int width, std::uint8_t* row) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::size_t x = 0;
#ifdef __SSE2__
  const __m128i p0 = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0), p1 = _mm_setr_epi32(0, 0x00FFFFFF, 0, 0),
                p2 = _mm_setr_epi32(0, 0, 0x00FFFFFF, 0), p3 = _mm_setr_epi32(0, 0, 0, 0x00FFFFFF);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= w; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
    __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(s, p0), _mm_and_si128(_mm_slli_si128(s, 1), p1)),
                             _mm_or_si128(_mm_and_si128(_mm_slli_si128(s, 2), p2), _mm_and_si128(_mm_slli_si128(s, 3), p3)));
    if (above) v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + 4 * x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * x), _mm_or_si128(v, alpha));
  }
#endif
  for (; x < w; ++x) {
    const std::uint32_t d = Load(in + 3 * x) & 0x00FFFFFFu;
    Store(row + 4 * x, (above ? AddBytes(d, Load(above + 4 * x)) : d) | 0xFF000000u);
  }
}

struct Deflater {
  z_stream z{};
  Deflater() {
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, kStrategy) != Z_OK) throw ImageError("not enough memory to pack the picture");
  }
  ~Deflater() { deflateEnd(&z); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
};

struct Inflater {
  z_stream z{};
  Inflater() {
    if (inflateInit2(&z, -15) != Z_OK) throw ImageError("not enough memory to unpack the picture");
  }
  ~Inflater() { inflateEnd(&z); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// Threads for `bands` bands: small pictures are not worth starting one.
int Workers(std::size_t bands) {
  return static_cast<int>(std::min<std::size_t>({bands, static_cast<std::size_t>(std::max(ProcessorCount(), 1)), 8}));
}

}  // namespace

PackedImage::PackedImage(const Image& image) {
  if (image.Empty()) return;
  const int width = image.Width(), height = image.Height();
  const int rows = static_cast<int>(std::max<std::size_t>(1, kBandBytes / image.Stride()));
  std::vector<Band> bands;
  for (int first = 0; first < height; first += rows) {
    Band b;
    b.First = first;
    b.End = std::min(height, first + rows);
    bands.push_back(b);
  }
  std::vector<Bytes> packed(bands.size());

  std::atomic<std::size_t> next{0};
  RunParallel(Workers(bands.size()), [&](int) {
    Deflater d;
    Bytes line(image.Stride() + kSpare);
    const uLong most = static_cast<uLong>(image.Stride() * static_cast<std::size_t>(rows));
    Bytes out(deflateBound(&d.z, most));
    for (std::size_t i; (i = next++) < bands.size();) {
      Band& b = bands[i];
      b.Opaque = OpaqueRows(image, b.First, b.End);
      const std::size_t lineBytes = static_cast<std::size_t>(width) * (b.Opaque ? 3 : 4);
      if (deflateReset(&d.z) != Z_OK) throw ImageError("packing the picture failed");
      d.z.next_out = out.data();
      d.z.avail_out = static_cast<uInt>(out.size());
      for (int y = b.First; y < b.End; ++y) {
        FilterRow(image.Row(y), y > b.First ? image.Row(y - 1) : nullptr, width, b.Opaque, line.data());
        d.z.next_in = line.data();
        d.z.avail_in = static_cast<uInt>(lineBytes);
        // The output holds the bound for the whole band: every row goes in at once.
        const int rc = deflate(&d.z, y + 1 == b.End ? Z_FINISH : Z_NO_FLUSH);
        if (rc != (y + 1 == b.End ? Z_STREAM_END : Z_OK) || d.z.avail_in != 0)
          throw ImageError("packing the picture failed");
      }
      packed[i].assign(out.data(), d.z.next_out);
    }
  });

  std::size_t total = 0;
  for (const Bytes& p : packed) total += p.size();
  data_.reserve(total);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    bands[i].Offset = data_.size();
    bands[i].Size = packed[i].size();
    data_.insert(data_.end(), packed[i].begin(), packed[i].end());
    Bytes().swap(packed[i]);
  }
  bands_ = std::move(bands);
  width_ = width;
  height_ = height;
}

Image PackedImage::Unpack() const {
  if (Empty()) return Image();
  Image image(width_, height_);
  const std::size_t w = static_cast<std::size_t>(width_), stride = image.Stride();
  std::size_t rows = 0;
  for (const Band& b : bands_) rows = std::max(rows, static_cast<std::size_t>(b.End - b.First));

  std::atomic<std::size_t> next{0};
  RunParallel(Workers(bands_.size()), [&](int) {
    Inflater f;
    Bytes narrow;  // an opaque band's three-byte pixels
    for (std::size_t i; (i = next++) < bands_.size();) {
      const Band& b = bands_[i];
      const std::size_t n = static_cast<std::size_t>(b.End - b.First);
      if (inflateReset(&f.z) != Z_OK) throw ImageError("unpacking the picture failed");
      f.z.next_in = const_cast<Bytef*>(data_.data() + b.Offset);
      f.z.avail_in = static_cast<uInt>(b.Size);
      std::uint8_t* into = image.Row(b.First);
      if (b.Opaque) {
        if (narrow.empty()) narrow.resize(3 * w * rows + kSpare);
        into = narrow.data();
      }
      f.z.next_out = into;
      f.z.avail_out = static_cast<uInt>((b.Opaque ? 3 * w : stride) * n);
      if (inflate(&f.z, Z_FINISH) != Z_STREAM_END || f.z.avail_out != 0 || f.z.avail_in != 0)
        throw ImageError("packed picture damaged");

      if (!b.Opaque) {
        for (int y = b.First + 1; y < b.End; ++y) {
          std::uint8_t* row = image.Row(y);
          const std::uint8_t* above = image.Row(y - 1);
          for (std::size_t k = 0; k < stride; ++k) row[k] = static_cast<std::uint8_t>(row[k] + above[k]);
        }
        continue;
      }
      for (int y = b.First; y < b.End; ++y)
        WidenRow(narrow.data() + 3 * w * static_cast<std::size_t>(y - b.First), y > b.First ? image.Row(y - 1) : nullptr,
                 width_, image.Row(y));
    }
  });
  return image;
}

}  // namespace vexa::img
