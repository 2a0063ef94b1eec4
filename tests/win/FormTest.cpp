#include <gtest/gtest.h>
#include <commctrl.h>

#include <cstdlib>

#include "WinTestUtil.h"
#include "toolkit/ResStrings.h"
#include "win/Form.h"
#include "win/Localizer.h"
#include "win/Subclass.h"
#include "win/ThumbStrip.h"

using namespace vexa;
using namespace vexa::win;

namespace {
const ControlDesign kDesign[] = {
    {Kind::Panel, L"Pan_Top", nullptr, 0, 0, 400, 60, L"", L"", akLeft | akTop | akRight, kfBevel},
    {Kind::Label, L"Lab_Title", L"Pan_Top", 8, 8, 200, 16, L"Titre \u00E9t\u00E9", L"Le titre"},
    {Kind::Edit, L"Chp_Nom", L"Pan_Top", 8, 30, 384, 22, L"", L"Nom", akLeft | akTop | akRight},
    {Kind::CheckBox, L"Chk_Opt", nullptr, 8, 70, 150, 20, L"Option", L""},
    {Kind::ComboBox, L"Cmb_Fmt", nullptr, 8, 96, 150, 120, L"", L"Format"},
    {Kind::SpinEdit, L"Spn_Delai", nullptr, 170, 96, 60, 22},
    {Kind::RadioGroup, L"Rgp_Case", nullptr, 240, 70, 150, 90, L"Casse"},
    {Kind::HotKey, L"Chk_D", nullptr, 8, 130, 150, 22},
    {Kind::TrackBar, L"Trk_Tol", nullptr, 8, 160, 150, 30},
    {Kind::PageControl, L"Pgc_1", nullptr, 0, 200, 400, 100, L"", L"", akAll, kfTabsBottom},
    {Kind::TabSheet, L"Tab_A", L"Pgc_1", 0, 0, 392, 64, L" A "},
    {Kind::TabSheet, L"Tab_B", L"Pgc_1", 0, 0, 392, 64, L" B "},
    {Kind::Button, L"Nbt_Ok", nullptr, 300, 310, 90, 24, L"OK", L"", akRight | akBottom, kfDefault},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, 340, 400, 20},
};

class TestForm : public Form {
 public:
  explicit TestForm(HWND owner = nullptr) {
    SetDesignClientSize(400, 360);
    EXPECT_TRUE(CreateForm(L"Test form", 420, 400, owner));
    Build(kDesign);
    SetHintBar(&(*this)[L"Stb_1"]);
  }
};
}  // namespace

TEST(Form, BuildsNamedControlsFromTheDesign) {
  TestForm f;
  for (const auto& d : kDesign) {
    Control* c = f.Find(d.name);
    ASSERT_NE(c, nullptr) << d.name;
    EXPECT_EQ(c->GetKind(), d.kind);
    EXPECT_NE(c->Hwnd(), nullptr);
  }
  EXPECT_EQ(f.Find(L"Nope"), nullptr);
  EXPECT_THROW(f[L"Nope"], std::out_of_range);
  EXPECT_EQ(f[L"Lab_Title"].Text(), L"Titre \u00E9t\u00E9");
  EXPECT_EQ(f[L"Lab_Title"].Parent(), f.Find(L"Pan_Top"));
  EXPECT_EQ(::GetParent(f[L"Chp_Nom"].Hwnd()), f[L"Pan_Top"].Hwnd());
  EXPECT_EQ(f.ControlOf(f[L"Chp_Nom"].Hwnd()), f.Find(L"Chp_Nom"));

  Control *name = nullptr, *ok = nullptr;
  f.Bind({{name, L"Chp_Nom"}, {ok, L"Nbt_Ok"}});
  EXPECT_EQ(name, f.Find(L"Chp_Nom"));
  EXPECT_EQ(ok, f.Find(L"Nbt_Ok"));
  EXPECT_THROW(f.Bind({{name, L"Chp_Nmo"}}), std::out_of_range);
}

