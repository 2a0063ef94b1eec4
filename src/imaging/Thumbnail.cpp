#include "imaging/Thumbnail.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngIo.h"
#include "imaging/PngCodec.h"

namespace vexa::img {

namespace {

// The source pixels each result pixel covers along one axis, with the share
// of each (partial pixels at both ends), normalised to sum 1. Pixels inside
// the span all have the same share.
struct Coverage {
  std::vector<int> start, count, offset;
  std::vector<float> weights;
  const float* W(int i) const { return weights.data() + offset[static_cast<std::size_t>(i)]; }
};

Coverage MakeCoverage(int srcLen, int dstLen) {
  Coverage c;
  c.start.resize(static_cast<std::size_t>(dstLen));
  c.count.resize(static_cast<std::size_t>(dstLen));
  c.offset.resize(static_cast<std::size_t>(dstLen));
  const double scale = static_cast<double>(srcLen) / dstLen;
  std::vector<double> w;
  for (int i = 0; i < dstLen; ++i) {
    const double a = i * scale, b = std::min<double>(srcLen, (i + 1) * scale);
    const int first = std::min(srcLen - 1, static_cast<int>(a));
    const int last = std::max(first + 1, std::min(srcLen, static_cast<int>(std::ceil(b))));
    w.clear();
    for (int j = first; j < last; ++j) w.push_back(std::max(0.0, std::min<double>(b, j + 1) - std::max<double>(a, j)));
    // Drop the slivers that rounding leaves at either end.
    std::size_t lo = 0, hi = w.size();
    while (hi - lo > 1 && w[lo] < 1e-6) ++lo;
    while (hi - lo > 1 && w[hi - 1] < 1e-6) --hi;
    double sum = 0;
    for (std::size_t k = lo; k < hi; ++k) sum += w[k];
    c.start[i] = first + static_cast<int>(lo);
    c.count[i] = static_cast<int>(hi - lo);
    c.offset[i] = static_cast<int>(c.weights.size());
    for (std::size_t k = lo; k < hi; ++k)
      c.weights.push_back(sum > 0 ? static_cast<float>(w[k] / sum) : 1.0f / static_cast<float>(hi - lo));
  }
  return c;
}

// Sums of B, G, R premultiplied by A (c * a, up to 255 * 255) and of A.
struct Sum4 {
  float b = 0, g = 0, r = 0, a = 0;
  void Add(const Sum4& o, float w) {
    b += o.b * w;
    g += o.g * w;
    r += o.r * w;
    a += o.a * w;
  }
};

// Source rows as they come: our own pictures, or 8-bit PNG rows straight
// from the decoder without a conversion pass.
enum class RowLayout { BGRA, RGBA, RGB };

template <RowLayout L>
constexpr int kPixelBytes = L == RowLayout::RGB ? 3 : 4;

template <RowLayout L>
Sum4 Premultiplied(const std::uint8_t* p) {
  if constexpr (L == RowLayout::RGB) {
    return Sum4{p[2] * 255.0f, p[1] * 255.0f, p[0] * 255.0f, 255.0f};
  } else {
    const float a = p[3];
    const int b = L == RowLayout::BGRA ? 0 : 2;
    return Sum4{p[b] * a, p[1] * a, p[2 - b] * a, a};
  }
}

// The premultiplied sum of n pixels. Opaque runs, the usual case, are added
// two channels to a 32-bit word (16 bits each, safe for 257 pixels).
template <RowLayout L>
Sum4 SumPremultiplied(const std::uint8_t* p, int n) {
  const std::uint8_t* end = p + kPixelBytes<L> * static_cast<std::size_t>(n);
  if constexpr (L == RowLayout::RGB) {
    std::uint64_t b = 0, g = 0, r = 0;
    for (const std::uint8_t* q = p; q < end; q += 3) {
      r += q[0];
      g += q[1];
      b += q[2];
    }
    return Sum4{static_cast<float>(b * 255), static_cast<float>(g * 255), static_cast<float>(r * 255),
                255.0f * static_cast<float>(n)};
  } else {
    std::uint64_t c0 = 0, g = 0, c2 = 0, a = 0;
    for (const std::uint8_t* q = p; q < end;) {
      const int chunk = static_cast<int>(std::min<std::ptrdiff_t>(256, (end - q) / 4));
      std::uint32_t even = 0, odd = 0;
      for (int k = 0; k < chunk; ++k) {
        std::uint32_t v;
        std::memcpy(&v, q + 4 * k, 4);
        even += v & 0x00FF00FFu;
        odd += (v >> 8) & 0x00FF00FFu;
      }
      c0 += even & 0xFFFF;
      c2 += even >> 16;
      g += odd & 0xFFFF;
      a += odd >> 16;
      q += 4 * chunk;
    }
    if (a != 255ull * static_cast<std::uint64_t>(n)) {
      c0 = g = c2 = 0;
      for (const std::uint8_t* q = p; q < end; q += 4) {
        c0 += static_cast<std::uint32_t>(q[0]) * q[3];
        g += static_cast<std::uint32_t>(q[1]) * q[3];
        c2 += static_cast<std::uint32_t>(q[2]) * q[3];
      }
    } else {
      c0 *= 255;
      g *= 255;
      c2 *= 255;
    }
    const std::uint64_t b = L == RowLayout::BGRA ? c0 : c2, r = L == RowLayout::BGRA ? c2 : c0;
    return Sum4{static_cast<float>(b), static_cast<float>(g), static_cast<float>(r), static_cast<float>(a)};
  }
}

std::uint8_t ToByte(float v) { return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5f), 0, 255)); }

