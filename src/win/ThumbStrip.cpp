#include "win/ThumbStrip.h"

#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/Parallel.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/Thumbnail.h"
#include "win/Dib.h"
#include "win/FileStore.h"

namespace vexa::win {

namespace {

constexpr UINT_PTR kAutoScrollTimer = 1;
constexpr int kLinePixels = 20;                 // one scroll-bar arrow click, one wheel line
constexpr std::size_t kMaxFileBytes = 512u << 20;
constexpr int kCheckerSquare = 6;
constexpr int kMaxWorkers = 8;

std::uint32_t PixelOf(ColorRef c) {
  return (static_cast<std::uint32_t>(c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, int t, int range) {
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    out |= static_cast<std::uint32_t>(ca + (cb - ca) * t / range) << shift;
  }
  return out;
}

bool FileStamp(const std::wstring& path, FILETIME& written, std::uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a) || (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  written = a.ftLastWriteTime;
  size = (static_cast<std::uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  return true;
}

bool SameStamp(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The thumbnail as painted: transparent parts over a light checkerboard.
img::Image OverChecker(const img::Image& t) {
  if (!t.HasAlpha()) return t;
  img::Image out(t.Width(), t.Height());
  for (int y = 0; y < t.Height(); ++y) {
    const std::uint8_t* s = t.Row(y);
    std::uint8_t* d = out.Row(y);
    for (int x = 0; x < t.Width(); ++x, s += 4, d += 4) {
      const int bg = ((x / kCheckerSquare + y / kCheckerSquare) & 1) ? 204 : 255;
      const int a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + bg * (255 - a) + 127) / 255);
      d[3] = 255;
    }
  }
  return out;
}

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

int TextWidth(HDC dc, const std::wstring& s) {
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

}  // namespace

ThumbStrip::ThumbStrip() = default;
ThumbStrip::~ThumbStrip() = default;

bool ThumbStrip::Create(HWND parent, int x, int y, int w, int h, int id) {
  if (!CreateWnd(L"VexaThumbStrip", 0, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPSIBLINGS, L"", x, y, w, h, parent,
                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))))
    return false;
  dpi_ = WindowDpi(Hwnd());
  ApplyLayout();
  MakeFont();
  UpdateScrollBar();
  return true;
}

// ---- settings ---------------------------------------------------------------------------

void ThumbStrip::SetLayout(const StripLayout& layout) {
  design_ = layout;
  ApplyLayout();
}

void ThumbStrip::DpiChanged(int newDpi) {
  dpi_ = newDpi;
  ApplyLayout();
  MakeFont();
}

void ThumbStrip::ApplyLayout() {
  const StripLayout old = layout_;
  layout_ = {std::max(3, Px(design_.ThumbWidth)), std::max(3, Px(design_.ThumbHeight)), Px(design_.HorizBorder),
             Px(design_.VertBorder),              Px(design_.UpperGap),                 Px(design_.BottomGap)};
  // Every thumbnail is made again at the new size when it is next shown.
  if (layout_.ThumbWidth != old.ThumbWidth || layout_.ThumbHeight != old.ThumbHeight)
    for (Item& item : items_) {
      item.thumb = img::Image();
      item.ready = img::Image();
      item.made = item.unreadable = false;
    }
  ClampScroll();
  UpdateScrollBar();
  Invalidate();
}

void ThumbStrip::SetLabelFont(const std::wstring& face, int points) {
  fontFace_ = face;
  fontPoints_ = std::max(1, points);
  MakeFont();
  ClampScroll();
  UpdateScrollBar();
  Invalidate();
}

std::wstring ThumbStrip::LabelFontFace() const {
  if (!Hwnd() || !font_) return fontFace_;
  WindowDC dc(Hwnd());
  SelectObjectScope use(dc.get(), font_.get());
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc.get(), LF_FACESIZE, face);
  return face;
}

