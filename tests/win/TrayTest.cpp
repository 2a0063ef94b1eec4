// The notification-area icon and the pop-up menu under Wine, against the
// real shell tray of the virtual desktop and the system's menu loop.
#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WinTestUtil.h"
#include "win/PopupMenu.h"
#include "win/TrayIcon.h"

using namespace vexa;
using namespace vexa::win;
using namespace vexa::test;

namespace {

// A visible top-level window of the test: the tray's owner, or a place to click.
class Host : public Window {
 public:
  // Creates the window with CS_DBLCLKS so double clicks arrive as such, and with the button-face
  // system colour as background, given as COLOR_BTNFACE + 1 as Win32 requires for system colour
  // brushes. EXPECT rather than ASSERT lets a failed creation be reported while the test goes on.
  explicit Host(int x = 100, int y = 100, int w = 300, int h = 200) {
    EXPECT_TRUE(CreateWnd(L"VexaTrayTestHost", 0, WS_OVERLAPPEDWINDOW | WS_VISIBLE, L"Tray test", x, y, w, h,
                          nullptr, nullptr, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)));
  }
};

// The condition never holds, so the call ends only when its time limit runs out: ms milliseconds,
// 200 by default. Tests use it to give the shell and the window manager time to act.
void Settle(int ms = 200) {
  test::WaitUntil([] { return false; }, ms);
}

// Builds an opaque icon of one colour at the small-icon size, so the tray's frames can be told
// apart by their handles.
UniqueIcon SolidIcon(COLORREF color) {
  // The small-icon width, commonly 16 pixels. The icon is square, so the same value serves as the
  // height.
  const int s = ::GetSystemMetrics(SM_CXSMICON);
  WindowDC screen(nullptr);
  // The colour bitmap is made compatible with the screen DC, not the memory DC, because a fresh
  // memory DC holds a monochrome bitmap and would give a one-bit image.
  UniqueBitmap image(::CreateCompatibleBitmap(screen.get(), s, s));
  // A one-bit mask with no initial bits; its content is undefined until the PatBlt below clears
  // it.
  UniqueBitmap mask(::CreateBitmap(s, s, 1, 1, nullptr));
  // A single memory DC is used for both drawings. Each scope below puts back the DC's previous
  // bitmap when it ends, so neither bitmap is still selected when the icon is built from them.
  UniqueMemoryDC dc(::CreateCompatibleDC(screen.get()));
  {
    SelectObjectScope sel(dc.get(), mask.get());
    ::PatBlt(dc.get(), 0, 0, s, s, BLACKNESS);  // opaque everywhere
  }
  {
    SelectObjectScope sel(dc.get(), image.get());
    // The brush is freed at the end of this scope, after FillRect has used it.
    UniqueBrush brush(::CreateSolidBrush(color));
    RECT r{0, 0, s, s};
    ::FillRect(dc.get(), &r, brush.get());
  }
  // fIcon TRUE marks an icon rather than a cursor, so the zero hotspot is ignored. The system
  // copies both bitmaps, so the Unique wrappers may free them when this function returns.
  ICONINFO ii{TRUE, 0, 0, mask.get(), image.get()};
  return UniqueIcon(::CreateIconIndirect(&ii));
}

// One icon per colour, in the order given; that order is the order of the animation frames.
std::vector<UniqueIcon> Icons(std::initializer_list<COLORREF> colors) {
  std::vector<UniqueIcon> out;
  // UniqueIcon is moved into the vector; each element owns its handle.
  for (COLORREF c : colors) out.push_back(SolidIcon(c));
  return out;
}

// Asks the shell itself whether it holds the icon: only an icon it knows can be modified.
// (NIF_STATE with no bit to change leaves the icon as it is.)
bool ShellHolds(HWND trayWindow) {
  // Zero-initialisation leaves every other field empty. The shell identifies an icon by the pair
  // hWnd and uID, so both must match what TrayIcon registers.
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = trayWindow;
  d.uID = TrayIcon::kIconId;
  d.uFlags = NIF_STATE;
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}
// The HWND overload lets a test check a window handle after the TrayIcon that owned it is gone.
bool ShellHolds(const TrayIcon& tray) { return ShellHolds(tray.Hwnd()); }

// Removes the icon directly through the shell, without going through the TrayIcon, the way a
// restarted shell loses every icon. The result is ignored, so an icon that is already gone is no
// error.
void ShellForgets(const TrayIcon& tray) {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = tray.Hwnd();
  d.uID = TrayIcon::kIconId;
  ::Shell_NotifyIconW(NIM_DELETE, &d);
}

// Three colours give the animation three frames; the tests that use this rely on the icon already
// being shown.
struct ShownTray {
  TrayIcon tray;
  explicit ShownTray(HWND owner = nullptr) {
    EXPECT_TRUE(tray.Create(owner));
    tray.SetIcons(Icons({RGB(200, 30, 30), RGB(30, 160, 30), RGB(30, 30, 200)}));
    tray.SetHint(L"Clic sur l'ic\u00F4ne Affiche / R\u00E9duit... Clic Droit Menu");
    EXPECT_TRUE(tray.Show());
  }
};