// Two hooks on one control see its messages newest first, may answer for it,
// and let go when they end or when the window goes.
TEST(Subclass, SeesMessagesUntilEitherEnds) {
  TestForm f;
  HWND edit = f[L"Chp_Nom"].Hwnd();
  std::vector<int> seen;
  auto hook = std::make_unique<Subclass>(edit, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_GETTEXTLENGTH) seen.push_back(1);
    return Subclass::Next(h, m, w, l);
  });
  Subclass answering(edit, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_GETTEXTLENGTH) return Subclass::Next(h, m, w, l);
    seen.push_back(2);
    if (!w) throw std::runtime_error("refused");
    return 42;
  });
  EXPECT_EQ(::SendMessageW(edit, WM_GETTEXTLENGTH, 1, 0), 42);
  EXPECT_EQ(seen, (std::vector<int>{2}));
  // A throwing handler falls back on the window's own handling.
  f[L"Chp_Nom"].SetText(L"abc");
  seen.clear();
  EXPECT_EQ(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 3);
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
  answering.Detach();
  hook.reset();
  seen.clear();
  EXPECT_EQ(::SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 3);
  EXPECT_TRUE(seen.empty());

  Subclass last(edit, [&](HWND h, UINT m, WPARAM w, LPARAM l) { return Subclass::Next(h, m, w, l); });
  f.DestroyWnd();
  EXPECT_FALSE(last.Attached());
}

