// The DPI a window is shown at, and system metrics at a DPI: the program
// declares per-monitor awareness, so each window scales to its own screen.
#pragma once
#include <windows.h>

namespace vexa::win {

// The window's DPI (the system's for nullptr or on systems without per-window DPI).
int WindowDpi(HWND hwnd);
// A system metric (SM_*) as it is at `dpi`, where the system can tell.
int SystemMetricForDpi(int index, int dpi);
// 96-DPI units at `dpi`.
inline int ScaleToDpi(int units, int dpi) { return ::MulDiv(units, dpi, 96); }

}  // namespace vexa::win