// Area averaging fed one source row at a time, so that a decoder can hand
// over its rows without the whole picture ever being held.
class AreaReducer {
 public:
  AreaReducer(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
      : dstWidth_(dstWidth), dstHeight_(dstHeight), cx_(MakeCoverage(srcWidth, dstWidth)),
        acc_(static_cast<std::size_t>(dstWidth) * dstHeight), row_(static_cast<std::size_t>(dstWidth)) {
    // For each source row, the result rows it feeds and its share in each.
    const Coverage cy = MakeCoverage(srcHeight, dstHeight);
    firstTarget_.assign(static_cast<std::size_t>(srcHeight) + 1, 0);
    for (int oy = 0; oy < dstHeight; ++oy)
      for (int k = 0; k < cy.count[oy]; ++k) ++firstTarget_[static_cast<std::size_t>(cy.start[oy] + k) + 1];
    for (int y = 0; y < srcHeight; ++y) firstTarget_[y + 1] += firstTarget_[y];
    targets_.resize(static_cast<std::size_t>(firstTarget_.back()));
    std::vector<int> fill(firstTarget_.begin(), firstTarget_.end() - 1);
    for (int oy = 0; oy < dstHeight; ++oy)
      for (int k = 0; k < cy.count[oy]; ++k) targets_[static_cast<std::size_t>(fill[cy.start[oy] + k]++)] = {oy, cy.W(oy)[k]};
  }

  // Row y of the source; allocates nothing (decoders may jump out around it).
  template <RowLayout L = RowLayout::BGRA>
  void AddRow(int y, const std::uint8_t* row) {
    const int from = firstTarget_[static_cast<std::size_t>(y)], to = firstTarget_[static_cast<std::size_t>(y) + 1];
    if (from == to) return;
    constexpr int bytes = kPixelBytes<L>;
    for (int ox = 0; ox < dstWidth_; ++ox) {
      const int n = cx_.count[ox];
      const float* w = cx_.W(ox);
      const std::uint8_t* p = row + bytes * static_cast<std::size_t>(cx_.start[ox]);
      Sum4 s;
      s.Add(Premultiplied<L>(p), w[0]);
      if (n > 1) s.Add(Premultiplied<L>(p + bytes * static_cast<std::size_t>(n - 1)), w[n - 1]);
      if (n > 2) s.Add(SumPremultiplied<L>(p + bytes, n - 2), w[1]);
      row_[static_cast<std::size_t>(ox)] = s;
    }
    for (int t = from; t < to; ++t) {
      Sum4* out = acc_.data() + static_cast<std::size_t>(targets_[t].row) * dstWidth_;
      for (int ox = 0; ox < dstWidth_; ++ox) out[ox].Add(row_[static_cast<std::size_t>(ox)], targets_[t].weight);
    }
  }

  Image Result() const {
    Image out(dstWidth_, dstHeight_);
    for (int oy = 0; oy < dstHeight_; ++oy) {
      std::uint8_t* p = out.Row(oy);
      const Sum4* s = acc_.data() + static_cast<std::size_t>(oy) * dstWidth_;
      for (int ox = 0; ox < dstWidth_; ++ox, p += 4) {
        if (s[ox].a < 0.5f) continue;  // transparent black
        const float inv = 1.0f / s[ox].a;
        p[0] = ToByte(s[ox].b * inv);
        p[1] = ToByte(s[ox].g * inv);
        p[2] = ToByte(s[ox].r * inv);
        p[3] = ToByte(s[ox].a);
      }
    }
    return out;
  }

 private:
  struct Target {
    int row;
    float weight;
  };
  int dstWidth_, dstHeight_;
  Coverage cx_;
  std::vector<int> firstTarget_;
  std::vector<Target> targets_;
  std::vector<Sum4> acc_, row_;
};

void CheckSize(int w, int h) {
  if (w < 1 || h < 1 || !Image::SizeAllowed(w, h))
    throw ImageError("thumbnail: size " + std::to_string(w) + " x " + std::to_string(h) + " not allowed");
}

// PNG rows straight into the reducer. These phases hold only plain values,
// since libpng may jump back out of any call.
// Header and transforms to 8-bit BGRA; false after an error.
bool PngHeaderPhase(PngIo& ctx, png_structp png, png_infop info, int& width, int& height, bool& interlaced,
                    RowLayout& layout) {
  if (setjmp(ctx.jump)) return false;
  png_set_read_fn(png, &ctx, PngReadBytes);
  png_set_user_limits(png, Image::kMaxSide, Image::kMaxSide);
  static const png_byte unused[] = "iCCP\0iTXt\0tEXt\0zTXt\0";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, 4);
#ifdef PNG_IGNORE_ADLER32
  // Every chunk's CRC is still checked; the stream checksum on top of it
  // costs a tenth of the decoding time.
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // 8-bit colour rows are taken as they are; the rest becomes 8-bit BGRA.
  const int colorType = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (depth == 8 && colorType == PNG_COLOR_TYPE_RGB && !hasTrns) {
    layout = RowLayout::RGB;
  } else if (depth == 8 && colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    layout = RowLayout::RGBA;
  } else {
    layout = RowLayout::BGRA;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_read_update_info(png, info);
  return true;
}

template <RowLayout L>
bool PngRowsPhase(PngIo& ctx, png_structp png, png_infop info, AreaReducer& reducer, int width, int height,
                  std::uint8_t* row) {
  if (setjmp(ctx.jump)) return false;
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * kPixelBytes<L>)
    png_error(png, "unexpected row layout");
  for (int y = 0; y < height; ++y) {
    png_read_row(png, row, nullptr);
    reducer.AddRow<L>(y, row);
  }
  png_read_end(png, nullptr);
  return true;
}

