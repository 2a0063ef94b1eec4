// Two monitors, the primary on the right: the virtual screen starts at
// x = -1024. CTest runs this program on such a screen (VEXA_MONITORS=2: an
// X server of two monitors, Wine without its virtual desktop). What the
// program takes of the screen is compared with what X itself shows, read
// by ImageMagick's import; the mouse is real input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "browser/SoveImage_Frm.h"
#include "capture/CapNewSel_Frm.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ResStrings.h"
#include "toolkit/SelDir_Frm.h"
#include "win/ScreenCapture.h"

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr RECT kVirtual{-1024, 0, 1280, 800};
constexpr RECT kLeftMonitor{-1024, 0, 0, 768};
constexpr RECT kPrimary{0, 0, 1280, 800};

std::string Text(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
  return buf;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

img::Image ReadPicture(const std::wstring& path) {
  const std::string data = ReadBytes(path);
  return img::ReadImageData(img::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// The X screen as X gives it: its origin is the virtual screen's top-left
// corner. Wine starts a Unix program without a handle to wait on, so the
// picture is written aside and renamed once whole.
img::Image GrabXScreen() {
  static int count = 0;
  const std::string stem = "/tmp/vexa-xgrab-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
  const std::wstring picture = WinPathOf(FromUtf8(stem + ".png"));
  std::wstring cmd = FromUtf8("\"Z:\\bin\\sh\" -c \"import -window root png24:" + stem + ".tmp && mv " + stem +
                              ".tmp " + stem + ".png\"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start import";
    return img::Image();
  }
  if (pi.hThread) ::CloseHandle(pi.hThread);
  if (pi.hProcess) ::CloseHandle(pi.hProcess);
  if (!WaitUntil([&] { return Exists(picture); }, 20000)) {
    ADD_FAILURE() << "import wrote no picture";
    return img::Image();
  }
  img::Image shot = ReadPicture(picture);
  ::DeleteFileW(picture.c_str());
  return shot;
}

// `area` (screen coordinates) out of a picture of the whole virtual screen.
img::Image Crop(const img::Image& screen, const RECT& area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  img::Image out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out.SetPixel(x, y, screen.Pixel(area.left - kVirtual.left + x, area.top - kVirtual.top + y));
  return out;
}

// A frameless window whose every pixel has a colour of its own.
LRESULT CALLBACK PatternProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(h, &ps);
    RECT c;
    ::GetClientRect(h, &c);
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(c.right) * c.bottom);
    const int salt = static_cast<int>(::GetWindowLongPtrW(h, GWLP_USERDATA));
    for (int y = 0; y < c.bottom; ++y)
      for (int x = 0; x < c.right; ++x)
        bits[static_cast<std::size_t>(y) * c.right + x] =
            (x & 0xFF) << 16 | (y & 0xFF) << 8 | (((x >> 8) * 40 + (y >> 8) * 20 + salt) & 0xFF);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), c.right, -c.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ::SetDIBitsToDevice(dc, 0, 0, c.right, c.bottom, 0, 0, 0, c.bottom, bits.data(), &bi, DIB_RGB_COLORS);
    ::EndPaint(h, &ps);
    return 0;
  }
  return ::DefWindowProcW(h, msg, wp, lp);
}

class Pattern {
 public:
  Pattern(const RECT& r, int salt) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PatternProc;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.lpszClassName = L"VexaPattern";
      wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      registered = ::RegisterClassW(&wc) != 0;
    }
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"VexaPattern", L"", WS_POPUP, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, salt);
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(hwnd_);
    WaitUntil([] { return false; }, 200);
  }
  ~Pattern() { ::DestroyWindow(hwnd_); }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  RECT Rect() const {
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    return r;
  }

 private:
  HWND hwnd_ = nullptr;
};

// Real mouse input at a screen point of any monitor.
void SendMouse(POINT at, DWORD buttons) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  const int w = ::GetSystemMetrics(SM_CXVIRTUALSCREEN), h = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  in.mi.dx = ::MulDiv(at.x - ::GetSystemMetrics(SM_XVIRTUALSCREEN), 65536, w) + 1;
  in.mi.dy = ::MulDiv(at.y - ::GetSystemMetrics(SM_YVIRTUALSCREEN), 65536, h) + 1;
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | buttons;
  ::SendInput(1, &in, sizeof in);
  WaitUntil(
      [&] {
        POINT now{};
        return ::GetCursorPos(&now) && now.x == at.x && now.y == at.y;
      },
      1000);
  WaitUntil([] { return false; }, 60);
}

