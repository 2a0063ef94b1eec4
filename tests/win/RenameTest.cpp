// The prefix list driven through the modal hook: what it shows on opening,
// picking, typing and deleting prefixes against a prefix store and a
// settings file of a scratch folder, and where it opens.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "browser/Rename_Frm.h"
#include "grid/dxDBGridQV.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/WinTools.h"

using namespace vexa;
using vexa::test::ReadBytes;
using vexa::test::ScratchFolder;
using vexa::test::WriteBytes;

namespace {

const std::wstring kPrefixes = L" Pr\u00E9fixes";

class OwnerForm : public win::Form {
 public:
  OwnerForm() {
    CreateForm(L"Owner", 600, 450);
    MoveTo(200, 150);
    Show();
  }
  void MoveTo(int x, int y) { ::SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }
};

// Keys and characters go through the message loop, as typed ones do, so that
// the form previews them.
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
void Type(HWND to, const std::wstring& text) {
  for (wchar_t c : text) ::PostMessageW(to, WM_CHAR, c, 1);
  win::ProcessPendingMessages();
}
// Replaces the name field's text as a user would: select all, then type.
void Retype(TFrm_Rename& dlg, const std::wstring& text) {
  HWND name = dlg[L"Chp_Nom"].Hwnd();
  ::SendMessageW(name, EM_SETSEL, 0, -1);
  if (text.empty())
    Key(name, VK_DELETE);
  else
    Type(name, text);
}
void Click(win::Control& button) {
  ::PostMessageW(button.Hwnd(), BM_CLICK, 0, 0);
  win::ProcessPendingMessages();
}

// The list's columns: 0 the hidden record key, 1 the prefix, 2 its index.
constexpr int kPref = 1, kIdx = 2;
std::vector<std::wstring> Column(const TFrm_Rename& dlg, int column) {
  std::vector<std::wstring> out;
  const TdxDBGridQV& list = dlg.List();
  for (int i = 0; i < list.VisibleRowCount(); ++i) out.push_back(list.CellText(i, column));
  return out;
}
std::wstring CurrentPrefix(const TFrm_Rename& dlg) {
  const int row = dlg.CurrentRow();
  return row < 0 ? L"(none)" : dlg.List().CellText(row, kPref);
}
std::wstring Footer(const TFrm_Rename& dlg) { return dlg.List().FooterText(kPref); }

struct Confirmation {
  std::wstring text;
  RECT at{};
  RECT renameAt{};
};

// What the test does with the prefix list as it shows, and the answer given
// to each delete confirmation. Whatever a script leaves open is closed, so a
// failed check cannot hang the run.
class Script {
 public:
  std::function<void(TFrm_Rename&)> onRename;
  bool answerYes = true;
  std::vector<Confirmation> confirmations;
  int renameShown = 0;
  std::wstring shownHint;  // the status line as the dialog shows, before the pointer moves over it

  Script() {
    win::SetModalShownHook([this](win::Form& f) {
      if (auto* r = dynamic_cast<TFrm_Rename*>(&f)) {
        ++renameShown;
        rename_ = r;
        shownHint = r->CurrentHint();
        WaitPumping(30);  // its focus message runs first, as it would for a user
        if (onRename) onRename(*r);
      } else if (auto* d = dynamic_cast<TFrm_Dlg*>(&f)) {
        Confirmation c;
        c.text = ReplaceAllOf((*d)[L"Chp_Text"].Text(), L"\r", L"", true);
        ::GetWindowRect(d->Hwnd(), &c.at);
        if (rename_) ::GetWindowRect(rename_->Hwnd(), &c.renameAt);
        confirmations.push_back(c);
        ::PostMessageW((*d)[answerYes ? L"Nbt_1" : L"Nbt_0"].Hwnd(), BM_CLICK, 0, 0);
        return;
      }
      if (f.ModalResultValue() == win::mrNone) ::PostMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
    });
  }
  ~Script() { win::SetModalShownHook(nullptr); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

 private:
  TFrm_Rename* rename_ = nullptr;
};

// A program folder of its own: data folder (prefix store) and settings file
// in a scratch folder.
class RenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders();
    CloseStores();
    saved_ = {AppFolder, DataFolder, SettingsFile};
    AppFolder = root / L"App\\";
    DataFolder = AppFolder + L"Datas\\";
    ASSERT_TRUE(ForceFolders(DataFolder));
    SetSettingsFile(root / L"Vexa.Ini");
  }
  void TearDown() override {
    CloseStores();
    AppFolder = saved_[0];
    DataFolder = saved_[1];
    SetSettingsFile(saved_[2]);
  }
  std::wstring PrefixFile() const { return DataFolder + L"Prefix.txt"; }
  void WriteStore(const std::string& records) { ASSERT_TRUE(WriteBytes(PrefixFile(), "Pref;Idx\r\n" + records)); }
  static std::wstring LastPrefix() { return ReadSettingStr(L"RENAME", L"LASTPREFIX", L"(unset)"); }

