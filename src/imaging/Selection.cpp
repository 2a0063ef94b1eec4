#include "imaging/Selection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexa::img {

namespace {

// Floor of a / b for b > 0, whatever the sign of a.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A double clamped into [lo, hi] before it becomes an int, so that shapes far
// outside the picture never overflow the conversion.
int ClampToInt(double v, int lo, int hi) { return static_cast<int>(std::clamp(v, double(lo), double(hi))); }

// The smallest rectangle holding both; an empty one adds nothing.
PixRect Union(const PixRect& a, const PixRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// Per channel (B, G, R, A), the lowest and highest value within the wand's
// tolerance of the seed colour.
struct ColorWindow {
  std::uint8_t Lo[4], Hi[4];
};

ColorWindow WindowAround(const std::uint8_t* seed, int tolerance) {
  ColorWindow w;
  for (int c = 0; c < 4; ++c) {
    w.Lo[c] = static_cast<std::uint8_t>(std::max(seed[c] - tolerance, 0));
    w.Hi[c] = static_cast<std::uint8_t>(std::min(seed[c] + tolerance, 255));
  }
  return w;
}

// out[x] = 255 when pixel x of the row lies in the window, 0 otherwise.
void MatchRow(const std::uint8_t* src, int width, const ColorWindow& win, std::uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  // Four pixels per vector: a channel is out when it is below Lo or above Hi,
  // which the saturating subtractions turn into a non-zero byte.
  std::int32_t lo32, hi32;
  std::memcpy(&lo32, win.Lo, 4);
  std::memcpy(&hi32, win.Hi, 4);
  const __m128i lo = _mm_set1_epi32(lo32), hi = _mm_set1_epi32(hi32), zero = _mm_setzero_si128();
  auto inside = [&](const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cmpeq_epi32(_mm_or_si128(_mm_subs_epu8(lo, v), _mm_subs_epu8(v, hi)), zero);
  };
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = src + 4 * x;
    const __m128i a = _mm_packs_epi32(inside(p), inside(p + 16));
    const __m128i b = _mm_packs_epi32(inside(p + 32), inside(p + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi16(a, b));
  }
#endif
  for (; x < width; ++x) {
    const std::uint8_t* p = src + 4 * x;
    bool in = true;
    for (int c = 0; c < 4; ++c) in &= p[c] >= win.Lo[c] && p[c] <= win.Hi[c];
    out[x] = in ? 255 : 0;
  }
}

// Eight bytes as one number, the first byte lowest whatever the machine.
std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The first non-zero byte of row[from, to), or `to`. Eight bytes at a time,
// not memchr: some C runtimes go byte by byte.
int NextSet(const std::uint8_t* row, int from, int to) {
  for (; from + 8 <= to; from += 8)
    if (const std::uint64_t v = Load64(row + from)) return from + std::countr_zero(v) / 8;
  while (from < to && !row[from]) ++from;
  return from;
}

// Scanline flood fill for the connected magic wand. `cand_` holds 255 for a
// matching pixel not reached yet; rows are matched when the fill first comes
// near them, so a small area costs little on a large picture. Reached pixels
// turn 0 in cand_ and 255 in the mask. No recursion: pending runs go on a stack.
class ConnectedFill {
 public:
  ConnectedFill(const Image& picture, const ColorWindow& window, std::uint8_t* mask)
      : picture_(picture),
        window_(window),
        mask_(mask),
        w_(picture.Width()),
        h_(picture.Height()),
        cand_(new std::uint8_t[static_cast<std::size_t>(w_) * h_]),
        ready_(static_cast<std::size_t>(h_), 0) {}

  // Fills from (x, y); returns the bounding box of the reached pixels.
  PixRect Run(int x, int y) {
    FillRun(y, x, CandRow(y), 0, 0, 0);  // the seed's run looks both ways
    while (!stack_.empty()) {
      const Span s = stack_.back();
      stack_.pop_back();
      if (s.Dir == 0) {
        Scan(s.Y - 1, s.Left, s.Right, s);
        Scan(s.Y + 1, s.Left, s.Right, s);
      } else {
        // Onward in full; back toward the run it came from only past that
        // run's ends, the rest being taken already.
        Scan(s.Y + s.Dir, s.Left, s.Right, s);
        Scan(s.Y - s.Dir, s.Left, std::min(s.FromLeft, s.Right), s);
        Scan(s.Y - s.Dir, std::max(s.FromRight, s.Left), s.Right, s);
      }
    }
    return box_;
  }

 private:
  // A filled run, reached from row Y - Dir where [FromLeft, FromRight) was filled.
  struct Span {
    int Y, Left, Right, Dir, FromLeft, FromRight;
  };

  // Takes every run of candidates of row ny that touches [from, to).
  void Scan(int ny, int from, int to, const Span& parent) {
    if (from >= to || ny < 0 || ny >= h_) return;
    std::uint8_t* row = CandRow(ny);
    for (int nx = NextSet(row, from, to); nx < to; nx = NextSet(row, nx, to))
      nx = FillRun(ny, nx, row, ny - parent.Y, parent.Left, parent.Right);
  }

  std::uint8_t* CandRow(int y) {
    std::uint8_t* row = cand_.get() + static_cast<std::size_t>(y) * w_;
    if (!ready_[static_cast<std::size_t>(y)]) {
      MatchRow(picture_.Row(y), w_, window_, row);
      ready_[static_cast<std::size_t>(y)] = 1;
    }
    return row;
  }

  // Takes the whole run of candidates through x (a candidate) in row y and
  // returns its exclusive right end. Eight bytes at a time across flat areas.
  int FillRun(int y, int x, std::uint8_t* row, int dir, int fromLeft, int fromRight) {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    int left = x, right = x + 1;
    while (left >= 8 && Load64(row + left - 8) == kAll) left -= 8;
    while (left > 0 && row[left - 1]) --left;
    while (right + 8 <= w_ && Load64(row + right) == kAll) right += 8;
    while (right < w_ && row[right]) ++right;
    const auto n = static_cast<std::size_t>(right - left);
    std::memset(row + left, 0, n);
    std::memset(mask_ + static_cast<std::size_t>(y) * w_ + left, 255, n);
    box_ = Union(box_, {left, y, right, y + 1});
    stack_.push_back({y, left, right, dir, fromLeft, fromRight});
    return right;
  }

  const Image& picture_;
  ColorWindow window_;
  std::uint8_t* mask_;
  int w_, h_;
  std::unique_ptr<std::uint8_t[]> cand_;  // left uninitialised: rows are written before they are read
  std::vector<std::uint8_t> ready_;
  std::vector<Span> stack_;
  PixRect box_;
};

// Every pixel of the picture within the window joins the mask; rows are shared
// among the processors. Returns the bounding box of the matching pixels.
PixRect MatchEverywhere(const Image& picture, const ColorWindow& window, std::uint8_t* mask) {
  const int w = picture.Width(), h = picture.Height();
  const int jobs = std::clamp(h / 64, 1, vexa::ProcessorCount());
  std::vector<PixRect> boxes(static_cast<std::size_t>(jobs));
  vexa::RunParallel(jobs, [&](int job) {
    std::vector<std::uint8_t> match(static_cast<std::size_t>(w));
    PixRect b;
    for (int y = static_cast<int>(std::int64_t{h} * job / jobs); y < static_cast<int>(std::int64_t{h} * (job + 1) / jobs);
         ++y) {
      MatchRow(picture.Row(y), w, window, match.data());
      const int left = NextSet(match.data(), 0, w);
      if (left == w) continue;
      int right = w;
      while (!match[static_cast<std::size_t>(right - 1)]) --right;
      std::uint8_t* m = mask + static_cast<std::size_t>(y) * w;
      for (int x = left; x < right; ++x) m[x] |= match[static_cast<std::size_t>(x)];
      b = Union(b, {left, y, right, y + 1});
    }
    boxes[static_cast<std::size_t>(job)] = b;
  });
  PixRect all;
  for (const PixRect& b : boxes) all = Union(all, b);
  return all;
}

}  // namespace

void Selection::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  mask_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  box_ = {};
}

