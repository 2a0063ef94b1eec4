#include "imaging/Quantize.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vexa::img {

namespace {

// Channel weights of the colour distance: green matters most to the eye, blue least.
constexpr int kWr = 3, kWg = 4, kWb = 2;
constexpr std::uint32_t kTransparent = 0;  // palette entry of transparent pixels
// Up to this many distinct colours the palette is built from exact colours,
// beyond it from 6-bit-per-channel cells.
constexpr std::size_t kMaxExactColors = 1 << 16;

int Dist(int r1, int g1, int b1, int r2, int g2, int b2) {
  const int dr = r1 - r2, dg = g1 - g2, db = b1 - b2;
  return kWr * dr * dr + kWg * dg * dg + kWb * db * db;
}

std::uint32_t Opaque(int r, int g, int b) { return Argb(255, r, g, b); }

const std::uint32_t* PixelsOf(const Image& image) { return reinterpret_cast<const std::uint32_t*>(image.Bits()); }

// Nearest palette entry by weighted distance: entries sorted by green, searched
// outwards from the query's green until green alone rules out the rest.
class NearestFinder {
 public:
  // `ids[i]` is what Find returns for colors[i]; colours are 0x..RRGGBB.
  NearestFinder(const std::vector<std::uint32_t>& colors, const std::vector<int>& ids) {
    for (std::size_t i = 0; i < colors.size(); ++i)
      entries_.push_back({RedOf(colors[i]), GreenOf(colors[i]), BlueOf(colors[i]), ids[i]});
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
    std::size_t i = 0;
    for (int g = 0; g < 256; ++g) {
      while (i < entries_.size() && entries_[i].g < g) ++i;
      start_[g] = static_cast<int>(i);
    }
  }
  bool Empty() const { return entries_.empty(); }

  int Find(int r, int g, int b) const {
    int best = INT_MAX, bestId = entries_.empty() ? -1 : entries_[0].id;
    const int n = static_cast<int>(entries_.size());
    for (int i = start_[g]; i < n; ++i) {
      const Entry& e = entries_[i];
      const int dg = e.g - g;
      if (kWg * dg * dg >= best) break;
      const int d = Dist(e.r, e.g, e.b, r, g, b);
      if (d < best) best = d, bestId = e.id;
    }
    for (int i = start_[g] - 1; i >= 0; --i) {
      const Entry& e = entries_[i];
      const int dg = g - e.g;
      if (kWg * dg * dg >= best) break;
      const int d = Dist(e.r, e.g, e.b, r, g, b);
      if (d < best) best = d, bestId = e.id;
    }
    return bestId;
  }

 private:
  struct Entry {
    int r, g, b, id;
  };
  std::vector<Entry> entries_;
  std::array<int, 256> start_{};
};

// Exact colour -> palette index, for at most a few hundred colours.
class ExactTable {
 public:
  ExactTable() { keys_.fill(kEmpty); }
  void Add(std::uint32_t rgb, int index) {
    std::size_t h = Hash(rgb);
    while (keys_[h] != kEmpty) {
      if (keys_[h] == rgb) return;  // first entry of a duplicated colour wins
      h = (h + 1) & (kSize - 1);
    }
    keys_[h] = rgb;
    values_[h] = static_cast<std::int16_t>(index);
  }
  int Find(std::uint32_t rgb) const {
    for (std::size_t h = Hash(rgb);; h = (h + 1) & (kSize - 1)) {
      if (keys_[h] == rgb) return values_[h];
      if (keys_[h] == kEmpty) return -1;
    }
  }

