/*
 * Shared helpers for the toolkit's fixed dialogs: sizing a form so that its client area matches
 * its scaled design size, building the usual body of such a dialog, and placing a window beside
 * its owner, centred on another window, or inside its monitor's work area. BuildFixedDialog sizes
 * the form before it builds the controls, and it expects the design to contain a control named
 * Stb_1. PlaceByOwner ends with KeepOnMonitor, so an offset cannot push the window off its
 * monitor. ReturnToOwner is meant for after a dialog closes.
 */
#include "toolkit/DialogFrame.h"

#include "core/ColorTools.h"
#include "toolkit/WinTools.h"

namespace vexa {

void SizeClientArea(win::Form& form, int designWidth, int designHeight) {
  // AdjustWindowRectEx grows the scaled client rectangle by the caption and frame of the window's
  // current styles, so the outer size set next gives exactly the design client size; for example,
  // a 300x200 design at 150 % asks for a 450x300 client area.
  RECT want{0, 0, form.Scale(designWidth), form.Scale(designHeight)};
  ::AdjustWindowRectEx(&want, static_cast<DWORD>(::GetWindowLongW(form.Hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(form.Hwnd(), GWL_EXSTYLE)));
  ::SetWindowPos(form.Hwnd(), nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BuildFixedDialog(win::Form& form, std::span<const win::ControlDesign> design, int designWidth,
                      int designHeight) {
  SizeClientArea(form, designWidth, designHeight);
  form.SetColor(BlendColor(MakeColor(255, 255, 255), ThemeColor, 4, 8));
  form.Build(design);
  form.KeyPreview = true;
  win::Control* bar = nullptr;
  // Bind fills `bar` with the built control named Stb_1, which is why this must come after Build.
  form.Bind({{bar, L"Stb_1"}});
  bar->SetFont(L"Arial", 11);
  form.SetHintBar(bar);
}

void PlaceByOwner(HWND hwnd, HWND owner, int offset) {
  // Zero means no offset: the window keeps the place it already had.
  if (offset == 0) return;
  RECT o{};
  ::GetWindowRect(owner, &o);
  // Measured from the owner's monitor, which may lie left of or above 0,0.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi);
  // An owner within 100 pixels of its monitor's top or left edge leaves the window where it is, as
  // an offset of zero would.
  if (o.top - mi.rcMonitor.top <= 100 || o.left - mi.rcMonitor.left <= 100) return;
  ::SetWindowPos(hwnd, nullptr, o.left + offset, o.top + offset, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  KeepOnMonitor(hwnd);
}

void CentreOnWindow(HWND hwnd, HWND fallback) {
  // A missing, hidden or minimised window has no useful rectangle to centre on.
  auto usable = [](HWND h) { return h && ::IsWindowVisible(h) && !::IsIconic(h); };
  HWND on = AppMainWindow();
  if (!usable(on)) on = fallback;
  if (!usable(on)) return;  // keeps its place on the monitor
  RECT o{}, r{};
  ::GetWindowRect(on, &o);
  ::GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ::SetWindowPos(hwnd, nullptr, o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepOnMonitor(HWND hwnd) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return;
  const RECT& wa = mi.rcWork;
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left, y = r.top;
  // The right and bottom edges are pulled in first, then the left and top, so a window larger than
  // the work area ends up aligned to the work area's top-left corner.
  if (x + w > wa.right) x = wa.right - w;
  if (y + h > wa.bottom) y = wa.bottom - h;
  if (x < wa.left) x = wa.left;
  if (y < wa.top) y = wa.top;
  if (x != r.left || y != r.top)
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReturnToOwner(win::Form& owner) {
  // Pending messages are handled first; then a visible owner is brought to the foreground and to
  // the top of the z-order, while a hidden owner or one without a window is left alone.
  win::ProcessPendingMessages();
  HWND h = owner.Hwnd();
  if (h && ::IsWindowVisible(h)) {
    ::SetForegroundWindow(h);
    ::BringWindowToTop(h);
  }
}

}  // namespace vexa