// Another program's window, to see where the foreground goes.
class OtherProgram {
 public:
  // If the process cannot start, pi_ and window_ stay empty and the tests stop on the null
  // Window(). Otherwise the constructor waits up to 10 s for input idle and then polls up to 10 s
  // for a window.
  OtherProgram() {
    // A writable array, because CreateProcessW may modify its command-line buffer.
    wchar_t cmd[] = L"notepad.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!::CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
    ::WaitForInputIdle(pi_.hProcess, 10000);
    test::WaitUntil([&] { return (window_ = Find()) != nullptr; }, 10000);
  }
  // A null hProcess means the start failed and there is nothing to end. Otherwise the process is
  // ended, waited for up to 5 s, and both handles are closed.
  ~OtherProgram() {
    if (!pi_.hProcess) return;
    ::TerminateProcess(pi_.hProcess, 0);
    ::WaitForSingleObject(pi_.hProcess, 5000);
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
  }
  HWND Window() const { return window_; }

 private:
  // pid goes in and found comes out through EnumWindows' LPARAM.
  struct Search {
    DWORD pid;
    HWND found;
  };
  // Accepts the first visible, unowned top-level window of the process, which skips owned dialogs.
  // Returning FALSE stops the enumeration early.
  static BOOL CALLBACK Visit(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && ::IsWindowVisible(w) && !::GetWindow(w, GW_OWNER)) {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }
  // Returns null while the program has no such window yet; the constructor's WaitUntil calls it
  // again until a window shows or time runs out.
  HWND Find() const {
    Search s{pi_.dwProcessId, nullptr};
    ::EnumWindows(&OtherProgram::Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
  }
  // Value-initialised, so hProcess is null whenever CreateProcessW failed.
  PROCESS_INFORMATION pi_{};
  HWND window_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- tray icon

TEST(TrayIcon, ShellTakesAndDropsTheIcon) {
  // Held in a unique_ptr so the tray can be destroyed partway through the test and its former
  // window checked afterwards.
  auto tray = std::make_unique<TrayIcon>();
  ASSERT_TRUE(tray->Create(nullptr));
  // Create on its own must not put anything in the tray.
  EXPECT_FALSE(ShellHolds(*tray));
  tray->SetIcons(Icons({RGB(200, 30, 30)}));
  tray->SetHint(L"Vexa");
  EXPECT_TRUE(tray->Show());
  EXPECT_TRUE(tray->Added());
  EXPECT_TRUE(ShellHolds(*tray));
  EXPECT_TRUE(tray->Show());  // a second Show keeps the one icon

  // After Hide the shell no longer knows the icon at all, because NIM_MODIFY fails, rather than
  // merely keeping it hidden.
  tray->Hide();
  EXPECT_FALSE(tray->Visible());
  EXPECT_FALSE(ShellHolds(*tray));
  EXPECT_TRUE(tray->Show());
  EXPECT_TRUE(ShellHolds(*tray));

  // Changes while shown reach the shell; the icon's images stay the tray's own.
  tray->SetIcons(Icons({RGB(0, 0, 0), RGB(255, 255, 255)}));
  // The count follows the latest SetIcons call, and a current image exists right away.
  EXPECT_EQ(tray->IconCount(), 2u);
  EXPECT_NE(tray->CurrentIcon(), nullptr);
  EXPECT_TRUE(ShellHolds(*tray));

  // The handle is copied first because the object is gone after reset.
  const HWND hwnd = tray->Hwnd();
  tray.reset();  // going away takes the icon with it
  EXPECT_FALSE(ShellHolds(hwnd));
}

// The limit counts UTF-16 units. 127 fits the 128-unit szTip field of NOTIFYICONDATAW less its
// terminator.
TEST(TrayIcon, TextsAreCutToWhatTheShellKeeps) {
  // A surrogate pair; cutting between its two units would leave half a character.
  const std::wstring pair = L"\U0001F600";  // two UTF-16 units
  struct Case {
    std::wstring text;
    std::size_t max;
    std::wstring expected;
  } cases[] = {
      {L"Vexa", 127, L"Vexa"},
      {std::wstring(127, L'a'), 127, std::wstring(127, L'a')},
      {std::wstring(128, L'a'), 127, std::wstring(127, L'a')},
      {std::wstring(400, L'\u00E9'), 127, std::wstring(127, L'\u00E9')},
      // A pair across the limit goes as a whole.
      {std::wstring(126, L'a') + pair + L"b", 127, std::wstring(126, L'a')},
      {std::wstring(125, L'a') + pair + L"b", 127, std::wstring(125, L'a') + pair},
      {L"", 127, L""},
  };
  // Worked case: 126 a's, the pair and a b make 129 units. The pair would fill units 127 and 128
  // and so cross the limit of 127, so it is dropped and 126 remain. With 125 a's the pair ends
  // exactly at 127 and is kept. The failure message shows the input length.
  for (const Case& c : cases) EXPECT_EQ(CutText(c.text, c.max), c.expected) << c.text.size();

  ShownTray t;
  // 126 + 2 = 128 units, which is over 127, so the stored hint loses the whole pair.
  t.tray.SetHint(std::wstring(126, L'x') + pair);
  EXPECT_EQ(t.tray.Hint(), std::wstring(126, L'x'));
  EXPECT_TRUE(ShellHolds(t.tray));
  // Over-long balloon texts are cut, not refused.
  EXPECT_TRUE(t.tray.ShowBalloon(std::wstring(100, L'T'), std::wstring(400, L't'), 10000));
  t.tray.HideBalloon();
}

// Drives the tray through the callback message the shell would send: wParam holds the icon id and
// lParam the mouse or balloon notification.
TEST(TrayIcon, CallbackMessagesBecomeEvents) {
  ShownTray t;
  std::vector<std::string> events;
  // Starts off-screen so a right click that never fired, or fired without a point, would show.
  POINT rightAt{-1, -1};
  t.tray.OnLeftClick = [&] { events.push_back("left"); };
  t.tray.OnDblClick = [&] { events.push_back("double"); };
  t.tray.OnRightClick = [&](POINT p) {
    events.push_back("right");
    rightAt = p;
  };
  t.tray.OnBalloonClick = [&] { events.push_back("balloon"); };
  ::SetCursorPos(1200, 780);

  struct Case {
    WPARAM id;
    UINT mouse;
    const char* expected;  // nullptr: no event
  } cases[] = {
      {TrayIcon::kIconId, WM_MOUSEMOVE, nullptr},
      {TrayIcon::kIconId, WM_LBUTTONDOWN, "left"},
      {TrayIcon::kIconId, WM_LBUTTONUP, nullptr},
      {TrayIcon::kIconId, WM_LBUTTONDBLCLK, "double"},
      {TrayIcon::kIconId, WM_RBUTTONDOWN, nullptr},
      {TrayIcon::kIconId, WM_RBUTTONUP, "right"},
      {TrayIcon::kIconId, NIN_BALLOONUSERCLICK, "balloon"},
      {TrayIcon::kIconId, NIN_BALLOONTIMEOUT, nullptr},
      {TrayIcon::kIconId + 1, WM_LBUTTONDOWN, nullptr},  // not our icon
  };
  // SendMessageW is synchronous, so handlers have run by the time it returns. Clearing events
  // first checks each message on its own.
  for (const Case& c : cases) {
    events.clear();
    ::SendMessageW(t.tray.Hwnd(), TrayIcon::kCallbackMessage, c.id, c.mouse);
    if (c.expected) {
      ASSERT_EQ(events.size(), 1u) << c.mouse;
      EXPECT_EQ(events[0], c.expected);
    } else {
      EXPECT_TRUE(events.empty()) << c.mouse;
    }
  }
  // The right-click point is expected to be the cursor position. It is read back rather than
  // compared with 1200,780 because the system may clamp the cursor to the screen.
  POINT cursor;
  ::GetCursorPos(&cursor);
  EXPECT_EQ(rightAt.x, cursor.x);
  EXPECT_EQ(rightAt.y, cursor.y);
}

TEST(TrayIcon, AnimationCyclesTheImagesOnItsTimer) {
  ShownTray t;
  // 500 ms is the default frame interval. 40 ms keeps the test short.
  EXPECT_EQ(t.tray.IntervalMs(), 500u);
  t.tray.SetIntervalMs(40);
  const HICON first = t.tray.CurrentIcon();
  EXPECT_EQ(t.tray.CurrentIconIndex(), 0u);
  // 150 ms covers several 40 ms intervals, so any unasked tick would have changed the image.
  Settle(150);
  EXPECT_EQ(t.tray.CurrentIcon(), first);  // static until animated

  t.tray.Animate(true);
  // Starts with index 0, the frame shown before animating.
  std::vector<std::size_t> seen{0};
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        // Records each change of index. Five entries with three frames require at least one wrap,
        // for example 0, 1, 2, 0, 1.
        if (t.tray.CurrentIconIndex() != seen.back()) seen.push_back(t.tray.CurrentIconIndex());
        return seen.size() >= 5;
      },
      5000));
  // One image after the other, round and round.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 3) << i;
  EXPECT_TRUE(ShellHolds(t.tray));

  // Stopping the animation resets it to the first image at once, not at the next tick.
  t.tray.Animate(false);
  EXPECT_EQ(t.tray.CurrentIconIndex(), 0u);
  EXPECT_EQ(t.tray.CurrentIcon(), first);
  Settle(150);
  EXPECT_EQ(t.tray.CurrentIconIndex(), 0u);

  // Hidden, the icon does not tick; shown again, it goes on.
  t.tray.Animate(true);
  // Animate(true) is still on, yet hidden the index must not move.
  t.tray.Hide();
  Settle(150);
  EXPECT_EQ(t.tray.CurrentIconIndex(), 0u);
  t.tray.Show();
  // Show alone resumes the ticking; no new Animate call is made.
  EXPECT_TRUE(test::WaitUntil([&] { return t.tray.CurrentIconIndex() != 0; }, 2000));
}