 private:
  static constexpr std::size_t kSize = 1024;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // never an RGB value (top byte is cleared)
  static std::size_t Hash(std::uint32_t v) { return ((v * 2654435761u) >> 16) & (kSize - 1); }
  std::array<std::uint32_t, kSize> keys_;
  std::array<std::int16_t, kSize> values_{};
};

// Median distance (largest channel difference) from a palette entry to its
// nearest neighbour, times 1.5, within 16..255.
int CarriedErrorLimit(const std::vector<std::uint32_t>& colors) {
  if (colors.size() < 2) return 255;
  std::vector<int> nearest;
  for (std::size_t i = 0; i < colors.size(); ++i) {
    int best = 255;
    for (std::size_t j = 0; j < colors.size(); ++j) {
      if (i == j) continue;
      const std::uint32_t a = colors[i], b = colors[j];
      best = std::min(best, std::max({std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                                      std::abs(BlueOf(a) - BlueOf(b))}));
    }
    nearest.push_back(best);
  }
  std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2), nearest.end());
  return std::clamp(nearest[nearest.size() / 2] * 3 / 2, 16, 255);
}

// Maps pixels to a palette of opaque entries, optionally diffusing the error
// (Floyd-Steinberg, serpentine). Pixels equal to an entry take it exactly and
// stop the error there, so flat areas of screen pictures stay clean.
void MapPixels(const Image& image, const std::vector<std::uint32_t>& palette, int transparentIndex,
               bool dither, IndexedImage& out) {
  const int w = image.Width(), h = image.Height();
  out.Width = w;
  out.Height = h;
  out.Palette = palette;
  out.TransparentIndex = transparentIndex;
  out.Indices.assign(static_cast<std::size_t>(w) * h, 0);

  std::vector<std::uint32_t> colors;
  std::vector<int> ids;
  ExactTable exact;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (static_cast<int>(i) == transparentIndex) continue;
    colors.push_back(palette[i] & 0xFFFFFFu);
    ids.push_back(static_cast<int>(i));
    exact.Add(palette[i] & 0xFFFFFFu, static_cast<int>(i));
  }
  const NearestFinder nearest(colors, ids);
  const std::uint8_t transparentByte = static_cast<std::uint8_t>(transparentIndex < 0 ? 0 : transparentIndex);
  const std::uint32_t* px = PixelsOf(image);
  std::uint8_t* idx = out.Indices.data();

  if (nearest.Empty()) {  // only a transparent entry
    std::fill(out.Indices.begin(), out.Indices.end(), transparentByte);
    return;
  }

  if (!dither) {
    // Exact nearest colour; a small direct-mapped cache keeps repeated colours cheap.
    constexpr std::size_t kCache = 1 << 14;
    std::vector<std::uint32_t> cacheKey(kCache, 0xFFFFFFFFu);
    std::vector<std::uint8_t> cacheVal(kCache, 0);
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t p = px[i];
      if (transparentIndex >= 0 && (p >> 24) < 128) {
        idx[i] = transparentByte;
        continue;
      }
      const std::uint32_t rgb = p & 0xFFFFFFu;
      const std::size_t slot = ((rgb * 2654435761u) >> 18) & (kCache - 1);
      if (cacheKey[slot] != rgb) {
        cacheKey[slot] = rgb;
        cacheVal[slot] = static_cast<std::uint8_t>(nearest.Find(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)));
      }
      idx[i] = cacheVal[slot];
    }
    return;
  }

  // Nearest entry for each 6-bit-per-channel cell, filled on first use.
  std::vector<std::int16_t> cellCache(1 << 18, -1);
  std::vector<int> pr(palette.size()), pg(palette.size()), pb(palette.size());
  for (std::size_t i = 0; i < palette.size(); ++i) {
    pr[i] = RedOf(palette[i]);
    pg[i] = GreenOf(palette[i]);
    pb[i] = BlueOf(palette[i]);
  }
  // The carried error is bounded by the usual spacing of the palette: where
  // the palette cannot reach a colour (outside its hull) it would otherwise
  // grow until a far entry shows up.
  const int maxError = CarriedErrorLimit(colors);
  // Errors scaled by 16, one slot of margin on both sides.
  const std::size_t errLen = static_cast<std::size_t>(w + 2) * 3;
  std::vector<int> errRows(errLen * 2, 0);
  int* errCur = errRows.data();
  int* errNext = errCur + errLen;
  std::uint32_t lastRgb = 0xFFFFFFFFu;
  int lastExact = -1;
  for (int y = 0; y < h; ++y) {
    const bool leftToRight = (y & 1) == 0;
    const int dir = leftToRight ? 1 : -1;
    const std::uint32_t* row = px + static_cast<std::size_t>(y) * w;
    std::uint8_t* outRow = idx + static_cast<std::size_t>(y) * w;
    std::fill(errNext, errNext + errLen, 0);
    for (int k = 0; k < w; ++k) {
      const int x = leftToRight ? k : w - 1 - k;
      const std::uint32_t p = row[x];
      int* e = &errCur[static_cast<std::size_t>(x + 1) * 3];
      if (transparentIndex >= 0 && (p >> 24) < 128) {
        outRow[x] = transparentByte;
        continue;
      }
      const std::uint32_t rgb = p & 0xFFFFFFu;
      if (rgb != lastRgb) {
        lastRgb = rgb;
        lastExact = exact.Find(rgb);
      }
      if (lastExact >= 0) {
        outRow[x] = static_cast<std::uint8_t>(lastExact);
        continue;
      }
      auto withError = [maxError](int v, int err) {
        v += std::clamp((err >= 0 ? err + 8 : err - 8) / 16, -maxError, maxError);
        return v < 0 ? 0 : (v > 255 ? 255 : v);
      };
      const int r = withError(RedOf(rgb), e[0]);
      const int g = withError(GreenOf(rgb), e[1]);
      const int b = withError(BlueOf(rgb), e[2]);
      const std::size_t cell = (static_cast<std::size_t>(r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
      int c = cellCache[cell];
      if (c < 0) {
        c = nearest.Find((r & ~3) | 2, (g & ~3) | 2, (b & ~3) | 2);
        cellCache[cell] = static_cast<std::int16_t>(c);
      }
      outRow[x] = static_cast<std::uint8_t>(c);
      const int er = r - pr[c], eg = g - pg[c], eb = b - pb[c];
      int* ahead = &errCur[static_cast<std::size_t>(x + 1 + dir) * 3];
      int* below = &errNext[static_cast<std::size_t>(x + 1) * 3];
      int* belowBehind = &errNext[static_cast<std::size_t>(x + 1 - dir) * 3];
      int* belowAhead = &errNext[static_cast<std::size_t>(x + 1 + dir) * 3];
      ahead[0] += er * 7, ahead[1] += eg * 7, ahead[2] += eb * 7;
      belowBehind[0] += er * 3, belowBehind[1] += eg * 3, belowBehind[2] += eb * 3;
      below[0] += er * 5, below[1] += eg * 5, below[2] += eb * 5;
      belowAhead[0] += er, belowAhead[1] += eg, belowAhead[2] += eb;
    }
    std::swap(errCur, errNext);
  }
}

// A colour of the histogram: one exact colour, or one 6-bit-per-channel cell
// when the picture has too many colours. `rep` is the exact colour most
// frequent in it (a weighted majority vote, whose count is a lower bound).
struct Point {
  int r = 0, g = 0, b = 0;  // mean colour
  std::uint64_t n = 0;
  double sr = 0, sg = 0, sb = 0;  // channel sums
  std::uint32_t rep = 0;
  std::uint64_t repCount = 0;

  void Add(std::uint32_t rgb, std::uint64_t count) {
    n += count;
    sr += static_cast<double>(RedOf(rgb)) * static_cast<double>(count);
    sg += static_cast<double>(GreenOf(rgb)) * static_cast<double>(count);
    sb += static_cast<double>(BlueOf(rgb)) * static_cast<double>(count);
    if (rep == rgb) {
      repCount += count;
    } else if (repCount >= count) {
      repCount -= count;
    } else {
      rep = rgb;
      repCount = count - repCount;
    }
  }
  void Finish() {
    const double d = static_cast<double>(n);
    r = static_cast<int>(sr / d + 0.5), g = static_cast<int>(sg / d + 0.5), b = static_cast<int>(sb / d + 0.5);
  }
  int Channel(int axis) const { return axis == 0 ? r : (axis == 1 ? g : b); }
};

struct Box {
  std::size_t begin, end;
  double n, s[3];
  double sse;  // weighted sum of squared distances of the points to the mean
};

void Measure(Box& box, const std::vector<Point>& pts) {
  constexpr double kW[3] = {kWr, kWg, kWb};
  double q[3] = {0, 0, 0};
  box.n = 0;
  box.s[0] = box.s[1] = box.s[2] = 0;
  for (std::size_t i = box.begin; i < box.end; ++i) {
    const Point& p = pts[i];
    const double n = static_cast<double>(p.n);
    box.n += n;
    box.s[0] += p.sr, box.s[1] += p.sg, box.s[2] += p.sb;
    q[0] += p.sr * p.sr / n, q[1] += p.sg * p.sg / n, q[2] += p.sb * p.sb / n;
  }
  box.sse = 0;
  if (box.end - box.begin < 2) return;
  for (int c = 0; c < 3; ++c) box.sse += kW[c] * (q[c] - box.s[c] * box.s[c] / box.n);
}

// Splits the box where the summed squared error drops most, over the three
// axes. False when it cannot be split.
bool Split(const Box& box, std::vector<Point>& pts, Box& left, Box& right) {
  constexpr double kW[3] = {kWr, kWg, kWb};
  struct Bin {
    double n = 0, s[3] = {0, 0, 0};
  };
  double bestGain = -1;
  int bestAxis = -1, bestCut = -1;
  std::array<Bin, 256> bins;
  for (int axis = 0; axis < 3; ++axis) {
    bins.fill(Bin{});
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Point& p = pts[i];
      Bin& bin = bins[static_cast<std::size_t>(p.Channel(axis))];
      bin.n += static_cast<double>(p.n);
      bin.s[0] += p.sr, bin.s[1] += p.sg, bin.s[2] += p.sb;
    }
    Bin acc;
    for (int cut = 0; cut < 255; ++cut) {  // left holds values <= cut
      if (bins[static_cast<std::size_t>(cut)].n == 0) continue;
      acc.n += bins[static_cast<std::size_t>(cut)].n;
      for (int c = 0; c < 3; ++c) acc.s[c] += bins[static_cast<std::size_t>(cut)].s[c];
      const double rn = box.n - acc.n;
      if (rn <= 0) break;
      double gain = 0;
      for (int c = 0; c < 3; ++c) {
        const double rs = box.s[c] - acc.s[c];
        gain += kW[c] * (acc.s[c] * acc.s[c] / acc.n + rs * rs / rn);
      }
      if (gain > bestGain) bestGain = gain, bestAxis = axis, bestCut = cut;
    }
  }
  if (bestAxis < 0) return false;
  auto mid = std::stable_partition(pts.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                   pts.begin() + static_cast<std::ptrdiff_t>(box.end),
                                   [&](const Point& p) { return p.Channel(bestAxis) <= bestCut; });
  const std::size_t m = static_cast<std::size_t>(mid - pts.begin());
  if (m == box.begin || m == box.end) return false;
  left.begin = box.begin, left.end = m;
  right.begin = m, right.end = box.end;
  Measure(left, pts);
  Measure(right, pts);
  return true;
}