void Selection::Clear() {
  if (!box_.Empty()) {
    for (int y = box_.Top; y < box_.Bottom; ++y)
      std::memset(mask_.data() + static_cast<std::size_t>(y) * width_ + box_.Left, 0,
                  static_cast<std::size_t>(box_.Width()));
  }
  box_ = {};
}

bool Selection::Contains(int x, int y) const {
  if (x < box_.Left || x >= box_.Right || y < box_.Top || y >= box_.Bottom) return false;
  return mask_[static_cast<std::size_t>(y) * width_ + x] != 0;
}

bool Selection::IsRectangular() const {
  for (int y = box_.Top; y < box_.Bottom; ++y) {
    const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * width_;
    for (int x = box_.Left; x < box_.Right; ++x)
      if (!row[x]) return false;
  }
  return true;
}

void Selection::SelectRect(PixRect r, SelectOp op) {
  if (op == SelectOp::Replace) Clear();
  r.Left = std::clamp(r.Left, 0, width_);
  r.Right = std::clamp(r.Right, 0, width_);
  r.Top = std::clamp(r.Top, 0, height_);
  r.Bottom = std::clamp(r.Bottom, 0, height_);
  if (r.Empty()) return;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memset(mask_.data() + static_cast<std::size_t>(y) * width_ + r.Left, 255, static_cast<std::size_t>(r.Width()));
  if (box_.Empty()) {
    box_ = r;
  } else {
    box_ = {std::min(box_.Left, r.Left), std::min(box_.Top, r.Top), std::max(box_.Right, r.Right),
            std::max(box_.Bottom, r.Bottom)};
  }
}