// Runs the selection screen with `script` acting on it once shown and its
// first-show steps done; the script ends it (or it is cancelled).
bool RunScreen(win::ImageView& view, int kind, bool& isRectangular,
               const std::function<void(TFrm_CapNewSel&)>& script) {
  win::SetModalShownHook([&](win::Form& f) {
    auto& screen = dynamic_cast<TFrm_CapNewSel&>(f);
    // Its first-show steps: in front, the view focused.
    WaitUntil([&] { return ::GetForegroundWindow() == screen.Hwnd() && ::GetFocus() == screen.Img_S().Hwnd(); }, 3000);
    WaitUntil([] { return false; }, 100);
    script(screen);
    WaitUntil([&] { return screen.ModalResultValue() != win::mrNone; }, 3000);
    if (screen.ModalResultValue() == win::mrNone) screen.SetModalResult(win::mrCancel);
  });
  std::optional<win::Capture> capture = ShowCapNewSel(kind);
  win::SetModalShownHook(nullptr);
  if (!capture) return false;
  isRectangular = capture->Rectangular;
  view.Holder() = std::move(capture->Picture);
  view.Update();
  return true;
}

// The screen's point that shows picture pixel `p` (picture pixels are the
// virtual screen's, from its top-left corner).
POINT ScreenPointShowing(TFrm_CapNewSel& s, POINT p) {
  POINT v = s.Img_S().PictureToView(p.x, p.y);
  ::ClientToScreen(s.Img_S().Hwnd(), &v);
  return v;
}

const win::ControlDesign kHostDesign[] = {
    {win::Kind::ImageView, L"Img_I", nullptr, 0, 0, 200, 150},
    {win::Kind::Button, L"Nbt_Pick", nullptr, 40, 170, 90, 30, L"Pick me"},
};

class Host : public win::Form {
 public:
  explicit Host(POINT at) {
    EXPECT_TRUE(CreateForm(L"Host", 320, 260));
    Build(kHostDesign);
    ::SetWindowPos(Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Show(SW_SHOWNORMAL);
    ::SetForegroundWindow(Hwnd());
    win::ProcessPendingMessages();
    WaitUntil([] { return false; }, 200);
  }
  win::ImageView& View() { return (*this)[L"Img_I"].As<win::ImageView>(); }
};

class Monitors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::GetSystemMetrics(SM_CMONITORS), 2) << "not the two-monitor screen (VEXA_MONITORS=2)";
    const RECT virt{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    ASSERT_TRUE(::EqualRect(&virt, &kVirtual)) << Text(virt);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromPoint({-10, 10}, MONITOR_DEFAULTTONULL), &mi);
    ASSERT_TRUE(::EqualRect(&mi.rcMonitor, &kLeftMonitor)) << Text(mi.rcMonitor);
    ::GetMonitorInfoW(::MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONULL), &mi);
    ASSERT_TRUE(::EqualRect(&mi.rcMonitor, &kPrimary)) << Text(mi.rcMonitor);
    ASSERT_TRUE(mi.dwFlags & MONITORINFOF_PRIMARY);
    // The pointer away from what is compared.
    MoveCursorTo({1270, 790});
  }
};

}  // namespace

TEST_F(Monitors, TheDesktopCaptureIsTheWholeVirtualScreen) {
  Pattern left({-1000, 40, -700, 300}, 1), across({-200, 500, 300, 700}, 2), right({900, 100, 1200, 400}, 3);
  const RECT rect = win::CaptureRect(win::CaptureSource::Desktop);
  EXPECT_TRUE(::EqualRect(&rect, &kVirtual)) << Text(rect);
  const img::Image shot = win::CaptureScreen(win::CaptureSource::Desktop);
  const img::Image x = GrabXScreen();
  ASSERT_EQ(shot.Width(), 2304);
  ASSERT_EQ(shot.Height(), 800);
  ASSERT_EQ(x.Width(), 2304);
  ASSERT_EQ(x.Height(), 800);
  EXPECT_TRUE(shot == x);
  for (const RECT& r : {left.Rect(), across.Rect(), right.Rect()}) EXPECT_TRUE(Crop(shot, r) == Crop(x, r)) << Text(r);
}

