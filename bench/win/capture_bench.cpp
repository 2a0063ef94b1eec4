// Times a capture of the whole virtual screen (run under Wine by bench/run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "win/ScreenCapture.h"

int main() {
  std::vector<double> ms;
  LARGE_INTEGER freq, a, b;
  ::QueryPerformanceFrequency(&freq);
  int w = 0, h = 0;
  for (int i = 0; i < 15; ++i) {
    ::QueryPerformanceCounter(&a);
    const vexa::img::Image shot = vexa::win::CaptureScreen(vexa::win::CaptureSource::Desktop);
    ::QueryPerformanceCounter(&b);
    w = shot.Width();
    h = shot.Height();
    ms.push_back(1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(freq.QuadPart));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("capture/virtual_screen %dx%d median %.1f ms (min %.1f, max %.1f)\n", w, h, ms[ms.size() / 2], ms.front(),
              ms.back());
  return w > 0 ? 0 : 1;
}