struct PngReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The thumbnail of a non-interlaced PNG file larger than the box, or an
// empty picture when the file is of a kind to read whole.
Image PngThumbnail(ByteView data, int maxWidth, int maxHeight) {
  const FileParams header = ReadPngParams(data);
  if (!Image::SizeAllowed(header.Width, header.Height))
    throw ImageError("PNG: " + Image::SizeRefusal(header.Width, header.Height));
  int w = 0, h = 0;
  FitThumbnailSize(header.Width, header.Height, maxWidth, maxHeight, w, h);
  if (w == header.Width && h == header.Height) return Image();
  PngIo ctx;
  ctx.input = data;
  PngReadStruct s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngOnError, PngOnWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) throw ImageError("PNG: out of memory");
  int width = 0, height = 0;
  bool interlaced = false;
  RowLayout layout = RowLayout::BGRA;
  if (!PngHeaderPhase(ctx, s.png, s.info, width, height, interlaced, layout)) throw ImageError(ctx.message);
  if (width != header.Width || height != header.Height) throw ImageError("PNG: inconsistent header");
  if (interlaced) return Image();
  AreaReducer reducer(width, height, w, h);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  bool ok = false;
  switch (layout) {
    case RowLayout::RGB: ok = PngRowsPhase<RowLayout::RGB>(ctx, s.png, s.info, reducer, width, height, row.data()); break;
    case RowLayout::RGBA: ok = PngRowsPhase<RowLayout::RGBA>(ctx, s.png, s.info, reducer, width, height, row.data()); break;
    case RowLayout::BGRA: ok = PngRowsPhase<RowLayout::BGRA>(ctx, s.png, s.info, reducer, width, height, row.data()); break;
  }
  if (!ok) throw ImageError(ctx.message);
  return reducer.Result();
}

}  // namespace

