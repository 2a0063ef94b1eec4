/*
 * A child window that shows a picture at a zoom, scrolled with its own scroll bars, and lets the
 * mouse make, move and resize a pixel selection. Paint builds each frame in a 32-bit DIB back
 * buffer in this order: background, shadow, the sampled picture (nearest, a cached resampled
 * reduction, or bilinear enlargement) with a veil over unselected pixels, the marching-ants
 * outline, then the path and grips through GDI; the result is copied to the screen. A mouse drag
 * runs BeginGesture, then ContinueGesture on every move and auto-scroll tick, then EndGesture on
 * button up or lost capture. Each finished selection change ends in CommitSelection, and each step
 * of a drag ends in PreviewSelection; both only mark the outline, which DrawOutline rebuilds at
 * the next paint. Three window timers share WM_TIMER: the delay before filtering, auto-scroll, and
 * the ants' blink.
 */
#include "win/ImageView.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ScopeGuard.h"
#include "imaging/Resample.h"
#include "win/Dib.h"

namespace vexa::win {

namespace {

// Timer ids, told apart in the WM_TIMER handler; each is started and killed on this window alone.
constexpr UINT_PTR kFilterTimer = 1;
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT_PTR kAntsTimer = 3;
constexpr UINT kAutoScrollMs = 20;
constexpr UINT kAntsMs = 300;
// Chessboard squares are measured in client pixels, so the pattern stays fixed to the window while
// the picture scrolls over it.
constexpr int kChessSquare = 8;
// Grip flags are combined, so a corner is two sides at once: the top-left grip is kGripLeft |
// kGripTop, which is 3.
enum : int { kGripLeft = 1, kGripTop = 2, kGripRight = 4, kGripBottom = 8 };

// First position from `x` on where the two rows differ (selected or not), or `end`.
int NextDifference(const std::uint8_t* a, const std::uint8_t* b, int x, int end) {
  // Selectedness means nonzero against zero, but the word test compares raw bytes. A word can
  // therefore differ without a border in it (1 against 255, say); the byte scan then finds nothing
  // and the outer loop carries on past those bytes.
  while (x < end) {
    // Equal words hold no border; a differing word is looked at byte by byte.
    while (x + 8 <= end) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, a + x, 8);
      std::memcpy(&wb, b + x, 8);
      if (wa != wb) break;
      x += 8;
    }
    // The byte scan covers at most the one differing word, or a tail shorter than eight bytes.
    const int stop = std::min(end, x + 8);
    for (; x < stop; ++x)
      if ((a[x] != 0) != (b[x] != 0)) return x;
  }
  return end;
}

// Pairs with NextDifference: the run of differing selectedness that starts at x ends at the
// returned position.
int NextSameness(const std::uint8_t* a, const std::uint8_t* b, int x, int end) {
  while (x < end && (a[x] != 0) != (b[x] != 0)) ++x;
  return x;
}

// Display cursor for a grip.
LPCWSTR GripCursor(int grip) {
  // A corner gets a diagonal cursor: top-left and bottom-right share one diagonal, the other two
  // corners share the other. A side grip gets a plain horizontal or vertical cursor.
  const bool h = grip & (kGripLeft | kGripRight), v = grip & (kGripTop | kGripBottom);
  if (h && v) return (grip == (kGripLeft | kGripTop) || grip == (kGripRight | kGripBottom)) ? IDC_SIZENWSE : IDC_SIZENESW;
  return h ? IDC_SIZEWE : IDC_SIZENS;
}

