#include "win/ImageView.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/Resample.h"

namespace vexa::win {

namespace {

constexpr UINT_PTR kFilterTimer = 1;
constexpr UINT_PTR kAutoScrollTimer = 2;
constexpr UINT_PTR kAntsTimer = 3;
constexpr UINT kAutoScrollMs = 20;
constexpr UINT kAntsMs = 300;
constexpr int kChessSquare = 8;

// DIB pixels are 0x00RRGGBB.
std::uint32_t PixelOf(ColorRef c) {
  return (static_cast<std::uint32_t>(RedOf(c)) << 16) | (static_cast<std::uint32_t>(GreenOf(c)) << 8) |
         static_cast<std::uint32_t>(BlueOf(c));
}

std::uint32_t Mix(std::uint32_t over, std::uint32_t under, unsigned alpha) {
  // Exact division by 255 on two packed lanes at a time.
  const unsigned inv = 255 - alpha;
  const std::uint32_t rb = (over & 0xFF00FF) * alpha + (under & 0xFF00FF) * inv + 0x800080;
  const std::uint32_t g = (over & 0x00FF00) * alpha + (under & 0x00FF00) * inv + 0x008000;
  return (((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF) | (((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00);
}

double NowMs() {
  LARGE_INTEGER f, t;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

}  // namespace

ImageView::ImageView() { selection_.Reset(0, 0); }

ImageView::~ImageView() { DestroyWnd(); }

bool ImageView::Create(HWND parent, int x, int y, int w, int h, int id) {
  const bool ok = CreateWnd(L"VexaImageView", 0, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, L"", x, y, w,
                            h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
  if (ok) UpdateScrollBars();
  return ok;
}

void ImageView::Update() {
  const img::Image& bmp = holder_.Image;
  if (selection_.Width() != bmp.Width() || selection_.Height() != bmp.Height()) {
    const bool had = HasSelection();
    selection_.Reset(bmp.Width(), bmp.Height());
    outline_.clear();
    if (had && OnSelectionChange) OnSelectionChange();
  }
  InvalidateFiltered();
  ClampOrigin();
  UpdateScrollBars();
  Refresh();
}

// ---- geometry ------------------------------------------------------------

ImageView::Layout ImageView::ComputeLayout() const {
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

POINT ImageView::ViewToPicture(int x, int y) const {
  const Layout l = ComputeLayout();
  const double f = 100.0 / zoom_;
  return {static_cast<LONG>(std::floor((x - l.offX) * f)), static_cast<LONG>(std::floor((y - l.offY) * f))};
}

POINT ImageView::PictureToView(int x, int y) const {
  const Layout l = ComputeLayout();
  const double s = zoom_ / 100.0;
  return {static_cast<LONG>(l.offX + std::ceil(x * s - 1e-9)), static_cast<LONG>(l.offY + std::ceil(y * s - 1e-9))};
}

RECT ImageView::PictureRect() const {
  const Layout l = ComputeLayout();
  return {l.offX, l.offY, l.offX + l.dispW, l.offY + l.dispH};
}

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

void ImageView::SetZoomAt(double percent, int anchorX, int anchorY) {
  percent = std::clamp(percent, zoomMin_, zoomMax_);
  const Layout before = ComputeLayout();
  const double u = (anchorX - before.offX) * 100.0 / zoom_;
  const double v = (anchorY - before.offY) * 100.0 / zoom_;
  const bool changed = percent != zoom_;
  zoom_ = percent;
  originX_ = static_cast<int>(std::lround(u * zoom_ / 100.0 - anchorX));
  originY_ = static_cast<int>(std::lround(v * zoom_ / 100.0 - anchorY));
  if (changed) MotionStarted();
  ClampOrigin();
  UpdateScrollBars();
  Refresh();
}

double ImageView::FitZoom() const {
  const img::Image& bmp = holder_.Image;
  if (bmp.Empty() || !Hwnd()) return 100.0;
  RECT rc{};
  ::GetClientRect(Hwnd(), &rc);
  // The room without scroll bars.
  const LONG style = ::GetWindowLongW(Hwnd(), GWL_STYLE);
  int w = rc.right + ((style & WS_VSCROLL) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
  int h = rc.bottom + ((style & WS_HSCROLL) ? ::GetSystemMetrics(SM_CYHSCROLL) : 0);
  w = std::max(w, 1);
  h = std::max(h, 1);
  return std::min(w * 100.0 / bmp.Width(), h * 100.0 / bmp.Height());
}

void ImageView::Fit() {
  originX_ = originY_ = 0;
  SetZoom(FitZoom());
}

void ImageView::MotionStarted() {
  if (!DelayZoomFilter || !Hwnd()) return;
  filterArmed_ = false;
  ::SetTimer(Hwnd(), kFilterTimer, static_cast<UINT>(std::max(DelayZoomFilterMs, 1)), nullptr);
}

bool ImageView::GridShowing() const {
  return ShowGridPixel && std::lround(zoom_ / 100.0) >= std::max(GridPixelZoom, 2);
}

void ImageView::SetFilter(ZoomFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  InvalidateFiltered();
  Refresh();
}

void ImageView::InvalidateFiltered() {
  filtered_ = img::Image();
  filteredZoom_ = 0;
}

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

void ImageView::UpdateScrollBars() {
  if (!Hwnd() || inScrollUpdate_) return;
  inScrollUpdate_ = true;
  RECT rc{};
  ::GetClientRect(Hwnd(), &rc);
  const LONG style = ::GetWindowLongW(Hwnd(), GWL_STYLE);
  const int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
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
  ClampOrigin();
  l = ComputeLayout();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | (keepScrollBars_ ? SIF_DISABLENOSCROLL : 0);
  if (needH) {
    si.nMin = 0;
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
  inScrollUpdate_ = false;
}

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

void ImageView::SetCursor(HCURSOR cursor) {
  cursor_ = cursor;
  POINT p;
  if (Hwnd() && ::GetCursorPos(&p) && ::WindowFromPoint(p) == Hwnd()) ::SetCursor(cursor_);
}

void ImageView::LockPaint() { ++paintLocks_; }

void ImageView::UnlockPaint() {
  if (paintLocks_ > 0 && --paintLocks_ == 0) Refresh();
}

void ImageView::Refresh() {
  if (Hwnd() && paintLocks_ == 0) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

// ---- undo ----------------------------------------------------------------------

void ImageView::SaveUndo() {
  if (UndoLimit <= 0) return;
  undo_.push_back(holder_.Image);
  while (static_cast<int>(undo_.size()) > UndoLimit) undo_.pop_front();
}

bool ImageView::Undo() {
  if (undo_.empty()) return false;
  holder_.Image = std::move(undo_.back());
  undo_.pop_back();
  Update();
  return true;
}

void ImageView::ClearUndo() { undo_.clear(); }

// ---- selection ------------------------------------------------------------------

void ImageView::Select(const img::PixRect& r, img::SelectOp op) {
  selection_.SelectRect(r, op);
  SelectionChanged();
}

void ImageView::Deselect() {
  if (!HasSelection()) return;
  selection_.Clear();
  SelectionChanged();
}

void ImageView::SelectionChanged() {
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

void ImageView::RebuildOutline() { outline_ = selection_.Outline(); }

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
  const img::Image& bmp = holder_.Image;
  const int x0 = std::max(0, l.offX), x1 = std::min(l.clientW, l.offX + l.dispW);
  const int y0 = std::max(0, l.offY), y1 = std::min(l.clientH, l.offY + l.dispH);
  if (x0 >= x1 || y0 >= y1) return;
  const bool grid = GridShowing();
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
  for (int x = x0; x < x1; ++x)
    sx[static_cast<std::size_t>(x - x0)] = std::min(bmp.Width() - 1, static_cast<int>((x - l.offX) * f));
  // Bilinear taps: left column and weight of the right one (0..256).
  std::vector<int> bx, bw;
  if (bilinear) {
    bx.resize(sx.size());
    bw.resize(sx.size());
    for (int x = x0; x < x1; ++x) {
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
    const std::uint8_t* reducedRow = useReduced ? filtered_.Row(y - l.offY) : nullptr;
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
          px[k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + (1 << 15)) >> 16);
        }
      } else {
        std::memcpy(px, row + 4 * sx[i], 4);
      }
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

void ImageView::DrawSelection(HDC dc, const Layout& l) {
  if (!HasSelection()) return;
  const double s = zoom_ / 100.0;
  auto vx = [&](int px) { return l.offX + static_cast<int>(std::ceil(px * s - 1e-9)); };
  auto vy = [&](int py) { return l.offY + static_cast<int>(std::ceil(py * s - 1e-9)); };
  UniquePen pen(::CreatePen(PS_DOT, 1, antsPhase_ ? RGB(255, 255, 255) : RGB(0, 0, 0)));
  SelectObjectScope usePen(dc, pen.get());
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, antsPhase_ ? RGB(0, 0, 0) : RGB(255, 255, 255));
  for (const img::OutlineRun& r : outline_) {
    // Borders at the far edge are drawn on the last pixel row or column.
    if (r.Vertical) {
      int x = vx(r.X);
      if (r.X >= selection_.Width()) --x;
      const int ya = vy(r.Y), yb = vy(r.Y + r.Length);
      if (x < 0 || x >= l.clientW || yb < 0 || ya >= l.clientH) continue;
      ::MoveToEx(dc, x, std::max(ya, -1), nullptr);
      ::LineTo(dc, x, std::min(yb, l.clientH));
    } else {
      int y = vy(r.Y);
      if (r.Y >= selection_.Height()) --y;
      const int xa = vx(r.X), xb = vx(r.X + r.Length);
      if (y < 0 || y >= l.clientH || xb < 0 || xa >= l.clientW) continue;
      ::MoveToEx(dc, std::max(xa, -1), y, nullptr);
      ::LineTo(dc, std::min(xb, l.clientW), y);
    }
  }
  if (SelectionGrips.Size <= 0) return;
  const img::PixRect& b = selection_.Box();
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
  const int g = SelectionGrips.Size;
  for (const POINT& p : grips) ::Rectangle(dc, p.x - g, p.y - g, p.x + g + 1, p.y + g + 1);
}

void ImageView::Paint(HDC dc) {
  const double start = NowMs();
  const Layout l = ComputeLayout();
  if (l.clientW <= 0 || l.clientH <= 0) return;
  if (!backBuffer_ || backW_ != l.clientW || backH_ != l.clientH) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = l.clientW;
    bi.bmiHeader.biHeight = -l.clientH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    backBuffer_.reset(::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!backBuffer_) return;
    backBits_ = static_cast<std::uint32_t*>(bits);
    backW_ = l.clientW;
    backH_ = l.clientH;
  }
  ::GdiFlush();
  const std::uint32_t bg = PixelOf(background_);
  std::fill(backBits_, backBits_ + static_cast<std::size_t>(backW_) * backH_, bg);
  if (!holder_.Image.Empty()) {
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
  }
  UniqueMemoryDC mem(::CreateCompatibleDC(dc));
  SelectObjectScope useBuffer(mem.get(), backBuffer_.get());
  DrawSelection(mem.get(), l);
  ::BitBlt(dc, 0, 0, l.clientW, l.clientH, mem.get(), 0, 0, SRCCOPY);
  lastPaintMs_ = NowMs() - start;
}

// ---- mouse ----------------------------------------------------------------------------

void ImageView::DragTo(int x, int y) {
  const img::Image& bmp = holder_.Image;
  POINT p = ViewToPicture(x, y);
  p.x = std::clamp<LONG>(p.x, 0, bmp.Width() - 1);
  p.y = std::clamp<LONG>(p.y, 0, bmp.Height() - 1);
  const img::PixRect r{std::min<int>(p.x, dragStart_.x), std::min<int>(p.y, dragStart_.y),
                       std::max<int>(p.x, dragStart_.x) + 1, std::max<int>(p.y, dragStart_.y) + 1};
  selection_.SelectRect(r, img::SelectOp::Replace);
  RebuildOutline();
  Refresh();
  if (OnSelectionChanging) OnSelectionChanging();
}

void ImageView::StartAutoScrollTimer() { ::SetTimer(Hwnd(), kAutoScrollTimer, kAutoScrollMs, nullptr); }

void ImageView::AutoScrollTick() {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(Hwnd(), &p);
  const Layout l = ComputeLayout();
  const bool inside = p.x >= 0 && p.y >= 0 && p.x < l.clientW && p.y < l.clientH;
  int dx = 0, dy = 0;
  if (AutoScroll && (inside || dragging_)) {
    const int m = AutoScrollMargin;
    if (p.x < m && originX_ > 0) dx = -AutoScrollStep;
    if (p.x >= l.clientW - m && l.dispW > l.clientW && originX_ < l.dispW - l.clientW) dx = AutoScrollStep;
    if (p.y < m && originY_ > 0) dy = -AutoScrollStep;
    if (p.y >= l.clientH - m && l.dispH > l.clientH && originY_ < l.dispH - l.clientH) dy = AutoScrollStep;
  }
  if (dx == 0 && dy == 0) {
    ::KillTimer(Hwnd(), kAutoScrollTimer);
    return;
  }
  // Only when the picture goes on beyond that edge.
  if (l.dispW <= l.clientW) dx = 0;
  if (l.dispH <= l.clientH) dy = 0;
  ScrollBy(dx, dy);
  if (dragging_) DragTo(p.x, p.y);
}

LRESULT ImageView::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(Hwnd(), &ps);
      if (paintLocks_ == 0) Paint(dc);
      ::EndPaint(Hwnd(), &ps);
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
      if (cursor_ && LOWORD(lp) == HTCLIENT) {
        ::SetCursor(cursor_);
        return TRUE;
      }
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_MOUSEWHEEL: {
      if (!WheelZoom || holder_.Image.Empty()) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ::ScreenToClient(Hwnd(), &p);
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
      if (msg == WM_LBUTTONDOWN && Interaction == MouseInteraction::SelectRect && !holder_.Image.Empty()) {
        POINT p = ViewToPicture(x, y);
        if (p.x >= 0 && p.y >= 0 && p.x < holder_.Image.Width() && p.y < holder_.Image.Height()) {
          ::SetCapture(Hwnd());
          dragging_ = true;
          dragStart_ = p;
          lastMouse_ = {x, y};
        }
      }
      if (OnMouseDown) OnMouseDown(msg == WM_LBUTTONDOWN ? 0 : 1, x, y, wp);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      if (msg == WM_LBUTTONUP && dragging_) {
        dragging_ = false;
        ::ReleaseCapture();
        // A click without a drag removes the selection.
        if (std::abs(x - lastMouse_.x) < 2 && std::abs(y - lastMouse_.y) < 2 && ViewToPicture(x, y).x == dragStart_.x &&
            ViewToPicture(x, y).y == dragStart_.y) {
          selection_.Clear();
        } else {
          DragTo(x, y);
        }
        SelectionChanged();
      }
      if (OnMouseUp) OnMouseUp(msg == WM_LBUTTONUP ? 0 : 1, x, y, wp);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick();
      return 0;
    case WM_CAPTURECHANGED:
      if (dragging_ && reinterpret_cast<HWND>(lp) != Hwnd()) {
        dragging_ = false;
        SelectionChanged();
      }
      return 0;
    case WM_MOUSEMOVE: {
      const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      if (!mouseInside_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, Hwnd(), 0};
        ::TrackMouseEvent(&t);
        mouseInside_ = true;
      }
      if (dragging_) DragTo(x, y);
      if (AutoScroll) {
        const Layout l = ComputeLayout();
        const int m = AutoScrollMargin;
        if ((l.dispW > l.clientW && (x < m || x >= l.clientW - m)) ||
            (l.dispH > l.clientH && (y < m || y >= l.clientH - m)))
          StartAutoScrollTimer();
      }
      if (OnMouseMove) OnMouseMove(x, y, wp);
      return 0;
    }
    case WM_MOUSELEAVE:
      mouseInside_ = false;
      if (!dragging_) ::KillTimer(Hwnd(), kAutoScrollTimer);
      return 0;
    default:
      break;
  }
  return Window::HandleMessage(msg, wp, lp);
}

}  // namespace vexa::win