  ScratchFolder root{L"rename"};
  OwnerForm owner;

 private:
  std::vector<std::wstring> saved_;
};

}  // namespace

TEST_F(RenameTest, FirstUseShowsPrefixLocatedWithFiveRowsAboveIt) {
  // Written in reverse order: the list sorts; the store's spelling differs
  // in case from the default name.
  std::string records;
  auto twoDigits = [](int i) { return std::string{static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)}; };
  for (int i = 19; i >= 0; --i) records += 'Q' + twoDigits(i) + ";1\r\n";
  records += "prefix;42\r\n";
  for (int i = 9; i >= 0; --i) records += 'A' + twoDigits(i) + ";7\r\n";
  WriteStore(records);
  const std::string before = ReadBytes(PrefixFile());

  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    EXPECT_EQ(dlg.Caption(), L"Renommer des fichiers...");
    RECT client{};
    ::GetClientRect(dlg.Hwnd(), &client);
    EXPECT_EQ(client.right, dlg.Scale(391));
    EXPECT_EQ(client.bottom, dlg.Scale(442));
    EXPECT_FALSE(::IsWindowEnabled(owner.Hwnd()));

    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Prefix");
    EXPECT_TRUE(dlg[L"Chp_Nom"].Focused());
    EXPECT_EQ(dlg[L"Lab_Nom"].Text(), L"Pr\u00E9fixe pour renommer les fichiers");
    EXPECT_TRUE(dlg[L"Lab_Prefix"].Visible());
    EXPECT_EQ(dlg[L"Lab_Prefix"].Text(), L"Il n'y a pas de diffr\u00E9rence entre majuscules et minuscules");
    EXPECT_EQ(script.shownHint, dlg.Caption());

    std::vector<std::wstring> sorted;
    for (int i = 0; i < 10; ++i) sorted.push_back(L"A0" + std::to_wstring(i));
    sorted.push_back(L"prefix");
    for (int i = 0; i < 20; ++i) sorted.push_back(L"Q" + std::to_wstring(100 + i).substr(1));
    EXPECT_EQ(Column(dlg, kPref), sorted);
    EXPECT_EQ(dlg.List().CellText(10, kIdx), L"42");
    EXPECT_EQ(Footer(dlg), L" 31" + kPrefixes);

    EXPECT_EQ(dlg.CurrentRow(), 10);
    EXPECT_EQ(dlg.List().TopRow(), 5);
    EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), L"prefix");  // the store follows the list
    EXPECT_TRUE(dlg[L"Nbt_Delete"].Visible());
    EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());

    const TdxDBGridQV& list = dlg.List();
    EXPECT_EQ(list.ColumnCaption(kPref), L" Recherche active sur le d\u00E9but du nom...");
    EXPECT_EQ(list.ColumnCaption(kIdx), L"Indice");
    EXPECT_EQ(list.Layout().Columns[kIdx].Alignment, grid::CellAlignment::Center);
    EXPECT_EQ(list.ColumnWidth(0), 0);  // the record key is not shown
    const int prefWidth = list.ColumnWidth(kPref), idxWidth = list.ColumnWidth(kIdx);
    EXPECT_GE(idxWidth, dlg.Scale(40));
    // The columns fill the list without a horizontal scroll bar.
    RECT lc{};
    ::GetClientRect(list.Hwnd(), &lc);
    EXPECT_EQ(prefWidth + idxWidth, lc.right);
    EXPECT_GT(prefWidth, idxWidth);
    EXPECT_TRUE(list.Layout().Options.ReadOnly);
    Key(list.Hwnd(), VK_ESCAPE);
  };
  std::wstring prefix = L"stale";
  EXPECT_EQ(ShowRename(owner, prefix, 0), -1);
  EXPECT_EQ(script.renameShown, 1);
  EXPECT_EQ(prefix, L"");
  EXPECT_EQ(LastPrefix(), L"(unset)");  // cancelling remembers nothing
  EXPECT_EQ(ReadBytes(PrefixFile()), before);
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));
  EXPECT_TRUE(Memd_Prefix.Active());  // the table stays open for the next caller
}

