// Repaint times of the image view on a 3840 x 2160 picture: fitting, wheel
// zooming, scrolling at several zooms and the pixel grid (run under Wine by
// bench/run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchForm.h"
#include "win/Form.h"
#include "win/ImageView.h"

using namespace vexa;

namespace {

// Screen-like: flat panels, gradients and fine text-like detail.
img::Image ScreenPicture(int w, int h) {
  img::Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool panel = (x / 480 + y / 270) % 3 == 0;
      const bool text = (y % 18) < 11 && (x * 7 + y * 3) % 23 < 9 && (x / 240) % 2 == 0;
      const int r = panel ? 235 : (x * 255 / w), g = panel ? 238 : (y * 255 / h), b = panel ? 242 : 160;
      im.SetPixel(x, y, text ? img::Argb(255, 20, 20, 30) : img::Argb(255, r, g, b));
    }
  return im;
}

// Paint times of `steps` repaints, each after `change(i)`.
void Measure(const char* name, win::ImageView& view, int steps, const std::function<void(int)>& change) {
  std::vector<double> ms;
  for (int i = 0; i < steps; ++i) {
    change(i);
    ::RedrawWindow(view.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ms.push_back(view.LastPaintMs());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("view/%-28s median %6.1f ms  max %6.1f ms  (%d repaints, zoom %.0f %%)\n", name, ms[ms.size() / 2],
              ms.back(), steps, view.Zoom());
}

}  // namespace

int main() {
  bench::ViewBenchForm form(L"View bench");
  win::ImageView& view = form.View();
  view.Bitmap() = ScreenPicture(3840, 2160);
  view.Update();
  view.SetScrollBars(win::ScrollBarSetting::Both);
  view.SetFilter(win::ZoomFilter::Lanczos3);
  view.DelayZoomFilter = false;

  // The first filtered paint at the fit zoom resamples the whole picture.
  Measure("fit_first_lanczos3", view, 1, [&](int) { view.Fit(); });
  Measure("fit_cached_lanczos3", view, 10, [&](int) {});
  // Wheel zooming shows the nearest pixel until zooming stops.
  view.DelayZoomFilter = true;
  Measure("wheel_zoom_steps", view, 30, [&](int i) {
    const double factor = i < 15 ? 1.25 : 0.8;
    view.SetZoomAt(view.Zoom() * factor, 600, 350);
  });
  view.DelayZoomFilter = false;
  for (double zoom : {50.0, 100.0, 300.0, 1500.0}) {
    view.SetZoom(zoom);
    view.SetViewOrigin(0, 0);
    ::RedrawWindow(view.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    char name[64];
    std::snprintf(name, sizeof name, "scroll_at_%.0f", zoom);
    Measure(name, view, 40, [&](int) { view.ScrollBy(37, 21); });
  }
  return 0;
}
