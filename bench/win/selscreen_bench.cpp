// Time from the start of the selection screen to its first paint, with a
// 3840 x 2160 frozen picture, and one wheel zoom step's repaint on it (run
// under Wine by bench/run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/CapNewSel_Frm.h"
#include "toolkit/AppFolders.h"

using namespace vexa;

namespace {
double Now() {
  LARGE_INTEGER f, t;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

img::Image ScreenPicture(int w, int h) {
  img::Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool text = (y % 18) < 11 && (x * 7 + y * 3) % 23 < 9 && (x / 240) % 2 == 0;
      im.SetPixel(x, y, text ? img::Argb(255, 20, 20, 30) : img::Argb(255, x * 255 / w, y * 255 / h, 160));
    }
  return im;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main() {
  InitAppFolders(L"");
  const img::Image picture = ScreenPicture(3840, 2160);
  std::vector<double> shown, ready, zoomed;
  for (int i = 0; i < 7; ++i) {
    img::Image copy = picture;
    const double start = Now();
    TFrm_CapNewSel form;
    if (!form.Build(std::move(copy))) return 1;
    shown.push_back(form.PicturePaintedMs - start);
    form.Prepare(kCaptureKindRegion);
    ::RedrawWindow(form.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ready.push_back(Now() - start);
    win::ImageView& view = form.Img_S();
    const double z = Now();
    view.SetZoomAt(view.Zoom() * 1.25, 400, 300);
    ::RedrawWindow(view.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    zoomed.push_back(Now() - z);
  }
  std::printf("selscreen/picture_painted_4k       median %6.1f ms (from the start of the screen)\n", Median(shown));
  std::printf("selscreen/dashboard_ready_4k       median %6.1f ms\n", Median(ready));
  std::printf("selscreen/wheel_step_repaint_4k    median %6.1f ms\n", Median(zoomed));
  return 0;
}