TEST_F(RenameTest, ARememberedPrefixMissingFromTheListLeavesTheFirstRowCurrent) {
  struct Case {
    const char* what;
    std::string records;
    std::wstring setting;  // empty: none stored
    std::wstring current;
    std::wstring footer;
  } cases[] = {
      {"remembered and stored", "Zoo;1\r\nVacances;3\r\nAlpha;2\r\n", L"VACANCES", L"Vacances", L" 3"},
      {"remembered, not stored", "Zoo;1\r\nVacances;3\r\nAlpha;2\r\n", L"Absent", L"Alpha", L" 3"},
      {"first use, no Prefix row", "Zoo;1\r\nBeta;3\r\n", L"", L"Beta", L" 2"},
      {"empty store", "", L"Absent", L"(none)", L" 0"},
      {"no store file", "-", L"", L"(none)", L" 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseStores();
    if (c.records == "-")
      ::DeleteFileW(PrefixFile().c_str());
    else
      WriteStore(c.records);
    WritePrivateProfileStringW(L"RENAME", nullptr, nullptr, SettingsFile.c_str());
    if (!c.setting.empty()) {
      ASSERT_TRUE(WriteSettingStr(L"RENAME", L"LASTPREFIX", c.setting));
    }
    Script script;
    script.answerYes = false;
    script.onRename = [&](TFrm_Rename& dlg) {
      EXPECT_EQ(dlg[L"Chp_Nom"].Text(), c.setting.empty() ? L"Prefix" : c.setting);
      EXPECT_EQ(CurrentPrefix(dlg), c.current);
      EXPECT_EQ(dlg[L"Nbt_Delete"].Visible(), c.current != L"(none)");
      EXPECT_EQ(Footer(dlg), c.footer + kPrefixes);
      if (c.current != L"(none)") {
        EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), c.current);
      }
      // Ctrl+Del asks only about a prefix row.
      CtrlKey(dlg[L"Dbg_1"].Hwnd(), VK_DELETE);
      Key(dlg[L"Chp_Nom"].Hwnd(), VK_ESCAPE);
    };
    std::wstring prefix;
    EXPECT_EQ(ShowRename(owner, prefix, 0), -1);
    EXPECT_EQ(script.confirmations.size(), c.current == L"(none)" ? 0u : 1u);
  }
}