void Selection::Invert() {
  for (auto& m : mask_) m = m ? 0 : 255;
  UpdateBox();
}

void Selection::UpdateBox() { box_ = BoxWithin({0, 0, width_, height_}); }

PixRect Selection::BoxWithin(PixRect area) const {
  PixRect b{area.Right, area.Bottom, area.Left, area.Top};
  for (int y = area.Top; y < area.Bottom; ++y) {
    const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * width_;
    const std::uint8_t* first =
        std::find_if(row + area.Left, row + area.Right, [](std::uint8_t v) { return v != 0; });
    if (first == row + area.Right) continue;
    const int left = static_cast<int>(first - row);
    int right = area.Right;
    while (!row[right - 1]) --right;
    b.Left = std::min(b.Left, left);
    b.Right = std::max(b.Right, right);
    b.Top = std::min(b.Top, y);
    b.Bottom = y + 1;
  }
  return b.Right > b.Left ? b : PixRect{};
}

void Selection::GrowBox(const PixRect& r) { box_ = Union(box_, r); }

void Selection::SelectEllipse(PixRect box, SelectOp op) {
  if (op == SelectOp::Replace) Clear();
  if (box.Empty()) return;
  // In doubled coordinates centred on the box, pixel (x, y) sits at
  // a = 2x + 1 - (Left + Right), b = 2y + 1 - (Top + Bottom), and is inside
  // when a²H² + b²W² <= W²H². Whole numbers, so both halves come out mirror images.
  const std::int64_t w = std::int64_t{box.Right} - box.Left, h = std::int64_t{box.Bottom} - box.Top;
  const std::int64_t sx = std::int64_t{box.Left} + box.Right, sy = std::int64_t{box.Top} + box.Bottom;
  // Exact products while they fit in 64 bits; beyond that (boxes far larger
  // than any picture) the square root alone decides.
  const bool exact = double(w + 1) * double(h) < 3e9;
  PixRect grown;
  for (int y = std::max(box.Top, 0); y < std::min(box.Bottom, height_); ++y) {
    const std::int64_t b = 2 * std::int64_t{y} + 1 - sy;
    std::int64_t aMax =
        static_cast<std::int64_t>(double(w) * std::sqrt(double(h) * double(h) - double(b) * double(b)) / double(h));
    if (exact) {
      const std::int64_t limit = w * w * (h * h - b * b);
      while (aMax > 0 && aMax * aMax * h * h > limit) --aMax;
      while ((aMax + 1) * (aMax + 1) * h * h <= limit) ++aMax;
    }
    // |2x + 1 - sx| <= aMax
    const std::int64_t left = std::max<std::int64_t>(-FloorDiv(-(sx - 1 - aMax), 2), 0);
    const std::int64_t right = std::min<std::int64_t>(FloorDiv(sx - 1 + aMax, 2) + 1, width_);
    if (left >= right) continue;
    std::memset(MaskRow(y) + left, 255, static_cast<std::size_t>(right - left));
    grown = Union(grown, {int(left), y, int(right), y + 1});
  }
  GrowBox(grown);
}

void Selection::SelectPolygon(const std::vector<PixPoint>& points, SelectOp op) {
  if (op == SelectOp::Replace) Clear();
  std::vector<PixPoint> pts;
  pts.reserve(points.size());
  for (const PixPoint& p : points)
    if (std::isfinite(p.X) && std::isfinite(p.Y)) pts.push_back(p);
  if (pts.size() < 3 || width_ == 0 || height_ == 0) return;

  // Row y is sampled at its centre y + 0.5; an edge crosses the rows whose
  // centre lies in [its top, its bottom), so a shared vertex counts once.
  struct Edge {
    int First, End;  // rows crossed, End exclusive
    double X0, Y0, Slope;
    int Dir;  // +1 going down, -1 going up
  };
  std::vector<Edge> edges;
  edges.reserve(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    PixPoint a = pts[i], b = pts[(i + 1) % pts.size()];
    int dir = 1;
    if (b.Y < a.Y) {
      std::swap(a, b);
      dir = -1;
    }
    const int first = ClampToInt(std::ceil(a.Y - 0.5), 0, height_);
    const int end = ClampToInt(std::ceil(b.Y - 0.5), 0, height_);
    if (first >= end) continue;
    edges.push_back({first, end, a.X, a.Y, (b.X - a.X) / (b.Y - a.Y), dir});
  }
  if (edges.empty()) return;
  std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.First < r.First; });

  struct Crossing {
    double X;
    int Dir;
  };
  std::vector<const Edge*> active;
  std::vector<Crossing> xs;
  std::size_t next = 0;
  PixRect grown;
  for (int y = edges.front().First; y < height_ && (next < edges.size() || !active.empty()); ++y) {
    while (next < edges.size() && edges[next].First <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->End <= y; });
    xs.clear();
    const double yc = y + 0.5;
    for (const Edge* e : active) xs.push_back({e->X0 + (yc - e->Y0) * e->Slope, e->Dir});
    std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].Dir;
      if (winding == 0) continue;
      // Pixels whose centre lies in [xs[i], xs[i+1]).
      const int left = ClampToInt(std::ceil(xs[i].X - 0.5), 0, width_);
      const int right = ClampToInt(std::ceil(xs[i + 1].X - 0.5), 0, width_);
      if (left >= right) continue;
      std::memset(MaskRow(y) + left, 255, static_cast<std::size_t>(right - left));
      grown = Union(grown, {left, y, right, y + 1});
    }
  }
  GrowBox(grown);
}

