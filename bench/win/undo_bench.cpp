// Memory and time of the image view's undo list on a 3840 x 2160 desktop
// capture: working set before and after ten undo levels (each level after a
// small edit, as the captures viewer saves one before every crop), the
// process peak, and the median time of SaveUndo and of Undo (run under Wine
// by bench/run.sh).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BenchForm.h"
#include "imaging/PackedImage.h"
#include "win/Form.h"
#include "win/ImageView.h"

using namespace vexa;

namespace {

constexpr int kWidth = 3840, kHeight = 2160, kLevels = 10, kRounds = 3;

// ---- a desktop-like capture -------------------------------------------------------

std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

std::uint32_t Rgb(int r, int g, int b) {
  return img::Argb(255, std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

void FillRect(img::Image& im, int x0, int y0, int x1, int y1, std::uint32_t c) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, im.Width()), y1 = std::min(y1, im.Height());
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) im.SetPixel(x, y, c);
}

// A font of 64 made-up anti-aliased glyphs, 12 x 24 pixels (a 150 % desktop):
// two to four strokes each, coverage 0..255.
class Glyphs {
 public:
  static constexpr int W = 12, H = 24, Count = 64;
  Glyphs() : coverage_(static_cast<std::size_t>(Count) * W * H) {
    std::uint32_t seed = 7;
    auto rnd = [&](int n) {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>((seed >> 8) % static_cast<unsigned>(n));
    };
    for (int g = 0; g < Count; ++g) {
      const int strokes = 2 + static_cast<int>(rnd(3));
      for (int k = 0; k < strokes; ++k) {
        double x0 = 2 + rnd(8), y0 = 6 + rnd(14), x1 = 2 + rnd(8), y1 = 6 + rnd(14);
        if (k == 0) x1 = x0, y0 = 4 + rnd(4), y1 = 18 + rnd(3);  // a stem
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            const double vx = x1 - x0, vy = y1 - y0, len2 = vx * vx + vy * vy;
            const double t = len2 > 0 ? std::clamp(((x + .5 - x0) * vx + (y + .5 - y0) * vy) / len2, 0.0, 1.0) : 0;
            const double dx = x + .5 - (x0 + t * vx), dy = y + .5 - (y0 + t * vy);
            const int c = static_cast<int>(std::clamp(1.6 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0) * 255 + .5);
            std::uint8_t& cov = coverage_[(static_cast<std::size_t>(g) * H + y) * W + x];
            cov = static_cast<std::uint8_t>(std::max<int>(cov, c));
          }
      }
    }
  }
  int At(int glyph, int x, int y) const { return coverage_[(static_cast<std::size_t>(glyph) * H + y) * W + x]; }

 private:
  std::vector<std::uint8_t> coverage_;
};

// Lines of words in (x0, y0)-(x1, y1), ragged right, some lines left empty.
void Text(img::Image& im, const Glyphs& font, int x0, int y0, int x1, int y1, std::uint32_t fg, std::uint32_t bg,
          std::uint32_t seed, int lineHeight = 34) {
  auto rnd = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  auto mix = [](int f, int b, int a) { return (f * a + b * (255 - a) + 127) / 255; };
  for (int y = y0; y + Glyphs::H <= y1; y += lineHeight) {
    if (rnd(6) == 0) continue;
    const int end = x1 - rnd((x1 - x0) / 3 + 1);
    int x = x0;
    while (x + Glyphs::W <= end) {
      const int letters = 1 + rnd(9);
      for (int i = 0; i < letters && x + Glyphs::W <= end; ++i, x += Glyphs::W) {
        const int g = rnd(Glyphs::Count);
        for (int gy = 0; gy < Glyphs::H; ++gy)
          for (int gx = 0; gx < Glyphs::W; ++gx)
            if (const int a = font.At(g, gx, gy))
              im.SetPixel(x + gx, y + gy,
                          Rgb(mix(img::RedOf(fg), img::RedOf(bg), a), mix(img::GreenOf(fg), img::GreenOf(bg), a),
                              mix(img::BlueOf(fg), img::BlueOf(bg), a)));
      }
      x += Glyphs::W;  // the space between words
    }
  }
}