TEST_F(RenameTest, DeletingAsksFirstAndRewritesTheStoreAndTheRememberedPrefix) {
  WriteStore("Zoo;2\r\nVacances;7\r\nAlpha;1\r\nMer;9\r\n");
  ASSERT_TRUE(WriteSettingStr(L"RENAME", L"LASTPREFIX", L"vacances"));
  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    win::Control& list = dlg[L"Dbg_1"];
    ASSERT_EQ(CurrentPrefix(dlg), L"Vacances");
    Retype(dlg, L"Nouveau");

    // "Non" changes nothing.
    script.answerYes = false;
    CtrlKey(list.Hwnd(), VK_DELETE);
    ASSERT_EQ(script.confirmations.size(), 1u);
    EXPECT_EQ(script.confirmations[0].text, L"Confirmez la suppression du pr\u00E9fixe\n\" Vacances \"");
    EXPECT_EQ(script.confirmations[0].at.left, script.confirmations[0].renameAt.left - 100);
    EXPECT_EQ(Column(dlg, kPref), (std::vector<std::wstring>{L"Alpha", L"Mer", L"Vacances", L"Zoo"}));
    EXPECT_EQ(LastPrefix(), L"vacances");

    // "Oui": the record goes from the store's file at once, the next row
    // becomes current, the remembered prefix falls back to Prefix and the
    // typed name stays.
    script.answerYes = true;
    Click(dlg[L"Nbt_Delete"]);
    ASSERT_EQ(script.confirmations.size(), 2u);
    EXPECT_EQ(Column(dlg, kPref), (std::vector<std::wstring>{L"Alpha", L"Mer", L"Zoo"}));
    EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nZoo;2\r\nAlpha;1\r\nMer;9\r\n");
    EXPECT_EQ(CurrentPrefix(dlg), L"Zoo");
    EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), L"Zoo");
    EXPECT_EQ(Footer(dlg), L" 3" + kPrefixes);
    EXPECT_EQ(LastPrefix(), L"Prefix");
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Nouveau");
    EXPECT_TRUE(dlg[L"Nbt_Delete"].Visible());

    // Another prefix: the remembered one stays; the last row's neighbour is
    // the row before it.
    ASSERT_TRUE(WriteSettingStr(L"RENAME", L"LASTPREFIX", L"Mer"));
    list.Focus();
    Key(list.Hwnd(), VK_END);
    ASSERT_EQ(CurrentPrefix(dlg), L"Zoo");
    CtrlKey(list.Hwnd(), VK_DELETE);
    ASSERT_EQ(script.confirmations.size(), 3u);
    EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nAlpha;1\r\nMer;9\r\n");
    EXPECT_EQ(CurrentPrefix(dlg), L"Mer");
    EXPECT_EQ(LastPrefix(), L"Mer");

    // Del alone in the name field edits the name.
    HWND name = dlg[L"Chp_Nom"].Hwnd();
    ::SendMessageW(name, EM_SETSEL, 0, 1);
    Key(name, VK_DELETE);
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"ouveau");
    EXPECT_EQ(script.confirmations.size(), 3u);
    Key(list.Hwnd(), VK_ESCAPE);
  };
  std::wstring prefix;
  EXPECT_EQ(ShowRename(owner, prefix, 0), -1);
  EXPECT_EQ(LastPrefix(), L"Mer");
  EXPECT_EQ(Memd_Prefix.RecordCount(), 2);
}

TEST_F(RenameTest, DeletingTheLastPrefixHidesTheDeleteButton) {
  WriteStore("Seul;4\r\n");
  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    ASSERT_EQ(CurrentPrefix(dlg), L"Seul");
    ASSERT_TRUE(dlg[L"Nbt_Delete"].Visible());
    Click(dlg[L"Nbt_Delete"]);
    EXPECT_EQ(script.confirmations.size(), 1u);
    EXPECT_EQ(dlg.List().VisibleRowCount(), 0);
    EXPECT_FALSE(dlg[L"Nbt_Delete"].Visible());
    EXPECT_EQ(Footer(dlg), L" 0" + kPrefixes);
    EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\n");
    CtrlKey(dlg[L"Dbg_1"].Hwnd(), VK_DELETE);  // nothing left to ask about
    EXPECT_EQ(script.confirmations.size(), 1u);
    // A prefix can still be typed and confirmed.
    Retype(dlg, L"Neuf");
    Key(dlg[L"Chp_Nom"].Hwnd(), VK_F12);
  };
  std::wstring prefix;
  EXPECT_EQ(ShowRename(owner, prefix, 0), 0);
  EXPECT_EQ(prefix, L"Neuf");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\n");
}

TEST_F(RenameTest, ATypedPrefixIsReturnedAndRememberedWithoutEnteringTheStore) {
  WriteStore("Alpha;1\r\n");
  const std::string before = ReadBytes(PrefixFile());
  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    // Characters file names refuse are dropped as they are typed.
    Retype(dlg, L"Ne:u/f *2");
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Neuf 2");
    EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());
    Click(dlg[L"Nbt_Ok"]);
  };
  std::wstring prefix;
  EXPECT_EQ(ShowRename(owner, prefix, -30), 0);
  EXPECT_EQ(prefix, L"Neuf 2");
  EXPECT_EQ(LastPrefix(), L"Neuf 2");
  EXPECT_EQ(ReadBytes(PrefixFile()), before);
  EXPECT_EQ(Memd_Prefix.RecordCount(), 1);

  // The next opening starts from it; it is not in the list, so the first row
  // is current.
  script.onRename = [&](TFrm_Rename& dlg) {
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Neuf 2");
    EXPECT_EQ(CurrentPrefix(dlg), L"Alpha");
    Key(dlg[L"Chp_Nom"].Hwnd(), VK_F12);
  };
  EXPECT_EQ(ShowRename(owner, prefix, 0), 0);
  EXPECT_EQ(prefix, L"Neuf 2");
}