// Palette of at most `count` opaque colours for the histogram points.
std::vector<std::uint32_t> BuildPalette(std::vector<Point>& pts, int count) {
  std::vector<Box> boxes(1);
  boxes[0].begin = 0, boxes[0].end = pts.size();
  Measure(boxes[0], pts);
  while (static_cast<int>(boxes.size()) < count) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].sse > boxes[worst].sse) worst = i;
    if (boxes[worst].sse <= 0) break;
    Box left{}, right{};
    if (!Split(boxes[worst], pts, left, right)) {
      boxes[worst].sse = 0;
      continue;
    }
    boxes[worst] = left;
    boxes.push_back(right);
  }

  std::vector<std::uint32_t> palette;
  for (const Box& box : boxes) {
    auto mean = [&](int c) { return static_cast<int>(box.s[c] / box.n + 0.5); };
    palette.push_back(Opaque(mean(0), mean(1), mean(2)) & 0xFFFFFFu);
  }

  // A few k-means passes over the points, then each entry moves onto the exact
  // colour that dominates its cluster (flat UI colours stay exact).
  const std::size_t k = palette.size();
  std::vector<int> ids(k);
  for (std::size_t i = 0; i < k; ++i) ids[i] = static_cast<int>(i);
  std::vector<int> assign(pts.size());
  for (int pass = 0; pass < 3; ++pass) {
    const NearestFinder nearest(palette, ids);
    std::vector<double> n(k, 0), sr(k, 0), sg(k, 0), sb(k, 0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const Point& p = pts[i];
      const int j = nearest.Find(p.r, p.g, p.b);
      assign[i] = j;
      n[j] += static_cast<double>(p.n);
      sr[j] += p.sr, sg[j] += p.sg, sb[j] += p.sb;
    }
    if (pass == 2) {
      std::vector<std::size_t> top(k, SIZE_MAX);
      for (std::size_t i = 0; i < pts.size(); ++i) {
        std::size_t& t = top[static_cast<std::size_t>(assign[i])];
        if (t == SIZE_MAX || pts[i].repCount > pts[t].repCount) t = i;
      }
      for (std::size_t j = 0; j < k; ++j)
        if (top[j] != SIZE_MAX && static_cast<double>(pts[top[j]].repCount) * 4 >= n[j]) palette[j] = pts[top[j]].rep;
      break;
    }
    for (std::size_t j = 0; j < k; ++j)
      if (n[j] > 0)
        palette[j] = Opaque(static_cast<int>(sr[j] / n[j] + 0.5), static_cast<int>(sg[j] / n[j] + 0.5),
                            static_cast<int>(sb[j] / n[j] + 0.5)) & 0xFFFFFFu;
  }

  // Distinct entries only, as opaque colours.
  std::vector<std::uint32_t> result;
  ExactTable seen;
  for (std::uint32_t c : palette) {
    if (seen.Find(c) >= 0) continue;
    seen.Add(c, 0);
    result.push_back(c | 0xFF000000u);
  }
  return result;
}