// The program's own desktop command writes the whole virtual screen.
TEST_F(Monitors, TheDesktopCommandSavesEveryMonitor) {
  Pattern left({-1000, 40, -700, 300}, 4), across({-200, 690, 300, 790}, 5);
  MainWindow w;
  w.form.Settings.Format = 2;  // Png: pixels kept exactly
  const img::Image before = GrabXScreen();
  w.form.RunDirectCapture(win::CaptureSource::Desktop);
  ASSERT_EQ(w.form.History.size(), 1u);
  const img::Image saved = ReadPicture(w.form.History.front());
  ASSERT_EQ(saved.Width(), 2304);
  ASSERT_EQ(saved.Height(), 800);
  for (const RECT& r : {left.Rect(), across.Rect()}) EXPECT_TRUE(Crop(saved, r) == Crop(before, r)) << Text(r);
}

// The frozen picture is every monitor, shown reduced on the primary one.
TEST_F(Monitors, TheSelectionScreenShowsBothMonitors) {
  Pattern left({-1000, 40, -700, 300}, 6), across({-200, 500, 300, 700}, 7);
  const img::Image x = GrabXScreen();
  TFrm_CapNewSel s;
  ASSERT_TRUE(s.Build());
  s.Prepare(kCaptureKindRegion);
  RECT r;
  ::GetWindowRect(s.Hwnd(), &r);
  EXPECT_TRUE(::EqualRect(&r, &kPrimary)) << Text(r);
  const img::Image& picture = s.Img_S().Bitmap();
  ASSERT_EQ(picture.Width(), 2304);
  ASSERT_EQ(picture.Height(), 800);
  EXPECT_TRUE(picture == x);
  // All of it on screen, as wide as the screen.
  RECT view, shown = s.Img_S().PictureRect();
  ::GetClientRect(s.Img_S().Hwnd(), &view);
  EXPECT_TRUE(Inside(shown, view)) << Text(shown);
  EXPECT_EQ(shown.right - shown.left, 1280);
}

TEST_F(Monitors, ARegionDraggedAcrossTheBorderIsTheScreenUnderIt) {
  Pattern across({-300, 150, 300, 450}, 8);
  Host host({400, 450});
  const img::Image x = GrabXScreen();
  // Picture x 1024 is the border: from the left monitor's pattern to the
  // primary's, on the reduced picture (a view pixel covers about two) and
  // zoomed to 100 % around the border (one for one).
  struct Case {
    double zoom;  // 0: as the screen opens, fitted
    POINT from, to;
    int slack;
  } cases[] = {{0, {800, 200}, {1250, 400}, 2}, {100, {900, 220}, {1150, 380}, 0}};
  for (const Case& c : cases) {
    bool isRect = false;
    img::PixRect box{};
    const bool ok = RunScreen(host.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
      if (c.zoom != 0) {
        const POINT border = s.Img_S().PictureToView(1024, 300);
        s.Img_S().SetZoomAt(c.zoom, border.x, border.y);
        s.UpdateScrollBars();
        WaitUntil([] { return false; }, 100);
        EXPECT_DOUBLE_EQ(s.Img_S().Zoom(), c.zoom);
      }
      const POINT middle{(c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2};
      SendMouse(ScreenPointShowing(s, c.from), 0);
      SendMouse(ScreenPointShowing(s, c.from), MOUSEEVENTF_LEFTDOWN);
      SendMouse(ScreenPointShowing(s, middle), 0);
      SendMouse(ScreenPointShowing(s, c.to), 0);
      SendMouse(ScreenPointShowing(s, c.to), MOUSEEVENTF_LEFTUP);
      ASSERT_TRUE(WaitUntil([&] { return s.Img_S().HasSelection(); }, 2000));
      box = s.Img_S().Selection().Box();
      // A right click with a selection captures.
      SendMouse(ScreenPointShowing(s, middle), MOUSEEVENTF_RIGHTDOWN);
      SendMouse(ScreenPointShowing(s, middle), MOUSEEVENTF_RIGHTUP);
    });
    ASSERT_TRUE(ok) << c.zoom;
    EXPECT_TRUE(isRect);
    // Where the mouse went, give or take the pixel a reduced view rounds to.
    EXPECT_NEAR(box.Left, c.from.x, c.slack) << c.zoom;
    EXPECT_NEAR(box.Top, c.from.y, c.slack) << c.zoom;
    EXPECT_NEAR(box.Right, c.to.x + 1, c.slack) << c.zoom;
    EXPECT_NEAR(box.Bottom, c.to.y + 1, c.slack) << c.zoom;
    const RECT onScreen{box.Left + kVirtual.left, box.Top, box.Right + kVirtual.left, box.Bottom};
    EXPECT_LT(onScreen.left, 0);
    EXPECT_GT(onScreen.right, 0);
    EXPECT_TRUE(host.View().Bitmap() == Crop(x, onScreen)) << Text(onScreen);
  }
}

