// Times filling the thumbnail strip with ten 4K captures, JPEG (quality 80)
// and PNG, as the program does after a capture (run under Wine by bench/run.sh).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/ImageFiles.h"
#include "win/ThumbStrip.h"

namespace {

// Title bar, side panel, lines of text-like glyphs and a gradient band.
vexa::img::Image ScreenLike(int w, int h, int k) {
  using vexa::img::Argb;
  vexa::img::Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t c = Argb(255, 240, 240, 240);
      if (y < h / 8) c = Argb(255, 30 + 20 * k, 80, 160);
      else if (x < w / 5) c = Argb(255, 250, 250, 250);
      else if (y > h * 3 / 4) c = Argb(255, x * 255 / w, y * 255 / h, 128);
      else if ((y % 16) < 10 && ((x + 3 * k) % 9) < 5 && (y / 16) % 3 != 2) c = ((x * 7 + y * 13) % 4) ? Argb(255, 20, 20, 20) : Argb(255, 200, 30, 30);
      im.SetPixel(x, y, c);
    }
  return im;
}

class Host : public vexa::win::Window {
 public:
  bool Make() {
    return CreateWnd(L"VexaStripBench", 0, WS_POPUP | WS_VISIBLE, L"", 0, 0, 220, 700, nullptr, nullptr);
  }
};

double NowMs() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring dir = std::wstring(temp) + L"vexa_strip_bench_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
  ::CreateDirectoryW(dir.c_str(), nullptr);
  Host host;
  vexa::win::ThumbStrip strip;
  if (!host.Make() || !strip.Create(host.Hwnd(), 0, 0, 200, 700, 1)) return 1;
  int status = 0;
  for (const auto type : {vexa::img::ftJPEG, vexa::img::ftPNG}) {
    vexa::img::FileParams params;
    params.JpegQuality = 80;
    std::vector<std::wstring> files;
    for (int k = 0; k < 10; ++k) {
      const vexa::img::Bytes data = vexa::img::WriteImageData(ScreenLike(3840, 2160, k), params, type);
      files.push_back(dir + L"CAPTURE_" + std::to_wstring(k) + (type == vexa::img::ftJPEG ? L".Jpg" : L".Png"));
      HANDLE f = ::CreateFileW(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD n = 0;
      ::WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &n, nullptr);
      ::CloseHandle(f);
    }
    std::vector<double> ms;
    int count = 0;
    for (int run = 0; run < 7; ++run) {
      strip.Clear();  // nothing to reuse: every thumbnail made again
      const double start = NowMs();
      count = strip.Fill(files);
      ms.push_back(NowMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("strip/fill_10x4k_%s %d thumbnails median %.1f ms (min %.1f, max %.1f)\n",
                type == vexa::img::ftJPEG ? "jpeg" : "png", count, ms[ms.size() / 2], ms.front(), ms.back());
    if (count != 10) status = 1;
    for (const auto& f : files) ::DeleteFileW(f.c_str());
  }
  ::RemoveDirectoryW(dir.c_str());
  return status;
}
