#include "toolkit/WinTools.h"

#include <chrono>

#include "win/Window.h"

namespace vexa {

ColorRef ThemeColor = 0xFFEEDD;

namespace {
HWND g_mainWindow = nullptr;

void InvalidateTree(HWND hwnd) {
  ::InvalidateRect(hwnd, nullptr, TRUE);
  for (HWND c = ::GetWindow(hwnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) InvalidateTree(c);
}

void FitChildren(HWND parent, int formClientWidth, int margin) {
  for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!(::GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r;
    ::GetWindowRect(c, &r);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    const int left = r.left, width = r.right - r.left;
    if (left + width >= formClientWidth)
      ::SetWindowPos(c, nullptr, 0, 0, formClientWidth - margin - left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitChildren(c, formClientWidth, margin);
  }
}
}  // namespace

void SetAppMainWindow(HWND hwnd) { g_mainWindow = hwnd; }
HWND AppMainWindow() { return g_mainWindow; }

void WaitPumping(int ms) {
  // A deadline rather than a count of steps: the time spent handling
  // messages and the timer's coarseness never lengthen the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  try {
    for (;;) {
      win::ProcessPendingMessages();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      MSG quit;
      if (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
        // Left for the real loop; waiting on the queue would return at once.
        ::Sleep(static_cast<DWORD>(left.count()));
        break;
      }
      ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
  } catch (...) {
    win::TraceDroppedError(__func__);
    // A handler that failed during the wait must not end the wait's caller.
  }
}

bool IsAppActive() {
  DWORD pid = 0;
  HWND fg = ::GetForegroundWindow();
  return fg && ::GetWindowThreadProcessId(fg, &pid) && pid == ::GetCurrentProcessId();
}

void FocusControlRetry(win::Control* control, int intervalMs) {
  if (!IsAppActive() || !control || control->Focused()) return;
  for (int attempt = 0; attempt < 21; ++attempt) {
    try {
      if (control->CanFocus()) {
        control->Focus();
        return;
      }
    } catch (...) {
      win::TraceDroppedError(__func__);
    }
    ::Sleep(static_cast<DWORD>(intervalMs > 0 ? intervalMs : 0));
  }
}

void BeginRedrawLock(HWND hwnd) {
  if (hwnd) ::SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
}

void EndRedrawLock(HWND hwnd) {
  if (!hwnd) return;
  ::SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  InvalidateTree(hwnd);
}

void FitControlsToForm(win::Form& form, int margin) {
  RECT rc;
  ::GetClientRect(form.Hwnd(), &rc);
  FitChildren(form.Hwnd(), rc.right - rc.left, margin);
}

bool SetWindowTopmost(HWND hwnd, bool on) {
  return ::SetWindowPos(hwnd, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                        SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE) != 0;
}

void SetDoubleBuffered(HWND hwnd, bool on) {
  LONG ex = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
  LONG want = on ? (ex | WS_EX_COMPOSITED) : (ex & ~WS_EX_COMPOSITED);
  if (want != ex) ::SetWindowLongW(hwnd, GWL_EXSTYLE, want);
}

void DoubleBufferTree(HWND hwnd) {
  for (HWND c = ::GetWindow(hwnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    SetDoubleBuffered(c, true);
    DoubleBufferTree(c);
  }
}

bool CtrlKeyDown() {
  BYTE state[256];
  if (!::GetKeyboardState(state)) return false;
  return (state[VK_CONTROL] & 0x80) != 0;
}

bool CursorOnCloseCorner(HWND form) {
  POINT pt;
  if (!form || !::GetCursorPos(&pt) || ::WindowFromPoint(pt) != form) return false;
  RECT wr;
  ::GetWindowRect(form, &wr);
  ::ScreenToClient(form, &pt);
  const LONG w = wr.right - wr.left;
  return pt.x >= w - 30 && pt.x <= w && pt.y >= -30 && pt.y < 0;
}

void FreezePanel(win::Control& panel) {
  HWND p = panel.Hwnd();
  ::EnableWindow(p, FALSE);
  for (HWND c = ::GetWindow(p, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    // Labels are painted by their parent in spirit: they keep their own state.
    const win::Control* ctl = panel.Owner().ControlOf(c);
    if (ctl && ctl->GetKind() == win::Kind::Label) continue;
    ::EnableWindow(c, TRUE);
  }
}

}  // namespace vexa