TEST_F(Monitors, TheObjectPickWorksOnTheLeftMonitor) {
  Host host({-800, 200});
  RECT button, frame, client;
  ::GetWindowRect(host[L"Nbt_Pick"].Hwnd(), &button);
  ::GetWindowRect(host.Hwnd(), &frame);
  ASSERT_TRUE(Inside(frame, kLeftMonitor)) << Text(frame);
  ::GetClientRect(host.Hwnd(), &client);
  ::MapWindowPoints(host.Hwnd(), HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  struct Case {
    POINT at;
    RECT expected;
  } cases[] = {{{(button.left + button.right) / 2, (button.top + button.bottom) / 2}, button},
               {{client.left + 250, client.top + 60}, frame},
               {{(frame.left + frame.right) / 2, (frame.top + client.top) / 2}, frame}};
  for (const Case& c : cases) {
    ::SetForegroundWindow(host.Hwnd());
    WaitUntil([] { return false; }, 100);
    const img::Image x = GrabXScreen();
    bool isRect = false;
    const bool ok = RunScreen(host.View(), kCaptureKindObject, isRect, [&](TFrm_CapNewSel& s) {
      const POINT at = ScreenPointShowing(s, {c.at.x - kVirtual.left, c.at.y - kVirtual.top});
      SendMouse(at, 0);
      SendMouse(at, MOUSEEVENTF_LEFTDOWN);
      SendMouse(at, MOUSEEVENTF_LEFTUP);
    });
    ASSERT_TRUE(ok) << Text(c.expected);
    EXPECT_EQ(host.View().Bitmap().Width(), c.expected.right - c.expected.left) << Text(c.expected);
    EXPECT_EQ(host.View().Bitmap().Height(), c.expected.bottom - c.expected.top) << Text(c.expected);
    EXPECT_TRUE(host.View().Bitmap() == Crop(x, c.expected)) << Text(c.expected);
  }
}

// Every dialog opens on the monitor of its owner: the main window on the left
// monitor, each dialog through its entry routine, and the small dialogs from
// the buttons of the ones that open them. A picture of each is kept.
namespace {
std::wstring ShotFile(const std::wstring& name) {
  const std::wstring folder = ProgramFolder() + L"..\\screenshots\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"left-monitor-" + name + L".png";
}

RECT LeftWorkArea() {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromPoint({-10, 10}, MONITOR_DEFAULTTONULL), &mi);
  return mi.rcWork;
}

std::vector<std::wstring> g_seen;

void ExpectOnTheLeftMonitor(win::Form& dialog, const std::wstring& name) {
  g_seen.push_back(name);
  win::ProcessPendingMessages();
  ::RedrawWindow(dialog.Hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WaitUntil([] { return false; }, 100);
  test::SaveScreenShot(dialog.Hwnd(), ShotFile(name));
  RECT r;
  ::GetWindowRect(dialog.Hwnd(), &r);
  const RECT area = LeftWorkArea();
  EXPECT_TRUE(Inside(r, area)) << ToUtf8(name) << " at " << Text(r) << ", the owner's work area " << Text(area);
  // Whole there too: every control inside it, every caption fitting.
  std::vector<HWND> sink;
  if (win::Control* c = dialog.Find(L"Nbt_Bidon")) sink.push_back(c->Hwnd());
  for (const std::wstring& fault : test::LayoutFaults(dialog.Hwnd(), false, sink))
    ADD_FAILURE() << ToUtf8(name) << ": " << ToUtf8(fault);
}

// Looks at each dialog the hook sees; `then` acts on the first one before it
// is cancelled, opening the small dialogs it owns (named after it).
void LookAtDialogs(const std::wstring& name, std::function<void(win::Form&)> then = nullptr) {
  win::SetModalShownHook([name, then](win::Form& dialog) {
    static int depth = 0;
    std::wstring which = name;
    if (depth > 0) {
      if (dynamic_cast<TFrm_CreaDos*>(&dialog))
        which += L"-new-folder";
      else if (dynamic_cast<TFrm_HistoDirs*>(&dialog))
        which += L"-folder-history";
      else if (dynamic_cast<TFrm_Rename*>(&dialog))
        which += L"-prefix-list";
      else
        which += L"-other";
    }
    if (auto* seldir = dynamic_cast<TFrm_seldir*>(&dialog)) WaitUntil([&] { return seldir->Initialised; }, 10000);
    ExpectOnTheLeftMonitor(dialog, which);
    if (then && depth == 0) {
      ++depth;
      then(dialog);
      --depth;
    }
    dialog.SetModalResult(win::mrCancel);
  });
}
}  // namespace

TEST_F(Monitors, EveryDialogOpensOnTheMonitorOfItsOwner) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  ::SetWindowPos(f.Hwnd(), nullptr, -900, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  win::ProcessPendingMessages();
  RECT main;
  ::GetWindowRect(f.Hwnd(), &main);
  ASSERT_TRUE(Inside(main, LeftWorkArea())) << Text(main);
  ASSERT_TRUE(f.SaveCapture(w.Shot(64, 48)));
  const std::wstring capture = f.History.front();
  const std::wstring folder = FolderOf(capture);
  AddHistoDir(L"WorkDir", folder);

  LookAtDialogs(L"message-yes-no");
  AskYesNo(f, L"Confirmez la suppression de l'image\n( Les fichiers supprim\u00E9s sont mis dans la corbeille )");
  LookAtDialogs(L"message-two-choices");
  AskTwoChoices(f, L"Quitter ou r\u00E9duire le programme ?", L"Quitter", L"R\u00E9duire", {.title = L"Vexa Capture"});
  LookAtDialogs(L"message-notice");
  ShowNotice(f, LoadResString(IDS_OBJECT_NOT_GRABBED));
  LookAtDialogs(L"message-timed-notice");
  ShowNotice(f, L"Abandon de la capture en cours...\n ( aucune image de capture n'a \u00E9t\u00E9 enregistr\u00E9e )",
             2);
  LookAtDialogs(L"existing-file");
  int choice = 0;
  ShowQueFaire(f, capture, choice, L"", 0, 0);
  LookAtDialogs(L"prefix-list");
  std::wstring prefix = L"CAPTURE";
  ShowRename(f, prefix, 0);
  // Save-as, and from it the prefix list, the folder history and a new folder.
  LookAtDialogs(L"save-as", [](win::Form& dialog) {
    for (const wchar_t* button : {L"Nbt_Prefix", L"Nbt_HistoDir", L"Nbt_NewDir"}) dialog[button].OnClick();
  });
  std::wstring written;
  ShowSoveImage(f, capture, folder, L"", true, written);
  // The folder chooser and its two small dialogs.
  LookAtDialogs(L"folder-chooser", [](win::Form& dialog) {
    // A new folder is offered in a writable folder.
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_TRUE(dynamic_cast<TFrm_seldir&>(dialog).Dir_T.SelectFolder(temp));
    EXPECT_TRUE(WaitUntil([&] { return dialog[L"Nbt_NewDir"].Enabled(); }, 5000));
    for (const wchar_t* button : {L"Nbt_HistoDir", L"Nbt_NewDir"}) dialog[button].OnClick();
  });
  std::wstring chosen = folder;
  ShowSelDir(f, chosen, L"", L"", 0, true);
  LookAtDialogs(L"new-folder");
  std::wstring created;
  ShowCreaDos(f, folder, created, 0, 0);
  LookAtDialogs(L"folder-history");
  ShowHistoDirs(f, L"WorkDir", chosen);
  win::SetModalShownHook(nullptr);
  ShowWaitMessage(f, L"Veuillez patienter...", {.title = L"Vexa Capture"});
  ASSERT_NE(ActiveDlg, nullptr);
  ExpectOnTheLeftMonitor(*ActiveDlg, L"message-wait");
  CloseWaitMessage(f);

  const std::vector<std::wstring> expected = {L"message-yes-no",
                                              L"message-two-choices",
                                              L"message-notice",
                                              L"message-timed-notice",
                                              L"existing-file",
                                              L"prefix-list",
                                              L"save-as",
                                              L"save-as-prefix-list",
                                              L"save-as-folder-history",
                                              L"save-as-new-folder",
                                              L"folder-chooser",
                                              L"folder-chooser-folder-history",
                                              L"folder-chooser-new-folder",
                                              L"new-folder",
                                              L"folder-history",
                                              L"message-wait"};
  EXPECT_EQ(g_seen, expected);
}

// A window the user moved to the left monitor, the main window staying on the
// primary one: the dialogs placed by their owner follow it there, wherever
// the rules about the screen's edges look at its place.
TEST_F(Monitors, DialogsPlacedByTheirOwnerFollowItToTheLeftMonitor) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  RECT main;
  ::GetWindowRect(f.Hwnd(), &main);
  ASSERT_TRUE(Inside(main, kPrimary)) << Text(main);
  ASSERT_TRUE(f.SaveCapture(w.Shot(64, 48)));
  const std::wstring capture = f.History.front();
  Host owner({-700, 150});
  RECT o;
  ::GetWindowRect(owner.Hwnd(), &o);
  ASSERT_TRUE(Inside(o, LeftWorkArea())) << Text(o);

  std::vector<std::pair<std::wstring, RECT>> placed;
  win::SetModalShownHook([&](win::Form& dialog) {
    RECT r;
    ::GetWindowRect(dialog.Hwnd(), &r);
    placed.emplace_back(dialog.Caption(), r);
    dialog.SetModalResult(win::mrCancel);
  });
  auto expectLast = [&](const char* what, const std::function<bool(const RECT&)>& where) {
    ASSERT_FALSE(placed.empty()) << what;
    const RECT r = placed.back().second;
    EXPECT_TRUE(Inside(r, LeftWorkArea())) << what << " at " << Text(r);
    EXPECT_TRUE(where(r)) << what << " at " << Text(r) << ", its owner at " << Text(o);
  };
  auto centredOnOwner = [&](const RECT& r) {
    return std::abs((r.left + r.right) - (o.left + o.right)) <= 1 &&
           std::abs((r.top + r.bottom) - (o.top + o.bottom)) <= 1;
  };
  AskYesNo(owner, L"Remplacer ?");
  expectLast("a question centred on its owner", centredOnOwner);
  ShowNotice(owner, L"Fait.");
  expectLast("a notice centred on its owner", centredOnOwner);
  int choice = 0;
  ShowQueFaire(owner, capture, choice, L"", 0, 0);
  expectLast("the existing-file question on its owner's screen", [](const RECT&) { return true; });
  std::wstring prefix;
  ShowRename(owner, prefix, -30);
  expectLast("the prefix list 30 pixels up and left of its owner",
             [&](const RECT& r) { return r.left == o.left - 30 && r.top == o.top - 30; });
  std::wstring created;
  ShowCreaDos(owner, FolderOf(capture), created, 200, 50);
  expectLast("a new folder 200 right and 50 below its owner",
             [&](const RECT& r) { return r.left == o.left + 200 && r.top == o.top + 50; });
  ShowCreaDos(owner, FolderOf(capture), created, 0, 0);
  expectLast("a new folder at its design place on its owner's screen",
             [](const RECT& r) { return r.left == kLeftMonitor.left + 457 && r.top == kLeftMonitor.top + 280; });
  win::SetModalShownHook(nullptr);
  EXPECT_EQ(placed.size(), 6u);
}