TEST_F(RenameTest, OkWaitsForANameUsableAsAFileName) {
  WriteStore("Alpha;1\r\n");
  struct Case {
    const wchar_t* typed;
    bool ok;
  } cases[] = {
      {L"   ", false}, {L"", false}, {L"::", false}, {L"CON", false}, {L"lpt1.txt", false},
      {L"  x", true},  {L"CONSOLE", true}, {L"Vacances 2024", true},
  };
  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    for (const Case& c : cases) {
      SCOPED_TRACE(ToUtf8(c.typed));
      Retype(dlg, c.typed);
      EXPECT_EQ(dlg[L"Nbt_Ok"].Enabled(), c.ok);
      if (!c.ok) {
        Key(dlg[L"Chp_Nom"].Hwnd(), VK_F12);
        EXPECT_EQ(dlg.ModalResultValue(), win::mrNone);
      }
    }
    Retype(dlg, L"   ");
    Key(dlg[L"Chp_Nom"].Hwnd(), VK_ESCAPE);
  };
  std::wstring prefix;
  EXPECT_EQ(ShowRename(owner, prefix, 0), -1);
  EXPECT_EQ(LastPrefix(), L"(unset)");
}

TEST_F(RenameTest, PickingARowCopiesItsPrefixIntoTheNameField) {
  WriteStore("Zoo;2\r\nVacances;7\r\nAlpha;1\r\n");
  Script script;
  script.onRename = [&](TFrm_Rename& dlg) {
    win::Control& list = dlg[L"Dbg_1"];
    list.Focus();
    // The list's own search: typing moves to the first prefix starting with it.
    Type(list.Hwnd(), L"v");
    ASSERT_EQ(CurrentPrefix(dlg), L"Vacances");
    EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), L"Vacances");
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Prefix");  // picking alone copies nothing
    const RECT r = dlg.List().CellRect(dlg.CurrentRow(), kPref);
    ASSERT_FALSE(::IsRectEmpty(&r));
    ::PostMessageW(list.Hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(r.left + 5, (r.top + r.bottom) / 2));
    win::ProcessPendingMessages();
    EXPECT_EQ(dlg[L"Chp_Nom"].Text(), L"Vacances");
    Key(list.Hwnd(), VK_F12);
  };
  std::wstring prefix;
  EXPECT_EQ(ShowRename(owner, prefix, 0), 0);
  EXPECT_EQ(prefix, L"Vacances");
  EXPECT_EQ(LastPrefix(), L"Vacances");
}

TEST_F(RenameTest, AnOffsetPlacesItFromTheOwnersCornerOnItsMonitor) {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(owner.Hwnd(), MONITOR_DEFAULTTONEAREST), &mi));
  const RECT wa = mi.rcWork;
  struct Case {
    const char* what;
    POINT ownerAt;
    int offset;
    bool placed;  // false: centred on the owner
  } cases[] = {
      {"save-as offset", {200, 150}, -30, true},
      {"no offset", {200, 150}, 0, false},
      {"owner too far left", {100, 150}, -30, false},
      {"owner too high", {200, 100}, 30, false},
      {"past the monitor's corner", {wa.right - 120, wa.bottom - 120}, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner.MoveTo(c.ownerAt.x, c.ownerAt.y);
    RECT o{}, shown{};
    ::GetWindowRect(owner.Hwnd(), &o);
    Script script;
    script.onRename = [&](TFrm_Rename& dlg) {
      ::GetWindowRect(dlg.Hwnd(), &shown);
      Key(dlg.Hwnd(), VK_ESCAPE);
    };
    std::wstring prefix;
    EXPECT_EQ(ShowRename(owner, prefix, c.offset), -1);
    const int w = shown.right - shown.left, h = shown.bottom - shown.top;
    POINT want = c.placed ? POINT{o.left + c.offset, o.top + c.offset}
                          : POINT{o.left + ((o.right - o.left) - w) / 2, o.top + ((o.bottom - o.top) - h) / 2};
    want.x = std::max<LONG>(wa.left, std::min<LONG>(want.x, wa.right - w));
    want.y = std::max<LONG>(wa.top, std::min<LONG>(want.y, wa.bottom - h));
    EXPECT_EQ(shown.left, want.x);
    EXPECT_EQ(shown.top, want.y);
    EXPECT_TRUE(shown.right <= wa.right && shown.bottom <= wa.bottom);
  }
}