void ThumbStrip::MakeFont() {
  if (!Hwnd()) return;
  WindowDC dc(Hwnd());
  const int dpi = dpi_;
  // "Small Fonts" is missing from some systems; then a small sans-serif face,
  // and in the end whatever the system gives for Arial.
  const std::wstring faces[] = {fontFace_, L"Tahoma", L"Arial"};
  for (const std::wstring& face : faces) {
    LOGFONTW lf{};
    lf.lfHeight = -::MulDiv(fontPoints_, dpi, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    UniqueFont f(::CreateFontIndirectW(&lf));
    if (!f) continue;
    SelectObjectScope use(dc.get(), f.get());
    wchar_t got[LF_FACESIZE] = {};
    ::GetTextFaceW(dc.get(), LF_FACESIZE, got);
    if (SameTextI(got, face) || &face == &faces[2]) {
      font_ = std::move(f);
      break;
    }
  }
  TEXTMETRICW tm{};
  if (font_) {
    SelectObjectScope use(dc.get(), font_.get());
    ::GetTextMetricsW(dc.get(), &tm);
  }
  labelHeight_ = (tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 11) + 4;
}

void ThumbStrip::SetColor(ColorRef color) {
  color_ = color;
  Invalidate();
}

void ThumbStrip::SetGradientColor(std::optional<ColorRef> color) {
  gradient_ = color;
  Invalidate();
}

int ThumbStrip::IdealWidth() const {
  return 2 * layout_.HorizBorder + layout_.ThumbWidth + SystemMetricForDpi(SM_CXVSCROLL, dpi_);
}

// ---- contents ---------------------------------------------------------------------------

bool ThumbStrip::MakeItem(Item& item) const {
  try {
    img::Bytes data;
    if (!ReadWholeFile(item.path, data, kMaxFileBytes, &item.written) || data.empty()) return false;
    item.size = data.size();
    // The picture fits inside the box's frame.
    item.thumb = img::MakeThumbnail(data, layout_.ThumbWidth - 2, layout_.ThumbHeight - 2,
                                    img::FileTypeOfName(item.path));
    item.ready = OverChecker(item.thumb);
    item.made = true;
    item.used = ++useClock_;
    return true;
  } catch (const img::ImageError&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

void ThumbStrip::MakeItems(std::vector<Item*>& todo, std::vector<char>& ok) const {
  ok.assign(todo.size(), 0);
  if (todo.empty()) return;
  std::atomic<std::size_t> nextJob{0};
  // A few pictures decoded at once is plenty; more would crowd a 32-bit address space.
  const int workers = std::min({static_cast<int>(todo.size()), ProcessorCount(), kMaxWorkers});
  RunParallel(workers, [&](int) {
    for (std::size_t j; (j = nextJob++) < todo.size();) ok[j] = MakeItem(*todo[j]) ? 1 : 0;
  });
}

void ThumbStrip::EnsureThumbnails(int first, int last) const {
  std::vector<Item*> todo;
  for (int i = std::max(0, first); i <= last && i < Count(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    if (item.made)
      item.used = ++useClock_;
    else if (!item.unreadable)
      todo.push_back(const_cast<Item*>(&item));
  }
  std::vector<char> ok;
  MakeItems(todo, ok);
  // A file gone or spoilt since it was listed keeps its place, shown empty.
  for (std::size_t j = 0; j < todo.size(); ++j)
    if (!ok[j]) todo[j]->unreadable = true;
}

void ThumbStrip::TrimThumbnails() const {
  std::vector<const Item*> made;
  for (const Item& item : items_)
    if (item.made) made.push_back(&item);
  if (made.size() <= kThumbnailCache) return;
  // The least recently used go; those on screen were used last.
  std::nth_element(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(made.size() - kThumbnailCache),
                   made.end(), [](const Item* a, const Item* b) { return a->used < b->used; });
  for (std::size_t k = 0; k < made.size() - kThumbnailCache; ++k) {
    Item& item = const_cast<Item&>(*made[k]);
    item.thumb = img::Image();
    item.ready = img::Image();
    item.made = false;
  }
}

int ThumbStrip::Fill(const std::vector<std::wstring>& files) {
  // Files already shown, by name: a long list stays linear.
  std::unordered_map<std::wstring, std::size_t> shown;
  shown.reserve(items_.size());
  for (std::size_t k = 0; k < items_.size(); ++k) shown.emplace(LowerCase(items_[k].path), k);
  std::vector<Item> next(files.size());
  std::vector<Item*> todo;
  std::vector<char> listed(files.size(), 0);
  for (std::size_t k = 0; k < files.size(); ++k) {
    Item& item = next[k];
    item.path = files[k];
    FILETIME written{};
    std::uint64_t size = 0;
    if (!FileStamp(item.path, written, size)) continue;
    listed[k] = 1;
    // A file already shown and unchanged keeps its thumbnail.
    const auto same = shown.find(LowerCase(item.path));
    Item* old = same == shown.end() ? nullptr : &items_[same->second];
    if (old && old->size == size && SameStamp(old->written, written)) {
      item = std::move(*old);
      item.path = files[k];
      old->size = ~0ull;  // taken: a second entry of the same path makes its own
    } else {
      todo.push_back(&item);
    }
  }
  std::vector<char> ok;
  MakeItems(todo, ok);
  for (std::size_t j = 0; j < todo.size(); ++j)
    if (!ok[j]) listed[static_cast<std::size_t>(todo[j] - next.data())] = 0;
  items_.clear();
  for (std::size_t k = 0; k < next.size(); ++k)
    if (listed[k] && !next[k].unreadable) items_.push_back(std::move(next[k]));
  selected_ = -1;
  scrollPos_ = 0;
  TrimThumbnails();
  UpdateScrollBar();
  Invalidate();
  return Count();
}

bool ThumbStrip::Insert(int at, const std::wstring& path) {
  if (at < 0 || at > Count()) return false;
  Item item;
  item.path = path;
  if (!MakeItem(item)) return false;
  items_.insert(items_.begin() + at, std::move(item));
  if (selected_ >= at) ++selected_;
  TrimThumbnails();
  UpdateScrollBar();
  Invalidate();
  return true;
}

void ThumbStrip::Clear() {
  items_.clear();
  selected_ = -1;
  scrollPos_ = 0;
  UpdateScrollBar();
  Invalidate();
}

const std::wstring& ThumbStrip::PathOf(int i) const { return items_.at(static_cast<std::size_t>(i)).path; }

std::vector<std::wstring> ThumbStrip::Paths() const {
  std::vector<std::wstring> out;
  out.reserve(items_.size());
  for (const Item& item : items_) out.push_back(item.path);
  return out;
}

const img::Image& ThumbStrip::ThumbnailOf(int i) const {
  const Item& item = items_.at(static_cast<std::size_t>(i));
  EnsureThumbnails(i, i);
  TrimThumbnails();
  return item.thumb;
}

int ThumbStrip::HeldThumbnails() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& item) { return item.made; }));
}