// The window captures of a window on the left monitor: a maximised one keeps
// what lies on its monitor, whose left edge is below 0, and nothing of the
// primary monitor its frame hangs onto.
TEST_F(Monitors, TheWindowCapturesOfAMaximisedWindowOnTheLeftMonitor) {
  Host host({-800, 200});
  ::ShowWindow(host.Hwnd(), SW_MAXIMIZE);
  ::SetForegroundWindow(host.Hwnd());
  WaitUntil([] { return false; }, 300);
  ASSERT_TRUE(::IsZoomed(host.Hwnd()));
  ASSERT_EQ(::GetForegroundWindow(), host.Hwnd());
  RECT frame;
  ::GetWindowRect(host.Hwnd(), &frame);
  const RECT window = win::CaptureRect(win::CaptureSource::Window);
  EXPECT_TRUE(Inside(window, kLeftMonitor)) << Text(window) << ", the frame " << Text(frame);
  EXPECT_EQ(window.left, kLeftMonitor.left);
  EXPECT_EQ(window.top, kLeftMonitor.top);
  EXPECT_EQ(window.right, kLeftMonitor.right);
  EXPECT_EQ(window.bottom, std::min(frame.bottom, kLeftMonitor.bottom));
  const RECT client = win::CaptureRect(win::CaptureSource::Client);
  EXPECT_TRUE(Inside(client, window)) << Text(client);
  const img::Image x = GrabXScreen();
  for (const auto& [source, r] :
       {std::pair{win::CaptureSource::Window, window}, std::pair{win::CaptureSource::Client, client}})
    EXPECT_TRUE(win::CaptureScreen(source) == Crop(x, r)) << Text(r);
}
