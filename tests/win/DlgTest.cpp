// The message dialog driven through the modal hook: answers, captions,
// sizes measured under Wine (Arial is Liberation Sans there), placement,
// notices, wait messages and the one-dialog-at-a-time rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WinTestUtil.h"
#include "core/ColorTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/WinTools.h"
#include "win/Form.h"

using namespace vexa;
using namespace vexa::win;

namespace {

class OwnerForm : public Form {
 public:
  // The owner is placed at the given screen position and size, shown, and its pending messages
  // processed, so a dialog placed against it sees its final rectangle.
  explicit OwnerForm(int x = 340, int y = 200, int w = 600, int h = 400, const wchar_t* caption = L"Owner") {
    EXPECT_TRUE(CreateForm(caption, w, h));
    ::SetWindowPos(Hwnd(), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    Show();
    ProcessPendingMessages();
  }
};

// Runs `inside` each time a modal dialog shows, until the driver goes.
class Driver {
 public:
  // The cast to a reference throws std::bad_cast if any other form shows while the driver lives.
  explicit Driver(std::function<void(TFrm_Dlg&)> inside) {
    SetModalShownHook([inside](Form& f) { inside(dynamic_cast<TFrm_Dlg&>(f)); });
  }
  ~Driver() { SetModalShownHook(nullptr); }
};

// Lets the dialog take its focus and paint.
void Settle() { WaitPumping(60); }

// BM_CLICK is posted, not sent, so it is handled once the dialog's modal loop pumps.
void Click(TFrm_Dlg& d, const wchar_t* name) { ::PostMessageW(d[name].Hwnd(), BM_CLICK, 0, 0); }
// The key goes to the focused window only when that window belongs to this dialog, and to the
// dialog itself otherwise. An lp of 1 is a repeat count of 1.
void Key(TFrm_Dlg& d, WPARAM vk, UINT msg = WM_KEYDOWN, LPARAM lp = 1) {
  HWND target = ::GetFocus();
  ::PostMessageW(target && ::GetAncestor(target, GA_ROOT) == d.Hwnd() ? target : d.Hwnd(), msg, vk, lp);
}

SIZE ClientOf(HWND hwnd) {
  RECT r;
  ::GetClientRect(hwnd, &r);
  return {r.right, r.bottom};
}

RECT RectOf(HWND hwnd) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  return r;
}

// Width of a line in bold Arial 13 pixels, measured here on its own.
int TextWidth(const std::wstring& line) {
  LOGFONTW lf{};
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(lf.lfFaceName, L"Arial");
  HFONT font = ::CreateFontIndirectW(&lf);
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &sz);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return sz.cx;
}

std::wstring Repeat(const std::wstring& s, int n) {
  std::wstring out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::wstring kShort = L"Supprimer cette capture ?";

}  // namespace

// A focus of 1 starts on Nbt_1, "Oui"; any other value, 0 or 5, starts on Nbt_0. Enter presses
// whichever button holds the focus.
TEST(MessageDialog, YesNoAnswers) {
  struct Case {
    const char* what;
    int focus;
    std::function<void(TFrm_Dlg&)> act;
    bool expected;
  };
  const Case cases[] = {
      {"click Oui", 1, [](TFrm_Dlg& d) { Click(d, L"Nbt_1"); }, true},
      {"click Non", 1, [](TFrm_Dlg& d) { Click(d, L"Nbt_0"); }, false},
      {"Esc", 1, [](TFrm_Dlg& d) { Key(d, VK_ESCAPE); }, false},
      {"close box", 1, [](TFrm_Dlg& d) { ::PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0); }, false},
      {"Enter on Oui", 1, [](TFrm_Dlg& d) { Key(d, VK_RETURN); }, true},
      {"Enter on Non", 0, [](TFrm_Dlg& d) { Key(d, VK_RETURN); }, false},
      {"Enter on Non (5)", 5, [](TFrm_Dlg& d) { Key(d, VK_RETURN); }, false},
  };
  OwnerForm owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool seen = false;
    Driver drive([&](TFrm_Dlg& d) {
      seen = true;
      // While the question is up, it is the active dialog, the owner is recorded and the owner
      // window is disabled.
      EXPECT_EQ(ActiveDlg, &d);
      EXPECT_EQ(DlgOwner, &owner);
      EXPECT_FALSE(::IsWindowEnabled(owner.Hwnd()));
      EXPECT_EQ(d.Kind, dkYesNo);
      EXPECT_EQ(d.Caption(), L"  Confirmation...");
      EXPECT_EQ(d[L"Nbt_1"].Text(), L"Oui");
      EXPECT_EQ(d[L"Nbt_0"].Text(), L"Non");
      EXPECT_TRUE(d[L"Nbt_0"].Visible() && d[L"Nbt_1"].Visible());
      EXPECT_FALSE(d[L"Nbt_2"].Visible() || d[L"Nbt_3"].Visible() || d[L"Pan_NePlus"].Visible());
      EXPECT_TRUE(::GetWindowLongW(d.Hwnd(), GWL_STYLE) & WS_SYSMENU);
      Settle();
      const wchar_t* focused = c.focus == 1 ? L"Nbt_1" : L"Nbt_0";
      EXPECT_TRUE(d[focused].Focused());
      c.act(d);
    });
    // AskYesNo returns true only for the two "Oui" cases. Afterwards no dialog is active and the
    // owner is enabled again.
    EXPECT_EQ(AskYesNo(owner, kShort, {.focus = c.focus}), c.expected);
    EXPECT_TRUE(seen);
    EXPECT_EQ(ActiveDlg, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  }
}

