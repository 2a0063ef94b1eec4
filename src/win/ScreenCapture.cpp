#include "win/ScreenCapture.h"

#include <cstdint>
#include <cstring>

#include "win/Dib.h"
#include "win/Handles.h"

namespace vexa::win {

RECT CaptureRect(CaptureSource source) {
  RECT r{};
  switch (source) {
    case CaptureSource::Desktop: {
      const int w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), h = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
      if (w > 0 && h > 0) {
        r.left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
        r.top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
        r.right = r.left + w;
        r.bottom = r.top + h;
      } else {
        r = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      }
      break;
    }
    case CaptureSource::Window: {
      HWND fg = ::GetForegroundWindow();
      if (!fg || !::GetWindowRect(fg, &r)) return RECT{};
      if (::IsZoomed(fg)) {
        // A maximised window's frame hangs off its monitor on every side, onto
        // the next monitor where there is one; keep what is on its own.
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (::GetMonitorInfoW(::MonitorFromWindow(fg, MONITOR_DEFAULTTONEAREST), &mi))
          ::IntersectRect(&r, &r, &mi.rcMonitor);
      }
      break;
    }
    case CaptureSource::Client: {
      HWND fg = ::GetForegroundWindow();
      if (!fg || !::GetClientRect(fg, &r)) return RECT{};
      ::MapWindowPoints(fg, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
      break;
    }
  }
  return r;
}

namespace {
std::function<img::Image(const RECT&)>& ReadHook() {
  static std::function<img::Image(const RECT&)> hook;
  return hook;
}
}  // namespace

void SetScreenReadHook(std::function<img::Image(const RECT&)> hook) { ReadHook() = std::move(hook); }

img::Image CaptureScreenArea(const RECT& area) {
  if (ReadHook()) return ReadHook()(area);
  const int w = area.right - area.left, h = area.bottom - area.top;
  if (w <= 0 || h <= 0 || !img::Image::SizeAllowed(w, h)) return img::Image();
  WindowDC screen(nullptr);
  UniqueMemoryDC mem(::CreateCompatibleDC(screen.get()));
  void* bits = nullptr;
  UniqueBitmap dib = CreateDib32(screen.get(), w, h, &bits);
  if (!mem || !dib || !bits) return img::Image();
  {
    SelectObjectScope select(mem.get(), dib.get());
    // CAPTUREBLT brings in layered windows; the pointer is never part of it.
    if (!::BitBlt(mem.get(), 0, 0, w, h, screen.get(), area.left, area.top, SRCCOPY | CAPTUREBLT))
      return img::Image();
    ::GdiFlush();
  }
  img::Image out(w, h);
  // The screen has no transparency: GDI leaves the fourth byte undefined.
  // Copied and made opaque in one pass over the pixels.
  const auto* from = static_cast<const std::uint8_t*>(bits);
  std::uint8_t* to = out.Bits();
  for (std::size_t i = 0; i < out.ByteSize(); i += 4) {
    std::uint32_t pixel;
    std::memcpy(&pixel, from + i, 4);
    pixel |= 0xFF000000u;
    std::memcpy(to + i, &pixel, 4);
  }
  return out;
}

img::Image CaptureScreen(CaptureSource source) { return CaptureScreenArea(CaptureRect(source)); }

}  // namespace vexa::win