TEST(Form, ValuesAndEventsRoundTrip) {
  TestForm f;
  int changes = 0, clicks = 0;
  f[L"Chp_Nom"].OnChange = [&] { ++changes; };
  f[L"Chk_Opt"].OnClick = [&] { ++clicks; };

  // Values set by code do not fire change events (a form being filled writes nothing back).
  f[L"Chp_Nom"].SetText(L"capture");
  f[L"Chk_Opt"].SetChecked(true);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(f[L"Chp_Nom"].Text(), L"capture");
  EXPECT_TRUE(f[L"Chk_Opt"].Checked());

  // The user's changes do.
  ::SendMessageW(f[L"Chp_Nom"].Hwnd(), WM_CHAR, L'x', 0);
  EXPECT_EQ(changes, 1);
  ::SendMessageW(f[L"Chk_Opt"].Hwnd(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(f[L"Chk_Opt"].Checked());

  Control& cmb = f[L"Cmb_Fmt"];
  cmb.SetItems({L"Jpeg", L"Bmp", L"Png", L"Gif"});
  cmb.SetItemIndex(2);
  EXPECT_EQ(cmb.ItemIndex(), 2);
  EXPECT_EQ(cmb.Items().size(), 4u);

  Control& spin = f[L"Spn_Delai"];
  spin.SetRange(0, 60);
  spin.SetValue(12);
  EXPECT_EQ(spin.Value(), 12);
  EXPECT_EQ(spin.Text(), L"12");

  Control& radios = f[L"Rgp_Case"];
  int radioChanges = 0;
  radios.OnChange = [&] { ++radioChanges; };
  radios.SetItems({L".Jpg", L".JPG", L".jpg"});
  radios.SetItemIndex(1);
  EXPECT_EQ(radios.ItemIndex(), 1);
  EXPECT_EQ(radioChanges, 0);

  Control& hk = f[L"Chk_D"];
  const WORD code = MAKEWORD('D', HOTKEYF_CONTROL | HOTKEYF_ALT);
  hk.SetHotKeyCode(code);
  EXPECT_EQ(hk.HotKeyCode(), code);

  Control& trk = f[L"Trk_Tol"];
  trk.SetRange(1, 200);
  trk.SetValue(35);
  EXPECT_EQ(trk.Value(), 35);
}

TEST(Form, PagesCanBeHiddenAndActivated) {
  TestForm f;
  Control& pc = f[L"Pgc_1"];
  Control *a = f.Find(L"Tab_A"), *b = f.Find(L"Tab_B");
  EXPECT_EQ(pc.ActivePage(), a);
  pc.SetActivePage(b);
  EXPECT_EQ(pc.ActivePage(), b);
  EXPECT_TRUE(::IsWindowVisible(b->Hwnd()) || !::IsWindowVisible(f.Hwnd()));
  EXPECT_FALSE(::GetWindowLongW(a->Hwnd(), GWL_STYLE) & WS_VISIBLE);

  pc.SetPageVisible(b, false);
  EXPECT_EQ(pc.ActivePage(), a);
  EXPECT_EQ(::SendMessageW(pc.Hwnd(), TCM_GETITEMCOUNT, 0, 0), 1);
  pc.SetActivePage(b);  // a hidden page cannot become active
  EXPECT_EQ(pc.ActivePage(), a);
  pc.SetPageVisible(b, true);
  EXPECT_EQ(::SendMessageW(pc.Hwnd(), TCM_GETITEMCOUNT, 0, 0), 2);
}

TEST(Form, AnchorsFollowResizeAndDpiScales) {
  TestForm f;
  const int s = f.Scale(100);
  EXPECT_EQ(s, ::MulDiv(100, f.Dpi(), 96));
  RECT ok0 = f[L"Nbt_Ok"].Bounds(), name0 = f[L"Chp_Nom"].Bounds(), chk0 = f[L"Chk_Opt"].Bounds();
  RECT wr;
  ::GetWindowRect(f.Hwnd(), &wr);
  ::SetWindowPos(f.Hwnd(), nullptr, 0, 0, wr.right - wr.left + 50, wr.bottom - wr.top + 30,
                 SWP_NOMOVE | SWP_NOZORDER);
  RECT ok1 = f[L"Nbt_Ok"].Bounds(), name1 = f[L"Chp_Nom"].Bounds(), chk1 = f[L"Chk_Opt"].Bounds();
  EXPECT_EQ(ok1.left - ok0.left, 50);    // right+bottom: moves
  EXPECT_EQ(ok1.top - ok0.top, 30);
  EXPECT_EQ(ok1.right - ok1.left, ok0.right - ok0.left);
  EXPECT_EQ(name1.left, name0.left);     // left+right inside a stretching panel: widens
  EXPECT_EQ((name1.right - name1.left) - (name0.right - name0.left), 50);
  EXPECT_EQ(chk1.left, chk0.left);       // top-left: stays
  EXPECT_EQ(chk1.top, chk0.top);
}

// A move to a screen of another DPI: the form's controls, and what our own
// controls draw themselves, follow; nothing stays at the old scale.
TEST(Form, ADpiChangeReachesEveryControlOfTheForm) {
  static const ControlDesign kViews[] = {
      {Kind::ThumbStrip, L"Tmb", nullptr, 0, 0, 200, 300},
      {Kind::ImageView, L"Img", nullptr, 200, 0, 200, 300},
      {Kind::CommandBar, L"Bar", nullptr, 0, 300, 400, 24},
      {Kind::ListView, L"Lst", nullptr, 0, 330, 200, 80},
      {Kind::Label, L"Lab", nullptr, 200, 330, 200, 30, L"Titre"},
      {Kind::PageControl, L"Pgc", nullptr, 0, 410, 400, 80},
      {Kind::TabSheet, L"Tab", L"Pgc", 0, 0, 392, 40, L" A "},
  };
  Form f;
  f.SetDesignClientSize(400, 490);
  ASSERT_TRUE(f.CreateForm(L"Views", 420, 530));
  f.Build(kViews);
  f[L"Lst"].SetColumns({{L"Nom", 120}});
  f[L"Lab"].SetFont(L"Arial", 20, true);
  auto fontHeight = [&](const wchar_t* name) {
    LOGFONTW lf{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(f[name].Hwnd(), WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return std::abs(lf.lfHeight);
  };
  auto tabHeight = [&] {
    RECT r{};
    TabCtrl_GetItemRect(f[L"Pgc"].Hwnd(), 0, &r);
    return r.bottom - r.top;
  };
  const int column = ListView_GetColumnWidth(f[L"Lst"].Hwnd(), 0), labelFont = fontHeight(L"Lab"),
            tab = tabHeight();
  ThumbStrip& strip = f[L"Tmb"].As<ThumbStrip>();
  strip.SetLayout({150, 150, 8, 8, 2, 2});
  const int dpi = f.Dpi();
  const StripLayout before = strip.Layout();
  const int ideal = strip.IdealWidth(), label = strip.LabelHeight();
  const RECT bar = f[L"Bar"].Bounds();

  const int doubled = dpi * 2;
  RECT wr;
  ::GetWindowRect(f.Hwnd(), &wr);
  RECT suggested{wr.left, wr.top, wr.left + 2 * (wr.right - wr.left), wr.top + 2 * (wr.bottom - wr.top)};
  ::SendMessageW(f.Hwnd(), WM_DPICHANGED, MAKEWPARAM(doubled, doubled), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(f.Dpi(), doubled);
  const StripLayout after = strip.Layout();
  EXPECT_EQ(after.ThumbWidth, 2 * before.ThumbWidth);
  EXPECT_EQ(after.ThumbHeight, 2 * before.ThumbHeight);
  EXPECT_EQ(after.VertBorder, 2 * before.VertBorder);
  EXPECT_GT(strip.IdealWidth(), ideal + before.ThumbWidth);
  EXPECT_GT(strip.LabelHeight(), label);  // the names' font too
  const RECT bar2 = f[L"Bar"].Bounds();
  EXPECT_NEAR(bar2.bottom - bar2.top, 2 * (bar.bottom - bar.top), 1);
  // Fonts a control was given, list columns and tabs, as the system's controls size them.
  EXPECT_NEAR(ListView_GetColumnWidth(f[L"Lst"].Hwnd(), 0), 2 * column, 1);
  EXPECT_NEAR(fontHeight(L"Lab"), 2 * labelFont, 1);
  EXPECT_NEAR(tabHeight(), 2 * tab, 2);
  // Setting the layout again keeps it at the new DPI.
  strip.SetLayout({100, 100, 8, 8, 2, 2});
  EXPECT_EQ(strip.Layout().ThumbWidth, ::MulDiv(100, doubled, 96));
}

TEST(Form, AWindowLargerThanTheWorkAreaIsShrunkIntoIt) {
  // Far larger than any screen at this DPI: it opens inside the work area,
  // shrunk to it, and cannot be tracked smaller than fits it either.
  struct Big : Form {
    Big() {
      EXPECT_TRUE(CreateForm(L"Big", 4000, 3000));
      SetMinTrackSize(4000, 3000);
      Build(kDesign);
    }
  } f;
  const RECT wa = f.WorkArea();
  RECT r;
  ::GetWindowRect(f.Hwnd(), &r);
  EXPECT_EQ(r.left, wa.left);
  EXPECT_EQ(r.top, wa.top);
  EXPECT_EQ(r.right, wa.right);
  EXPECT_EQ(r.bottom, wa.bottom);
  MINMAXINFO mmi{};
  ::SendMessageW(f.Hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_LE(mmi.ptMinTrackSize.x, wa.right - wa.left);
  EXPECT_LE(mmi.ptMinTrackSize.y, wa.bottom - wa.top);
  // The anchored button stays inside the shrunk client area.
  RECT client, ok = f[L"Nbt_Ok"].Bounds();
  ::GetClientRect(f.Hwnd(), &client);
  EXPECT_LE(ok.right, client.right);
  EXPECT_LE(ok.bottom, client.bottom);
}

TEST(Form, StatusBarShowsHintOrCaption) {
  TestForm f;
  f.Show();
  ::SendMessageW(f.Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(f[L"Lab_Title"].Hwnd()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(f.CurrentHint(), L"Le titre");
  ::SendMessageW(f.Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(f[L"Chk_Opt"].Hwnd()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(f.CurrentHint(), L"Test form");  // blank hint: the caption
  ::SendMessageW(f.Hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(f[L"Chp_Nom"].Hwnd()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(f.CurrentHint(), L"Nom");
}

TEST(Form, TimersFireOnTheFormsThread) {
  TestForm f;
  int fired = 0;
  Timer t(f, 30, [&] { ++fired; });
  EXPECT_FALSE(t.Enabled());
  t.SetEnabled(true);
  EXPECT_TRUE(test::WaitUntil([&] { return fired >= 2; }, 2000));
  t.SetEnabled(false);
  const int now = fired;
  test::WaitUntil([] { return false; }, 150);
  EXPECT_EQ(fired, now);
}

TEST(ModalLoop, OwnerDisabledHookDrivesTheFormOwnerBack) {
  TestForm owner;
  owner.Show();
  bool ownerDisabledInside = false;
  int hookCalls = 0;
  SetModalShownHook([&](Form& shown) {
    ++hookCalls;
    ownerDisabledInside = !::IsWindowEnabled(owner.Hwnd());
    // Click OK the way a user would: a posted click handled by the modal loop.
    ::PostMessageW(shown[L"Nbt_Ok"].Hwnd(), BM_CLICK, 0, 0);
  });
  TestForm dialog(owner.Hwnd());
  dialog[L"Nbt_Ok"].OnClick = [&] { dialog.SetModalResult(mrOk); };
  int timerTicks = 0;
  Timer ownerTimer(owner, 10, [&] { ++timerTicks; });
  ownerTimer.SetEnabled(true);
  EXPECT_EQ(ShowModal(dialog), mrOk);
  SetModalShownHook(nullptr);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(ownerDisabledInside);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  EXPECT_FALSE(::IsWindowVisible(dialog.Hwnd()));

  // Closing the dialog from its title bar cancels; the owner's timers ran meanwhile.
  SetModalShownHook([](Form& shown) { ::PostMessageW(shown.Hwnd(), WM_CLOSE, 0, 0); });
  EXPECT_EQ(ShowModal(dialog), mrCancel);
  SetModalShownHook(nullptr);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
}

TEST(Window, ExceptionsStopAtTheWindowProcedure) {
  std::string reported;
  SetCallbackErrorHandler([&](const char* what) { reported = what; });
  TestForm f;
  f[L"Nbt_Ok"].OnClick = [] { throw std::runtime_error("boom"); };
  ::SendMessageW(f[L"Nbt_Ok"].Hwnd(), BM_CLICK, 0, 0);
  SetCallbackErrorHandler(nullptr);
  EXPECT_EQ(reported, "boom");
  EXPECT_TRUE(::IsWindow(f.Hwnd()));
}

TEST(Form, ListViewRowsChecksAndTheUsersChanges) {
  const ControlDesign design[] = {
      {Kind::ListView, L"Lst_1", nullptr, 8, 8, 300, 120, L"", L"", akTopLeft, kfCheckBoxes | kfBoldSelection},
  };
  Form f;
  ASSERT_TRUE(f.CreateForm(L"List", 340, 200));
  f.Build(design);
  f.Show();
  Control& list = f[L"Lst_1"];
  int changes = 0, doubles = 0;
  list.OnChange = [&] { ++changes; };
  list.OnDblClick = [&] { ++doubles; };
  list.SetColumns({{L"Nom", 150}, {L"Indice", 60, 1}});
  std::vector<std::vector<std::wstring>> rows;
  for (int i = 0; i < 30; ++i) rows.push_back({L"Pref" + std::to_wstring(i), std::to_wstring(i)});
  list.SetRows(rows);
  EXPECT_EQ(list.ItemCount(), 30);
  EXPECT_EQ(list.CellText(7, 1), L"7");
  EXPECT_EQ(list.Items()[3], L"Pref3");
  EXPECT_EQ(list.ItemIndex(), -1);
  // Code changes fire nothing.
  list.SetItemIndex(20);
  list.SetItemChecked(2, true);
  EXPECT_EQ(list.ItemIndex(), 20);
  EXPECT_TRUE(list.ItemChecked(2));
  EXPECT_FALSE(list.ItemChecked(3));
  EXPECT_EQ(changes, 0);
  list.SetTopIndex(15);
  EXPECT_EQ(list.TopIndex(), 15);
  // The user's keys: a new current row, then a check box; one change each.
  list.Focus();
  ::SendMessageW(list.Hwnd(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list.ItemIndex(), 21);
  EXPECT_EQ(changes, 1);
  ::SendMessageW(list.Hwnd(), WM_KEYDOWN, VK_SPACE, 0);
  ::SendMessageW(list.Hwnd(), WM_KEYUP, VK_SPACE, 0);
  test::WaitUntil([] { return false; }, 50);
  EXPECT_TRUE(list.ItemChecked(21));
  EXPECT_EQ(changes, 2);
  // A click beside the rows leaves none: reported once the change is over.
  RECT row{}, client{};
  ListView_GetItemRect(list.Hwnd(), list.TopIndex(), &row, LVIR_BOUNDS);
  ::GetClientRect(list.Hwnd(), &client);
  const int x = (row.right + client.right) / 2, y = (row.top + row.bottom) / 2;
  ASSERT_LT(row.right, client.right - 4);
  ::SendMessageW(list.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::SendMessageW(list.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  test::WaitUntil([&] { return changes == 3; }, 500);
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(changes, 3);
  list.DeleteItem(0);
  EXPECT_EQ(list.ItemCount(), 29);
  EXPECT_EQ(list.CellText(0, 0), L"Pref1");
  // One-column items, as a list box takes them.
  list.SetItems({L"a", L"b"});
  EXPECT_EQ(list.Items(), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(doubles, 0);
}

// A switch translates open forms at once and forms built later; the native
// language brings the built-in texts back; a malformed line leaves its text
// native; a language whose file cannot be read changes nothing.
TEST(Localizer, TranslatesOpenAndLaterFormsAndMessageTexts) {
  static const ControlDesign kTexts[] = {
      {Kind::Button, L"Nbt_Ok", nullptr, 8, 8, 90, 24, L"Valider", L"Quitter en enregistrant"},
      {Kind::Label, L"Lab_Tit", nullptr, 8, 40, 200, 16, L"Titre"},
      {Kind::ComboBox, L"Chp_Casse", nullptr, 8, 60, 200, 120, L"", L"", akTopLeft, 0,
       L"Premi\u00E8re\nTout en majuscules\nTout en minuscules"},
      {Kind::RadioGroup, L"Rgr_Tip", nullptr, 8, 90, 200, 70, L"Type", L"", akTopLeft, 0, L"Un\nDeux"},
      {Kind::PageControl, L"Pgc_1", nullptr, 220, 8, 200, 150},
      {Kind::TabSheet, L"Tab_A", L"Pgc_1", 0, 0, 192, 100, L" Captures "},
  };
  test::ScratchFolder folder(L"lang");
  ASSERT_TRUE(test::WriteBytes(folder / L"VexaCap.TST.lng",
                               "; test\n"
                               "Frm_Test.Caption=Test form\n"
                               "Frm_Test.Nbt_Ok.Caption=OK\n"
                               "Frm_Test.Nbt_Ok.Hint=Quit and save\n"
                               "Frm_Test.Lab_Tit.Caption=Title\\q\n"  // malformed: stays native
                               "Frm_Test.Chp_Casse.Items[1]=All upper case\n"
                               "Frm_Test.Rgr_Tip.Caption=Kind\n"
                               "Frm_Test.Rgr_Tip.Items[0]=One\n"
                               "Frm_Test.Tab_A.Caption= Shots \n"
                               "@11=Image size\n"));
  Localizer& lang = Localizer::Instance();
  lang.Init(folder.Path());
  struct Named : Form {
    Named() {
      SetFormName(L"Frm_Test");
      EXPECT_TRUE(CreateForm(L"Fiche de test", 440, 220));
      Build(kTexts);
    }
  };
  auto tabText = [](const Form& f) {
    wchar_t text[64] = L"";
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    TabCtrl_GetItem(f[L"Pgc_1"].Hwnd(), 0, &item);
    return std::wstring(text);
  };
  Named open;
  open[L"Chp_Casse"].SetItemIndex(2);
  EXPECT_EQ(open.Caption(), L"Fiche de test");
  EXPECT_EQ(open[L"Chp_Casse"].Items()[0], L"Premi\u00E8re");

  ASSERT_TRUE(lang.Switch(L"TST"));
  EXPECT_EQ(lang.SkippedLines(), std::vector<int>{5});
  Named later;
  for (Named* f : {&open, &later}) {
    EXPECT_EQ(f->Caption(), L"Test form");
    EXPECT_EQ((*f)[L"Nbt_Ok"].Text(), L"OK");
    EXPECT_EQ((*f)[L"Nbt_Ok"].Hint(), L"Quit and save");
    EXPECT_EQ((*f)[L"Lab_Tit"].Text(), L"Titre");
    EXPECT_EQ((*f)[L"Chp_Casse"].Items(),
              (std::vector<std::wstring>{L"Premi\u00E8re", L"All upper case", L"Tout en minuscules"}));
    EXPECT_EQ((*f)[L"Rgr_Tip"].Text(), L"Kind");
    EXPECT_EQ((*f)[L"Rgr_Tip"].Items(), (std::vector<std::wstring>{L"One", L"Deux"}));
    EXPECT_EQ(tabText(*f), L" Shots ");
  }
  EXPECT_EQ(open[L"Chp_Casse"].ItemIndex(), 2);  // the selection survives
  EXPECT_EQ(LoadResString(IDS_IMAGE_SIZE), L"Image size");

  EXPECT_FALSE(lang.Switch(L"XXX"));
  EXPECT_EQ(lang.Code(), L"TST");
  ASSERT_TRUE(lang.Switch(Localizer::kNative));
  EXPECT_EQ(open.Caption(), L"Fiche de test");
  EXPECT_EQ(open[L"Nbt_Ok"].Text(), L"Valider");
  EXPECT_EQ(open[L"Nbt_Ok"].Hint(), L"Quitter en enregistrant");
  EXPECT_EQ(open[L"Rgr_Tip"].Items()[0], L"Un");
  EXPECT_EQ(tabText(open), L" Captures ");
  EXPECT_EQ(LoadResString(IDS_IMAGE_SIZE), L"Taille de l'image");
}