bool ThumbStrip::Remove(int i) {
  if (i < 0 || i >= Count()) return false;
  items_.erase(items_.begin() + i);
  if (selected_ == i)
    selected_ = -1;
  else if (selected_ > i)
    --selected_;
  ClampScroll();
  UpdateScrollBar();
  Invalidate();
  return true;
}

bool ThumbStrip::RefreshThumbnail(int i) {
  if (i < 0 || i >= Count()) return false;
  Item fresh;
  fresh.path = items_[static_cast<std::size_t>(i)].path;
  if (!MakeItem(fresh)) return false;
  items_[static_cast<std::size_t>(i)] = std::move(fresh);
  Invalidate();
  return true;
}

void ThumbStrip::SetSelected(int i) {
  if (i < -1 || i >= Count() || i == selected_) return;
  selected_ = i;
  Invalidate();
}

// ---- geometry and scrolling -------------------------------------------------------------

int ThumbStrip::ClientWidth() const {
  RECT r{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &r);
  return r.right;
}

int ThumbStrip::ViewSize() const {
  RECT r{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &r);
  return r.bottom;
}

int ThumbStrip::CellHeight() const { return layout_.UpperGap + layout_.ThumbHeight + labelHeight_ + layout_.BottomGap; }

int ThumbStrip::ContentHeight() const { return layout_.VertBorder + Count() * (CellHeight() + layout_.VertBorder); }