TEST(TrayIcon, NewTaskbarGetsTheIconBack) {
  ShownTray t;
  // Registered once per session, so this returns the same id the tray sees.
  const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");

  // Explorer died and took the icon with it; its successor announces itself to every top-level window.
  ShellForgets(t.tray);
  // The icon's state is now what a new shell would find: nothing.
  ASSERT_FALSE(ShellHolds(t.tray));
  ::PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
  // PostMessageW is asynchronous, hence the wait. A broadcast reaches only top-level windows, so
  // the re-add also depends on the tray's window being one.
  EXPECT_TRUE(test::WaitUntil([&] { return ShellHolds(t.tray); }, 3000));
  EXPECT_TRUE(t.tray.Added());

  // A hidden icon stays hidden.
  t.tray.Hide();
  ::SendMessageW(t.tray.Hwnd(), taskbarCreated, 0, 0);
  // Sent synchronously this time, so the shell can be checked at once.
  EXPECT_FALSE(ShellHolds(t.tray));
  EXPECT_FALSE(t.tray.Added());
}

TEST(TrayIcon, BalloonNeedsTheIconInTheTray) {
  TrayIcon tray;
  ASSERT_TRUE(tray.Create(nullptr));
  tray.SetIcons(Icons({RGB(200, 30, 30)}));
  // Before Show the icon is not in the tray, so the balloon is refused.
  EXPECT_FALSE(tray.ShowBalloon(L"Vexa Capture : outil de capture d'\u00E9crans", L"texte", 10000));
  tray.Show();
  EXPECT_TRUE(tray.ShowBalloon(L"Vexa Capture : outil de capture d'\u00E9crans", L"texte", 10000));
  tray.HideBalloon();
  EXPECT_TRUE(ShellHolds(tray));
}

