#include "imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vexa::img {

namespace {

// One premultiplied pixel B, G, R, A as floats; GCC turns the arithmetic into
// SIMD where the target has it and into plain code elsewhere.
typedef float V4 __attribute__((vector_size(16)));

constexpr double kPi = 3.14159265358979323846;

double Sinc(double x) {
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}

double Kernel(ResampleFilter filter, double x) {
  x = std::fabs(x);
  if (filter == ResampleFilter::Linear) return x < 1 ? 1 - x : 0;
  return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

// For each output position along one axis: the first source position, how
// many follow and their weights (normalised to sum 1).
struct Taps {
  int stride = 1;  // weights per output in `weights`
  int maxCount = 1;
  std::vector<int> start, count;
  std::vector<float> weights;
  int End(int i) const { return start[i] + count[i]; }
  const float* W(int i) const { return weights.data() + static_cast<std::size_t>(i) * stride; }
};

Taps MakeTaps(int srcLen, int dstLen, ResampleFilter filter) {
  Taps t;
  t.start.resize(dstLen);
  t.count.assign(dstLen, 1);
  if (srcLen == dstLen) {
    for (int i = 0; i < dstLen; ++i) t.start[i] = i;
    t.weights.assign(dstLen, 1.0f);
    return t;
  }
  const double scale = static_cast<double>(srcLen) / dstLen;
  const double widen = std::max(scale, 1.0);  // a reduction averages over the source pixels it covers
  const double radius = (filter == ResampleFilter::Linear ? 1.0 : 3.0) * widen;
  t.stride = static_cast<int>(std::ceil(2 * radius)) + 2;
  t.maxCount = 0;
  t.weights.assign(static_cast<std::size_t>(dstLen) * t.stride, 0.0f);
  std::vector<double> w(t.stride);
  for (int i = 0; i < dstLen; ++i) {
    const double center = (i + 0.5) * scale;
    int lo = std::max(0, static_cast<int>(std::floor(center - radius)));
    int hi = std::min(srcLen, static_cast<int>(std::ceil(center + radius)));
    double sum = 0;
    for (int j = lo; j < hi; ++j) sum += w[j - lo] = Kernel(filter, (j + 0.5 - center) / widen);
    int first = 0, last = hi - lo;
    while (first < last && w[first] == 0) ++first;
    while (last > first && w[last - 1] == 0) --last;
    float* out = t.weights.data() + static_cast<std::size_t>(i) * t.stride;
    if (first == last || sum < 1e-9) {  // not reached with these kernels; keeps the nearest pixel
      t.start[i] = std::min(srcLen - 1, static_cast<int>(center));
      out[0] = 1;
    } else {
      t.start[i] = lo + first;
      t.count[i] = last - first;
      for (int k = first; k < last; ++k) out[k - first] = static_cast<float>(w[k] / sum);
    }
    t.maxCount = std::max(t.maxCount, t.count[i]);
  }
  return t;
}

void Premultiply(const std::uint8_t* p, int n, V4* out) {
  for (int x = 0; x < n; ++x, p += 4) {
    const float a = p[3];
    const float m = a * (1.0f / 255.0f);
    out[x] = V4{p[0] * m, p[1] * m, p[2] * m, a};
  }
}

void FilterRow(const V4* line, const Taps& t, int dstLen, V4* out) {
  for (int x = 0; x < dstLen; ++x) {
    const V4* s = line + t.start[x];
    const float* w = t.W(x);
    const int n = t.count[x];
    V4 acc = s[0] * w[0];
    for (int k = 1; k < n; ++k) acc += s[k] * w[k];
    out[x] = acc;
  }
}

std::uint8_t ToByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(static_cast<int>(v + 0.5f));
}

// Back from premultiplied floats to BGRA bytes.
void StorePixel(const V4& v, std::uint8_t* out) {
  const float a = v[3];
  if (a < 0.5f) {
    std::memset(out, 0, 4);
    return;
  }
  const float k = 255.0f / a;
  out[0] = ToByte(v[0] * k);
  out[1] = ToByte(v[1] * k);
  out[2] = ToByte(v[2] * k);
  out[3] = ToByte(a);
}

Image ResampleNearest(const Image& src, int newWidth, int newHeight) {
  Image dst(newWidth, newHeight);
  // The source pixel under each output pixel's centre.
  auto pick = [](int i, int srcLen, int dstLen) {
    return static_cast<int>(std::min<std::int64_t>(srcLen - 1, (2 * static_cast<std::int64_t>(i) + 1) * srcLen /
                                                                   (2 * static_cast<std::int64_t>(dstLen))));
  };
  std::vector<int> xs(newWidth);
  for (int x = 0; x < newWidth; ++x) xs[x] = pick(x, src.Width(), newWidth) * 4;
  for (int y = 0; y < newHeight; ++y) {
    const std::uint8_t* s = src.Row(pick(y, src.Height(), newHeight));
    std::uint8_t* d = dst.Row(y);
    for (int x = 0; x < newWidth; ++x) std::memcpy(d + 4 * x, s + xs[x], 4);
  }
  return dst;
}

// Separable filtering, horizontal first, one source row at a time. Rows of
// the horizontal result go to a small ring buffer read by each output row
// (enlarging) or are added into a small ring of output accumulators
// (reducing), so memory stays a few rows whatever the factors.
Image ResampleFiltered(const Image& src, int newWidth, int newHeight, ResampleFilter filter) {
  const int srcW = src.Width(), srcH = src.Height();
  const Taps th = MakeTaps(srcW, newWidth, filter);
  const Taps tv = MakeTaps(srcH, newHeight, filter);
  Image dst(newWidth, newHeight);

  std::vector<V4> line(srcW == newWidth ? 0 : srcW);
  auto horizontal = [&](int y, V4* out) {
    if (line.empty()) {
      Premultiply(src.Row(y), srcW, out);
    } else {
      Premultiply(src.Row(y), srcW, line.data());
      FilterRow(line.data(), th, newWidth, out);
    }
  };
  const std::size_t rowLen = static_cast<std::size_t>(newWidth);

  if (newHeight >= srcH) {
    const int ringRows = tv.maxCount;
    std::vector<V4> ring(ringRows * rowLen);
    std::vector<const V4*> rows(ringRows);
    int done = 0;  // source rows filtered so far
    for (int y = 0; y < newHeight; ++y) {
      const int s = tv.start[y], n = tv.count[y];
      for (; done < s + n; ++done) horizontal(done, ring.data() + (done % ringRows) * rowLen);
      for (int k = 0; k < n; ++k) rows[k] = ring.data() + ((s + k) % ringRows) * rowLen;
      const float* w = tv.W(y);
      std::uint8_t* out = dst.Row(y);
      for (int x = 0; x < newWidth; ++x) {
        V4 acc = rows[0][x] * w[0];
        for (int k = 1; k < n; ++k) acc += rows[k][x] * w[k];
        StorePixel(acc, out + 4 * x);
      }
    }
    return dst;
  }

  // Reducing: output rows open at source row j are those whose taps cover j.
  int ringRows = 1;
  for (int j = 0, lo = 0, hi = 0; j < srcH; ++j) {
    while (lo < newHeight && tv.End(lo) <= j) ++lo;
    while (hi < newHeight && tv.start[hi] <= j) ++hi;
    ringRows = std::max(ringRows, hi - lo);
  }
  std::vector<V4> acc(ringRows * rowLen, V4{0, 0, 0, 0});
  std::vector<V4> hrow(rowLen);
  for (int j = 0, lo = 0, next = 0; j < srcH; ++j) {
    while (lo < newHeight && tv.End(lo) <= j) ++lo;
    if (lo == newHeight || tv.start[lo] > j) continue;  // no output row uses this source row
    horizontal(j, hrow.data());
    for (int i = lo; i < newHeight && tv.start[i] <= j; ++i) {
      const float w = tv.W(i)[j - tv.start[i]];
      V4* a = acc.data() + (i % ringRows) * rowLen;
      for (std::size_t x = 0; x < rowLen; ++x) a[x] += hrow[x] * w;
    }
    for (; next < newHeight && tv.End(next) - 1 <= j; ++next) {
      V4* a = acc.data() + (next % ringRows) * rowLen;
      std::uint8_t* out = dst.Row(next);
      for (std::size_t x = 0; x < rowLen; ++x) {
        StorePixel(a[x], out + 4 * x);
        a[x] = V4{0, 0, 0, 0};
      }
    }
  }
  return dst;
}

int Proportional(int side, int otherOld, int sideOld) {
  if (side <= 0) throw ImageError("resample: size " + std::to_string(side) + " not allowed");
  if (sideOld <= 0 || otherOld <= 0) throw ImageError("resample: empty picture");
  const std::int64_t v = (2 * static_cast<std::int64_t>(otherOld) * side + sideOld) / (2 * static_cast<std::int64_t>(sideOld));
  // Too large results are refused by Resample.
  return static_cast<int>(std::clamp<std::int64_t>(v, 1, Image::kMaxSide + 1));
}

}  // namespace

