// The main window in this process, beside the benchmark's executable:
//  - 1,000 captures in a row: the cost of capture 1,000 against capture 10,
//    and the private memory after them against the start;
//  - start-up with 20,000 history lines whose files have moved, against a
//    moved-file history of 20,000 rows.
// Prints each figure beside its goal.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/MainCap_Frm.h"
#include "core/CaptureTimeline.h"
#include "core/TextTools.h"
#include "imaging/Image.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ImgStores.h"
#include "toolkit/TextFiles.h"
#include "win/Form.h"

using namespace vexa;
using Clock = std::chrono::steady_clock;

namespace {

std::wstring Here() {
  wchar_t buf[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

void RemoveTree(const std::wstring& folder) {
  std::wstring from = folder + L'\0' + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  ::SHFileOperationW(&op);
}

void CleanProgramFolder() {
  RemoveTree(Here() + L"Captures");
  RemoveTree(Here() + L"Datas");
  ::DeleteFileW((Here() + L"Vexa.Ini").c_str());
}

double PrivateMiB() {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  // Wine leaves PrivateUsage at 0; the commit charge is the same figure there.
  return (pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage) / 1048576.0;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool WaitReady(TFrm_MainCap& form) {
  const auto end = Clock::now() + std::chrono::seconds(120);
  while (form.Ready == 0 && Clock::now() < end) {
    win::ProcessPendingMessages();
    ::Sleep(1);
  }
  return form.Ready != 0;
}

// A screen-like picture: flat areas, a few shapes and text-like detail.
img::Image ScreenPicture(int w, int h) {
  img::Image im(w, h, img::Argb(255, 240, 240, 240));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y < 30) im.SetPixel(x, y, img::Argb(255, 30, 60, 120));
      if ((x / 7 + y / 11) % 9 == 0 && y % 11 < 8) im.SetPixel(x, y, img::Argb(255, 20, 20, 20));
    }
  return im;
}

void SoakCaptures() {
  constexpr int kCaptures = 1000;
  CleanProgramFolder();
  TFrm_MainCap form;
  if (!form.Create() || !WaitReady(form)) {
    std::printf("app/soak: the window did not start\n");
    return;
  }
  const img::Image picture = ScreenPicture(1280, 800);
  std::vector<double> ms;
  double startMiB = 0;
  for (int i = 1; i <= kCaptures; ++i) {
    win::Capture capture;
    capture.Picture.Image = picture;
    const auto t0 = Clock::now();
    CaptureTimeline::Start("start");
    form.SaveCapture(std::move(capture));
    win::ProcessPendingMessages();  // the strip paints as it would on screen
    CaptureTimeline::Flush("painted");
    ms.push_back(Ms(Clock::now() - t0));
    if (i == 10) startMiB = PrivateMiB();
  }
  const double endMiB = PrivateMiB();
  const double early = Median(std::vector<double>(ms.begin() + 5, ms.begin() + 15));
  const double late = Median(std::vector<double>(ms.end() - 10, ms.end()));
  std::printf("app/soak_capture_10             %7.1f ms  (median of captures 6-15, 1280 x 800 JPEG)\n", early);
  std::printf("app/soak_capture_1000           %7.1f ms  (median of captures 991-1000), ratio %.2f; goal 0.90-1.10\n",
              late, late / early);
  std::printf("app/soak_private_memory         %7.1f MiB after capture 10, %.1f MiB after %d: +%.1f MiB; "
              "goal within 30 MiB\n",
              startMiB, endMiB, kCaptures, endMiB - startMiB);
  form.DestroyWnd();
}

void StartWithMovedHistory() {
  constexpr int kLines = 20000;
  // The stores stay open after a window that was not closed by its user.
  CloseStores();
  CleanProgramFolder();
  const std::wstring data = Here() + L"Datas\\", moved = Here() + L"Captures\\moved\\";
  ForceFolders(data);
  ForceFolders(moved);
  // The files now live under another name; the history names where they were.
  std::vector<std::wstring> history, rows{L"Orig;Dest;Date"};
  const std::wstring today = DateTimeToText(NowDateTime(), SystemDateTimeFormat());
  for (int i = 0; i < kLines; ++i) {
    const std::wstring was = Here() + L"Captures\\CAPTURE_" + ZeroPad(i + 1, 5) + L".Jpg";
    const std::wstring now = moved + L"Shot " + std::to_wstring(i + 1) + L".Jpg";
    HANDLE h = ::CreateFileW(now.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ::CloseHandle(h);
    history.push_back(was);
    rows.push_back(was + L";" + now + L";" + today);
  }
  WriteTextLines(data + L"HistoCap.txt", history);
  WriteTextLines(data + L"HistoGes.txt", rows);

  {
    // The two phases the history's length weighs on, alone.
    DataFolder = data;
    auto t = Clock::now();
    OpenHistoGes();
    const double open = Ms(Clock::now() - t);
    t = Clock::now();
    std::vector<std::wstring> list;
    std::wstring joined;
    LoadFileList(list, data + L"HistoCap.txt", {.DropMissing = true}, joined);
    std::printf("app/start_phases                opening the moved-file history %.1f ms, mending the capture history "
                "%.1f ms (%zu of %d found)\n",
                open, Ms(Clock::now() - t), list.size(), kLines);
    CloseStores();
  }
  // The first start also writes the capture journal from the history's
  // 20,000 files, once; the next ones find it written.
  const struct {
    const char* name;
    const char* note;
  } starts[] = {{"app/start_20000_moved_first", "the journal written from the 20,000 files"},
                {"app/start_20000_moved_files", "the journal there; goal <= 1000 ms"}};
  for (const auto& [name, note] : starts) {
    WriteTextLines(data + L"HistoCap.txt", history);
    WriteTextLines(data + L"HistoGes.txt", rows);
    CloseStores();
    const auto t0 = Clock::now();
    TFrm_MainCap form;
    const bool started = form.Create() && WaitReady(form);
    const double ms = Ms(Clock::now() - t0);
    // The window opens to commands 150 ms after it is made; that wait is not the look-up's.
    std::printf("%-31s %7.1f ms  (%s, of which 150 ms the window's own start delay); %s\n", name, ms,
                started ? "window ready" : "NOT READY", note);
    form.DestroyWnd();
  }
}

}  // namespace

int main() {
  InitAppFolders();
  SoakCaptures();
  StartWithMovedHistory();
  CleanProgramFolder();
  return 0;
}