int ThumbStrip::MaxScrollPos() const { return std::max(0, ContentHeight() - ViewSize()); }

int ThumbStrip::CellLeft() const { return std::max(layout_.HorizBorder, (ClientWidth() - layout_.ThumbWidth) / 2); }

RECT ThumbStrip::ThumbRect(int i) const {
  const int top = layout_.VertBorder + i * (CellHeight() + layout_.VertBorder) - scrollPos_;
  const int left = CellLeft();
  return RECT{left, top, left + layout_.ThumbWidth, top + CellHeight()};
}

RECT ThumbStrip::BoxRect(int i) const {
  const RECT c = ThumbRect(i);
  const int top = c.top + layout_.UpperGap;
  return RECT{c.left, top, c.right, top + layout_.ThumbHeight};
}

RECT ThumbStrip::LabelRect(int i) const {
  const RECT b = BoxRect(i);
  return RECT{b.left, b.bottom, b.right, b.bottom + labelHeight_};
}

int ThumbStrip::IndexAt(int x, int y) const {
  const int pitch = CellHeight() + layout_.VertBorder;
  const int inContent = y + scrollPos_ - layout_.VertBorder;
  if (inContent < 0) return -1;
  const int i = inContent / pitch;
  if (i >= Count() || inContent % pitch >= CellHeight()) return -1;
  const RECT r = ThumbRect(i);
  return x >= r.left && x < r.right ? i : -1;
}

Visibility ThumbStrip::VisibilityOf(int i) const {
  if (i < 0 || i >= Count()) return Visibility::None;
  const RECT r = ThumbRect(i);
  const int view = ViewSize();
  if (r.bottom <= 0 || r.top >= view) return Visibility::None;
  return r.top >= 0 && r.bottom <= view ? Visibility::Wholly : Visibility::Partly;
}

int ThumbStrip::ScrollBy(int pixels) {
  const int before = scrollPos_;
  ScrollTo(scrollPos_ + pixels);
  return scrollPos_ - before;
}

void ThumbStrip::ScrollTo(int pos) {
  pos = std::clamp(pos, 0, MaxScrollPos());
  if (pos == scrollPos_) return;
  scrollPos_ = pos;
  UpdateScrollBar();
  Invalidate();
}

void ThumbStrip::ScrollIntoView(int i) {
  if (i < 0 || i >= Count()) return;
  const RECT r = ThumbRect(i);
  const int top = r.top, bottom = r.bottom, height = bottom - top;
  const int view = ViewSize();
  // The border around the cell shows too when there is room for it.
  const int margin = std::clamp(view - height, 0, layout_.VertBorder);
  if (top < 0 || height > view)
    ScrollBy(top - margin);
  else if (bottom > view)
    ScrollBy(bottom - view + margin);
}

void ThumbStrip::ClampScroll() { scrollPos_ = std::clamp(scrollPos_, 0, MaxScrollPos()); }

void ThumbStrip::UpdateScrollBar() {
  if (!Hwnd() || inScrollUpdate_) return;
  FlagScope updating(inScrollUpdate_);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = ContentHeight() - 1;
  si.nPage = static_cast<UINT>(std::max(0, ViewSize()));
  si.nPos = scrollPos_;
  ::SetScrollInfo(Hwnd(), SB_VERT, &si, TRUE);
}

void ThumbStrip::OnVScroll(WORD code) {
  const int page = std::max(kLinePixels, ViewSize() - kLinePixels);
  switch (code) {
    case SB_LINEUP: ScrollBy(-kLinePixels); break;
    case SB_LINEDOWN: ScrollBy(kLinePixels); break;
    case SB_PAGEUP: ScrollBy(-page); break;
    case SB_PAGEDOWN: ScrollBy(page); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(MaxScrollPos()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_TRACKPOS;
      if (::GetScrollInfo(Hwnd(), SB_VERT, &si)) ScrollTo(si.nTrackPos);
      break;
    }
    default: break;
  }
}

// ---- painting ---------------------------------------------------------------------------

void ThumbStrip::LockUpdate() { ++locks_; }