// Maximising first lets the restore check that the window comes back in its earlier state, not
// just visible.
TEST(TrayIcon, OwnerGoesToTheTrayAndComesBack) {
  Host owner;
  ShownTray t(owner.Hwnd());
  int minimized = 0, restored = 0;
  t.tray.OnMinimize = [&] { ++minimized; };
  t.tray.OnRestore = [&] { ++restored; };
  ::ShowWindow(owner.Hwnd(), SW_MAXIMIZE);
  ::SetForegroundWindow(owner.Hwnd());
  // Lets the maximise and the foreground change complete before minimising.
  Settle();

  t.tray.MinimizeToTray();
  EXPECT_EQ(minimized, 1);
  EXPECT_FALSE(::IsWindowVisible(owner.Hwnd()));  // no window, no taskbar button
  EXPECT_NE(::GetForegroundWindow(), owner.Hwnd());

  t.tray.RestoreFromTray();
  EXPECT_EQ(restored, 1);
  EXPECT_TRUE(::IsWindowVisible(owner.Hwnd()));
  EXPECT_FALSE(::IsIconic(owner.Hwnd()));
  EXPECT_TRUE(::IsZoomed(owner.Hwnd()));  // as it was
  EXPECT_EQ(::GetForegroundWindow(), owner.Hwnd());

  // Restoring a window that never went: shown all the same.
  ::ShowWindow(owner.Hwnd(), SW_HIDE);
  // The window was hidden directly, not by MinimizeToTray, yet RestoreFromTray still shows it and
  // still fires OnRestore.
  t.tray.RestoreFromTray();
  EXPECT_TRUE(::IsWindowVisible(owner.Hwnd()));
  EXPECT_EQ(restored, 2);
}