void FitThumbnailSize(int w, int h, int maxWidth, int maxHeight, int& outWidth, int& outHeight) {
  if (w <= maxWidth && h <= maxHeight) {
    outWidth = w;
    outHeight = h;
    return;
  }
  const std::int64_t w64 = w, h64 = h;
  // The width limits when w / h >= maxWidth / maxHeight; halves round up.
  if (w64 * maxHeight >= h64 * maxWidth) {
    outWidth = maxWidth;
    outHeight = static_cast<int>((h64 * maxWidth * 2 + w64) / (2 * w64));
  } else {
    outHeight = maxHeight;
    outWidth = static_cast<int>((w64 * maxHeight * 2 + h64) / (2 * h64));
  }
  outWidth = std::max(1, outWidth);
  outHeight = std::max(1, outHeight);
}

Image ReduceByArea(const Image& src, int newWidth, int newHeight) {
  if (src.Empty()) throw ImageError("thumbnail: empty picture");
  CheckSize(newWidth, newHeight);
  if (newWidth > src.Width() || newHeight > src.Height())
    throw ImageError("thumbnail: " + std::to_string(newWidth) + " x " + std::to_string(newHeight) +
                     " is larger than the picture");
  if (newWidth == src.Width() && newHeight == src.Height()) return src;
  AreaReducer reducer(src.Width(), src.Height(), newWidth, newHeight);
  for (int y = 0; y < src.Height(); ++y) reducer.AddRow(y, src.Row(y));
  return reducer.Result();
}

Image MakeThumbnail(ByteView fileData, int maxWidth, int maxHeight, TImageFileType hint) {
  if (maxWidth < 1 || maxHeight < 1)
    throw ImageError("thumbnail: box " + std::to_string(maxWidth) + " x " + std::to_string(maxHeight) +
                     " not allowed");
  const TImageFileType type = DetectFileType(fileData, hint);
  if (type == ftJPEG) {
    // The decoder scales by 1/2, 1/4 or 1/8 as it goes, which is most of the
    // reduction at a fraction of the cost of a full decode.
    const FileParams p = ReadJpegParams(fileData);
    int w = 0, h = 0;
    FitThumbnailSize(p.Width, p.Height, maxWidth, maxHeight, w, h);
    const bool smaller = w < p.Width || h < p.Height;
    Image picture = ReadJpeg(fileData, nullptr, smaller ? std::max(w, h) : 0);
    // The decoder rounds its sizes up, so the reduction always has room.
    w = std::min(w, picture.Width());
    h = std::min(h, picture.Height());
    if (picture.Width() == w && picture.Height() == h) return picture;
    return ReduceByArea(picture, w, h);
  }
  if (type == ftPNG) {
    Image t = PngThumbnail(fileData, maxWidth, maxHeight);
    if (!t.Empty()) return t;
  }
  Image picture = ReadImageData(fileData, nullptr, 0, hint);
  if (picture.Empty()) throw ImageError("thumbnail: empty picture");
  int w = 0, h = 0;
  FitThumbnailSize(picture.Width(), picture.Height(), maxWidth, maxHeight, w, h);
  if (w == picture.Width() && h == picture.Height()) return picture;
  return ReduceByArea(picture, w, h);
}

}  // namespace vexa::img
