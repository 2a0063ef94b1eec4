// What a form does about DPI and its monitor: its design is scaled at
// creation (Form.cpp); here it stays inside its monitor's work area and, moved
// to a screen of another DPI, scales every control, font and custom control.
#include "win/Form.h"

#include <algorithm>

namespace vexa::win {

RECT Form::WorkArea() const {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcWork;
}

void Form::KeepInWorkArea() {
  RECT r;
  ::GetWindowRect(Hwnd(), &r);
  const RECT wa = WorkArea();
  const int w = std::min(r.right - r.left, wa.right - wa.left), h = std::min(r.bottom - r.top, wa.bottom - wa.top);
  const int x = std::clamp(static_cast<int>(r.left), static_cast<int>(wa.left), static_cast<int>(wa.right) - w);
  const int y = std::clamp(static_cast<int>(r.top), static_cast<int>(wa.top), static_cast<int>(wa.bottom) - h);
  if (x != r.left || y != r.top || w != r.right - r.left || h != r.bottom - r.top)
    ::SetWindowPos(Hwnd(), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::ApplyDpi(int newDpi, const RECT& suggested) {
  const int old = dpi_;
  dpi_ = newDpi;
  auto scale = [&](LONG v) { return ::MulDiv(v, dpi_, old); };
  for (auto& c : controls_) {
    RECT& r = c->placed_;
    r = {scale(r.left), scale(r.top), scale(r.right), scale(r.bottom)};
    c->parentClient_ = {scale(c->parentClient_.cx), scale(c->parentClient_.cy)};
    if (c->font_) c->SetFont(c->fontFace_, c->fontHeight_, c->fontBold_);
    if (const auto changed = c->Info().dpiChanged) changed(*this, *c, old);
    // Our own controls scale what they draw themselves.
    if (Window* custom = c->Custom()) custom->DpiChanged(dpi_);
  }
  LOGFONTW lf{};
  ::GetObjectW(font_.get(), sizeof lf, &lf);
  SetFormFont(lf.lfFaceName, ::MulDiv(-lf.lfHeight, 96, old));
  ::SetWindowPos(Hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vexa::win