void ThumbStrip::UnlockUpdate() {
  if (locks_ == 0) return;
  if (--locks_ == 0) Invalidate();
}

void ThumbStrip::Invalidate() {
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

void ThumbStrip::PaintBackground() {
  const std::uint32_t top = PixelOf(color_);
  if (!gradient_) {
    std::fill(backBits_, backBits_ + static_cast<std::size_t>(backW_) * backH_, top);
    return;
  }
  const std::uint32_t bottom = PixelOf(*gradient_);
  for (int y = 0; y < backH_; ++y) {
    std::uint32_t* row = backBits_ + static_cast<std::size_t>(y) * backW_;
    std::fill(row, row + backW_, MixPixel(top, bottom, y, std::max(1, backH_ - 1)));
  }
}

std::wstring ThumbStrip::FitLabel(HDC dc, const std::wstring& path) const {
  std::wstring text = FileNameOf(path);
  const int room = layout_.ThumbWidth - 2;
  if (TextWidth(dc, text) <= room) return text;
  // The end of a name tells captures apart: cut at the left.
  std::size_t from = 1;
  while (from < text.size() && TextWidth(dc, L"..." + text.substr(from)) > room) ++from;
  return L"..." + text.substr(from);
}

std::wstring ThumbStrip::LabelText(int i) const {
  if (i < 0 || i >= Count()) return std::wstring();
  WindowDC dc(Hwnd());
  SelectObjectScope useFont(dc.get(), font_ ? static_cast<HGDIOBJ>(font_.get()) : ::GetStockObject(DEFAULT_GUI_FONT));
  return FitLabel(dc.get(), items_[static_cast<std::size_t>(i)].path);
}

void ThumbStrip::Paint(HDC dc) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  const int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  if (!backBuffer_ || backW_ != w || backH_ != h) {
    void* bits = nullptr;
    backBuffer_ = CreateDib32(dc, w, h, &bits);
    backBits_ = static_cast<std::uint32_t*>(bits);
    backW_ = backBuffer_ ? w : 0;
    backH_ = backBuffer_ ? h : 0;
    if (!backBuffer_) return;
  }
  ::GdiFlush();
  PaintBackground();

  // Only the cells that meet the view.
  const int pitch = CellHeight() + layout_.VertBorder;
  const int first = std::max(0, (scrollPos_ - layout_.VertBorder) / pitch - 1);
  const int last = std::min(Count() - 1, (scrollPos_ + h) / pitch + 1);
  EnsureThumbnails(first, last);
  TrimThumbnails();
  for (int i = first; i <= last; ++i) {
    const img::Image& pic = items_[static_cast<std::size_t>(i)].ready;
    const RECT box = BoxRect(i);
    const int px = box.left + 1 + (layout_.ThumbWidth - 2 - pic.Width()) / 2;
    const int py = box.top + 1 + (layout_.ThumbHeight - 2 - pic.Height()) / 2;
    const int x0 = std::max(0, px), x1 = std::min(w, px + pic.Width());
    if (x0 >= x1) continue;
    for (int y = std::max(0, py); y < std::min(h, py + pic.Height()); ++y)
      std::memcpy(backBits_ + static_cast<std::size_t>(y) * w + x0, pic.Row(y - py) + 4 * (x0 - px),
                  4 * static_cast<std::size_t>(x1 - x0));
  }

  UniqueMemoryDC mem(::CreateCompatibleDC(dc));
  SelectObjectScope useBuffer(mem.get(), backBuffer_.get());
  UniqueBrush frame(::CreateSolidBrush(FrameColor));
  UniqueBrush selection(::CreateSolidBrush(SelectionColor));
  SelectObjectScope useFont(mem.get(), font_ ? static_cast<HGDIOBJ>(font_.get()) : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(mem.get(), TRANSPARENT);
  ::SetTextColor(mem.get(), TextColor);
  for (int i = first; i <= last; ++i) {
    const RECT box = BoxRect(i);
    ::FrameRect(mem.get(), &box, frame.get());
    const std::wstring text = FitLabel(mem.get(), items_[static_cast<std::size_t>(i)].path);
    RECT label = LabelRect(i);
    ::DrawTextW(mem.get(), text.c_str(), static_cast<int>(text.size()), &label,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    if (i == selected_) {
      RECT r = ThumbRect(i);
      for (int k = 0; k < SelectionThickness; ++k) {
        ::InflateRect(&r, 1, 1);
        ::FrameRect(mem.get(), &r, selection.get());
      }
    }
  }
  ::BitBlt(dc, 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
}

// ---- mouse ------------------------------------------------------------------------------

int ThumbStrip::AutoScrollDirection(POINT p) const {
  if (!AutoScroll) return 0;
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  if (!::PtInRect(&client, p)) return 0;
  if (p.y < Px(AutoScrollMargin) && scrollPos_ > 0) return -1;
  if (p.y >= client.bottom - Px(AutoScrollMargin) && scrollPos_ < MaxScrollPos()) return 1;
  return 0;
}

void ThumbStrip::AutoScrollTick() {
  POINT screen{};
  ::GetCursorPos(&screen);
  POINT p = screen;
  ::ScreenToClient(Hwnd(), &p);
  // Another window over the strip takes the mouse away from it.
  const int dir = ::WindowFromPoint(screen) == Hwnd() ? AutoScrollDirection(p) : 0;
  if (dir == 0) {
    ::KillTimer(Hwnd(), kAutoScrollTimer);
    return;
  }
  ScrollBy(dir * Px(AutoScrollStep));
}

LRESULT ThumbStrip::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintDC dc(Hwnd());
      if (locks_ == 0) {
        Paint(dc.get());
      } else if (backBuffer_) {
        // Suspended: the last picture stays rather than garbage.
        UniqueMemoryDC mem(::CreateCompatibleDC(dc.get()));
        SelectObjectScope useBuffer(mem.get(), backBuffer_.get());
        ::BitBlt(dc.get(), 0, 0, backW_, backH_, mem.get(), 0, 0, SRCCOPY);
      }
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wp));
      return 0;
    case WM_SIZE:
      ClampScroll();
      UpdateScrollBar();
      Invalidate();
      return 0;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wp));
      return 0;
    case WM_MOUSEWHEEL: {
      wheelRest_ += GET_WHEEL_DELTA_WPARAM(wp);
      const int notches = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= notches * WHEEL_DELTA;
      if (notches == 0) return 0;
      UINT lines = 3;
      ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      const int step = lines == WHEEL_PAGESCROLL ? std::max(kLinePixels, ViewSize() - kLinePixels)
                                                 : static_cast<int>(std::min<UINT>(lines, 100)) * kLinePixels;
      ScrollBy(-notches * step);
      return 0;
    }
    case WM_TIMER:
      if (wp == kAutoScrollTimer) AutoScrollTick();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(Hwnd());
      const int i = IndexAt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // A click beside the thumbnails keeps the selection.
      if (i < 0) return 0;
      if (i != selected_) {
        selected_ = i;
        Invalidate();
      }
      if (msg == WM_LBUTTONDOWN) {
        if (OnImageSelect) OnImageSelect(i);
      } else if (OnDblClick) {
        OnDblClick(i);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!mouseInside_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, Hwnd(), 0};
        ::TrackMouseEvent(&t);
        mouseInside_ = true;
      }
      if (AutoScrollDirection(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) != 0)
        ::SetTimer(Hwnd(), kAutoScrollTimer, static_cast<UINT>(std::max(1, AutoScrollIntervalMs)), nullptr);
      if (OnMouseMove) OnMouseMove();
      return 0;
    }
    case WM_MOUSELEAVE: {
      mouseInside_ = false;
      // A pointer moved by program can be reported gone while it is still
      // over the strip; the scrolling tick stops by itself once it is not.
      POINT p{};
      if (!::GetCursorPos(&p) || ::WindowFromPoint(p) != Hwnd()) ::KillTimer(Hwnd(), kAutoScrollTimer);
      return 0;
    }
    default:
      break;
  }
  return Window::HandleMessage(msg, wp, lp);
}

}  // namespace vexa::win
