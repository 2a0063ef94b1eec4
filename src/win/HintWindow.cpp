/*
 * One hint pop-up per process shows a text near the mouse pointer for whichever anchor window and
 * key the forms report through TrackHint. A HintTiming object decides when the hint appears and
 * disappears, and this window carries out its Show and Hide actions. It keeps a 50 ms poll timer
 * running only while the timing has something pending. Each poll drops the hint when its anchor is
 * gone or hidden, blocks it while a mouse button is down, restarts it when the anchor's top-level
 * window is not in the foreground or a menu is open, and resynchronises when the pointer has left
 * the anchor. The time source can be replaced through SetHintClock.
 */
#include "win/HintWindow.h"

#include <algorithm>

#include "core/HintTiming.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa::win {

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMs = 50;
// In 96-DPI pixels.
constexpr int kFontHeight = 12;
constexpr int kPadX = 6, kPadY = 3;

// The replaceable time source, set by SetHintClock; while it is empty, Now falls back to
// GetTickCount64.
std::function<std::uint64_t()>& Clock() {
  static std::function<std::uint64_t()> clock;
  return clock;
}

std::uint64_t Now() { return Clock() ? Clock()() : ::GetTickCount64(); }

// The high bit of GetAsyncKeyState is set while the button is physically down at the moment of the
// call.
bool AnyMouseButtonDown() {
  for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
    if (::GetAsyncKeyState(vk) & 0x8000) return true;
  return false;
}

// A menu is open: its items carry their own hints.
bool InMenu() {
  GUITHREADINFO gti{};
  gti.cbSize = sizeof gti;
  return ::GetGUIThreadInfo(::GetCurrentThreadId(), &gti) && (gti.flags & GUI_INMENUMODE);
}

// The bottom of the pointer's picture, from the pointer's hot spot.
int PointerDepth() {
  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  ICONINFO ii{};
  // GetIconInfo hands its mask and colour bitmaps to the caller, so wrapping both in UniqueBitmap
  // deletes them on every return path. For example, a monochrome 32×64 mask with its hot spot at y
  // 4 gives a height of 32 and a depth of 28.
  if (::GetCursorInfo(&ci) && ci.hCursor && ::GetIconInfo(ci.hCursor, &ii)) {
    UniqueBitmap mask(ii.hbmMask), colour(ii.hbmColor);
    BITMAP bm{};
    if (::GetObjectW(ii.hbmMask, sizeof bm, &bm)) {
      // A monochrome pointer stacks its AND and XOR masks in one bitmap.
      const int height = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
      return std::max(1, height - static_cast<int>(ii.yHotspot));
    }
  }
  // When the pointer's picture cannot be read, two thirds of the system cursor height stands in
  // for the depth.
  return ::GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
}

class HintWindow : public Window {
 public:
  static HintWindow& Instance() {
    static HintWindow hint;
    return hint;
  }

  // A null key, text or anchor counts as leaving. A key different from the current one swaps in
  // the new anchor and text, while the same key keeps both and only feeds the timing again.
  void Track(HWND anchor, const void* key, std::function<std::wstring()> text) {
    if (!key || !text || !anchor) {
      Leave(Now());
      return;
    }
    if (key != reinterpret_cast<const void*>(timing_.Current())) {
      anchor_ = anchor;
      text_ = std::move(text);
    }
    EnsureWindow();
    Apply(timing_.Over(reinterpret_cast<HintTiming::Source>(key), Now()));
  }

  void DropWithin(HWND window) {
    if (anchor_ && (anchor_ == window || ::IsChild(window, anchor_))) Leave(Now());
  }

  void LeaveAnchor(HWND anchor) {
    if (anchor && anchor == anchor_) Leave(Now());
  }

  void Poll() {
    const std::uint64_t now = Now();
    if (anchor_ && (!::IsWindow(anchor_) || !::IsWindowVisible(anchor_))) {
      Leave(now);
    } else if (anchor_ && timing_.Pending()) {
      // No hint during a click, nor while the window is not the active one.
      if (AnyMouseButtonDown())
        Apply(timing_.Block(now));
      else if (::GetForegroundWindow() != ::GetAncestor(anchor_, GA_ROOT) || InMenu())
        Apply(timing_.Restart(now));
      else if (!PointerOverAnchor())
        Resync(now);
    }
    // Tick runs after any Block, Restart or Leave above, so its action reflects the correction
    // made in the same poll.
    Apply(timing_.Tick(now));
  }

  std::wstring Shown() const { return Hwnd() && ::IsWindowVisible(Hwnd()) ? shown_ : std::wstring(); }