Image Resample(const Image& src, int newWidth, int newHeight, ResampleFilter filter) {
  if (src.Empty()) throw ImageError("resample: empty picture");
  if (!Image::SizeAllowed(newWidth, newHeight))
    throw ImageError("resample: size " + std::to_string(newWidth) + " x " + std::to_string(newHeight) +
                     " not allowed");
  if (newWidth == src.Width() && newHeight == src.Height()) return src;
  if (filter == ResampleFilter::Nearest) return ResampleNearest(src, newWidth, newHeight);
  return ResampleFiltered(src, newWidth, newHeight, filter);
}

Image ResampleToWidth(const Image& src, int width, ResampleFilter filter) {
  return Resample(src, width, Proportional(width, src.Height(), src.Width()), filter);
}

Image ResampleToHeight(const Image& src, int height, ResampleFilter filter) {
  return Resample(src, Proportional(height, src.Width(), src.Height()), height, filter);
}

namespace {
// Copies in square tiles so both pictures are walked cache-friendly.
template <typename Map>
Image Rotate(const Image& src, Map map) {
  if (src.Empty()) return Image();
  const int w = src.Width(), h = src.Height();
  Image dst(h, w);
  constexpr int kTile = 32;
  for (int ty = 0; ty < h; ty += kTile)
    for (int tx = 0; tx < w; tx += kTile)
      for (int y = ty; y < std::min(h, ty + kTile); ++y) {
        const std::uint8_t* s = src.Row(y);
        for (int x = tx; x < std::min(w, tx + kTile); ++x) {
          const auto [dx, dy] = map(x, y, w, h);
          std::memcpy(dst.Row(dy) + 4 * static_cast<std::size_t>(dx), s + 4 * static_cast<std::size_t>(x), 4);
        }
      }
  return dst;
}
struct Point {
  int x, y;
};
}  // namespace

Image RotateMinus90(const Image& src) {
  return Rotate(src, [](int x, int y, int, int h) { return Point{h - 1 - y, x}; });
}

Image Rotate90(const Image& src) {
  return Rotate(src, [](int x, int y, int w, int) { return Point{y, w - 1 - x}; });
}

}  // namespace vexa::img