// A 4K desktop: a document window full of text, a photo viewer showing a
// photograph (a fifth of the screen: smooth sky, textured land, sensor
// noise), a dark terminal with coloured text, the taskbar.
void DrawDesktop(img::Image& im) {
  const int w = im.Width(), h = im.Height();
  const Glyphs font;
  const std::uint32_t white = Rgb(255, 255, 255);
  FillRect(im, 0, 0, w, h, Rgb(0, 99, 177));

  const int docRight = w * 5 / 8;
  FillRect(im, 0, 0, docRight, 64, white);
  Text(im, font, 24, 20, 600, 60, Rgb(0, 0, 0), white, 11);
  FillRect(im, 0, 64, docRight, 144, Rgb(243, 243, 243));
  for (int i = 0; i < 14; ++i) FillRect(im, 24 + i * 64, 84, 64 + i * 64, 124, Rgb(80 + i * 9, 120, 200 - i * 7));
  FillRect(im, 0, 144, docRight, h - 96, white);
  Text(im, font, 120, 200, docRight - 120, h - 140, Rgb(30, 30, 30), white, 5);

  const int px0 = docRight + 40, px1 = w - 40, py0 = 120, py1 = py0 + 48 + (w * h / 5) / (px1 - px0);
  FillRect(im, px0, py0, px1, py0 + 48, Rgb(230, 230, 230));
  Text(im, font, px0 + 16, py0 + 12, px0 + 500, py0 + 48, Rgb(0, 0, 0), Rgb(230, 230, 230), 3);
  for (int y = py0 + 48; y < py1; ++y)
    for (int x = px0; x < px1; ++x) {
      const double u = double(x - px0) / (px1 - px0), v = double(y - py0) / (py1 - py0);
      const double shade = std::sin(u * 9 + std::cos(v * 7) * 2) * std::sin(v * 11);
      const int grain = static_cast<int>(Hash(static_cast<std::uint32_t>(x * 7919 + y * 104729)) & 255) / 16 - 8;
      const int tint = static_cast<int>(Hash(static_cast<std::uint32_t>(x + y * w)) % 7) - 3;
      int r, g, b;
      if (v < 0.45)
        r = int(90 + 60 * v + 10 * shade), g = int(150 + 50 * v + 8 * shade), b = int(230 - 40 * v);
      else
        r = int(70 + 40 * shade + 20 * u), g = int(110 + 50 * shade - 20 * v), b = int(40 + 20 * shade);
      im.SetPixel(x, y, Rgb(r + grain, g + grain + tint, b + grain));
    }

  const int ty0 = py1 + 40;
  FillRect(im, px0, ty0, px1, ty0 + 48, Rgb(45, 45, 45));
  FillRect(im, px0, ty0 + 48, px1, h - 136, Rgb(30, 30, 30));
  const std::uint32_t syntax[] = {Rgb(212, 212, 212), Rgb(86, 156, 214), Rgb(206, 145, 120), Rgb(106, 153, 85)};
  for (int k = 0; k < 4; ++k)
    Text(im, font, px0 + 24 + k * 8, ty0 + 70 + k * 34, px1 - 24, h - 140, syntax[k], Rgb(30, 30, 30), 100 + k, 136);

  FillRect(im, 0, h - 96, w, h, Rgb(32, 32, 32));
  for (int i = 0; i < 12; ++i)
    for (int y = h - 80; y < h - 32; ++y) FillRect(im, 40 + i * 96, y, 88 + i * 96, y + 1, Rgb(40 + i * 15, (y - h + 80) * 4, 200 - i * 10));
  Text(im, font, w - 260, h - 72, w - 20, h - 20, white, Rgb(32, 32, 32), 9);
}

// ---- measuring --------------------------------------------------------------------

struct Memory {
  double workingSet = 0, peak = 0, privateBytes = 0;  // MiB
};

Memory MemoryNow() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  Memory m;
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc)) {
    m.workingSet = pmc.WorkingSetSize / 1048576.0;
    m.peak = pmc.PeakWorkingSetSize / 1048576.0;
    m.privateBytes = pmc.PagefileUsage / 1048576.0;
  }
  return m;
}

double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f.QuadPart / 1000.0;
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return t.QuadPart / perMs;
}

