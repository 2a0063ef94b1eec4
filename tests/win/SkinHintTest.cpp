// The main window's skin (a skin file's window colour tints its pages, strip,
// bar and menus; a missing or damaged file leaves the built-in one) and the
// program's hint window, driven on a clock of the test's own.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppTestUtil.h"
#include "browser/QueFaire_Frm.h"
#include "core/SkinText.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "win/HintWindow.h"

using namespace vexa;
using namespace vexa::test;

namespace {

constexpr ColorRef kWhite = MakeColor(255, 255, 255);

// A clean program folder whose settings name `skinFile`, holding `skinText`
// there unless null.
void PrepareSkin(const std::wstring& skinFile, const char* skinText) {
  MainWindow::Clean();
  const std::wstring app = ProgramFolder();
  ::CreateDirectoryW((app + L"Skins").c_str(), nullptr);
  ::DeleteFileW((app + skinFile).c_str());
  if (skinText) {
    ASSERT_TRUE(WriteBytes(app + skinFile, skinText));
  }
  ASSERT_TRUE(::WritePrivateProfileStringW(L"CONFIG", L"QVKURSKIN", skinFile.c_str(), (app + L"Vexa.Ini").c_str()));
}

// What the screen shows at a point of a control's client area.
COLORREF ScreenPixel(HWND hwnd, POINT p) {
  ::ClientToScreen(hwnd, &p);
  HDC screen = ::GetDC(nullptr);
  const COLORREF c = ::GetPixel(screen, p.x, p.y);
  ::ReleaseDC(nullptr, screen);
  return c;
}

// The skin's colours restored for the tests that follow.
struct KeepTheme {
  ColorRef saved = ThemeColor;
  ~KeepTheme() { ThemeColor = saved; }
};

TEST(Skin, TheWindowColourTintsThePagesStripBarViewerAndMenus) {
  KeepTheme keep;
  const ColorRef c = MakeColor(0x20, 0x60, 0xC0);
  PrepareSkin(L"Skins\\Test.txt", "# a test skin\nName=Essai\nWindowColor=#2060C0\nTextColor=#102030\n");
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  EXPECT_EQ(SkinFile, ProgramFolder() + L"Skins\\Test.txt");
  EXPECT_EQ(f.Skn_Main.Name, L"Essai");
  EXPECT_EQ(ThemeColor, c);

  const ColorRef page = BlendColor(kWhite, c, 4, 10);
  ASSERT_TRUE(f[L"Tab_Conf"].HasColor());
  EXPECT_EQ(f[L"Tab_Conf"].Color(), page);
  EXPECT_EQ(f[L"Tab_Cap"].Color(), page);
  const ColorRef panel = BlendColor(kWhite, c, 6, 10);  // 60 % of the way to c
  EXPECT_EQ(f[L"Pan_Conf"].Color(), panel);
  EXPECT_EQ(f.Tmb_I().Color(), BlendColor(kWhite, c, 4, 8));
  EXPECT_EQ(f.Tmb_I().GradientColor(), BlendColor(c, MakeColor(128, 128, 128), 4, 8));
  EXPECT_EQ(f.Tmb_I().TextColor, MakeColor(0x10, 0x20, 0x30));
  EXPECT_EQ(f.Bar_Cap().Color(), BlendColor(kWhite, c, 6, 10));
  ASSERT_TRUE(f.Bar_Cap().MenuLookOf());
  EXPECT_EQ(f.Bar_Cap().MenuLookOf()->GradientFrom, page);
  EXPECT_EQ(f.Bar_Cap().MenuLookOf()->Highlight, BlendColor(kWhite, c, 5, 8));
  EXPECT_EQ(f.Bar_Cap().At(0).Menu.Look()->GradientTo, page);
  EXPECT_EQ(f.Img_I().BackgroundColor(), page);
  ASSERT_TRUE(f.Pop_Restore.Look());
  EXPECT_EQ(f.Pop_Restore.Look()->GradientFrom, kWhite);
  EXPECT_EQ(f.Pop_Restore.Look()->GradientTo, c);
  EXPECT_EQ(f.Pop_Restore.Look()->Highlight, BlendColor(kWhite, c, 5, 8));

  // And on the screen: the page's edge round the panel, a free corner of the panel.
  f.RestoreFromTray();
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  ::RedrawWindow(f.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  WaitPumping(100);
  EXPECT_EQ(ScreenPixel(f[L"Tab_Conf"].Hwnd(), {0, 0}), page);
  EXPECT_EQ(ScreenPixel(f[L"Pan_Conf"].Hwnd(), {3, 3}), panel);
}

TEST(Skin, AMissingOrDamagedFileLeavesTheBuiltInSkinAndTheSettingAsStored) {
  KeepTheme keep;
  const struct {
    const wchar_t* file;
    const char* text;  // null: no file
  } cases[] = {
      {L"Skins\\Missing.txt", nullptr},
      {L"Skins\\Bad.txt", "Name=Cass\u00E9\nWindowColor=#2060C\n"},
      {L"Skins\\NoColour.txt", "Name=Sans couleur\n"},
      {L"Skins\\Binary.txt", "\x89PNG\r\n\x1A\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(ToUtf8(k.file));
    PrepareSkin(k.file, k.text);
    std::vector<std::wstring> dialogs;
    win::SetModalShownHook([&](win::Form& d) {
      dialogs.push_back(d.Caption());
      d.SetModalResult(win::mrCancel);
    });
    {
      MainWindow w(false);
      const Skin builtIn = BuiltInSkin();
      EXPECT_EQ(SkinFile, L"");
      EXPECT_EQ(w.form.Skn_Main.WindowColor, builtIn.WindowColor);
      EXPECT_EQ(ThemeColor, builtIn.WindowColor);
      EXPECT_EQ(w.form[L"Tab_Conf"].Color(), BlendColor(kWhite, builtIn.WindowColor, 4, 10));
      EXPECT_EQ(setting::ReadText(setting::Skin), k.file);
    }
    win::SetModalShownHook(nullptr);
    EXPECT_TRUE(dialogs.empty());
  }
}

TEST(Skin, TheShippedSkinsAreWholeAndDiffer) {
  const std::wstring folder = ProgramFolder() + L"..\\..\\out\\Skins\\";
  int count = 0;
  std::vector<ColorRef> colours;
  WIN32_FIND_DATAW fd;
  HANDLE find = ::FindFirstFileW((folder + L"*.txt").c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    ++count;
    const std::optional<Skin> skin = ParseSkin(ReadBytes(folder + fd.cFileName));
    ASSERT_TRUE(skin) << ToUtf8(fd.cFileName);
    EXPECT_FALSE(skin->Name.empty());
    colours.push_back(skin->WindowColor);
  } while (::FindNextFileW(find, &fd));
  ::FindClose(find);
  EXPECT_EQ(count, 3);
  colours.push_back(BuiltInSkin().WindowColor);
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(std::adjacent_find(colours.begin(), colours.end()), colours.end());
}

// Not a check: the main window in each shipped skin and the built-in one,
// with a capture shown, for a person to look at.
TEST(Skin, DISABLED_Screenshots) {
  KeepTheme keep;
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  const std::wstring shots = ProgramFolder() + L"..\\screenshots\\";
  ::CreateDirectoryW(shots.c_str(), nullptr);
  const std::wstring out = ProgramFolder() + L"..\\..\\out\\Skins\\";
  for (const wchar_t* name : {L"", L"Glacier", L"Sable", L"Ardoise"}) {
    MainWindow::Clean();
    const std::wstring app = ProgramFolder();
    if (*name) {
      ::CreateDirectoryW((app + L"Skins").c_str(), nullptr);
      WriteBytes(app + L"Skins\\" + name + L".txt", ReadBytes(out + name + L".txt"));
      ::WritePrivateProfileStringW(L"CONFIG", L"QVKURSKIN", (std::wstring(L"Skins\\") + name + L".txt").c_str(),
                                   (app + L"Vexa.Ini").c_str());
    }
    MainWindow w(false);
    TFrm_MainCap& f = w.form;
    f.RestoreFromTray();
    f.SaveCapture(w.Shot(640, 400));
    f.SaveCapture(w.Shot(300, 500));
    f[L"Pgc_1"].SetPageVisible(&f[L"Tab_Cap"], true);
    f[L"Pgc_1"].SetActivePage(&f[L"Tab_Cap"]);
    WaitPumping(300);
    const std::wstring tag = std::wstring(*name ? name : L"BuiltIn") + L"-" + std::to_wstring(dpi);
    SaveScreenShot(f.Hwnd(), shots + L"skin-" + tag + L"-captures.png");
    f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
    WaitPumping(300);
    SaveScreenShot(f.Hwnd(), shots + L"skin-" + tag + L"-configuration.png");
    // The bar's first menu, open over the window.
    f[L"Pgc_1"].SetActivePage(&f[L"Tab_Cap"]);
    WaitPumping(200);
    MenuDriver menu({[&](HWND, HMENU) {
      WaitPumping(300);
      SaveScreenShot(f.Hwnd(), shots + L"skin-" + tag + L"-menu.png");
    }});
    f.Bar_Cap().Open(L"dxBarSubItem1");
  }
}

// ------------------------------------------------------------------ hints

// The hint window on the test's clock; the real one, and the pointer where it
// was, come back at the end (later tests expect it out of their way).
class HintClock {
 public:
  HintClock() {
    ::GetCursorPos(&pointer_);
    // Time never goes back, from one test to the next.
    static std::uint64_t start = 1000000;
    start += 1000000;
    now = start;
    win::SetHintClock([this] { return now; });
  }
  ~HintClock() {
    win::SetHintClock(nullptr);
    MoveCursorTo(pointer_);
  }
  // Moves time on and lets the hint window look at it.
  void Advance(std::uint64_t ms) {
    now += ms;
    win::PollHint();
  }
  std::uint64_t now = 0;

 private:
  POINT pointer_{};
};

// Puts the mouse over a point of a window, as a person would, until its form
// tracks the hint expected there (the window may still be settling).
void HoverAt(const win::Form& form, HWND target, POINT client, const std::wstring& expected) {
  int wiggle = 0;
  const bool tracked = WaitUntil(
      [&] {
        POINT p = client;
        ::ClientToScreen(target, &p);
        // A small move each time, so the window hears of the pointer again.
        ::SetCursorPos(p.x + (wiggle ^= 1), p.y);
        WaitPumping(20);
        win::PollHint();
        return ::WindowFromPoint({p.x + wiggle, p.y}) == target && form.CurrentHint() == expected;
      },
      3000);
  EXPECT_TRUE(tracked) << ToUtf8(expected);
}

void Hover(const win::Control& c) {
  const RECT r = c.Bounds();
  HoverAt(c.Owner(), c.Hwnd(), {(r.right - r.left) / 2, (r.bottom - r.top) / 2}, c.Hint());
}

void ForegroundOn(HWND hwnd) {
  ::SetForegroundWindow(hwnd);
  WaitUntil([&] { return ::GetForegroundWindow() == hwnd; }, 2000);
}

RECT HintRect() {
  RECT r{};
  ::GetWindowRect(win::HintWindowHandle(), &r);
  return r;
}

TEST(HintWindow, ShowsAfterTheDelaysTheTextTheControlHoldsAndGoesAfterFiveSeconds) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  ForegroundOn(f.Hwnd());
  HintClock clock;
  win::Control& dir = f[L"Nbt_Dir"];
  win::Control& mini = f[L"Nbt_Mini"];

  Hover(dir);
  clock.Advance(1499);
  EXPECT_EQ(win::ShownHint(), L"");
  // The text is the one the control holds when the hint is due.
  dir.SetHint(L"Choisir le dossier ( autre texte )");
  clock.Advance(1);
  EXPECT_EQ(win::ShownHint(), L"Choisir le dossier ( autre texte )");
  ASSERT_TRUE(::IsWindowVisible(win::HintWindowHandle()));
  EXPECT_TRUE(::GetClassLongW(win::HintWindowHandle(), GCL_STYLE) & CS_DROPSHADOW);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  const RECT hint = HintRect();
  EXPECT_LE(std::abs(hint.left - cursor.x), f.Scale(4));
  EXPECT_GT(hint.top, cursor.y);
  EXPECT_LT(hint.top - cursor.y, f.Scale(40));

  // The next control while one shows: the short delay.
  Hover(mini);
  EXPECT_EQ(win::ShownHint(), L"");
  clock.Advance(499);
  EXPECT_EQ(win::ShownHint(), L"");
  clock.Advance(1);
  EXPECT_EQ(win::ShownHint(), mini.Hint());

  // Five seconds on screen, then gone, and not again over the same control.
  clock.Advance(4999);
  EXPECT_EQ(win::ShownHint(), mini.Hint());
  clock.Advance(1);
  EXPECT_EQ(win::ShownHint(), L"");
  EXPECT_FALSE(::IsWindowVisible(win::HintWindowHandle()));
  clock.Advance(10000);
  EXPECT_EQ(win::ShownHint(), L"");
}

TEST(HintWindow, ALongHintWrapsWithinItsWidthAndStaysOnTheWorkArea) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  ForegroundOn(f.Hwnd());
  HintClock clock;
  win::Control& kit = f[L"Nbt_Kit"];  // at the window's bottom right
  std::wstring text;
  for (int i = 0; i < 12; ++i) text += L"Fermer le programme de capture et toutes ses fen\u00EAtres. ";
  kit.SetHint(text);
  Hover(kit);
  clock.Advance(1500);
  ASSERT_EQ(win::ShownHint(), text);
  const RECT r = HintRect();
  EXPECT_LE(r.right - r.left, f.Scale(win::kHintMaxWidth));
  EXPECT_GT(r.bottom - r.top, 3 * f.Scale(12));  // several lines
  const RECT wa = f.WorkArea();
  EXPECT_GE(r.left, wa.left);
  EXPECT_GE(r.top, wa.top);
  EXPECT_LE(r.right, wa.right);
  EXPECT_LE(r.bottom, wa.bottom);
  // A page without hint: the hint goes.
  HoverAt(f, f[L"Pan_Conf"].Hwnd(), {3, 3}, f.Caption());
  EXPECT_EQ(win::ShownHint(), L"");
}

TEST(HintWindow, AppearsForTheControlsOfADialog) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  HintClock clock;
  std::wstring shown, expected;
  win::SetModalShownHook([&](win::Form& d) {
    ForegroundOn(d.Hwnd());
    win::Control& replace = d[L"Nbt_Replace"];
    expected = replace.Hint();
    Hover(replace);
    clock.Advance(1500);
    shown = win::ShownHint();
    d.SetModalResult(win::mrCancel);
  });
  int choice = 1;
  ShowQueFaire(f, ProgramFolder() + L"Vexa.Ini", choice, L"", 0, 0);
  win::SetModalShownHook(nullptr);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(shown, expected);
}