// By default a title-bar minimise is left to the system; only after TakeOverMinimize(true) does it
// hide the window and fire OnMinimize.
TEST(TrayIcon, TitleBarMinimiseGoesToTheTrayWhenTakenOver) {
  Host owner;
  ShownTray t(owner.Hwnd());
  int minimized = 0;
  t.tray.OnMinimize = [&] { ++minimized; };

  ::SendMessageW(owner.Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(owner.Hwnd()));
  EXPECT_TRUE(::IsWindowVisible(owner.Hwnd()));  // the taskbar's way
  EXPECT_EQ(minimized, 0);
  ::ShowWindow(owner.Hwnd(), SW_RESTORE);

  // From here the same system command must hide the window and fire OnMinimize once.
  t.tray.TakeOverMinimize(true);
  ::SendMessageW(owner.Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(::IsWindowVisible(owner.Hwnd()));
  EXPECT_EQ(minimized, 1);
  t.tray.RestoreFromTray();

  // Handing minimising back restores the system's behaviour; the count stays at 1.
  t.tray.TakeOverMinimize(false);
  ::SendMessageW(owner.Hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsWindowVisible(owner.Hwnd()));
  EXPECT_EQ(minimized, 1);
}

// The other program takes the foreground first and the owner then takes it over, so the test can
// see the foreground return to the previous window.
TEST(TrayIcon, GoingToTheTrayLeavesTheForegroundToAnotherProgram) {
  OtherProgram other;
  ASSERT_NE(other.Window(), nullptr) << "notepad did not start";
  Host owner;
  ShownTray t(owner.Hwnd());
  ::SetForegroundWindow(other.Window());
  Settle();
  ::SetForegroundWindow(owner.Hwnd());
  Settle();
  ASSERT_EQ(::GetForegroundWindow(), owner.Hwnd());

  t.tray.MinimizeToTray();
  Settle();
  EXPECT_EQ(::GetForegroundWindow(), other.Window());

  // After a tray menu our hidden window holds the foreground: it must not keep it.
  ::SetForegroundWindow(t.tray.Hwnd());
  ASSERT_EQ(::GetForegroundWindow(), t.tray.Hwnd());
  t.tray.MinimizeToTray();
  Settle();
  EXPECT_EQ(::GetForegroundWindow(), other.Window());

  t.tray.RestoreFromTray();
  EXPECT_EQ(::GetForegroundWindow(), owner.Hwnd());
}

// ---------------------------------------------------------------- pop-up menu

namespace {

// The keys are copied into the lambda because the initializer_list's array ends when Press
// returns. Each key is tapped as its own press.
MenuDriver::Step Press(std::initializer_list<WORD> keys) {
  std::vector<WORD> k(keys);
  return [k](HWND, HMENU) {
    for (WORD vk : k) TapKeys({vk});
  };
}

struct ShownItem {
  std::wstring text;  // "-" for a separator
  UINT state = 0;
};
// Reads items by position, TRUE, with a 256-unit buffer. A failed read leaves buf empty, and
// separators come back as "-".
std::vector<ShownItem> ReadMenu(HMENU menu) {
  std::vector<ShownItem> out;
  for (int pos = 0; pos < ::GetMenuItemCount(menu); ++pos) {
    wchar_t buf[256] = L"";
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    mii.dwTypeData = buf;
    mii.cch = 256;
    ::GetMenuItemInfoW(menu, static_cast<UINT>(pos), TRUE, &mii);
    out.push_back({(mii.fType & MFT_SEPARATOR) ? L"-" : buf, mii.fState});
  }
  return out;
}
// Joins texts with "|"; for example R, -, K gives "R|-|K".
std::wstring Layout(const std::vector<ShownItem>& items) {
  std::wstring s;
  for (const auto& i : items) s += (s.empty() ? L"" : L"|") + i.text;
  return s;
}

// The tray menu as the main window builds it.
struct TrayMenu {
  // The handlers capture this, so a TrayMenu must stay where it was built once constructed.
  PopupMenu menu;
  std::vector<std::wstring> clicked;
  TrayMenu() {
    auto add = [&](const wchar_t* name, const wchar_t* caption, const wchar_t* shortCut) {
      // Add returns the new item so its shortcut can be set. The name is copied into the handler
      // so clicks are recorded by name.
      MenuItem& item = menu.Add(name, caption, [this, n = std::wstring(name)] { clicked.push_back(n); });
      item.ShortCut = shortCut;
    };
    add(L"Dxb_Retore", L"Afficher / R\u00E9duire l'\u00E9cran de capture ( Clic Gauche sur l'ic\u00F4ne )", L"");
    menu.AddSeparator();
    add(L"Dxb_HKD", L"Capture du bureau de Windows", L"Ctrl+Alt+D");
    add(L"Dxb_HKW", L"Capture de la fen\u00EAtre active", L"Ctrl+Alt+W");
    add(L"Dxb_HKI", L"Capture de l'int\u00E9rieur de la fen\u00EAtre active", L"Ctrl+Alt+I");
    add(L"Dxb_HKO", L"Capture d'un objet \u00E0 cliquer \u00E0 l'\u00E9cran avec la souris", L"Ctrl+Alt+O");
    add(L"Dxb_HKR", L"Capture d'une r\u00E9gion \u00E0 s\u00E9lectionner avec la souris", L"Ctrl+Alt+R");
    menu.AddSeparator();
    // The & marks Q as the access key used by the 'Q' key tests.
    add(L"Dxb_Kit", L"&Quitter l'outil de capture \u00E9cran", L"");
  }
};

// Pixels are stored row by row from the top, indexed as y * w + x.
struct Grab {
  int w = 0, h = 0;
  std::vector<DWORD> px;  // 0x00RRGGBB
  COLORREF At(int x, int y) const {
    const DWORD p = px[static_cast<std::size_t>(y) * w + x];
    // Converts 0x00RRGGBB to COLORREF order; for example 0x00FFD678 gives RGB(255, 214, 120).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};
// What the screen shows of a window.
Grab GrabWindow(HWND hwnd) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  Grab g;
  g.w = r.right - r.left;
  g.h = r.bottom - r.top;
  WindowDC screen(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = g.w;
  // A negative height gives a top-down DIB, so row 0 is the top row, as At expects.
  bi.bmiHeader.biHeight = -g.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  UniqueBitmap dib(::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDC dc(::CreateCompatibleDC(screen.get()));
  {
    SelectObjectScope sel(dc.get(), dib.get());
    ::BitBlt(dc.get(), 0, 0, g.w, g.h, screen.get(), r.left, r.top, SRCCOPY);
  }
  const auto* p = static_cast<const DWORD*>(bits);
  // The pixels are copied out before the DIB is freed at the end of the function.
  g.px.assign(p, p + static_cast<std::size_t>(g.w) * g.h);
  return g;
}

// The sum of the three channels, 0 to 765.
int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }
// Each channel must be within tol of the other, 12 by default.
bool Near(COLORREF a, COLORREF b, int tol = 12) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

}  // namespace

TEST(PopupMenu, ShowsItsItemsAndEscapeChoosesNothing) {
  Host owner;
  TrayMenu t;
  t.menu[L"Dxb_HKO"].Enabled = false;
  t.menu[L"Dxb_Retore"].Default = true;
  t.menu[L"Dxb_HKW"].Checked = true;
  // Find reports a missing name with null, while operator[] throws.
  EXPECT_EQ(t.menu.Find(L"Nope"), nullptr);
  EXPECT_THROW(t.menu[L"Nope"], std::out_of_range);
  EXPECT_THROW(t.menu.Add(L"Dxb_HKD", L"again"), std::invalid_argument);

  std::vector<ShownItem> shown;
  HWND foreground = nullptr;
  // Starts non-null so the test can see that the nested Popup really returned null.
  MenuItem* nested = &t.menu[L"Dxb_Kit"];
  bool openInside = false;
  MenuDriver driver({[&](HWND, HMENU m) {
                       shown = ReadMenu(m);
                       foreground = ::GetForegroundWindow();
                       openInside = t.menu.IsOpen();
                       // Runs while the menu is open. A second Popup must refuse and return null.
                       nested = t.menu.Popup(owner.Hwnd(), {10, 10});  // one at a time
                     },
                     Press({VK_ESCAPE})});
  EXPECT_EQ(t.menu.Popup(owner.Hwnd(), {200, 150}), nullptr);
  EXPECT_TRUE(driver.SawMenu());
  EXPECT_FALSE(driver.Forced());
  EXPECT_TRUE(t.clicked.empty());
  EXPECT_FALSE(t.menu.IsOpen());
  EXPECT_TRUE(openInside);
  EXPECT_EQ(nested, nullptr);
  EXPECT_EQ(foreground, owner.Hwnd());

  // Seven items and two separators.
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[0].text, t.menu[L"Dxb_Retore"].Caption);
  EXPECT_EQ(shown[1].text, L"-");
  EXPECT_EQ(shown[2].text, L"Capture du bureau de Windows\tCtrl+Alt+D");  // tab: right-aligned
  EXPECT_EQ(shown[6].text, L"Capture d'une r\u00E9gion \u00E0 s\u00E9lectionner avec la souris\tCtrl+Alt+R");
  EXPECT_EQ(shown[7].text, L"-");
  EXPECT_EQ(shown[8].text, L"&Quitter l'outil de capture \u00E9cran");
  // Positions: 3 is Dxb_HKW, 5 is Dxb_HKO, and 0 is Dxb_Retore.
  EXPECT_TRUE(shown[0].state & MFS_DEFAULT);
  EXPECT_TRUE(shown[3].state & MFS_CHECKED);
  EXPECT_TRUE(shown[5].state & MFS_DISABLED);
  for (int i : {2, 4, 6, 8}) EXPECT_EQ(shown[i].state & (MFS_DISABLED | MFS_CHECKED | MFS_DEFAULT), 0u) << i;

  // Hotkeys switched off: no shortcut text.
  for (const wchar_t* n : {L"Dxb_HKD", L"Dxb_HKW", L"Dxb_HKI", L"Dxb_HKO", L"Dxb_HKR"}) t.menu[n].ShortCut.clear();
  // A fresh driver for the second popup.
  MenuDriver again({[&](HWND, HMENU m) { shown = ReadMenu(m); }, Press({VK_ESCAPE})});
  t.menu.Popup(owner.Hwnd(), {200, 150});
  ASSERT_EQ(shown.size(), 9u);
  EXPECT_EQ(shown[2].text, L"Capture du bureau de Windows");
}

TEST(PopupMenu, HiddenItemsLeaveNoStraySeparators) {
  Host owner;
  struct Case {
    std::vector<const wchar_t*> hidden;
    std::wstring layout;  // R: Dxb_Retore, D..R: captures, K: Dxb_Kit
  } cases[] = {
      {{}, L"R|-|D|W|I|O|X|-|K"},
      {{L"Dxb_Retore"}, L"D|W|I|O|X|-|K"},  // no leading separator
      {{L"Dxb_Kit"}, L"R|-|D|W|I|O|X"},     // no trailing one
      {{L"Dxb_HKD", L"Dxb_HKW", L"Dxb_HKI", L"Dxb_HKO", L"Dxb_HKR"}, L"R|-|K"},  // never two together
      {{L"Dxb_Retore", L"Dxb_HKD", L"Dxb_HKW", L"Dxb_HKI", L"Dxb_HKO", L"Dxb_HKR"}, L"K"},
  };
  for (const Case& c : cases) {
    PopupMenu menu;
    // An empty name together with the caption "-" stands for a separator in this table.
    for (auto [name, caption] : {std::pair{L"Dxb_Retore", L"R"}, {L"", L"-"}, {L"Dxb_HKD", L"D"},
                                 {L"Dxb_HKW", L"W"}, {L"Dxb_HKI", L"I"}, {L"Dxb_HKO", L"O"}, {L"Dxb_HKR", L"X"},
                                 {L"", L"-"}, {L"Dxb_Kit", L"K"}}) {
      if (std::wstring(caption) == L"-")
        menu.AddSeparator();
      else
        menu.Add(name, caption);
    }
    for (const wchar_t* n : c.hidden) menu[n].Visible = false;
    std::wstring layout;
    MenuDriver driver({[&](HWND, HMENU m) { layout = Layout(ReadMenu(m)); }, Press({VK_ESCAPE})});
    menu.Popup(owner.Hwnd(), {200, 150});
    // The failure message names the case by how many items it hides.
    EXPECT_EQ(layout, c.layout) << c.hidden.size();
  }
}

// Five Downs pass R, D (the separator is skipped), W and I, and land on O. O is disabled, so
// Return chooses nothing and Escape closes the menu.
TEST(PopupMenu, KeyboardChoiceRunsThatItemOnly) {
  Host owner;
  struct Case {
    std::vector<WORD> keys;
    const wchar_t* expected;  // nullptr: nothing chosen
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, L"Dxb_Retore"},
      {{VK_DOWN, VK_DOWN, VK_RETURN}, L"Dxb_HKD"},  // the separator is skipped
      {{VK_UP, VK_RETURN}, L"Dxb_Kit"},
      {{'Q'}, L"Dxb_Kit"},  // the access key
      {{VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN, VK_ESCAPE}, nullptr},  // Dxb_HKO is disabled
      {{VK_DOWN, VK_ESCAPE}, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh menu for each case keeps clicked empty at the start.
    TrayMenu t;
    t.menu[L"Dxb_HKO"].Enabled = false;
    std::vector<MenuDriver::Step> steps;
    for (WORD k : c.keys) steps.push_back(Press({k}));
    MenuDriver driver(steps);
    MenuItem* chosen = t.menu.Popup(owner.Hwnd(), {200, 150});
    Settle(100);
    EXPECT_FALSE(driver.Forced());
    if (c.expected) {
      ASSERT_NE(chosen, nullptr) << c.expected;
      EXPECT_EQ(chosen->Name, c.expected);
      EXPECT_EQ(t.clicked, std::vector<std::wstring>{c.expected});
    } else {
      EXPECT_EQ(chosen, nullptr);
      EXPECT_TRUE(t.clicked.empty());
    }
  }
}

TEST(PopupMenu, FromTheTrayAClickElsewhereClosesItAndAClickOnAnItemChoosesIt) {
  Host elsewhere(700, 100, 300, 200);
  TrayIcon tray;  // the hidden window is the menu's owner, as for the icon's menu
  ASSERT_TRUE(tray.Create(nullptr));
  TrayMenu t;
  const POINT at{900, 600};

  HWND foreground = nullptr;
  // 850, 150 lies inside the Host at 700..1000 by 100..300, outside the menu at 900, 600.
  MenuDriver outside({[&](HWND, HMENU) {
    foreground = ::GetForegroundWindow();
    ClickAt({850, 150});
  }});
  EXPECT_EQ(t.menu.Popup(tray.Hwnd(), at), nullptr);
  // While the menu is open the tray's hidden window holds the foreground.
  EXPECT_EQ(foreground, tray.Hwnd());
  EXPECT_TRUE(outside.SawMenu());
  EXPECT_FALSE(outside.Forced());
  EXPECT_TRUE(t.clicked.empty());
  Settle(100);  // the click that closed the menu goes on to the window under it

  MenuDriver onItem({[&](HWND, HMENU m) {
    RECT r{};
    ::GetMenuItemRect(nullptr, m, 3, &r);  // Dxb_HKW
    // Clicks the middle of the item's screen rectangle.
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }});
  MenuItem* chosen = t.menu.Popup(tray.Hwnd(), at);
  EXPECT_FALSE(onItem.Forced());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Name, L"Dxb_HKW");
  EXPECT_EQ(t.clicked, std::vector<std::wstring>{L"Dxb_HKW"});
}

TEST(PopupMenu, GradientLookPaintsItemsAndStillChooses) {
  Host owner;
  TrayMenu t;
  const COLORREF to = RGB(150, 175, 215), highlight = RGB(255, 214, 120);
  t.menu.SetLook({RGB(255, 255, 255), to, highlight});
  t.menu[L"Dxb_HKO"].Enabled = false;
  t.menu[L"Dxb_Retore"].Default = true;

  Grab plain, selected;
  RECT menuRect{}, item0{}, item2{};
  std::wstring layout;
  // UpdateWindow forces painting before each grab. The first Down selects item 0. From there Down
  // skips the separator to Dxb_HKD, and Return chooses it.
  MenuDriver driver({[&](HWND w, HMENU m) {
                       layout = Layout(ReadMenu(m));
                       ::GetWindowRect(w, &menuRect);
                       ::GetMenuItemRect(nullptr, m, 0, &item0);
                       ::GetMenuItemRect(nullptr, m, 2, &item2);
                       ::UpdateWindow(w);
                       plain = GrabWindow(w);
                       TapKeys({VK_DOWN});
                     },
                     [&](HWND w, HMENU) {
                       ::UpdateWindow(w);
                       selected = GrabWindow(w);
                       TapKeys({VK_DOWN, VK_RETURN});
                     }});
  MenuItem* chosen = t.menu.Popup(owner.Hwnd(), {150, 120});
  ASSERT_FALSE(driver.Forced());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Name, L"Dxb_HKD");
  EXPECT_EQ(t.clicked, std::vector<std::wstring>{L"Dxb_HKD"});
  // Drawn items still carry their text in the menu, so ReadMenu sees it.
  EXPECT_EQ(layout.substr(0, 2), L"Af");  // the texts stay on the items

  ASSERT_GT(plain.w, 0);
  // Item 2 (Dxb_HKD) from left to right: from white to the end colour.
  const int y = (item2.top + item2.bottom) / 2 - menuRect.top;
  // Insets of 2 and 3 pixels keep the samples off the item's edges.
  const int left = item2.left - menuRect.left + 2, right = item2.right - menuRect.left - 3;
  EXPECT_TRUE(Near(plain.At(left, y), RGB(255, 255, 255), 20)) << std::hex << plain.At(left, y);
  EXPECT_TRUE(Near(plain.At(right, y), to, 30)) << std::hex << plain.At(right, y);
  // Brightness must fall from left to middle to right: white is 765 and the end colour 150 + 175 +
  // 215 = 540.
  EXPECT_GT(Brightness(plain.At(left, y)), Brightness(plain.At((left + right) / 2, y)));
  EXPECT_GT(Brightness(plain.At((left + right) / 2, y)), Brightness(plain.At(right, y)));
  // The first item under the keyboard: the highlight colour, with its text on it.
  const int y0 = (item0.top + item0.bottom) / 2 - menuRect.top;
  // Six pixels in from item 0's right edge.
  const int x0 = item0.right - menuRect.left - 6;
  EXPECT_TRUE(Near(selected.At(x0, y0), highlight)) << std::hex << selected.At(x0, y0);
  // The highlight colour must come from the selection, not from the plain look.
  EXPECT_FALSE(Near(plain.At(x0, y0), highlight));
  int dark = 0;
  for (int x = item0.left - menuRect.left; x < x0; ++x)
    for (int yy = item0.top - menuRect.top + 2; yy < item0.bottom - menuRect.top - 2; ++yy)
      if (Brightness(selected.At(x, yy)) < 200) ++dark;
  EXPECT_GT(dark, 30);  // the caption is drawn

  // The access key works on drawn items too.
  MenuDriver key({Press({'Q'})});
  // A new popup driven by Q alone.
  chosen = t.menu.Popup(owner.Hwnd(), {150, 120});
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Name, L"Dxb_Kit");
}