// DIB pixels are 0x00RRGGBB.
std::uint32_t PixelOf(ColorRef c) {
  return (static_cast<std::uint32_t>(RedOf(c)) << 16) | (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
         static_cast<std::uint32_t>(BlueOf(c));
}

// With alpha 255 the result is `over` and with alpha 0 it is `under`. Red and blue sit 16 bits
// apart, so each lane's sum stays below 65536 and never carries into its neighbour. Adding the
// high byte and 128, then shifting by eight, rounds exactly. For example, 255 at alpha 128 over 0:
// 32640 + 128 = 32768, plus 128 = 32896, shifted = 128.
std::uint32_t Mix(std::uint32_t over, std::uint32_t under, unsigned alpha) {
  // Exact division by 255 on two packed lanes at a time.
  const unsigned inv = 255 - alpha;
  const std::uint32_t rb = (over & 0xFF00FF) * alpha + (under & 0xFF00FF) * inv + 0x800080;
  const std::uint32_t g = (over & 0x00FF00) * alpha + (under & 0x00FF00) * inv + 0x008000;
  return (((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF) | (((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00);
}

// Milliseconds from the performance counter. Only differences between calls are used, for the time
// Paint takes.
double NowMs() {
  LARGE_INTEGER f, t;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

}  // namespace

// Returns the edges between selected and unselected pixels as runs in picture coordinates. A
// horizontal run {x, y, len} lies along the top of row y from column x. A vertical run lies along
// the left of column x from row y down len rows. An empty box gives no runs.
std::vector<img::OutlineRun> SelectionOutline(const img::Selection& selection) {
  std::vector<img::OutlineRun> runs;
  const img::PixRect& b = selection.Box();
  if (b.Empty()) return runs;
  const int w = selection.Width();
  const std::uint8_t* mask = selection.Mask().data();
  // Rows beyond the box are unselected.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(w) + 8, 0);
  // Rows just above and just below the box read as all unselected, so the box's own top and bottom
  // edges come out as borders.
  auto row = [&](int y) {
    return y >= b.Top && y < b.Bottom ? mask + static_cast<std::size_t>(y) * w : zeros.data();
  };
  // Horizontal borders lie between rows y-1 and y.
  for (int y = b.Top; y <= b.Bottom; ++y) {
    const std::uint8_t *cur = row(y), *above = row(y - 1);
    for (int x = NextDifference(cur, above, b.Left, b.Right); x < b.Right;) {
      const int end = NextSameness(cur, above, x, b.Right);
      runs.push_back({x, y, end - x, false});
      x = NextDifference(cur, above, end, b.Right);
    }
  }
  // Vertical borders lie between columns x-1 and x; found row by row (the
  // mask's own order) and extended while the next row has the same border.
  struct Open {
    int X, Y;
  };
  std::vector<Open> open, next;
  std::vector<int> found;
  // The extra pass at y == Bottom finds no borders, so every border still open is closed there.
  for (int y = b.Top; y <= b.Bottom; ++y) {
    found.clear();
    if (y < b.Bottom) {
      const std::uint8_t* r = row(y);
      // Comparing each pixel with its left neighbour puts a border at x + 1 for every change. For
      // the row 0110 with Left 0 and Right 4, the borders are at 1 and 3. The box's two outer
      // sides are added when their pixels are selected, so `found` stays in ascending order.
      if (r[b.Left]) found.push_back(b.Left);
      for (int x = NextDifference(r + 1, r, b.Left, b.Right - 1); x < b.Right - 1;
           x = NextDifference(r + 1, r, x + 1, b.Right - 1))
        found.push_back(x + 1);
      if (r[b.Right - 1]) found.push_back(b.Right);
    }
    next.clear();
    std::size_t i = 0, j = 0;
    // A merge of two sorted lists. An open border missing from this row closes with length y − Y.
    // A new one opens at row y. One found again stays open and keeps its first row.
    while (i < open.size() || j < found.size()) {
      if (j == found.size() || (i < open.size() && open[i].X < found[j])) {
        runs.push_back({open[i].X, open[i].Y, y - open[i].Y, true});
        ++i;
      } else if (i == open.size() || found[j] < open[i].X) {
        next.push_back({found[j++], y});
      } else {
        next.push_back(open[i++]);
        ++j;
      }
    }
    // `next` comes out of the merge in order, so the next row can merge against it too.
    open.swap(next);
  }
  return runs;
}

// Starts with a zero-sized mask. Update resizes it once a picture of another size is held.
ImageView::ImageView() { selection_.Reset(0, 0); }

ImageView::~ImageView() { DestroyWnd(); }

// The DPI is read and the scroll bars are set up only once the window exists, because both need
// its handle.
bool ImageView::Create(HWND parent, int x, int y, int w, int h, int id) {
  const bool ok = CreateWnd(L"VexaImageView", 0, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, L"", x, y, w,
                            h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
  if (ok) {
    dpi_ = WindowDpi(Hwnd());
    UpdateScrollBars();
  }
  return ok;
}

// Scroll bar widths depend on the DPI, so the bars and the layout are worked out again.
void ImageView::DpiChanged(int newDpi) {
  dpi_ = newDpi;
  UpdateScrollBars();
  ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

// Call after holder_.Image changes. A new picture size ends any drag and resets the selection, its
// shape, any polygon being drawn and the outline. OnSelectionChange is raised only if there was a
// selection to lose. The filtered copy is always dropped.
void ImageView::Update() {
  const img::Image& bmp = holder_.Image;
  if (selection_.Width() != bmp.Width() || selection_.Height() != bmp.Height()) {
    const bool had = HasSelection();
    // As in EndGesture, the gesture is cleared before the capture is released.
    if (Captured()) {
      gesture_ = Gesture::None;
      if (Hwnd() && ::GetCapture() == Hwnd()) ::ReleaseCapture();
    }
    selection_.Reset(bmp.Width(), bmp.Height());
    base_.Reset(0, 0);
    shape_ = Shape();
    polygonActive_ = false;
    path_.clear();
    outline_.clear();
    outlineDirty_ = false;
    if (had && OnSelectionChange) OnSelectionChange();
  }
  InvalidateFiltered();
  ClampOrigin();
  UpdateScrollBars();
  Refresh();
}

// ---- geometry ------------------------------------------------------------

ImageView::Layout ImageView::ComputeLayout() const {
  // The display size is rounded down and is at least 1. A picture that fits is centred; a larger
  // one is shifted by the origin. For example, 1000 px at 33.3% gives 333 px, which sits at (500 −
  // 333) / 2 = 83 in a 500 px client. With no picture, only the client size is filled in.
  Layout l;
  RECT rc{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &rc);
  l.clientW = rc.right;
  l.clientH = rc.bottom;
  const img::Image& bmp = holder_.Image;
  if (bmp.Empty()) return l;
  l.dispW = std::max(1, static_cast<int>(std::floor(bmp.Width() * zoom_ / 100.0)));
  l.dispH = std::max(1, static_cast<int>(std::floor(bmp.Height() * zoom_ / 100.0)));
  l.offX = l.dispW <= l.clientW ? (l.clientW - l.dispW) / 2 : -originX_;
  l.offY = l.dispH <= l.clientH ? (l.clientH - l.dispH) / 2 : -originY_;
  return l;
}

// Rounding down keeps points left of or above the picture negative: −0.5 becomes −1, not 0. At
// 200% with offX 10, x = 15 maps to column 2.
POINT ImageView::ViewToPicture(int x, int y) const {
  const Layout l = ComputeLayout();
  const double f = 100.0 / zoom_;
  return {static_cast<LONG>(std::floor((x - l.offX) * f)), static_cast<LONG>(std::floor((y - l.offY) * f))};
}

// Gives the first display pixel of a picture pixel, matching ViewToPicture's rounding. At 150%,
// pixel 1 starts at ceil(1.5) = 2 and pixel 2 at 3. The 1e-9 keeps a product that should be exact
// from rounding up one pixel too far.
POINT ImageView::PictureToView(int x, int y) const {
  const Layout l = ComputeLayout();
  const double s = zoom_ / 100.0;
  return {static_cast<LONG>(l.offX + std::ceil(x * s - 1e-9)), static_cast<LONG>(l.offY + std::ceil(y * s - 1e-9))};
}

RECT ImageView::PictureRect() const {
  const Layout l = ComputeLayout();
  return {l.offX, l.offY, l.offX + l.dispW, l.offY + l.dispH};
}

// The origin ranges from 0 to the overhang (display size minus client size), and is 0 when the
// picture fits.
void ImageView::ClampOrigin() {
  const Layout l = ComputeLayout();
  originX_ = std::clamp(originX_, 0, std::max(0, l.dispW - l.clientW));
  originY_ = std::clamp(originY_, 0, std::max(0, l.dispH - l.clientH));
}

// ---- zoom ----------------------------------------------------------------

void ImageView::SetZoomLimits(double minPercent, double maxPercent) {
  zoomMin_ = std::max(0.01, minPercent);
  zoomMax_ = std::max(zoomMin_, maxPercent);
  SetZoom(zoom_);
}

void ImageView::SetZoom(double percent) {
  const Layout l = ComputeLayout();
  SetZoomAt(percent, l.clientW / 2, l.clientH / 2);
}

// Keeps the picture point under the anchor in place. Zooming from 100% to 200% with the anchor at
// 100 and origin 50 gives u = 150 and a new origin of 300 − 100 = 200, which shows 150 again at
// the anchor. If the picture now fits, ComputeLayout centres it instead.
void ImageView::SetZoomAt(double percent, int anchorX, int anchorY) {
  percent = std::clamp(percent, zoomMin_, zoomMax_);
  const Layout before = ComputeLayout();
  const double u = (anchorX - before.offX) * 100.0 / zoom_;
  const double v = (anchorY - before.offY) * 100.0 / zoom_;
  const bool changed = percent != zoom_;
  zoom_ = percent;
  originX_ = static_cast<int>(std::lround(u * zoom_ / 100.0 - anchorX));
  originY_ = static_cast<int>(std::lround(v * zoom_ / 100.0 - anchorY));
  // Only a real change in zoom holds back the filter; a clamped zoom that did not change leaves it
  // armed.
  if (changed) MotionStarted();
  ClampOrigin();
  UpdateScrollBars();
  Refresh();
}

// Bars that are showing are added back to the client size, so the fit is for the room without
// bars. The smaller ratio wins: an 800×600 room and a 1600×900 picture give min(50, 66.7) = 50%.
double ImageView::FitZoom() const {
  const img::Image& bmp = holder_.Image;
  if (bmp.Empty() || !Hwnd()) return 100.0;
  RECT rc{};
  ::GetClientRect(Hwnd(), &rc);
  // The room without scroll bars.
  const LONG style = ::GetWindowLongW(Hwnd(), GWL_STYLE);
  int w = rc.right + ((style & WS_VSCROLL) ? SystemMetricForDpi(SM_CXVSCROLL, dpi_) : 0);
  int h = rc.bottom + ((style & WS_HSCROLL) ? SystemMetricForDpi(SM_CYHSCROLL, dpi_) : 0);
  w = std::max(w, 1);
  h = std::max(h, 1);
  return std::min(w * 100.0 / bmp.Width(), h * 100.0 / bmp.Height());
}

void ImageView::Fit() {
  originX_ = originY_ = 0;
  // The origin is zeroed first, so SetZoomAt's anchor maths starts from the picture's corner.
  SetZoom(FitZoom());
}

// Turns filtering off until the timer fires. Setting the same timer id again restarts it, so wheel
// turns in a row keep pushing the filter back. The WM_TIMER handler kills the timer and arms the
// filter.
void ImageView::MotionStarted() {
  if (!DelayZoomFilter || !Hwnd()) return;
  filterArmed_ = false;
  ::SetTimer(Hwnd(), kFilterTimer, static_cast<UINT>(std::max(DelayZoomFilterMs, 1)), nullptr);
}

bool ImageView::GridShowing() const {
  // The zoom factor is rounded: 250% rounds to 3 and 240% to 2. The grid needs at least twice the
  // size and at least GridPixelZoom.
  return ShowGridPixel && std::lround(zoom_ / 100.0) >= std::max(GridPixelZoom, 2);
}

void ImageView::SetFilter(ZoomFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  InvalidateFiltered();
  Refresh();
}

// An empty copy with zoom 0 never matches the cache test in PrepareFiltered or RenderPicture.
void ImageView::InvalidateFiltered() {
  filtered_ = img::Image();
  filteredZoom_ = 0;
}

// Only reductions with a smoothing filter, once armed, are resampled. The copy is exactly the
// display size, so RenderPicture reads its row y − offY and its column x − offX directly. The
// result is cached per zoom and filter.
void ImageView::PrepareFiltered() {
  const img::Image& bmp = holder_.Image;
  if (bmp.Empty() || zoom_ >= 100.0 || filter_ == ZoomFilter::Nearest || !filterArmed_) return;
  if (!filtered_.Empty() && filteredZoom_ == zoom_ && filteredWith_ == filter_) return;
  const Layout l = ComputeLayout();
  try {
    filtered_ = img::Resample(bmp, l.dispW, l.dispH,
                              filter_ == ZoomFilter::Linear ? img::ResampleFilter::Linear
                                                            : img::ResampleFilter::Lanczos3);
    filteredZoom_ = zoom_;
    filteredWith_ = filter_;
  } catch (...) {
    win::TraceDroppedError(__func__);
    // Out of memory: the nearest pixel will do.
    InvalidateFiltered();
  }
}

// ---- scrolling -------------------------------------------------------------

void ImageView::SetViewOrigin(int x, int y) {
  originX_ = x;
  originY_ = y;
  ClampOrigin();
  UpdateScrollBars();
  Refresh();
}

void ImageView::ScrollBy(int dx, int dy) { SetViewOrigin(originX_ + dx, originY_ + dy); }

void ImageView::SetScrollBars(ScrollBarSetting setting) {
  scrollBars_ = setting;
  UpdateScrollBars();
  Refresh();
}

void ImageView::SetKeepScrollBarsVisible(bool on) {
  keepScrollBars_ = on;
  UpdateScrollBars();
  Refresh();
}

// A nested call while this one runs returns at once through inScrollUpdate_. Such a call happens
// because ShowScrollBar changes the client area and WM_SIZE comes back here.
void ImageView::UpdateScrollBars() {
  if (!Hwnd() || inScrollUpdate_) return;
  FlagScope updating(inScrollUpdate_);
  RECT rc{};
  ::GetClientRect(Hwnd(), &rc);
  const LONG style = ::GetWindowLongW(Hwnd(), GWL_STYLE);
  const int cx = SystemMetricForDpi(SM_CXVSCROLL, dpi_), cy = SystemMetricForDpi(SM_CYHSCROLL, dpi_);
  // The client size as it would be with no bars.
  const int fullW = rc.right + ((style & WS_VSCROLL) ? cx : 0);
  const int fullH = rc.bottom + ((style & WS_HSCROLL) ? cy : 0);
  Layout l = ComputeLayout();
  const bool allowH = scrollBars_ == ScrollBarSetting::Horizontal || scrollBars_ == ScrollBarSetting::Both;
  const bool allowV = scrollBars_ == ScrollBarSetting::Vertical || scrollBars_ == ScrollBarSetting::Both;
  bool needH = allowH && (keepScrollBars_ || l.dispW > fullW);
  bool needV = allowV && (keepScrollBars_ || l.dispH > fullH);
  // A bar takes room from the other direction.
  if (needH && allowV && !needV) needV = l.dispH > fullH - cy;
  if (needV && allowH && !needH) needH = l.dispW > fullW - cx;
  if (((style & WS_HSCROLL) != 0) != needH) ::ShowScrollBar(Hwnd(), SB_HORZ, needH);
  if (((style & WS_VSCROLL) != 0) != needV) ::ShowScrollBar(Hwnd(), SB_VERT, needV);
  // Showing or hiding bars changes the client size, so the origin is clamped and the layout worked
  // out again before the bars are filled in.
  ClampOrigin();
  l = ComputeLayout();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // When the bars are kept, a bar with nothing to scroll stays visible but disabled instead of
  // vanishing.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (keepScrollBars_ ? SIF_DISABLENOSCROLL : 0);
  if (needH) {
    si.nMin = 0;
    // A range of 0..dispW−1 with a page of clientW gives a top position of dispW − clientW, the
    // same limit ClampOrigin uses.
    si.nMax = std::max(l.dispW - 1, 0);
    si.nPage = static_cast<UINT>(l.clientW);
    si.nPos = originX_;
    ::SetScrollInfo(Hwnd(), SB_HORZ, &si, TRUE);
  }
  if (needV) {
    si.nMin = 0;
    si.nMax = std::max(l.dispH - 1, 0);
    si.nPage = static_cast<UINT>(l.clientH);
    si.nPos = originY_;
    ::SetScrollInfo(Hwnd(), SB_VERT, &si, TRUE);
  }
}

// A line step is 20 display pixels and a page is the bar's page size. Dragging the thumb uses its
// track position. SB_BOTTOM asks for nMax, which SetViewOrigin clamps back to the overhang. Other
// codes, such as SB_ENDSCROLL, change nothing.
void ImageView::OnScroll(int bar, WORD code) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ::GetScrollInfo(Hwnd(), bar, &si);
  int pos = si.nPos;
  const int page = static_cast<int>(si.nPage);
  switch (code) {
    case SB_LINEUP: pos -= 20; break;
    case SB_LINEDOWN: pos += 20; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: return;
  }
  if (bar == SB_HORZ)
    SetViewOrigin(pos, originY_);
  else
    SetViewOrigin(originX_, pos);
}

// ---- look --------------------------------------------------------------------

void ImageView::SetBackgroundColor(ColorRef color) {
  background_ = color;
  Refresh();
}

void ImageView::SetBackgroundStyle(BackgroundStyle style) {
  backgroundStyle_ = style;
  Refresh();
}

// Takes effect at once only if the mouse is over this window; otherwise the next WM_SETCURSOR sets
// it.
void ImageView::SetCursor(HCURSOR cursor) {
  cursor_ = cursor;
  POINT p;
  if (Hwnd() && ::GetCursorPos(&p) && ::WindowFromPoint(p) == Hwnd()) ::SetCursor(cursor_);
}

// Locks nest. While any lock is held, Refresh does nothing and WM_PAINT validates without drawing.
// Releasing the last lock repaints once, and an extra unlock is ignored.
void ImageView::LockPaint() { ++paintLocks_; }

void ImageView::UnlockPaint() {
  if (paintLocks_ > 0 && --paintLocks_ == 0) Refresh();
}

void ImageView::Refresh() {
  if (Hwnd() && paintLocks_ == 0) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

// ---- undo ----------------------------------------------------------------------

void ImageView::SaveUndo(img::Bytes record) {
  if (UndoLimit <= 0) return;
  undo_.push_back({img::PackedImage(holder_.Image), std::move(record)});
  while (static_cast<int>(undo_.size()) > UndoLimit) undo_.pop_front();
}

// Restores the newest picture and hands its record back. Update then resets the selection if the
// size changed.
bool ImageView::Undo(img::Bytes* record) {
  if (undo_.empty()) return false;
  holder_.Image = undo_.back().picture.Unpack();
  if (record) *record = std::move(undo_.back().record);
  undo_.pop_back();
  Update();
  return true;
}

void ImageView::ClearUndo() { undo_.clear(); }

// ---- selection ------------------------------------------------------------------

void ImageView::Select(const img::PixRect& r, img::SelectOp op) {
  // A shape is kept for the grips only when the result is a single rectangle: a replace, or an add
  // onto nothing. A union has no shape to resize.
  const bool single = op == img::SelectOp::Replace || !HasSelection();
  selection_.SelectRect(r, op);
  shape_ = single && HasSelection() ? Shape{MouseInteraction::SelectRect, selection_.Box(), {}} : Shape();
  CommitSelection();
}

void ImageView::Deselect() {
  // With nothing selected, no event is raised.
  if (!HasSelection()) return;
  selection_.Clear();
  shape_ = Shape();
  CommitSelection();
}

void ImageView::SelectionChanged() {
  // Changed from outside: no longer a shape the grips know.
  shape_ = Shape();
  CommitSelection();
}

void ImageView::InvertSelection() {
  if (holder_.Image.Empty()) return;
  selection_.Invert();
  shape_ = Shape();
  CommitSelection();
}

void ImageView::MagicWandAt(int x, int y, int tolerance, img::SelectOp op) {
  if (holder_.Image.Empty()) return;
  selection_.SelectMagicWand(holder_.Image, x, y, tolerance, MagicWandConnected, op);
  shape_ = Shape();
  CommitSelection();
}

bool ImageView::PolygonInProgress() const {
  // polygonActive_ can outlast a switch to another tool. BeginGesture drops such a leftover.
  return polygonActive_ && Interaction == MouseInteraction::SelectPolygon;
}

// `single` is taken before the fill, since the fill changes HasSelection. The shape's box is taken
// from the result, for the grips.
void ImageView::FinishPolygon() {
  if (!polygonActive_) return;
  polygonActive_ = false;
  rubberShown_ = false;
  Shape polygon{MouseInteraction::SelectPolygon, {}, std::move(path_)};
  path_.clear();
  const bool single = polygonOp_ == img::SelectOp::Replace || !HasSelection();
  ApplyShape(polygon, polygonOp_);
  polygon.Box = selection_.Box();
  shape_ = single && HasSelection() ? std::move(polygon) : Shape();
  CommitSelection();
}

// The end of every change: outline, ants, repaint, event.
void ImageView::CommitSelection() {
  // The ants timer runs only while something is selected.
  RebuildOutline();
  if (Hwnd()) {
    if (HasSelection())
      ::SetTimer(Hwnd(), kAntsTimer, kAntsMs, nullptr);
    else
      ::KillTimer(Hwnd(), kAntsTimer);
  }
  Refresh();
  if (OnSelectionChange) OnSelectionChange();
}

// For each step of a drag: the outline and the screen follow, and OnSelectionChanging is raised
// instead of OnSelectionChange.
void ImageView::PreviewSelection() {
  RebuildOutline();
  Refresh();
  if (OnSelectionChanging) OnSelectionChanging();
}

// The outline is rebuilt at the next paint, so many mouse moves between paints cost one rebuild.
void ImageView::RebuildOutline() { outlineDirty_ = true; }

// The polygon with its border: pixels whose centres lie inside or on it, and
// the pixels of its points, so that a pixel clicked is a pixel selected and a
// polygon through the corners of a rectangle selects what the rectangle tool
// would. The library's fill leaves out centres on the right and lower borders;
// shifted a hair each way, the four fills together take them all.
void ImageView::FillPolygon(const std::vector<img::PixPoint>& points, img::SelectOp op) {
  // With Replace the selection is cleared first and everything after is added. Fewer than three
  // points leave it empty with Replace, and unchanged otherwise.
  if (op == img::SelectOp::Replace) selection_.Clear();
  if (points.size() < 3) return;
  constexpr double kHair = 1e-6;
  std::vector<img::PixPoint> shifted(points.size());
  for (const img::PixPoint d : {img::PixPoint{kHair, 0}, {-kHair, 0}, {0, kHair}, {0, -kHair}}) {
    for (std::size_t i = 0; i < points.size(); ++i) shifted[i] = {points[i].X + d.X, points[i].Y + d.Y};
    selection_.SelectPolygon(shifted, img::SelectOp::Add);
  }
  for (const img::PixPoint& p : points) {
    // Points that are not finite or are far off are skipped, so that converting them to int cannot
    // overflow.
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || std::abs(p.X) > 1e9 || std::abs(p.Y) > 1e9) continue;
    const int x = static_cast<int>(std::floor(p.X)), y = static_cast<int>(std::floor(p.Y));
    // The pixel holding each point: a point at (3.5, 4.5) from PathPoint selects pixel (3,4).
    selection_.SelectRect({x, y, x + 1, y + 1}, img::SelectOp::Add);
  }
}

// Lasso and polygon share one fill. Tools without a shape only clear the selection on Replace.
void ImageView::ApplyShape(const Shape& shape, img::SelectOp op) {
  switch (shape.Tool) {
    case MouseInteraction::SelectRect: selection_.SelectRect(shape.Box, op); break;
    case MouseInteraction::SelectEllipse: selection_.SelectEllipse(shape.Box, op); break;
    case MouseInteraction::SelectLasso:
    case MouseInteraction::SelectPolygon: FillPolygon(shape.Points, op); break;
    default:
      if (op == img::SelectOp::Replace) selection_.Clear();
      break;
  }
}

// The result is the selection's box, filled with the opaque background colour. Only selected
// pixels are copied; a picture without alpha has the copied pixels made opaque. The mask is
// emptied first, so Update sizes a fresh one for the cropped picture; SelectionChanged then raises
// the event.
bool ImageView::CropToSelection() {
  if (!HasSelection()) return false;
  const img::Image& bmp = holder_.Image;
  const img::PixRect b = selection_.Box();
  const bool ownAlpha = bmp.HasAlpha();
  img::Image out(b.Width(), b.Height(),
                 img::Argb(255, RedOf(background_), GreenOf(background_), BlueOf(background_)));
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* src = bmp.Row(b.Top + y) + 4 * b.Left;
    const std::uint8_t* m = selection_.Mask().data() + static_cast<std::size_t>(b.Top + y) * selection_.Width() + b.Left;
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < b.Width(); ++x)
      if (m[x]) {
        std::memcpy(dst + 4 * x, src + 4 * x, 4);
        if (!ownAlpha) dst[4 * x + 3] = 255;
      }
  }
  holder_.Image = std::move(out);
  selection_.Reset(0, 0);
  Update();
  SelectionChanged();
  return true;
}

// ---- painting ---------------------------------------------------------------------

void ImageView::RenderPicture(const Layout& l, std::uint32_t* dst, int dstStride) {
  // Draws only the part of the client the picture covers. Each pixel comes from the cached
  // reduction, from bilinear enlargement, or from the nearest pixel. It is then blended over the
  // background or chessboard by its alpha, and veiled if unselected.
  const img::Image& bmp = holder_.Image;
  const int x0 = std::max(0, l.offX), x1 = std::min(l.clientW, l.offX + l.dispW);
  const int y0 = std::max(0, l.offY), y1 = std::min(l.clientH, l.offY + l.dispH);
  if (x0 >= x1 || y0 >= y1) return;
  const bool grid = GridShowing();
  // A showing grid can turn the filter off, if GridDisablesFilter is set.
  const bool filterOn = filter_ != ZoomFilter::Nearest && filterArmed_ && !(grid && GridDisablesFilter);
  const bool useReduced = filterOn && zoom_ < 100.0 && !filtered_.Empty() && filteredZoom_ == zoom_ &&
                          filteredWith_ == filter_;
  const bool bilinear = filterOn && zoom_ > 100.0;
  const bool chess = backgroundStyle_ == BackgroundStyle::Chessboard;
  const std::uint32_t bg = PixelOf(background_);
  const bool veil = MarkOuter && HasSelection();
  const std::uint32_t veilColor = PixelOf(OuterColor);
  const unsigned veilAlpha = static_cast<unsigned>(std::clamp(OuterOpacity, 0, 255));
  const double f = 100.0 / zoom_;

  // Picture column and row of each client column and row.
  std::vector<int> sx(static_cast<std::size_t>(x1 - x0));
  // Nearest column by truncation, which is exact since x ≥ offX. At 300% with offX 0, client
  // columns 0–2 map to column 0 and column 3 to column 1. The clamp catches rounding at the right
  // edge.
  for (int x = x0; x < x1; ++x)
    sx[static_cast<std::size_t>(x - x0)] = std::min(bmp.Width() - 1, static_cast<int>((x - l.offX) * f));
  // Bilinear taps: left column and weight of the right one (0..256).
  std::vector<int> bx, bw;
  if (bilinear) {
    bx.resize(sx.size());
    bw.resize(sx.size());
    for (int x = x0; x < x1; ++x) {
      // Pixel centres are matched. At 400% (f = 0.25) with x − offX = 5, u = 5.5·0.25 − 0.5 =
      // 0.875, so the left column is 0 and the right weight is 224 of 256.
      const double u = std::clamp((x - l.offX + 0.5) * f - 0.5, 0.0, bmp.Width() - 1.0);
      const int i = static_cast<int>(u);
      bx[static_cast<std::size_t>(x - x0)] = i;
      bw[static_cast<std::size_t>(x - x0)] = static_cast<int>((u - i) * 256);
    }
  }
  const std::uint8_t* mask = selection_.Mask().data();
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* out = dst + static_cast<std::size_t>(y) * dstStride;
    const int py = std::min(bmp.Height() - 1, static_cast<int>((y - l.offY) * f));
    const std::uint8_t* row = bmp.Row(py);
    const std::uint8_t* rowB = row;
    int wy = 0;
    if (bilinear) {
      const double v = std::clamp((y - l.offY + 0.5) * f - 0.5, 0.0, bmp.Height() - 1.0);
      const int j = static_cast<int>(v);
      row = bmp.Row(j);
      rowB = bmp.Row(std::min(j + 1, bmp.Height() - 1));
      wy = static_cast<int>((v - j) * 256);
    }
    // Valid because the reduction is exactly dispW×dispH.
    const std::uint8_t* reducedRow = useReduced ? filtered_.Row(y - l.offY) : nullptr;
    // The veil follows the nearest row and column even when a filtered value is drawn.
    const std::uint8_t* maskRow = veil ? mask + static_cast<std::size_t>(py) * bmp.Width() : nullptr;
    for (int x = x0; x < x1; ++x) {
      const std::size_t i = static_cast<std::size_t>(x - x0);
      std::uint8_t px[4];
      if (reducedRow) {
        std::memcpy(px, reducedRow + 4 * (x - l.offX), 4);
      } else if (bilinear) {
        const int c0 = bx[i], c1 = std::min(c0 + 1, bmp.Width() - 1), wx = bw[i];
        for (int k = 0; k < 4; ++k) {
          const int top = row[4 * c0 + k] * (256 - wx) + row[4 * c1 + k] * wx;
          const int bottom = rowB[4 * c0 + k] * (256 - wx) + rowB[4 * c1 + k] * wx;
          // The two weights of 256 give a scale of 65536, so adding 32768 and shifting by 16
          // rounds. The largest sum, 255·256·256, fits in an int.
          px[k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
        }
      } else {
        std::memcpy(px, row + 4 * sx[i], 4);
      }
      // Picture bytes are blue, green, red, alpha, repacked into the DIB's 0x00RRGGBB.
      std::uint32_t c = (static_cast<std::uint32_t>(px[2]) << 16) | (static_cast<std::uint32_t>(px[1]) << 8) | px[0];
      if (px[3] != 255) {
        const std::uint32_t under =
            chess ? ((((x / kChessSquare) + (y / kChessSquare)) & 1) ? 0xCCCCCCu : 0xFFFFFFu) : bg;
        c = Mix(c, under, px[3]);
      }
      if (maskRow && !maskRow[sx[i]]) c = Mix(veilColor, c, veilAlpha);
      out[x] = c;
    }
  }
  // Each line is on the first display pixel of a picture pixel, using PictureToView's rounding. At
  // 300% the lines fall at offX, offX+3, offX+6. The extra p at px1 + 1 draws the leading edge of
  // the next pixel when it is still on screen.
  if (grid) {
    // Lines on the first display pixel of each picture pixel.
    const std::uint32_t line = 0x808080;
    const double s = zoom_ / 100.0;
    const int px0 = static_cast<int>((x0 - l.offX) * f), px1 = static_cast<int>((x1 - 1 - l.offX) * f);
    for (int p = px0; p <= px1 + 1; ++p) {
      const int x = l.offX + static_cast<int>(std::ceil(p * s - 1e-9));
      if (x < x0 || x >= x1) continue;
      for (int y = y0; y < y1; ++y) dst[static_cast<std::size_t>(y) * dstStride + x] = line;
    }
    const int py0 = static_cast<int>((y0 - l.offY) * f), py1 = static_cast<int>((y1 - 1 - l.offY) * f);
    for (int p = py0; p <= py1 + 1; ++p) {
      const int y = l.offY + static_cast<int>(std::ceil(p * s - 1e-9));
      if (y < y0 || y >= y1) continue;
      std::fill(dst + static_cast<std::size_t>(y) * dstStride + x0, dst + static_cast<std::size_t>(y) * dstStride + x1,
                line);
    }
  }
}

// Marching ants written straight into the back buffer: a magic-wand outline
// can hold a million runs, too many for one GDI call each. Dashes follow a
// checker of 4-pixel squares, so that staircase diagonals are dashed too.
void ImageView::DrawOutline(const Layout& l) {
  // The runs are rebuilt here only when marked dirty. They are written into the bits directly,
  // which is why Paint flushes GDI before writing. The two inks swap each time the ants timer
  // flips antsPhase_.
  if (!HasSelection()) return;
  if (outlineDirty_) {
    outline_ = SelectionOutline(selection_);
    outlineDirty_ = false;
  }
  const double s = zoom_ / 100.0;
  auto vx = [&](int px) { return l.offX + static_cast<int>(std::ceil(px * s - 1e-9)); };
  auto vy = [&](int py) { return l.offY + static_cast<int>(std::ceil(py * s - 1e-9)); };
  const std::uint32_t ink[2] = {antsPhase_ ? 0xFFFFFFu : 0u, antsPhase_ ? 0u : 0xFFFFFFu};
  std::uint32_t* bits = backBits_;
  const int stride = backW_;
  for (const img::OutlineRun& r : outline_) {
    // Borders at the far edge are drawn on the last pixel row or column; a
    // run shorter than a display pixel still shows as one.
    if (r.Vertical) {
      int x = vx(r.X);
      // A border at x == Width lies past the picture's last column, so it moves back onto that
      // column. Rows are treated the same way.
      if (r.X >= selection_.Width()) --x;
      const int ya = vy(r.Y), yb = std::max(vy(r.Y + r.Length), ya + 1);
      if (x < 0 || x >= l.clientW) continue;
      for (int y = std::max(ya, 0), e = std::min(yb, l.clientH); y < e; ++y)
        bits[static_cast<std::size_t>(y) * stride + x] = ink[((x ^ y) >> 2) & 1];
    } else {
      int y = vy(r.Y);
      if (r.Y >= selection_.Height()) --y;
      const int xa = vx(r.X), xb = std::max(vx(r.X + r.Length), xa + 1);
      if (y < 0 || y >= l.clientH) continue;
      std::uint32_t* line = bits + static_cast<std::size_t>(y) * stride;
      for (int x = std::max(xa, 0), e = std::min(xb, l.clientW); x < e; ++x) line[x] = ink[((x ^ y) >> 2) & 1];
    }
  }
}

// The lasso or polygon being drawn, with the polygon's line to the mouse, and the grips.
void ImageView::DrawPath(HDC dc, const Layout& l) {
  // Path points are pixel centres, so they are rounded to the nearest display pixel rather than
  // taken as a pixel's first display pixel.
  const double s = zoom_ / 100.0;
  const bool polygon = PolygonInProgress();
  if (!path_.empty() && (polygon || gesture_ == Gesture::Lasso)) {
    std::vector<POINT> pts;
    pts.reserve(path_.size() + 1);
    for (const img::PixPoint& p : path_)
      pts.push_back({static_cast<LONG>(std::lround(l.offX + p.X * s)), static_cast<LONG>(std::lround(l.offY + p.Y * s))});
    if (polygon && rubberShown_)
      pts.push_back({static_cast<LONG>(std::lround(l.offX + rubber_.X * s)),
                     static_cast<LONG>(std::lround(l.offY + rubber_.Y * s))});
    // A dotted black pen on an opaque white background draws alternating black and white dots,
    // which show on any picture.
    UniquePen pen(::CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
    SelectObjectScope usePen(dc, pen.get());
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, RGB(255, 255, 255));
    // A one-point path is widened to two pixels so that Polyline draws something.
    if (pts.size() == 1) pts.push_back({pts[0].x + 1, pts[0].y});
    ::Polyline(dc, pts.data(), static_cast<int>(pts.size()));
  }
  // Grips only where they work: on a shape that can be resized.
  if (SelectionGrips.Size <= 0 || !HasSelection() || (SelectionSizeable && shape_.Tool == MouseInteraction::None))
    return;
  auto vx = [&](int px) { return l.offX + static_cast<int>(std::ceil(px * s - 1e-9)); };
  auto vy = [&](int py) { return l.offY + static_cast<int>(std::ceil(py * s - 1e-9)); };
  const img::PixRect& b = selection_.Box();
  // Right and bottom are the box's last display pixels, the same points GripAt tests.
  const int left = vx(b.Left), top = vy(b.Top), right = vx(b.Right) - 1, bottom = vy(b.Bottom) - 1;
  std::vector<POINT> grips = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  if (SelectionGrips.MidEdges) {
    grips.push_back({(left + right) / 2, top});
    grips.push_back({(left + right) / 2, bottom});
    grips.push_back({left, (top + bottom) / 2});
    grips.push_back({right, (top + bottom) / 2});
  }
  UniquePen gripPen(::CreatePen(PS_SOLID, 1, SelectionGrips.Outline));
  UniqueBrush gripBrush(::CreateSolidBrush(SelectionGrips.Fill));
  SelectObjectScope useGripPen(dc, gripPen.get());
  SelectObjectScope useBrush(dc, SelectionGrips.Hollow ? ::GetStockObject(NULL_BRUSH) : gripBrush.get());
  // Each grip is a square 2g+1 across centred on its point; Rectangle leaves out the right and
  // bottom edges, hence the +1.
  const int g = Px(SelectionGrips.Size);
  for (const POINT& p : grips) ::Rectangle(dc, p.x - g, p.y - g, p.x + g + 1, p.y + g + 1);
}

// The back buffer is made again only when the client size changes. If the client is empty or the
// DIB cannot be made, nothing is drawn.
void ImageView::Paint(HDC dc) {
  const double start = NowMs();
  const Layout l = ComputeLayout();
  if (l.clientW <= 0 || l.clientH <= 0) return;
  if (!backBuffer_ || backW_ != l.clientW || backH_ != l.clientH) {
    void* bits = nullptr;
    backBuffer_ = CreateDib32(dc, l.clientW, l.clientH, &bits);
    if (!backBuffer_) return;
    backBits_ = static_cast<std::uint32_t*>(bits);
    backW_ = l.clientW;
    backH_ = l.clientH;
  }
  ::GdiFlush();
  const std::uint32_t bg = PixelOf(background_);
  std::fill(backBits_, backBits_ + static_cast<std::size_t>(backW_) * backH_, bg);
  if (!holder_.Image.Empty()) {
    // The shadow is drawn only when the picture is smaller than the client in both directions. It
    // has five rings outward, darkness falling from 58 to 10 of 255. Each ring starts k + 2 pixels
    // in from the near corner.
    if (backgroundStyle_ == BackgroundStyle::PhotoLike && l.dispW < l.clientW && l.dispH < l.clientH) {
      // A soft shadow below and right of the picture, as a print on a table.
      for (int k = 1; k <= 5; ++k) {
        const std::uint32_t shade = Mix(0x000000, bg, static_cast<unsigned>(70 - k * 12));
        for (int y = std::max(0, l.offY + k + 2); y < std::min(l.clientH, l.offY + l.dispH + k); ++y) {
          const int x = l.offX + l.dispW + k - 1;
          if (x >= 0 && x < l.clientW) backBits_[static_cast<std::size_t>(y) * backW_ + x] = shade;
        }
        const int y = l.offY + l.dispH + k - 1;
        if (y >= 0 && y < l.clientH)
          for (int x = std::max(0, l.offX + k + 2); x < std::min(l.clientW, l.offX + l.dispW + k); ++x)
            backBits_[static_cast<std::size_t>(y) * backW_ + x] = shade;
      }
    }
    PrepareFiltered();
    RenderPicture(l, backBits_, backW_);
    DrawOutline(l);
  }
  UniqueMemoryDC mem(::CreateCompatibleDC(dc));
  SelectObjectScope useBuffer(mem.get(), backBuffer_.get());
  // The path and grips go on top through GDI, after all direct writes to the bits.
  DrawPath(mem.get(), l);
  ::BitBlt(dc, 0, 0, l.clientW, l.clientH, mem.get(), 0, 0, SRCCOPY);
  // The time this paint took, from the start of the call.
  lastPaintMs_ = NowMs() - start;
}

// ---- mouse ----------------------------------------------------------------------------

bool ImageView::OnPicture(POINT p) const {
  return p.x >= 0 && p.y >= 0 && p.x < holder_.Image.Width() && p.y < holder_.Image.Height();
}

// The picture point of a lasso or polygon under the cursor: the centre of the
// pixel shown there at every zoom, so the same clicks give the same shape;
// beyond the picture it stops at the edge.
img::PixPoint ImageView::PathPoint(int x, int y) const {
  const POINT p = ViewToPicture(x, y);
  return {std::clamp(p.x + 0.5, 0.0, static_cast<double>(holder_.Image.Width())),
          std::clamp(p.y + 0.5, 0.0, static_cast<double>(holder_.Image.Height()))};
}

// The grip within reach of a client point, as kGrip* flags, or 0.
int ImageView::GripAt(int x, int y) const {
  // Grips count only on a resizable shape, with an active tool and no polygon being drawn. The
  // distance is the larger of the two axis distances. The nearest grip within reach wins, and on a
  // tie the earlier one, so corners come before sides.
  if (!SelectionSizeable || !HasSelection() || shape_.Tool == MouseInteraction::None ||
      Interaction == MouseInteraction::None || PolygonInProgress())
    return 0;
  const img::PixRect& b = selection_.Box();
  const POINT lt = PictureToView(b.Left, b.Top), rb = PictureToView(b.Right, b.Bottom);
  const int left = lt.x, top = lt.y, right = rb.x - 1, bottom = rb.y - 1;
  struct Candidate {
    int x, y, grip;
  } candidates[] = {{left, top, kGripLeft | kGripTop},
                    {right, top, kGripRight | kGripTop},
                    {left, bottom, kGripLeft | kGripBottom},
                    {right, bottom, kGripRight | kGripBottom},
                    {(left + right) / 2, top, kGripTop},
                    {(left + right) / 2, bottom, kGripBottom},
                    {left, (top + bottom) / 2, kGripLeft},
                    {right, (top + bottom) / 2, kGripRight}};
  const int reach = Px(std::max(SelectionGrips.Size, 0) + GripCatchMargin);
  const int count = SelectionGrips.MidEdges ? 8 : 4;
  int best = 0, bestDistance = reach + 1;
  for (int i = 0; i < count; ++i) {
    const int d = std::max(std::abs(x - candidates[i].x), std::abs(y - candidates[i].y));
    if (d < bestDistance) {
      bestDistance = d;
      best = candidates[i].grip;
    }
  }
  return best;
}

// The resizing shape with its dragged sides under the cursor: as when drawing
// a rectangle, the pixel under the cursor and the opposite side's last pixel
// are both in the box, so dragging past that side turns the shape over.
ImageView::Shape ImageView::ResizedShape(int x, int y) const {
  POINT p = ViewToPicture(x, y);
  p.x = std::clamp<LONG>(p.x, 0, holder_.Image.Width() - 1);
  p.y = std::clamp<LONG>(p.y, 0, holder_.Image.Height() - 1);
  const img::PixRect& b = baseShape_.Box;
  // Along one axis: the last pixel of the fixed side, and of the dragged side
  // before and after. Points are scaled between them, pixel centre to pixel
  // centre, so the corners of a polygon stay on the box's corner pixels.
  struct Axis {
    int fixed, from, to;
    double Map(double v) const {
      // An untouched axis has from == to, which makes a scale of 1. A box one pixel wide has from
      // == fixed and is left as it is, which also avoids dividing by zero.
      return from == fixed ? v : fixed + 0.5 + (v - 0.5 - fixed) * (to - fixed) / (from - fixed);
    }
  };
  auto axis = [](int lo, int hi, int cursor, bool low, bool high) {
    if (low) return Axis{hi - 1, lo, cursor};
    if (high) return Axis{lo, hi - 1, cursor};
    return Axis{lo, hi - 1, hi - 1};
  };
  const Axis ax = axis(b.Left, b.Right, p.x, grip_ & kGripLeft, grip_ & kGripRight);
  const Axis ay = axis(b.Top, b.Bottom, p.y, grip_ & kGripTop, grip_ & kGripBottom);
  Shape out = baseShape_;
  out.Box = {std::min(ax.fixed, ax.to), std::min(ay.fixed, ay.to), std::max(ax.fixed, ax.to) + 1,
             std::max(ay.fixed, ay.to) + 1};
  for (img::PixPoint& q : out.Points) q = {ax.Map(q.X), ay.Map(q.Y)};
  return out;
}

// A move or resize in progress keeps its cursor. Other gestures, or Shift held down (adding), give
// none. Otherwise a grip cursor is shown over a grip, and the move cursor over a selected pixel
// that can be moved. A null return lets WM_SETCURSOR fall back to cursor_.
HCURSOR ImageView::HintCursor() const {
  if (gesture_ == Gesture::Move) return ::LoadCursorW(nullptr, IDC_SIZEALL);
  if (gesture_ == Gesture::Resize) return ::LoadCursorW(nullptr, GripCursor(grip_));
  if (gesture_ != Gesture::None || ::GetKeyState(VK_SHIFT) < 0) return nullptr;
  POINT c;
  if (!::GetCursorPos(&c) || !::ScreenToClient(Hwnd(), &c)) return nullptr;
  if (const int grip = GripAt(c.x, c.y)) return ::LoadCursorW(nullptr, GripCursor(grip));
  const POINT p = ViewToPicture(c.x, c.y);
  if (SelectionMovable && Interaction != MouseInteraction::None && !PolygonInProgress() &&
      selection_.Contains(p.x, p.y))
    return ::LoadCursorW(nullptr, IDC_SIZEALL);
  return nullptr;
}

// Ignored with no tool, no picture, or a gesture already underway. While a polygon is being drawn,
// each press adds a point, skipping a repeat, without taking the capture.
void ImageView::BeginGesture(int x, int y, WPARAM keys) {
  if (Interaction == MouseInteraction::None || holder_.Image.Empty() || Captured()) return;
  if (polygonActive_ && !PolygonInProgress()) {
    // Left over from another tool.
    polygonActive_ = false;
    path_.clear();
  }
  if (PolygonInProgress()) {
    const img::PixPoint pt = PathPoint(x, y);
    if (path_.empty() || !(path_.back() == pt)) path_.push_back(pt);
    rubber_ = pt;
    Refresh();
    return;
  }
  const POINT p = ViewToPicture(x, y);
  pressAt_ = lastMouse_ = {x, y};
  dragStart_ = p;
  dragged_ = false;
  // Shift adds to the selection. Only a plain press can grab a grip or the selection; a Shift
  // press inside the selection starts a new shape to add.
  gestureOp_ = (keys & MK_SHIFT) ? img::SelectOp::Add : img::SelectOp::Replace;
  if (gestureOp_ == img::SelectOp::Replace) {
    if (const int grip = GripAt(x, y)) {
      grip_ = grip;
      baseShape_ = shape_;
      gesture_ = Gesture::Resize;
      ::SetCapture(Hwnd());
      return;
    }
    if (SelectionMovable && selection_.Contains(p.x, p.y)) {
      // A move once the mouse reaches another pixel, the tool's click otherwise.
      gesture_ = Gesture::Pending;
      ::SetCapture(Hwnd());
      return;
    }
  }
  StartTool(x, y);
}

// What the tool does where the button went down.
void ImageView::StartTool(int x, int y) {
  const POINT p = ViewToPicture(x, y);
  if (!OnPicture(p)) return;
  switch (Interaction) {
    case MouseInteraction::SelectRect:
    case MouseInteraction::SelectEllipse:
      if (gestureOp_ == img::SelectOp::Add) base_ = selection_;
      gesture_ = Gesture::Area;
      ::SetCapture(Hwnd());
      break;
    case MouseInteraction::SelectLasso:
      path_.assign(1, PathPoint(x, y));
      gesture_ = Gesture::Lasso;
      ::SetCapture(Hwnd());
      Refresh();
      break;
    case MouseInteraction::SelectPolygon:
      path_.assign(1, PathPoint(x, y));
      rubber_ = path_.back();
      rubberShown_ = true;
      polygonActive_ = true;
      polygonOp_ = gestureOp_;
      Refresh();
      break;
    case MouseInteraction::SelectMagicWand:
      MagicWandAt(p.x, p.y, MagicWandTolerance, gestureOp_);
      break;
    default:
      break;
  }
}

void ImageView::ContinueGesture(int x, int y) {
  lastMouse_ = {x, y};
  const img::Image& bmp = holder_.Image;
  POINT p = ViewToPicture(x, y);
  // A press inside the selection turns into a move once the pointer reaches another picture pixel.
  // The selection and shape are saved as the base.
  if (gesture_ == Gesture::Pending) {
    if (p.x == dragStart_.x && p.y == dragStart_.y) return;
    gesture_ = Gesture::Move;
    base_ = selection_;
    baseShape_ = shape_;
  }
  switch (gesture_) {
    case Gesture::Move: {
      // The whole selection stays on the picture.
      const img::PixRect& b = base_.Box();
      // Offsets are clamped so the box stays on the picture. With Left 5, Right 40 and a 100 px
      // wide picture, dx is kept within −5..60. Each step starts from the base, so the clamp never
      // adds up.
      const int dx = std::clamp<int>(p.x - dragStart_.x, -b.Left, bmp.Width() - b.Right);
      const int dy = std::clamp<int>(p.y - dragStart_.y, -b.Top, bmp.Height() - b.Bottom);
      selection_ = base_;
      selection_.Translate(dx, dy);
      shape_ = baseShape_;
      shape_.Box = {shape_.Box.Left + dx, shape_.Box.Top + dy, shape_.Box.Right + dx, shape_.Box.Bottom + dy};
      for (img::PixPoint& q : shape_.Points) {
        q.X += dx;
        q.Y += dy;
      }
      PreviewSelection();
      break;
    }
    case Gesture::Area: {
      p.x = std::clamp<LONG>(p.x, 0, bmp.Width() - 1);
      p.y = std::clamp<LONG>(p.y, 0, bmp.Height() - 1);
      // The box runs from the pressed pixel to the cursor's pixel, both included: dragging from
      // (2,3) to (5,1) gives {2,1,6,4}.
      const img::PixRect r{std::min<int>(p.x, dragStart_.x), std::min<int>(p.y, dragStart_.y),
                           std::max<int>(p.x, dragStart_.x) + 1, std::max<int>(p.y, dragStart_.y) + 1};
      if (gestureOp_ == img::SelectOp::Add) selection_ = base_;
      // Kept as the shape the grips will resize.
      baseShape_ = {Interaction, r, {}};
      ApplyShape(baseShape_, gestureOp_);
      dragged_ = true;
      PreviewSelection();
      break;
    }
    case Gesture::Lasso: {
      const img::PixPoint pt = PathPoint(x, y);
      if (!(path_.back() == pt)) {
        path_.push_back(pt);
        Refresh();
      }
      break;
    }
    case Gesture::Resize:
      shape_ = ResizedShape(x, y);
      ApplyShape(shape_, img::SelectOp::Replace);
      PreviewSelection();
      break;
    default:
      break;
  }
}

// The gesture is cleared before the capture is released. When the capture was lost, it is not
// released here.
void ImageView::EndGesture(int x, int y, bool captureLost) {
  const Gesture g = gesture_;
  if (g == Gesture::None) return;
  // Before releasing: WM_CAPTURECHANGED comes back at once.
  gesture_ = Gesture::None;
  if (!captureLost && ::GetCapture() == Hwnd()) ::ReleaseCapture();
  switch (g) {
    case Gesture::Pending:
      // A lost capture ends a pending press with no effect. A click inside the selection clears
      // it, except that the polygon and magic wand tools make their own click there.
      if (captureLost) break;
      // A click inside the selection: the tool's own click.
      if (Interaction == MouseInteraction::SelectPolygon || Interaction == MouseInteraction::SelectMagicWand) {
        StartTool(x, y);
      } else {
        selection_.Clear();
        shape_ = Shape();
        CommitSelection();
      }
      break;
    case Gesture::Area: {
      const bool single = gestureOp_ == img::SelectOp::Replace || base_.Empty();
      // A click is less than 2 client pixels of travel that ends on the pressed picture pixel.
      const bool click = !captureLost && std::abs(x - pressAt_.x) < 2 && std::abs(y - pressAt_.y) < 2 &&
                         ViewToPicture(x, y).x == dragStart_.x && ViewToPicture(x, y).y == dragStart_.y;
      if (click) {
        // A click without a drag removes the selection, or adds nothing.
        if (gestureOp_ == img::SelectOp::Replace) {
          selection_.Clear();
          shape_ = Shape();
        } else {
          selection_ = base_;
        }
      } else if (!captureLost || dragged_) {
        if (!captureLost) {
          // The gesture is set back for a moment, because ContinueGesture acts on gesture_. With a
          // lost capture the last previewed box stands, and without a drag the selection is left
          // unchanged.
          gesture_ = Gesture::Area;
          ContinueGesture(x, y);
          gesture_ = Gesture::None;
        }
        shape_ = single && HasSelection() ? baseShape_ : Shape();
      }
      base_.Reset(0, 0);
      CommitSelection();
      break;
    }
    case Gesture::Lasso: {
      // A lasso is filled even when the capture is lost, from the points gathered so far.
      if (!captureLost) {
        const img::PixPoint pt = PathPoint(x, y);
        if (!(path_.back() == pt)) path_.push_back(pt);
      }
      Shape lasso{MouseInteraction::SelectLasso, {}, std::move(path_)};
      path_.clear();
      const bool single = gestureOp_ == img::SelectOp::Replace || !HasSelection();
      ApplyShape(lasso, gestureOp_);
      lasso.Box = selection_.Box();
      shape_ = single && HasSelection() ? std::move(lasso) : Shape();
      CommitSelection();
      break;
    }
    case Gesture::Move:
    case Gesture::Resize:
      // A lost capture keeps the last previewed position and does not move to x, y.
      gesture_ = g;
      if (!captureLost) ContinueGesture(x, y);
      gesture_ = Gesture::None;
      base_.Reset(0, 0);
      CommitSelection();
      break;
    default:
      break;
  }
}

void ImageView::StartAutoScrollTimer() { ::SetTimer(Hwnd(), kAutoScrollTimer, kAutoScrollMs, nullptr); }

// Scrolls by one step per tick while the cursor is within the margin of an edge the picture
// extends past. The cursor may be outside the window during a drag. The timer kills itself when
// there is nothing left to scroll. The drag then continues at the cursor, so the selection follows
// the scrolled picture.
void ImageView::AutoScrollTick() {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(Hwnd(), &p);
  const Layout l = ComputeLayout();
  const bool inside = p.x >= 0 && p.y >= 0 && p.x < l.clientW && p.y < l.clientH;
  int dx = 0, dy = 0;
  if (AutoScroll && (inside || Captured())) {
    const int m = Px(AutoScrollMargin), step = Px(AutoScrollStep);
    if (p.x < m && originX_ > 0) dx = -step;
    if (p.x >= l.clientW - m && l.dispW > l.clientW && originX_ < l.dispW - l.clientW) dx = step;
    if (p.y < m && originY_ > 0) dy = -step;
    if (p.y >= l.clientH - m && l.dispH > l.clientH && originY_ < l.dispH - l.clientH) dy = step;
  }
  if (dx == 0 && dy == 0) {
    ::KillTimer(Hwnd(), kAutoScrollTimer);
    return;
  }
  // Only when the picture goes on beyond that edge.
  if (l.dispW <= l.clientW) dx = 0;
  if (l.dispH <= l.clientH) dy = 0;
  ScrollBy(dx, dy);
  if (Captured()) ContinueGesture(p.x, p.y);
}

LRESULT ImageView::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    // The inner braces end `dc` before OnPainted runs.
    case WM_PAINT: {
      {
        PaintDC dc(Hwnd());
        if (paintLocks_ == 0) Paint(dc.get());
      }
      if (paintLocks_ == 0 && OnPainted) OnPainted();
      return 0;
    }
    case WM_SIZE:
      ClampOrigin();
      UpdateScrollBars();
      Refresh();
      return 0;
    case WM_HSCROLL:
      OnScroll(SB_HORZ, LOWORD(wp));
      return 0;
    case WM_VSCROLL:
      OnScroll(SB_VERT, LOWORD(wp));
      return 0;
    // The filter timer fires once and arms filtering. The ants timer flips the dash colours.
    case WM_TIMER:
      if (wp == kFilterTimer) {
        ::KillTimer(Hwnd(), kFilterTimer);
        filterArmed_ = true;
        if (filter_ != ZoomFilter::Nearest) Refresh();
      } else if (wp == kAutoScrollTimer) {
        AutoScrollTick();
      } else if (wp == kAntsTimer) {
        antsPhase_ = !antsPhase_;
        Refresh();
      }
      return 0;
    case WM_SETCURSOR:
      // Only in the client area: first the gesture or hover cursor, then cursor_, otherwise the
      // default handling.
      if (LOWORD(lp) == HTCLIENT) {
        if (HCURSOR hint = HintCursor()) {
          ::SetCursor(hint);
          return TRUE;
        }
        if (cursor_) {
          ::SetCursor(cursor_);
          return TRUE;
        }
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_MOUSEWHEEL: {
      if (!WheelZoom || holder_.Image.Empty()) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ::ScreenToClient(Hwnd(), &p);
      // Only whole notches count, so deltas smaller than WHEEL_DELTA do nothing. Two notches with
      // a step of 1.25 multiply the zoom by 1.5625, and negative notches zoom out. The wheel
      // position comes in screen coordinates.
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      if (notches == 0) return 0;
      SetZoomAt(zoom_ * std::pow(WheelZoomStep, notches), p.x, p.y);
      if (OnZoomWheel) OnZoomWheel();
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      ::SetFocus(Hwnd());
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      // Only the left button runs the tools; both buttons are reported, 0 for left and 1 for
      // right.
      if (msg == WM_LBUTTONDOWN) BeginGesture(x, y, wp);
      if (OnMouseDown) OnMouseDown(msg == WM_LBUTTONDOWN ? 0 : 1, x, y, wp);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      if (msg == WM_LBUTTONUP) EndGesture(x, y, false);
      if (OnMouseUp) OnMouseUp(msg == WM_LBUTTONUP ? 0 : 1, x, y, wp);
      // The right button goes on to the system, which asks for the context menu.
      if (msg == WM_RBUTTONUP && Hwnd()) break;
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      // The second press of a double click: it closes a polygon, and is an
      // ordinary press for the other tools.
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      if (PolygonInProgress())
        FinishPolygon();
      else
        BeginGesture(x, y, wp);
      if (OnDblClick) OnDblClick();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The drag ends as lost only when another window took the capture; lp names the window
      // gaining it.
      if (Captured() && reinterpret_cast<HWND>(lp) != Hwnd()) EndGesture(lastMouse_.x, lastMouse_.y, true);
      return 0;
    case WM_MOUSEMOVE: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      // Asks once per entry for WM_MOUSELEAVE, which clears mouseInside_.
      if (!mouseInside_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, Hwnd(), 0};
        ::TrackMouseEvent(&t);
        mouseInside_ = true;
      }
      if (Captured()) ContinueGesture(x, y);
      if (PolygonInProgress()) {
        rubber_ = PathPoint(x, y);
        rubberShown_ = true;
        Refresh();
      }
      if (AutoScroll) {
        const Layout l = ComputeLayout();
        const int m = Px(AutoScrollMargin);
        if ((l.dispW > l.clientW && (x < m || x >= l.clientW - m)) ||
            (l.dispH > l.clientH && (y < m || y >= l.clientH - m)))
          StartAutoScrollTimer();
      }
      if (OnMouseMove) OnMouseMove(x, y, wp);
      return 0;
    }
    case WM_MOUSELEAVE:
      mouseInside_ = false;
      // Auto-scroll stops on leaving unless a drag holds the capture, and the polygon's line to
      // the mouse is hidden.
      if (!Captured()) ::KillTimer(Hwnd(), kAutoScrollTimer);
      if (rubberShown_) {
        rubberShown_ = false;
        Refresh();
      }
      if (OnMouseLeave) OnMouseLeave();
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(msg, wp, lp);
}

}  // namespace vexa::win