TEST(MessageDialog, TwoChoicesKeepTheRedNoButton) {
  OwnerForm owner;
  Driver drive([&](TFrm_Dlg& d) {
    EXPECT_EQ(d[L"Nbt_0"].Text(), L"Quitter");
    EXPECT_EQ(d[L"Nbt_1"].Text(), L"R\u00E9duire");
    EXPECT_EQ(d.Caption(), L"  Fermeture");
    EXPECT_TRUE(d[L"Lab_Continue"].Visible());
    EXPECT_EQ(d[L"Lab_Continue"].Text(), L"");
    Settle();
    EXPECT_TRUE(d[L"Nbt_1"].Focused());
    // The "no" button keeps the red text of "Non".
    HDC dc = ::GetDC(d[L"Nbt_0"].Hwnd());
    RECT r;
    ::GetClientRect(d[L"Nbt_0"].Hwnd(), &r);
    int red = 0;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x)
        if (::GetPixel(dc, x, y) == RGB(255, 0, 0)) ++red;
    ::ReleaseDC(d[L"Nbt_0"].Hwnd(), dc);
    EXPECT_GT(red, 20);
    // Enter presses the focused Nbt_1, "Réduire", so AskTwoChoices returns true.
    Key(d, VK_RETURN);
  });
  EXPECT_TRUE(AskTwoChoices(owner, L"Quitter ou r\u00E9duire ?", L"Quitter", L"R\u00E9duire",
                            {.title = L"Fermeture", .focus = 1}));
  EXPECT_EQ(ActiveDlg, nullptr);
}

// A blank label still shows its button, empty. The wide choice kind shows a fourth button.
TEST(MessageDialog, CaptionsAndButtonsOfEachKind) {
  struct Case {
    TDlgKind kind;
    bool wide;
    const wchar_t* caption;
    const wchar_t* buttons[4];  // Nbt_0..Nbt_3; nullptr: hidden
  };
  const Case cases[] = {
      {dkYesNo, false, L"  Confirmation...", {L"Non", L"Oui", nullptr, nullptr}},
      {dkNotice, false, L"Une touche pour continuer...", {L"Ok", nullptr, nullptr, nullptr}},
      {dkWait, false, L"  Merci de votre patience...", {nullptr, nullptr, nullptr, nullptr}},
      {dkCopyMove, false, L"  Copier ou d\u00E9placer vers...", {L"Abandonner", L"D\u00E9placer", L"Copier", nullptr}},
      {dkOk, false, L"  Validez l'option souhait\u00E9e...", {L"Ok", nullptr, nullptr, nullptr}},
      {dkChoice, false, L"  Confirmation...", {L"Abandonner", L"", L"", nullptr}},
      {dkChoice, true, L"  Confirmation...", {L"Abandonner", L"", L"", L""}},
      {dkProgress, false, L"  Merci de votre patience...", {nullptr, nullptr, nullptr, nullptr}},
      {dkAcknowledge, false, L"  Confirmation...", {L"Ok", nullptr, nullptr, nullptr}},
  };
  OwnerForm owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TFrm_Dlg d(owner);
    d.Prepare(c.kind, kShort, L"", 0, -1, {}, c.wide);
    EXPECT_EQ(d.Caption(), c.caption);
    EXPECT_EQ(d.Hint, c.caption);
    for (int i = 0; i < 4; ++i) {
      Control& b = d[L"Nbt_" + std::to_wstring(i)];
      EXPECT_EQ(b.Visible(), c.buttons[i] != nullptr) << i;
      if (c.buttons[i]) {
        EXPECT_EQ(b.Text(), c.buttons[i]) << i;
      }
    }
    // The wait and progress kinds have no system menu, and only progress shows the gauge panel.
    const bool quiet = c.kind == dkWait || c.kind == dkProgress;
    EXPECT_EQ((::GetWindowLongW(d.Hwnd(), GWL_STYLE) & WS_SYSMENU) == 0, quiet);
    EXPECT_EQ(d[L"Pan_GGE"].Visible(), c.kind == dkProgress);
    // ButtonCode starts at 0 before any click.
    EXPECT_EQ(d.ButtonCode, 0);
  }
  // A title replaces the default caption, behind two spaces; a blank one does not.
  TFrm_Dlg d(owner);
  // "Dossier" becomes "  Dossier", while a title of only spaces keeps the default caption.
  d.Prepare(dkNotice, kShort, L"Dossier", 0, -1, {}, false);
  EXPECT_EQ(d.Caption(), L"  Dossier");
  d.Prepare(dkYesNo, kShort, L"   ", 0, -1, {}, false);
  EXPECT_EQ(d.Caption(), L"  Confirmation...");
}