// Calls add(rgb, count) for each run of equal opaque colours.
template <class Add, class Skip>
void ForEachRun(const std::uint32_t* px, std::size_t n, Skip&& skip, Add&& add) {
  std::uint32_t run = 0;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (skip(px[i])) continue;
    const std::uint32_t rgb = px[i] & 0xFFFFFFu;
    if (length && rgb == run) {
      ++length;
      continue;
    }
    if (length) add(run, length);
    run = rgb;
    length = 1;
  }
  if (length) add(run, length);
}

}  // namespace

IndexedImage QuantizeImage(const Image& image, int maxColors, bool keepTransparency) {
  maxColors = std::clamp(maxColors, 2, 256);
  IndexedImage out;
  if (image.Empty()) {
    out.Palette = {Argb(255, 0, 0, 0)};
    return out;
  }
  const std::size_t n = static_cast<std::size_t>(image.Width()) * image.Height();
  const std::uint32_t* px = PixelsOf(image);
  auto transparent = [&](std::uint32_t p) { return keepTransparency && (p >> 24) < 128; };

  bool anyTransparent = false;
  if (keepTransparency)
    for (std::size_t i = 0; i < n && !anyTransparent; ++i) anyTransparent = (px[i] >> 24) < 128;
  const int available = maxColors - (anyTransparent ? 1 : 0);

  // Distinct opaque colours, up to what an exact histogram takes.
  std::vector<std::uint32_t> distinct;
  if (n <= kMaxExactColors) {  // small picture: cheaper than the bit set
    for (std::size_t i = 0; i < n; ++i)
      if (!transparent(px[i])) distinct.push_back(px[i] & 0xFFFFFFu);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  } else {
    std::vector<std::uint64_t> seen(1 << 18, 0);  // one bit per RGB value
    std::uint32_t last = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
      if (transparent(px[i])) continue;
      const std::uint32_t rgb = px[i] & 0xFFFFFFu;
      if (rgb == last) continue;
      last = rgb;
      std::uint64_t& word = seen[rgb >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (rgb & 63);
      if (word & bit) continue;
      word |= bit;
      distinct.push_back(rgb);
      if (distinct.size() > kMaxExactColors) break;
    }
  }

  std::vector<std::uint32_t> palette;
  const bool few = static_cast<int>(distinct.size()) <= available;
  if (few) {
    std::sort(distinct.begin(), distinct.end());
    for (std::uint32_t c : distinct) palette.push_back(c | 0xFF000000u);
  } else {
    std::vector<Point> pts;
    if (distinct.size() <= kMaxExactColors) {
      // One point per exact colour.
      std::sort(distinct.begin(), distinct.end());
      std::size_t size = 1;
      while (size < distinct.size() * 2) size <<= 1;
      std::vector<std::uint32_t> keys(size, 0xFFFFFFFFu), slots(size, 0);
      auto slotOf = [&](std::uint32_t rgb) {
        std::size_t h = (rgb * 2654435761u) & (size - 1);
        while (keys[h] != rgb && keys[h] != 0xFFFFFFFFu) h = (h + 1) & (size - 1);
        return h;
      };
      pts.resize(distinct.size());
      for (std::size_t i = 0; i < distinct.size(); ++i) {
        const std::size_t h = slotOf(distinct[i]);
        keys[h] = distinct[i];
        slots[h] = static_cast<std::uint32_t>(i);
      }
      ForEachRun(px, n, transparent, [&](std::uint32_t rgb, std::uint64_t count) {
        pts[slots[slotOf(rgb)]].Add(rgb, count);
      });
    } else {
      // One point per 6-bit-per-channel cell.
      std::vector<Point> cells(1 << 18);
      ForEachRun(px, n, transparent, [&](std::uint32_t rgb, std::uint64_t count) {
        cells[((rgb >> 6) & 0x3F000u) | ((rgb >> 4) & 0xFC0u) | ((rgb >> 2) & 0x3Fu)].Add(rgb, count);
      });
      for (const Point& c : cells)
        if (c.n) pts.push_back(c);
    }
    for (Point& p : pts) p.Finish();
    palette = BuildPalette(pts, available);
  }

  int transparentIndex = -1;
  if (anyTransparent) {
    transparentIndex = static_cast<int>(palette.size());
    palette.push_back(kTransparent);
  }
  if (few) {
    // Few colours: every pixel has its exact entry.
    out.Width = image.Width();
    out.Height = image.Height();
    out.Palette = palette;
    out.TransparentIndex = transparentIndex;
    out.Indices.resize(n);
    ExactTable exact;
    for (std::size_t i = 0; i < distinct.size(); ++i) exact.Add(distinct[i], static_cast<int>(i));
    std::uint32_t last = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (transparent(px[i])) {
        out.Indices[i] = static_cast<std::uint8_t>(transparentIndex);
        continue;
      }
      const std::uint32_t rgb = px[i] & 0xFFFFFFu;
      if (rgb != last) last = rgb, lastIndex = exact.Find(rgb);
      out.Indices[i] = static_cast<std::uint8_t>(lastIndex);
    }
    return out;
  }
  MapPixels(image, palette, transparentIndex, true, out);
  return out;
}

IndexedImage MapToPalette(const Image& image, const std::vector<std::uint32_t>& palette, bool dither) {
  if (palette.empty() || palette.size() > 256) throw ImageError("palette must have 1 to 256 entries");
  IndexedImage out;
  int transparentIndex = -1;
  for (std::size_t i = 0; i < palette.size() && transparentIndex < 0; ++i)
    if (AlphaOf(palette[i]) < 128) transparentIndex = static_cast<int>(i);
  if (image.Empty()) {
    out.Palette = palette;
    out.TransparentIndex = transparentIndex;
    return out;
  }
  MapPixels(image, palette, transparentIndex, dither, out);
  return out;
}

}  // namespace vexa::img