// Not a check: one hint on screen, for a person to look at.
TEST(HintWindow, DISABLED_Screenshot) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  ForegroundOn(f.Hwnd());
  HintClock clock;
  Hover(f[L"Nbt_Dir"]);
  clock.Advance(1500);
  WaitPumping(300);
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  SaveScreenShot(f.Hwnd(), ProgramFolder() + L"..\\screenshots\\hint-" + std::to_wstring(dpi) + L".png");
}

// An item of the command bar has its hint as a control has. Passes alone;
// after the others under Wine the bar too often hears of the real pointer
// late, so it runs by hand (--gtest_also_run_disabled_tests).
TEST(HintWindow, DISABLED_ShowsTheHintOfACommandBarItem) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.SaveCapture(w.Shot(64, 48));
  f.RestoreFromTray();
  win::Control& pages = f[L"Pgc_1"];
  pages.SetPageVisible(&f[L"Tab_Cap"], true);
  pages.SetActivePage(&f[L"Tab_Cap"]);
  f.UpdateCommandStates();
  ForegroundOn(f.Hwnd());
  HintClock clock;
  // From a control the window surely tracks, onto the bar: the bar hears the
  // pointer arrive, whatever an earlier test left under it.
  Hover(f[L"Nbt_Kit"]);
  const RECT item = f.Bar_Cap().ItemRect(L"Dxb_Tools");
  HoverAt(f, f.Bar_Cap().Hwnd(), {(item.left + item.right) / 2, (item.top + item.bottom) / 2},
          L"Gestion de l'image en cours");
  clock.Advance(1500);
  EXPECT_EQ(win::ShownHint(), L"Gestion de l'image en cours");
}

}  // namespace