 protected:
  // HTTRANSPARENT lets the mouse pass through to the window below, and MA_NOACTIVATE keeps a click
  // from activating the hint. Together they stop the hint from taking hover, clicks or focus away
  // from the form.
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case WM_TIMER:
        if (wp == kPollTimer) {
          Poll();
          return 0;
        }
        break;
      case WM_NCHITTEST:
        return HTTRANSPARENT;
      case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PaintDC dc(Hwnd());
        Paint(dc.get());
        return 0;
      }
      default:
        break;
    }
    return DefaultProc(msg, wp, lp);
  }

 private:
  // The mouse is over nothing of ours with a hint.
  void Leave(std::uint64_t now) {
    anchor_ = nullptr;
    text_ = nullptr;
    Apply(timing_.Over(0, now));
  }

  // The pointer is over something else than the mouse messages said last
  // (they can come late): that window's form tracks it again.
  void Resync(std::uint64_t now) {
    Leave(now);
    POINT p{};
    ::GetCursorPos(&p);
    HWND under = ::WindowFromPoint(p);
    // Only into our own windows: a menu's window, say, is left alone.
    if (under && Window::FromHwnd(::GetAncestor(under, GA_ROOT)))
      ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }

  bool PointerOverAnchor() const {
    POINT p{};
    ::GetCursorPos(&p);
    HWND under = ::WindowFromPoint(p);
    return under == anchor_ || ::IsChild(anchor_, under);
  }

  void EnsureWindow() {
    if (Hwnd()) return;
    // The window is created on first use. Its tool-window and no-activate styles keep it off the
    // taskbar and out of the activation order.
    CreateWnd(L"VexaHintWindow", WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WS_POPUP | WS_BORDER, L"", 0, 0,
              0, 0, nullptr, nullptr, CS_DROPSHADOW | CS_SAVEBITS);
  }

  void Apply(HintTiming::Action action) {
    if (action == HintTiming::Action::Hide) Hide();
    if (action == HintTiming::Action::Show) Show();
    // The timer runs only while the timing has something to do.
    if (!Hwnd()) return;
    // polling_ follows SetTimer's result, so a timer that failed to start is tried again at the
    // next Apply.
    if (timing_.Pending() && !polling_) polling_ = ::SetTimer(Hwnd(), kPollTimer, kPollMs, nullptr) != 0;
    if (!timing_.Pending() && polling_) {
      ::KillTimer(Hwnd(), kPollTimer);
      polling_ = false;
    }
  }

  void Hide() {
    shown_.clear();
    if (Hwnd()) ::ShowWindow(Hwnd(), SW_HIDE);
  }

  // A text made only of spaces, tabs and line breaks, or a missing anchor, shows nothing. The font
  // is made again at each show for the DPI of the anchor's monitor.
  void Show() {
    const std::wstring text = text_ ? text_() : std::wstring();
    if (text.find_first_not_of(L" \t\r\n") == std::wstring::npos || !anchor_) return;
    EnsureWindow();
    if (!Hwnd()) return;
    const int dpi = WindowDpi(anchor_);
    font_.reset(nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -ScaleToDpi(kFontHeight, dpi);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(lf.lfFaceName, L"Arial", LF_FACESIZE);
    font_.reset(::CreateFontIndirectW(&lf));
    shown_ = text;
    dpi_ = dpi;

    // Word-wrapped to the widest box allowed, then as narrow as the lines need.
    const int frame = 2 * ::GetSystemMetrics(SM_CXBORDER);
    const int padX = ScaleToDpi(kPadX, dpi), padY = ScaleToDpi(kPadY, dpi);
    // The measuring width is the scaled maximum minus the padding and the frame, so the finished
    // box never exceeds kHintMaxWidth at this DPI.
    RECT r{0, 0, ScaleToDpi(kHintMaxWidth, dpi) - 2 * padX - frame, 0};
    {
      WindowDC dc(Hwnd());
      SelectObjectScope use(dc.get(), font_.get());
      ::DrawTextW(dc.get(), text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    }
    const int w = std::min<int>(r.right + 2 * padX + frame, ScaleToDpi(kHintMaxWidth, dpi));
    const int h = r.bottom + 2 * padY + 2 * ::GetSystemMetrics(SM_CYBORDER);

    // Under the pointer, kept on its monitor's work area.
    POINT p{};
    ::GetCursorPos(&p);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& wa = mi.rcWork;
    int x = p.x, y = p.y + PointerDepth();
    // A hint that would cross the work area's bottom goes above the pointer with a 2-pixel gap.
    // The std::max in each clamp keeps the bounds ordered when the hint is wider or taller than
    // the work area.
    if (y + h > wa.bottom) y = p.y - h - ScaleToDpi(2, dpi);  // above the pointer instead
    x = std::clamp<int>(x, wa.left, std::max<int>(wa.left, wa.right - w));
    y = std::clamp<int>(y, wa.top, std::max<int>(wa.top, wa.bottom - h));
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, x, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::InvalidateRect(Hwnd(), nullptr, TRUE);
  }

  // Paint draws from shown_ and dpi_, which Show stored, so a later repaint matches the last text
  // shown.
  void Paint(HDC dc) {
    RECT rc;
    ::GetClientRect(Hwnd(), &rc);
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_INFOBK));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 0, 0));
    SelectObjectScope use(dc, font_.get());
    RECT text = rc;
    ::InflateRect(&text, -ScaleToDpi(kPadX, dpi_), -ScaleToDpi(kPadY, dpi_));
    ::DrawTextW(dc, shown_.c_str(), -1, &text, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
  }

  HintTiming timing_;
  HWND anchor_ = nullptr;
  std::function<std::wstring()> text_;
  std::wstring shown_;
  UniqueFont font_;
  int dpi_ = 96;
  bool polling_ = false;
};

}  // namespace

void TrackHint(HWND anchor, const void* key, std::function<std::wstring()> text) {
  HintWindow::Instance().Track(anchor, key, std::move(text));
}

void LeaveHint(HWND anchor) { HintWindow::Instance().LeaveAnchor(anchor); }

void DropHintsWithin(HWND window) { HintWindow::Instance().DropWithin(window); }

// This stays null until a hint has been tracked, because the window is created lazily.
HWND HintWindowHandle() { return HintWindow::Instance().Hwnd(); }

std::wstring ShownHint() { return HintWindow::Instance().Shown(); }

void SetHintClock(std::function<std::uint64_t()> clock) { Clock() = std::move(clock); }

void PollHint() { HintWindow::Instance().Poll(); }

}  // namespace vexa::win
