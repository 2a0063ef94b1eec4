/*
 * Finds a window's DPI and system metrics at a given DPI. Both user32 entry points are looked up
 * once, on first call, so the program still runs where they are missing. Without them it falls
 * back to the screen DC's DPI, or scales the system-DPI metric.
 */
#include "win/Dpi.h"

#include "win/Handles.h"

namespace vexa::win {

int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (hwnd && getDpiForWindow) {
    UINT dpi = getDpiForWindow(hwnd);
    if (dpi) return static_cast<int>(dpi);
  }
  WindowDC dc(nullptr);
  int dpi = dc ? ::GetDeviceCaps(dc.get(), LOGPIXELSX) : 96;
  // A zero or negative reading falls back to 96.
  return dpi > 0 ? dpi : 96;
}

int SystemMetricForDpi(int index, int dpi) {
  using ForDpiFn = int(WINAPI*)(int, UINT);
  static auto forDpi = reinterpret_cast<ForDpiFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
  // Older systems give the metrics of the system's DPI only.
  return ::MulDiv(::GetSystemMetrics(index), dpi, WindowDpi(nullptr));
}

}  // namespace vexa::win
