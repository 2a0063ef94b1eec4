// The capture journal window over a small journal: days as groups, newest
// first, with their counts and sizes; files gone shown as such; a capture
// chosen with Enter or a double click shown on the captures page; the
// layout the user gave the list found again on the next opening.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "browser/JournalCap_Frm.h"
#include "core/FormatSettings.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "core/grid/LayoutCodec.h"
#include "grid/GridRegistry.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/JournalCap.h"

using namespace vexa;
using namespace vexa::test;

namespace {

// Columns of the design, in order.
enum { kDay, kTime, kState, kKind, kFile, kFolder, kFormat, kWidth, kHeight, kBytes, kMpix, kShare };

const std::wstring kLayoutKey = grid::GridRegistryPath(L"win_app_tests.exe", {L"Frm_JournalCap"}, L"Dbg_Journal");

// Keys and characters go through the message loop, as typed ones do, so
// that the form previews them.
void Key(HWND to, UINT vk) {
  ::PostMessageW(to, WM_KEYDOWN, vk, 1);
  ::PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
  win::ProcessPendingMessages();
}
void CtrlKey(HWND to, UINT vk) {
  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  ::memcpy(keys, saved, sizeof keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(keys);
  Key(to, vk);
  ::SetKeyboardState(saved);
}
void DoubleClick(HWND to, const RECT& r) {
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ::PostMessageW(to, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(to, WM_LBUTTONUP, 0, at);
  ::PostMessageW(to, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::PostMessageW(to, WM_LBUTTONUP, 0, at);
  win::ProcessPendingMessages();
}

double When(int y, int mo, int d, int h, int mi) {
  DateTimeParts p;
  p.Year = y, p.Month = mo, p.Day = d, p.Hour = h, p.Minute = mi;
  double v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}
std::wstring LongDay(double when) {
  DateTimeParts p;
  DecodeDateTime(when, p);
  return FormatDatePicture(ProcessFormat().LongDateFormat, p, DateTimeFormatOf(ProcessFormat()));
}

// Two days of captures in the journal, out of time order within a day; one
// file deleted since, one size and one kind never known. The files that
// exist are written.
struct Fixture {
  std::wstring dir;
  Fixture() {
    MainWindow::Clean();
    InitAppFolders();
    dir = AppFolder + L"Captures\\";
    EXPECT_TRUE(ForceFolders(dir));
    EXPECT_TRUE(ForceFolders(DataFolder));
    const std::wstring text =
        L"DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS\r\n"
        L"2024-05-13 09:00:00;Bureau;A1.png;" +
        dir +
        L";PNG;640;480;1000000\r\n"
        L"2024-05-13 17:30:00;Fen\u00EAtre;A2.png;" +
        dir +
        L";PNG;300;200;500000\r\n"
        L"2024-05-14 08:00:00;R\u00E9gion;B1.png;" +
        dir +
        L";PNG;10;10;1500\r\n"
        L"2024-05-14 12:00:00;Enregistrer sous;B2.png;" +
        dir +
        L";PNG;20;20;\r\n"
        L"2024-05-14 10:00:00;;B3.png;" +
        dir + L";PNG;;;2500\r\n";
    EXPECT_TRUE(WriteBytes(JournalFile(), "\xEF\xBB\xBF" + ToUtf8(text)));
    for (const wchar_t* name : {L"A1.png", L"B1.png", L"B2.png", L"B3.png"}) WritePicture(dir + name);
  }
};

// Whatever the script leaves open is closed, so a failed check cannot hang
// the run.
void OnJournal(std::function<void(TFrm_JournalCap&)> script) {
  win::SetModalShownHook([script](win::Form& f) {
    auto* dlg = dynamic_cast<TFrm_JournalCap*>(&f);
    if (!dlg) return;
    WaitPumping(30);
    script(*dlg);
    win::ProcessPendingMessages();
    if (dlg->ModalResultValue() == win::mrNone) dlg->SetModalResult(win::mrCancel);
  });
}

class JournalWindow : public ::testing::Test {
 protected:
  void SetUp() override { grid::DeleteRegistryTree(kLayoutKey); }
  void TearDown() override {
    win::SetModalShownHook(nullptr);
    grid::DeleteRegistryTree(kLayoutKey);
  }
};

}  // namespace

TEST_F(JournalWindow, DaysNewestFirstWithTheirCountsAndSizes) {
  Fixture fx;
  MainWindow w(false);
  struct Line {
    grid::NodeKind kind;
    std::wstring day, time, state, kindText, file, bytes;
  };
  const std::wstring present = L"Pr\u00E9sent", nb = L"\u00A0";
  const double b2 = When(2024, 5, 14, 12, 0), b3 = When(2024, 5, 14, 10, 0), b1 = When(2024, 5, 14, 8, 0),
               a2 = When(2024, 5, 13, 17, 30), a1 = When(2024, 5, 13, 9, 0);
  const Line expected[] = {
      {grid::NodeKind::Group, L"Jour : " + LongDay(b1), L"", L"", L"", L"", L""},
      {grid::NodeKind::Record, DateToText(b2), TimeToText(b2), present, L"Enregistrer sous", L"B2.png", L""},
      {grid::NodeKind::Record, DateToText(b3), TimeToText(b3), present, L"", L"B3.png", L"2" + nb + L"500"},
      {grid::NodeKind::Record, DateToText(b1), TimeToText(b1), present, L"R\u00E9gion", L"B1.png", L"1" + nb + L"500"},
      {grid::NodeKind::GroupFooter, L"", L"", L"", L"", L"3 captures", L"4" + nb + L"000"},
      {grid::NodeKind::Group, L"Jour : " + LongDay(a1), L"", L"", L"", L"", L""},
      {grid::NodeKind::Record, DateToText(a2), TimeToText(a2), L"Absent", L"Fen\u00EAtre", L"A2.png",
       L"500" + nb + L"000"},
      {grid::NodeKind::Record, DateToText(a1), TimeToText(a1), present, L"Bureau", L"A1.png",
       L"1" + nb + L"000" + nb + L"000"},
      {grid::NodeKind::GroupFooter, L"", L"", L"", L"", L"2 captures", L"1" + nb + L"500" + nb + L"000"},
  };
  bool looked = false;
  OnJournal([&](TFrm_JournalCap& dlg) {
    looked = true;
    const TdxDBGridQV& list = dlg.List();
    EXPECT_EQ(list.RegistryPath(), kLayoutKey);
    ASSERT_EQ(list.VisibleRowCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list.VisibleRowCount(); ++i) {
      const Line& e = expected[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(list.Tree()->Entry(i).Kind, e.kind);
      if (e.kind == grid::NodeKind::Group) {
        EXPECT_EQ(list.CellText(i, kDay), e.day);
        continue;
      }
      if (e.kind == grid::NodeKind::Record) {
        EXPECT_EQ(list.CellText(i, kDay), e.day);
        EXPECT_EQ(list.CellText(i, kTime), e.time);
        EXPECT_EQ(list.CellText(i, kState), e.state);
        EXPECT_EQ(list.CellText(i, kKind), e.kindText);
        EXPECT_EQ(list.CellText(i, kFolder), fx.dir);
      }
      EXPECT_EQ(list.CellText(i, kFile), e.file);
      EXPECT_EQ(list.CellText(i, kBytes), e.bytes);
    }
    EXPECT_EQ(list.FooterText(kFile), L"5 captures");
    EXPECT_EQ(list.FooterText(kBytes), L"1" + nb + L"504" + nb + L"000");
    // The formulas: megapixels, each capture's share of its day's bytes, the
    // average size of a capture per day and in all; nothing without the values.
    EXPECT_EQ(list.CellText(7, kMpix), L"0.3");  // 640 x 480
    EXPECT_EQ(list.CellText(2, kMpix), L"");     // no size known
    EXPECT_EQ(list.CellText(2, kShare), L"62.5");  // 2,500 of the day's 4,000
    EXPECT_EQ(list.CellText(3, kShare), L"37.5");
    EXPECT_EQ(list.CellText(1, kShare), L"");
    EXPECT_EQ(list.CellText(4, kShare), L"moy. 1" + nb + L"333");
    EXPECT_EQ(list.CellText(8, kShare), L"moy. 750" + nb + L"000");
    EXPECT_EQ(list.FooterText(kShare), L"moy. 300" + nb + L"800");
    // The newest capture is current and can be shown; the missing one cannot.
    EXPECT_EQ(list.FocusedNode(), 1);
    EXPECT_TRUE(dlg.Nbt_Show->Enabled());
    dlg.List().SetFocusedNode(6);
    EXPECT_FALSE(dlg.Nbt_Show->Enabled());
    EXPECT_EQ(dlg.FocusedPath(), fx.dir + L"A2.png");
  });
  std::wstring chosen = L"stale";
  EXPECT_FALSE(ShowJournalCap(w.form, chosen));
  EXPECT_TRUE(looked);
  EXPECT_EQ(chosen, L"");
  // Only the window shows the state: the file keeps what it had.
  MemTable table;
  LoadJournal(JournalFile(), table);
  EXPECT_EQ(table.FieldCount(), 8);
  EXPECT_EQ(table.RecordCount(), 5);
}

// Enter or a double click on a file that is there hands its path back; on a
// file gone the window says so and stays open.
TEST_F(JournalWindow, EnterOrDoubleClickHandsBackOnlyAFileThatExists) {
  Fixture fx;
  MainWindow w(false);
  struct Case {
    const char* what;
    int node;  // as laid out in the test above
    bool doubleClick;
    const wchar_t* chosen;  // nullptr: nothing handed back
  } cases[] = {
      {"Enter on a file there", 3, false, L"B1.png"}, {"double click on a file there", 7, true, L"A1.png"},
      {"Enter on a file gone", 6, false, nullptr},    {"double click on a file gone", 6, true, nullptr},
      {"Enter on a day", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool stillOpen = false;
    std::wstring hint;
    OnJournal([&](TFrm_JournalCap& dlg) {
      TdxDBGridQV& list = dlg.List();
      list.SetFocusedNode(c.node);
      if (c.doubleClick)
        DoubleClick(list.Hwnd(), list.RowRect(c.node));
      else
        Key(list.Hwnd(), VK_RETURN);
      stillOpen = dlg.ModalResultValue() == win::mrNone;
      hint = dlg.CurrentHint();
      if (stillOpen) Key(list.Hwnd(), VK_ESCAPE);
    });
    std::wstring chosen;
    EXPECT_EQ(ShowJournalCap(w.form, chosen), c.chosen != nullptr);
    EXPECT_EQ(chosen, c.chosen ? fx.dir + c.chosen : L"");
    EXPECT_EQ(stillOpen, c.chosen == nullptr);
    if (c.node == 6) {
      EXPECT_EQ(hint, L"Ce fichier n'existe plus : " + fx.dir + L"A2.png");
    }
  }
}

// From each of its three doors, a capture chosen in the journal shows on the
// captures page: selected in the strip when the strip lists it, alone in
// the viewer (the strip's selection cleared) when it does not.
TEST_F(JournalWindow, AChosenCaptureShowsOnTheCapturesPage) {
  MainWindow w;
  ASSERT_TRUE(w.form.SaveCapture(MainWindow::Shot(40, 30)));
  ASSERT_TRUE(w.form.SaveCapture(MainWindow::Shot(50, 20)));
  const std::wstring dest = AppFolder + L"Captures\\";
  const std::wstring other = AppFolder + L"Autre\\copie.png";
  ASSERT_TRUE(ForceFolders(AppFolder + L"Autre"));
  WritePicture(other);
  ASSERT_TRUE(AppendJournal(JournalEntryOfFile(other, JournalKind::SaveAs, 8, 8)));

  struct Case {
    const char* door;
    std::function<void()> open;
    std::wstring pick;
    int selected;  // in the strip; -1 none
  } cases[] = {
      {"Ctrl+J", [&] { CtrlKey(w.form.Hwnd(), 'J'); }, dest + L"CAPTURE_00001.Jpg", 1},
      {"Tools menu", [&] { w.form.Command(L"Dxb_Journal").OnClick(); }, dest + L"CAPTURE_00002.Jpg", 0},
      {"tray menu", [&] { w.form.Pop_Restore.Find(L"Dxb_Journal")->OnClick(); }, other, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.door);
    int shown = 0;
    OnJournal([&](TFrm_JournalCap& dlg) {
      ++shown;
      TdxDBGridQV& list = dlg.List();
      for (int i = 0; i < list.VisibleRowCount(); ++i) {
        list.SetFocusedNode(i);
        if (dlg.FocusedPath() == c.pick) break;
      }
      ASSERT_EQ(dlg.FocusedPath(), c.pick);
      Key(list.Hwnd(), VK_RETURN);
    });
    c.open();
    win::ProcessPendingMessages();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(w.form[L"Pgc_1"].ActivePage(), &w.form[L"Tab_Cap"]);
    EXPECT_EQ(w.form.Tmb_I().Selected(), c.selected);
    EXPECT_EQ(w.form[L"Lab_NomImg"].Text(), c.pick);
    EXPECT_EQ(w.form.Img_I().Bitmap().Width(), c.selected < 0 ? 8 : c.selected == 1 ? 40 : 50);
  }
  // Nothing acts on a strip capture the viewer does not show.
  EXPECT_FALSE(w.form.Command(L"Nbt_Delete").Enabled);
}

// The layout the user leaves is the one the next opening shows; the
// registry key is the window's grid identity.
TEST_F(JournalWindow, TheListsLayoutSurvivesClosingAndReopening) {
  Fixture fx;
  MainWindow w(false);
  grid::GridLayout left;
  OnJournal([&](TFrm_JournalCap& dlg) {
    grid::GridLayout l = dlg.List().Layout();
    l.Ungroup(kDay);
    l.GroupBy(kKind, 0);
    l.Columns[kFolder].Width = 300;
    l.Columns[kFormat].Visible = false;
    dlg.List().ApplyLayout(l);
    left = dlg.List().Layout();
  });
  std::wstring chosen;
  ShowJournalCap(w.form, chosen);
  EXPECT_FALSE(grid::ReadRegistryValues(kLayoutKey).empty());
  OnJournal([&](TFrm_JournalCap& dlg) {
    const grid::GridLayout& l = dlg.List().Layout();
    EXPECT_EQ(l.GroupColumns(), std::vector<int>{kKind});
    EXPECT_EQ(l.Columns[kDay].GroupIndex, -1);
    EXPECT_EQ(l.Columns[kFolder].Width, 300);
    EXPECT_FALSE(l.Columns[kFormat].Visible);
    EXPECT_EQ(grid::EncodeLayout(l), grid::EncodeLayout(left));
    // Five kinds, the unknown one among them: a group each.
    EXPECT_EQ(dlg.List().Tree()->GroupCountAt(0), 5);
  });
  ShowJournalCap(w.form, chosen);
  // Without a stored layout the design comes back.
  grid::DeleteRegistryTree(kLayoutKey);
  OnJournal([&](TFrm_JournalCap& dlg) { EXPECT_EQ(dlg.List().Layout().GroupColumns(), std::vector<int>{kDay}); });
  ShowJournalCap(w.form, chosen);
}