TEST(MessageDialog, SizeFollowsTheMessage) {
  OwnerForm owner;
  const std::wstring medium = L"Le dossier de destination des captures n'existe plus sur ce disque";
  // The line grows by " e" until it is just over 600 pixels.
  std::wstring longLine = L"Capture";  // a little over 600 pixels
  while (TextWidth(longLine) <= 600) longLine += L" e";
  const std::wstring veryLong = Repeat(L"Capture d\u00E9cal\u00E9e ", 9);
  // These guards fail early if the fonts measure the texts outside the ranges the cases below rely
  // on.
  ASSERT_GT(TextWidth(medium), 340);
  ASSERT_LE(TextWidth(medium), 600);
  ASSERT_GT(TextWidth(longLine), 600);
  ASSERT_LT(TextWidth(longLine), 615);  // still fits one line of the widest dialog
  ASSERT_GT(TextWidth(veryLong), 700);

  struct Case {
    const char* what;
    TDlgKind kind;
    std::wstring text;
    bool wide;
    int clientW, clientH;  // 0: not checked
  };
  const Case cases[] = {
      {"one short line", dkYesNo, kShort, false, 390, 80},
      {"three lines", dkYesNo, L"Un\nDeux\nTrois", false, 390, 110},
      {"carriage returns do not count", dkYesNo, L"Un\r\nDeux\r\nTrois", false, 390, 110},
      {"a trailing line feed adds no line", dkYesNo, L"Un\n", false, 390, 80},
      {"medium line", dkYesNo, medium, false, TextWidth(medium) + 50, 80},
      {"widest line of several", dkYesNo, L"Court\n" + medium + L"\nCourt", false, TextWidth(medium) + 50, 110},
      {"wide short", dkChoice, kShort, true, 485, 80},
      {"wait, one line", dkWait, kShort, false, 390, 70},
      {"wait, four lines", dkWait, L"1\n2\n3\n4", false, 390, 95},
      {"progress", dkProgress, kShort, false, 390, 85},
      {"empty", dkYesNo, L"", false, 390, 70},
      {"notice", dkNotice, kShort, false, 390, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrm_Dlg d(owner);
    d.Prepare(c.kind, c.text, L"", 0, -1, {}, c.wide);
    const SIZE client = ClientOf(d.Hwnd());
    EXPECT_EQ(client.cx, c.clientW);
    EXPECT_EQ(client.cy, c.clientH);
    // Nothing overflows the right edge.
    for (const wchar_t* name : {L"Pan_Fd", L"Pan_Text", L"Chp_Text", L"Nbt_0", L"Nbt_1"}) {
      RECT r = d[name].Bounds();
      ::MapWindowPoints(::GetParent(d[name].Hwnd()), d.Hwnd(), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_LE(r.right, client.cx) << name;
    }
  }

  // Past 600 pixels the dialog is 650 wide, at most.
  for (const std::wstring& text : {longLine, veryLong}) {
    TFrm_Dlg d(owner);
    d.Prepare(dkYesNo, text, L"", 0, -1, {}, false);
    const RECT r = RectOf(d.Hwnd());
    EXPECT_EQ(r.right - r.left, 650);
    // A line wider than the dialog wraps and gets the room of its second line.
    EXPECT_EQ(ClientOf(d.Hwnd()).cy, text == longLine ? 80 : 95);
  }
}

TEST(MessageDialog, Placement) {
  OwnerForm owner(300, 200, 600, 400);
  OwnerForm mainWindow(700, 360, 500, 400, L"Main");
  SetAppMainWindow(mainWindow.Hwnd());
  const RECT o = RectOf(owner.Hwnd()), m = RectOf(mainWindow.Hwnd());
  RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};

  // The centre uses integer halves of the spare room. For example, a 600-pixel-wide area and a
  // 400-pixel dialog give left + 100.
  auto centre = [](const RECT& area, const RECT& dlg) {
    const int w = dlg.right - dlg.left, h = dlg.bottom - dlg.top;
    return POINT{area.left + ((area.right - area.left) - w) / 2, area.top + ((area.bottom - area.top) - h) / 2};
  };
  using On = DlgPlace::On;
  struct Case {
    const char* what;
    DlgPlace place;
    std::function<POINT(const RECT&)> expected;
  };
  // A left or top alone replaces only that coordinate of the owner-centred position. The main
  // window and desktop placements ignore both.
  const Case cases[] = {
      {"on the owner", {}, [&](const RECT& d) { return centre(o, d); }},
      {"left given", {.on = On::Screen, .left = 50}, [&](const RECT& d) { return POINT{50, centre(o, d).y}; }},
      {"top given", {.on = On::Screen, .top = 120}, [&](const RECT& d) { return POINT{centre(o, d).x, 120}; }},
      {"both given", {.on = On::Screen, .top = 90, .left = 110}, [&](const RECT&) { return POINT{110, 90}; }},
      {"main window", {.on = On::MainWindow}, [&](const RECT& d) { return centre(m, d); }},
      {"main window, a top does not count", {.on = On::MainWindow, .top = 40},
       [&](const RECT& d) { return centre(m, d); }},
      {"desktop", {.on = On::Desktop}, [&](const RECT& d) { return centre(screen, d); }},
      {"desktop, a left does not count", {.on = On::Desktop, .left = 40},
       [&](const RECT& d) { return centre(screen, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrm_Dlg d(owner);
    d.Prepare(dkYesNo, kShort, L"", 1, -1, c.place, false);
    const RECT r = RectOf(d.Hwnd());
    const POINT want = c.expected(r);
    EXPECT_EQ(r.left, want.x);
    EXPECT_EQ(r.top, want.y);
  }

  // Centred too close to the top-left corner: on the main window instead.
  {
    // The corner owner is 300 wide at (0,0), while the dialog is at least 390 wide. Centring on
    // the owner would give a negative left, so the dialog goes to the main window's centre.
    OwnerForm corner(0, 0, 300, 120, L"Corner");
    TFrm_Dlg d(corner);
    d.Prepare(dkYesNo, kShort, L"", 1, -1, {}, false);
    const RECT r = RectOf(d.Hwnd());
    EXPECT_EQ(r.left, centre(m, r).x);
    EXPECT_EQ(r.top, centre(m, r).y);
  }
  // Off the screen: moved back wholly onto the monitor.
  {
    TFrm_Dlg d(owner);
    // Asked for (5000,5000), the dialog is pulled back so its right and bottom edges meet the
    // monitor's work area.
    d.Prepare(dkYesNo, kShort, L"", 1, -1, {.on = DlgPlace::On::Screen, .top = 5000, .left = 5000}, false);
    const RECT r = RectOf(d.Hwnd());
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ::GetMonitorInfoW(::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &mi);
    EXPECT_EQ(r.right, mi.rcWork.right);
    EXPECT_EQ(r.bottom, mi.rcWork.bottom);
  }
  // The main window is unset so later tests do not place against it.
  SetAppMainWindow(nullptr);
}

TEST(MessageDialog, NoticeWithOkButton) {
  OwnerForm owner;
  Driver drive([&](TFrm_Dlg& d) {
    EXPECT_EQ(d.Kind, dkNotice);
    EXPECT_EQ(d.Caption(), L"Une touche pour continuer...");
    Control& ok = d[L"Nbt_0"];
    EXPECT_TRUE(ok.Visible());
    EXPECT_EQ(ok.Text(), L"Ok");
    const RECT b = ok.Bounds();
    // The Ok button is centred: its left equals half of the client width minus the button width.
    EXPECT_EQ(b.left, (ClientOf(d.Hwnd()).cx - (b.right - b.left)) / 2);
    EXPECT_TRUE(d[L"Lab_Continue"].Visible());
    EXPECT_EQ(d[L"Lab_Continue"].Text(), L"");
    // With a delay of -1, the close timer stays off.
    EXPECT_FALSE(d.Tmr_Delai.Enabled());
    Settle();
    EXPECT_TRUE(ok.Focused());
    Click(d, L"Nbt_0");
  });
  ShowNotice(owner, L"Impossible d'enregistrer la capture", -1);
  EXPECT_EQ(ActiveDlg, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
}

TEST(MessageDialog, NoticeWithDelayClosesByItself) {
  OwnerForm owner;
  Driver drive([&](TFrm_Dlg& d) {
    EXPECT_FALSE(d[L"Nbt_0"].Visible());
    Control& cont = d[L"Lab_Continue"];
    EXPECT_TRUE(cont.Visible());
    EXPECT_EQ(cont.Text(), L"Clic ou pressez une touche pour continuer...");
    EXPECT_TRUE(d.Tmr_Delai.Enabled());
    EXPECT_EQ(d.Tmr_Delai.Interval(), 1000u);
    Settle();
    // The focus sits on a button placed above the client area, so no visible button looks pressed.
    EXPECT_TRUE(d[L"Nbt_Bidon"].Focused());
    // The button that holds the focus is out of sight.
    RECT r = d[L"Nbt_Bidon"].Bounds();
    EXPECT_LE(r.bottom, 0);
  });
  // With a delay of 1 the one-second timer closes the notice. The 950 ms floor allows for
  // GetTickCount's coarse steps.
  const DWORD start = ::GetTickCount();
  ShowNotice(owner, L"Capture abandonn\u00E9e", 1);
  const DWORD elapsed = ::GetTickCount() - start;
  EXPECT_GE(elapsed, 950u);
  EXPECT_LT(elapsed, 5000u);
  EXPECT_EQ(ActiveDlg, nullptr);
}

TEST(MessageDialog, NoticeClosesOnAnyKeyOrClick) {
  struct Case {
    const char* what;
    std::function<void(TFrm_Dlg&)> act;
  };
  // Bit 29 of the Alt case's lParam marks Alt as held, as WM_SYSKEYDOWN carries it.
  const Case cases[] = {
      {"a letter", [](TFrm_Dlg& d) { Key(d, 'A'); }},
      {"Esc", [](TFrm_Dlg& d) { Key(d, VK_ESCAPE); }},
      {"Alt", [](TFrm_Dlg& d) { Key(d, VK_MENU, WM_SYSKEYDOWN, 1 | (1 << 29)); }},
      {"click on the message", [](TFrm_Dlg& d) {
         ::PostMessageW(d[L"Chp_Text"].Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
       }},
      {"click on the message panel", [](TFrm_Dlg& d) {
         ::PostMessageW(d[L"Pan_Text"].Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
       }},
      {"click on the strip", [](TFrm_Dlg& d) {
         ::PostMessageW(d[L"Lab_Continue"].Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
       }},
  };
  OwnerForm owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver drive([&](TFrm_Dlg& d) {
      Settle();
      c.act(d);
    });
    const DWORD start = ::GetTickCount();
    // With a 30-second delay, each action must close the notice well before 10 seconds.
    ShowNotice(owner, L"Capture abandonn\u00E9e", 30);
    EXPECT_LT(::GetTickCount() - start, 10000u);
    EXPECT_EQ(ActiveDlg, nullptr);
  }
}

TEST(MessageDialog, NoticeIgnoresAKeyHeldFromBefore) {
  OwnerForm owner;
  bool openAfterRepeat = false;
  Driver drive([&](TFrm_Dlg& d) {
    Settle();
    // Bit 30 marks a key already down before the message. That key must not close the notice; the
    // fresh Esc after it does.
    Key(d, VK_ESCAPE, WM_KEYDOWN, 1 | (1 << 30));  // auto-repeat of a key pressed earlier
    Settle();
    openAfterRepeat = ::IsWindowVisible(d.Hwnd()) && d.ModalResultValue() == mrNone;
    Key(d, VK_ESCAPE);
  });
  ShowNotice(owner, L"Capture abandonn\u00E9e", 30);
  EXPECT_TRUE(openAfterRepeat);
}

TEST(MessageDialog, TitleBarButtonsCanBeRemoved) {
  OwnerForm owner;
  Driver drive([&](TFrm_Dlg& d) {
    EXPECT_FALSE(::GetWindowLongW(d.Hwnd(), GWL_STYLE) & WS_SYSMENU);
    Key(d, VK_ESCAPE);
  });
  // Without border icons, Esc still answers "no".
  EXPECT_FALSE(AskYesNo(owner, kShort, {.noBorderIcons = true}));
}

TEST(MessageDialog, WaitMessageStaysUntilClosed) {
  OwnerForm owner;
  const DWORD start = ::GetTickCount();
  // ShowWaitMessage returns without a modal loop, about half a second after showing. It leaves the
  // dialog up, topmost and without a system menu, with the owner disabled.
  ShowWaitMessage(owner, L"Changement de langue...");
  const DWORD shown = ::GetTickCount() - start;
  EXPECT_GE(shown, 450u);  // it settles for half a second before handing back
  ASSERT_NE(ActiveDlg, nullptr);
  TFrm_Dlg& d = *ActiveDlg;
  const HWND hwnd = d.Hwnd();
  EXPECT_EQ(d.Kind, dkWait);
  EXPECT_EQ(DlgOwner, &owner);
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_FALSE(d.InModalLoop());
  EXPECT_TRUE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU);
  EXPECT_EQ(d.Caption(), L"  Merci de votre patience...");
  EXPECT_EQ(ClientOf(hwnd).cy, 70);
  EXPECT_FALSE(d[L"Lab_Continue"].Visible());
  EXPECT_FALSE(::IsWindowEnabled(owner.Hwnd()));
  // The hourglass over the message and over its owner.
  const HCURSOR hourglass = ::LoadCursorW(nullptr, IDC_WAIT), arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  // WM_SETCURSOR is sent with a client-area hit test, and GetCursor then returns what the handler
  // set.
  auto cursorOver = [](HWND hwnd) {
    ::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  };
  EXPECT_EQ(cursorOver(owner.Hwnd()), hourglass);
  EXPECT_EQ(cursorOver(hwnd), hourglass);
  // Neither keys nor a close request end it: its caller does.
  ::PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
  ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  WaitPumping(100);
  EXPECT_TRUE(::IsWindow(hwnd) && ::IsWindowVisible(hwnd));
  EXPECT_EQ(ActiveDlg, &d);

  // A minimum of 1000 ms makes the close wait until at least one second after the message first
  // showed. It then restores the owner and the arrow cursor.
  CloseWaitMessage(owner, 1000);
  EXPECT_GE(::GetTickCount() - start, 1000u);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(ActiveDlg, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  EXPECT_EQ(::GetCursor(), arrow);
  EXPECT_EQ(cursorOver(owner.Hwnd()), arrow);
}

TEST(MessageDialog, WaitMessageShownLongEnoughClosesAtOnce) {
  OwnerForm owner;
  ShowWaitMessage(owner, L"Un instant...");
  // Shown for 500 ms plus 700 ms, well past the 1000 ms minimum, the message closes at once.
  WaitPumping(700);  // 500 ms inside the routine, 700 ms here
  const DWORD start = ::GetTickCount();
  CloseWaitMessage(owner, 1000);
  EXPECT_LT(::GetTickCount() - start, 400u);
  EXPECT_EQ(ActiveDlg, nullptr);
  // Closing when nothing is open does no harm.
  CloseWaitMessage(owner, 1000);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
}

TEST(MessageDialog, DiscardDialogFreesTheWaitMessage) {
  OwnerForm owner;
  // Discarding with nothing open changes nothing.
  DiscardDialog(owner);  // nothing open
  EXPECT_EQ(ActiveDlg, nullptr);
  ShowWaitMessage(owner, L"Un instant...");
  ASSERT_NE(ActiveDlg, nullptr);
  const HWND hwnd = ActiveDlg->Hwnd();
  // Discarding destroys the wait window, clears the active dialog and enables its owner.
  DiscardDialog(owner);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(ActiveDlg, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
}

TEST(MessageDialog, ANewDialogReplacesTheWaitMessageAndFreesItsOwner) {
  OwnerForm first(100, 100, 500, 350, L"First"), second(500, 300, 500, 350, L"Second");
  ShowWaitMessage(first, L"Un instant...");
  ASSERT_NE(ActiveDlg, nullptr);
  const HWND wait = ActiveDlg->Hwnd();
  EXPECT_FALSE(::IsWindowEnabled(first.Hwnd()));

  // Another owner's wait message: the first owner is enabled again.
  ShowWaitMessage(second, L"Encore un instant...");
  EXPECT_FALSE(::IsWindow(wait));
  EXPECT_TRUE(::IsWindowEnabled(first.Hwnd()));
  EXPECT_FALSE(::IsWindowEnabled(second.Hwnd()));
  const HWND wait2 = ActiveDlg->Hwnd();

  // A question from the first owner discards it and frees the second owner.
  Driver drive([&](TFrm_Dlg& d) {
    EXPECT_FALSE(::IsWindow(wait2));
    EXPECT_TRUE(::IsWindowEnabled(second.Hwnd()));
    EXPECT_EQ(ActiveDlg, &d);
    Click(d, L"Nbt_1");
  });
  EXPECT_TRUE(AskYesNo(first, kShort));
  EXPECT_EQ(ActiveDlg, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(first.Hwnd()));
  EXPECT_TRUE(::IsWindowEnabled(second.Hwnd()));
  // A minimum of 0 and nothing left open make this close do nothing to the second owner.
  CloseWaitMessage(second, 0);  // late close by the second caller: nothing left to do
  EXPECT_TRUE(::IsWindowEnabled(second.Hwnd()));
}

TEST(MessageDialog, ANoticeDuringAQuestionEndsTheQuestion) {
  // A timer of the owner shows a notice while the user is being asked.
  OwnerForm owner;
  TFrm_Dlg* question = nullptr;
  bool questionHiddenDuringNotice = false;
  int shown = 0;
  Driver drive([&](TFrm_Dlg& d) {
    if (++shown == 1) {
      question = &d;
      return;
    }
    questionHiddenDuringNotice = !::IsWindowVisible(question->Hwnd());
    EXPECT_EQ(ActiveDlg, &d);
    EXPECT_EQ(d.Kind, dkNotice);
  });
  // The timer fires 100 ms after start, while the question is up. It shows a one-second notice and
  // disables itself so it fires only once.
  Timer t(owner, 100);
  t.OnTimer = [&] {
    t.SetEnabled(false);
    ShowNotice(owner, L"Raccourci d\u00E9j\u00E0 utilis\u00E9", 1);
  };
  t.SetEnabled(true);
  // The question ends without "Oui", so AskYesNo returns false after the notice.
  EXPECT_FALSE(AskYesNo(owner, kShort));
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(questionHiddenDuringNotice);
  EXPECT_EQ(ActiveDlg, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
}

TEST(MessageDialog, ChoiceButtonsSetTheButtonCode) {
  struct Case {
    TDlgKind kind;
    bool wide;
    const wchar_t* button;
    int result, code;
  };
  // Buttons 1 to 3 return mrOk with their own number. In dkCopyMove, Nbt_0 cancels with code 0,
  // while dkOk's Nbt_0 and the yes/no "Oui" return mrOk with code 0.
  const Case cases[] = {
      {dkCopyMove, false, L"Nbt_2", mrOk, 2},  {dkCopyMove, false, L"Nbt_1", mrOk, 1},
      {dkCopyMove, false, L"Nbt_0", mrCancel, 0}, {dkChoice, true, L"Nbt_3", mrOk, 3},
      {dkChoice, false, L"Nbt_1", mrOk, 1},    {dkOk, false, L"Nbt_0", mrOk, 0},
      {dkYesNo, false, L"Nbt_1", mrOk, 0},
  };
  OwnerForm owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TFrm_Dlg d(owner);
    d.Prepare(c.kind, kShort, L"", 0, -1, {}, c.wide);
    Driver drive([&](TFrm_Dlg& shown) { Click(shown, c.button); });
    EXPECT_EQ(ShowModal(d), c.result);
    EXPECT_EQ(d.ButtonCode, c.code);
    EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  }
}

TEST(MessageDialog, AcknowledgedDialogDiscardsItself) {
  OwnerForm owner;
  struct Case {
    const char* what;
    std::function<void(TFrm_Dlg&)> act;
    int result;
  };
  const Case cases[] = {
      {"Ok", [](TFrm_Dlg& d) { Click(d, L"Nbt_0"); }, mrOk},
      {"close box", [](TFrm_Dlg& d) { ::PostMessageW(d.Hwnd(), WM_CLOSE, 0, 0); }, mrCancel},
      {"Esc", [](TFrm_Dlg& d) { Key(d, VK_ESCAPE); }, mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFrm_Dlg d(owner);
    d.Prepare(dkAcknowledge, kShort, L"", 0, -1, {}, false);
    // The dialog is prepared and shown directly, so the active dialog and owner are set by hand as
    // the helpers would set them.
    ActiveDlg = &d;
    DlgOwner = &owner;
    bool stillUp = false;
    Driver drive([&](TFrm_Dlg& shown) {
      Settle();
      c.act(shown);
      WaitPumping(60);  // handled, and well before the 200 ms
      // The dialog must still be open and unanswered 60 ms after the action. ShowModal then still
      // returns that action's result and clears the active dialog.
      stillUp = ::IsWindowVisible(shown.Hwnd()) && shown.ModalResultValue() == mrNone;
    });
    EXPECT_EQ(ShowModal(d), c.result);
    EXPECT_TRUE(stillUp);
    EXPECT_EQ(ActiveDlg, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  }
}

TEST(MessageDialog, PanelsTakeTheirTintFromTheThemeColour) {
  const ColorRef saved = ThemeColor;
  // The theme colour is set to known channels before the owner and dialog exist, so both are drawn
  // with it.
  ThemeColor = MakeColor(0x30, 0x80, 0xF0);
  OwnerForm owner;
  Driver drive([&](TFrm_Dlg& d) {
    Settle();
    const SIZE client = ClientOf(d.Hwnd());
    HDC dc = ::GetDC(d.Hwnd());
    // Samples are taken at (2,2) for the background, 4 pixels above the bottom for the strip and
    // 32 pixels above the bottom for the line.
    const COLORREF back = ::GetPixel(dc, 2, 2);
    const COLORREF strip = ::GetPixel(dc, 2, client.cy - 4);
    const COLORREF line = ::GetPixel(dc, 2, client.cy - 32);
    ::ReleaseDC(d.Hwnd(), dc);
    // The background and the strip are blends of white with the theme colour, with weights 4, 8
    // and 6, 8; the line is the theme colour itself.
    EXPECT_EQ(back, BlendColor(0xFFFFFF, ThemeColor, 4, 8));
    EXPECT_EQ(strip, BlendColor(0xFFFFFF, ThemeColor, 6, 8));
    EXPECT_EQ(line, ThemeColor);
    Key(d, VK_ESCAPE);
  });
  AskYesNo(owner, kShort);
  // The global theme colour is restored for later tests.
  ThemeColor = saved;
}


// Not a check: leaves a picture of each kind for a person to look at. Run
// with --gtest_also_run_disabled_tests and VEXA_SHOTS=<folder>.
TEST(MessageDialog, DISABLED_Screenshots) {
  wchar_t folder[MAX_PATH] = L"";
  // The test is skipped unless VEXA_SHOTS names a folder.
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", folder, MAX_PATH)) GTEST_SKIP();
  const std::wstring dir = folder;
  OwnerForm owner;
  std::wstring name;
  Driver drive([&](TFrm_Dlg& d) {
    WaitPumping(300);
    test::SaveScreenShot(d.Hwnd(), dir + L"\\dlg_" + name + L".png");
    Key(d, VK_ESCAPE);
  });
  name = L"yesno";
  AskYesNo(owner, L"Voulez-vous vraiment supprimer cette capture ?\nElle part dans la corbeille.");
  name = L"twochoices";
  AskTwoChoices(owner, L"Quitter Vexa Capture ou le r\u00E9duire dans la zone de notification ?", L"Quitter",
                L"R\u00E9duire", {.focus = 1});
  name = L"notice_ok";
  ShowNotice(owner, L"Impossible d'enregistrer la capture dans ce dossier.", -1);
  name = L"notice_delay";
  ShowNotice(owner, L"Capture abandonn\u00E9e", 30);
  name = L"long";
  AskYesNo(owner, Repeat(L"Une tr\u00E8s longue ligne de message ", 4) + L"\nsuivie d'une ligne courte.");
  const struct {
    const wchar_t* name;
    TDlgKind kind;
    bool wide;
  } others[] = {{L"copymove", dkCopyMove, false},
                {L"choice", dkChoice, true},
                {L"ok", dkOk, false},
                {L"progress", dkProgress, false}};
  for (const auto& o : others) {
    name = o.name;
    TFrm_Dlg d(owner);
    // The remaining kinds are prepared directly, and the choice buttons get labels so the picture
    // shows text.
    d.Prepare(o.kind, L"Trois fichiers portent d\u00E9j\u00E0 ce nom.", L"", 1, -1, {}, o.wide);
    if (o.kind == dkChoice)
      for (int i = 1; i <= 3; ++i) d[L"Nbt_" + std::to_wstring(i)].SetText(L"Choix " + std::to_wstring(i));
    if (o.kind == dkProgress) d[L"gge_1"].SetValue(40);
    // Progress is shown without a modal loop: its gauge is set to 40, then it is captured and
    // hidden directly.
    if (o.kind == dkProgress) {
      d.Show();
      WaitPumping(300);
      test::SaveScreenShot(d.Hwnd(), dir + L"\\dlg_" + name + L".png");
      d.Hide();
      continue;
    }
    // The other kinds get the continue strip and are captured by the hook once ShowModal shows
    // them.
    d.ShowContinueStrip();
    ShowModal(d);
  }
  ShowWaitMessage(owner, L"Changement de langue en cours...");
  // The wait message has no modal loop, so the hook never sees it; it is captured here through the
  // active dialog.
  test::SaveScreenShot(ActiveDlg->Hwnd(), dir + L"\\dlg_wait.png");
  CloseWaitMessage(owner, 0);
}