void Selection::SelectMagicWand(const Image& picture, int x, int y, int tolerance, bool connected, SelectOp op) {
  if (op == SelectOp::Replace) Clear();
  if (picture.Width() != width_ || picture.Height() != height_) return;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const ColorWindow window = WindowAround(picture.Row(y) + 4 * static_cast<std::size_t>(x), std::clamp(tolerance, 0, 255));
  GrowBox(connected ? ConnectedFill(picture, window, mask_.data()).Run(x, y)
                    : MatchEverywhere(picture, window, mask_.data()));
}

void Selection::Translate(int dx, int dy) {
  if (box_.Empty() || (dx == 0 && dy == 0)) return;
  // Where the box lands, clipped; in 64 bits so that any offset is safe.
  const auto clip = [](std::int64_t v, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, hi)); };
  const PixRect to{clip(std::int64_t{box_.Left} + dx, width_), clip(std::int64_t{box_.Top} + dy, height_),
                   clip(std::int64_t{box_.Right} + dx, width_), clip(std::int64_t{box_.Bottom} + dy, height_)};
  if (to.Empty()) {
    Clear();
    return;
  }
  // The part of the box that lands inside, copied out first since source and
  // destination may overlap.
  const int fromLeft = to.Left - dx, fromTop = to.Top - dy;
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(to.Width()) * to.Height());
  for (int r = 0; r < to.Height(); ++r)
    std::memcpy(kept.data() + static_cast<std::size_t>(r) * to.Width(), MaskRow(fromTop + r) + fromLeft,
                static_cast<std::size_t>(to.Width()));
  Clear();
  for (int r = 0; r < to.Height(); ++r)
    std::memcpy(MaskRow(to.Top + r) + to.Left, kept.data() + static_cast<std::size_t>(r) * to.Width(),
                static_cast<std::size_t>(to.Width()));
  box_ = BoxWithin(to);
}

std::vector<OutlineRun> Selection::Outline() const {
  std::vector<OutlineRun> runs;
  if (box_.Empty()) return runs;
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && mask_[static_cast<std::size_t>(y) * width_ + x] != 0;
  };
  // Horizontal borders lie between rows y-1 and y.
  for (int y = box_.Top; y <= box_.Bottom; ++y) {
    int start = -1;
    for (int x = box_.Left; x <= box_.Right; ++x) {
      const bool edge = x < box_.Right && at(x, y) != at(x, y - 1);
      if (edge && start < 0) start = x;
      if (!edge && start >= 0) {
        runs.push_back({start, y, x - start, false});
        start = -1;
      }
    }
  }
  // Vertical borders lie between columns x-1 and x.
  for (int x = box_.Left; x <= box_.Right; ++x) {
    int start = -1;
    for (int y = box_.Top; y <= box_.Bottom; ++y) {
      const bool edge = y < box_.Bottom && at(x, y) != at(x - 1, y);
      if (edge && start < 0) start = y;
      if (!edge && start >= 0) {
        runs.push_back({x, start, y - start, true});
        start = -1;
      }
    }
  }
  return runs;
}

Image CopySelection(const Image& picture, const Selection& selection, std::uint32_t background) {
  const PixRect& b = selection.Box();
  if (b.Empty() || picture.Width() != selection.Width() || picture.Height() != selection.Height()) return Image();
  const bool ownAlpha = picture.HasAlpha();
  Image out(b.Width(), b.Height(), (background & 0x00FFFFFFu));
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* src = picture.Row(b.Top + y) + 4 * b.Left;
    const std::uint8_t* m = selection.Mask().data() + static_cast<std::size_t>(b.Top + y) * selection.Width() + b.Left;
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < b.Width(); ++x, src += 4, dst += 4) {
      if (m[x]) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = ownAlpha ? src[3] : 255;
      }
    }
  }
  return out;
}

}  // namespace vexa::img