TEST(PopupMenu, ATwoStateItemFlipsWithoutClosingTheMenu) {
  Host owner;
  ::SetForegroundWindow(owner.Hwnd());
  PopupMenu menu;
  int runs = 0;
  menu.Add(L"Other", L"Other");
  menu.AddSeparator();
  MenuItem& keep = menu.Add(L"Keep", L"Keep", [&] { ++runs; });
  keep.KeepOpen = true;
  std::vector<bool> checkedOnScreen;
  // Also checks that the menu window is still on screen at each reading.
  auto readState = [&](HWND w, HMENU m) {
    EXPECT_TRUE(::IsWindowVisible(w));
    // Position 2 is Keep, after Other and the separator.
    checkedOnScreen.push_back((::GetMenuState(m, 2, MF_BYPOSITION) & MF_CHECKED) != 0);
  };
  // Up wraps to the last item, Keep. Return flips it, the state is read, a click flips it back,
  // the state is read again, and Escape closes the menu.
  MenuDriver driver({Press({VK_UP}), Press({VK_RETURN}), readState,
                     [&](HWND, HMENU m) {
                       RECT r{};
                       ::GetMenuItemRect(nullptr, m, 2, &r);
                       ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                     },
                     readState, Press({VK_ESCAPE})});
  // Escape still ends the popup with no choice, though Keep ran twice.
  EXPECT_EQ(menu.Popup(owner.Hwnd(), {200, 150}), nullptr);
  Settle(100);
  EXPECT_FALSE(driver.Forced());
  // Enter, then a click: each flipped the item and ran it, the menu stayed.
  EXPECT_EQ(checkedOnScreen, (std::vector<bool>{true, false}));
  EXPECT_EQ(runs, 2);
  // Two flips from unchecked leave the item unchecked.
  EXPECT_FALSE(keep.Checked);
}