std::uint64_t Checksum(const img::Image& im) {
  std::uint64_t h = 1469598103934665603ull ^ (static_cast<std::uint64_t>(im.Width()) << 32 | im.Height());
  const std::uint8_t* p = im.Bits();
  for (std::size_t i = 0; i < im.ByteSize(); i += 8) {
    std::uint64_t v = 0;
    for (std::size_t k = i; k < std::min(i + 8, im.ByteSize()); ++k) v = v << 8 | p[k];
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

// The edit made after level `i`: crops alternate with a drawn box, as a
// user trims a capture and marks something on it.
void Edit(win::ImageView& view, int i) {
  img::Image& im = view.Bitmap();
  if (i % 2 == 0) {
    view.Select({4, 3, im.Width() - 5, im.Height() - 4});
    view.CropToSelection();
  } else {
    const int x = 300 + i * 211, y = 200 + i * 97;
    for (int t = 0; t < 4; ++t) {
      FillRect(im, x, y + t, x + 400, y + t + 1, Rgb(230, 20, 20));
      FillRect(im, x, y + 200 - t, x + 400, y + 201 - t, Rgb(230, 20, 20));
      FillRect(im, x + t, y, x + t + 1, y + 200, Rgb(230, 20, 20));
      FillRect(im, x + 400 - t, y, x + 401 - t, y + 200, Rgb(230, 20, 20));
    }
    view.Update();
  }
}

void PrintTimes(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("undo/%-24s median %6.1f ms  min %6.1f ms  max %6.1f ms  (%zu calls)\n", name, ms[ms.size() / 2],
              ms.front(), ms.back(), ms.size());
}

void PrintMemory(const char* name, const Memory& m, const Memory* base = nullptr) {
  std::printf("undo/%-24s working set %7.1f MiB  private %7.1f MiB", name, m.workingSet, m.privateBytes);
  if (base)
    std::printf("  (+%.1f MiB, %.1f MiB a level)", m.workingSet - base->workingSet,
                (m.workingSet - base->workingSet) / kLevels);
  std::printf("\n");
}

}  // namespace

int main() {
  bench::ViewBenchForm form(L"Undo bench");
  win::ImageView& view = form.View();
  view.Bitmap() = img::Image(kWidth, kHeight);
  DrawDesktop(view.Bitmap());
  view.Update();
  view.Fit();
  ::RedrawWindow(view.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const std::uint64_t original = Checksum(view.Bitmap());
  std::printf("undo/%-24s %d x %d, %.1f MiB of pixels, %d levels\n", "picture", kWidth, kHeight,
              view.Bitmap().ByteSize() / 1048576.0, view.UndoLimit);
  {
    const img::PackedImage packed(view.Bitmap());
    std::printf("undo/%-24s %.2f MiB, %.1f %% of the pixels\n", "packed_size", packed.PackedSize() / 1048576.0,
                100.0 * packed.PackedSize() / view.Bitmap().ByteSize());
  }

  std::vector<double> saves, undos;
  Memory before, levels, highest;
  bool exact = true;
  for (int round = 0; round < kRounds; ++round) {
    if (round == 0) before = highest = MemoryNow();
    for (int i = 0; i < kLevels; ++i) {
      const double t0 = NowMs();
      view.SaveUndo();
      saves.push_back(NowMs() - t0);
      Edit(view, i);
      const Memory m = MemoryNow();
      highest.workingSet = std::max(highest.workingSet, m.workingSet);
      highest.privateBytes = std::max(highest.privateBytes, m.privateBytes);
    }
    if (round == 0) levels = MemoryNow();
    while (view.CanUndo()) {
      const double t0 = NowMs();
      view.Undo();
      undos.push_back(NowMs() - t0);
    }
    exact = exact && Checksum(view.Bitmap()) == original;
  }
  const Memory end = MemoryNow();

  PrintMemory("before", before);
  PrintMemory("after_10_levels", levels, &before);
  std::printf("undo/%-24s working set %7.1f MiB  private %7.1f MiB  (highest seen between calls)\n", "highest",
              highest.workingSet, highest.privateBytes);
  std::printf("undo/%-24s working set %7.1f MiB  (process peak; %.1f MiB before the first SaveUndo)\n", "peak",
              end.peak, before.peak);
  PrintTimes("save_undo", saves);
  PrintTimes("undo", undos);
  std::printf("undo/%-24s %s\n", "restored", exact ? "bit-exact after every round" : "DIFFERENT from the original");
  return exact ? 0 : 1;
}
