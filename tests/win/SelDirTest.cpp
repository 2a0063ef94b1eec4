/*
 * Tests the folder history lists, the shell folder tree, and the folder chooser, create-folder and
 * history dialogs. The fixture points the program's folders and settings file into a scratch
 * folder, and restores them afterwards. Each DialogScript installs a hook that runs when a modal
 * form shows. Its scripted callbacks act on the form by posting keys through the message loop,
 * while the test waits in the Show call. The script must exist before the Show call it drives.
 * Results are checked after the call returns: the returned flag, the folder written back, the
 * history file and the settings.
 */
#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>

#include "WinTestUtil.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/SelDir_Frm.h"
#include "toolkit/TextFiles.h"
#include "toolkit/WinTools.h"

using namespace vexa;
using vexa::test::ScratchFolder;

namespace {

// The window the dialogs belong to, away from the screen's edges.
class OwnerForm : public win::Form {
 public:
  // Sized 600x450 and moved to 200,150 with its size kept. It is shown so that it can own dialogs;
  // placement tests measure their offsets from its window rectangle.
  OwnerForm() {
    CreateForm(L"Owner", 600, 450);
    ::SetWindowPos(Hwnd(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Show();
  }
};

// Every text the form's windows carry, one per line.
BOOL CALLBACK AppendText(HWND h, LPARAM lp) {
  // Texts longer than the 1024-character buffer are cut short; each window gives one line even
  // when its text is empty.
  wchar_t buf[1024] = L"";
  ::GetWindowTextW(h, buf, 1024);
  *reinterpret_cast<std::wstring*>(lp) += std::wstring(buf) + L"\n";
  // TRUE keeps EnumChildWindows going over every descendant, nested ones included.
  return TRUE;
}
// Notices are recorded through this, so tests look for substrings in it rather than comparing it
// whole.
std::wstring AllText(const win::Form& form) {
  std::wstring out;
  ::EnumChildWindows(form.Hwnd(), &AppendText, reinterpret_cast<LPARAM>(&out));
  return out;
}

// Keys and characters go through the message loop, as typed ones do, so
// that the forms see them first.
void Key(HWND to, UINT vk) {
  ::PostMessageW(to, WM_KEYDOWN, vk, 1);
  ::PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
  // Processing the pending messages lets the forms handle both posted messages before Key returns.
  // An lParam of 1 is a repeat count of one, and 0xC0000001 sets the previous-state and transition
  // bits a real key-up carries.
  win::ProcessPendingMessages();
}
void Type(HWND to, const std::wstring& text) {
  // Characters are posted as bare WM_CHAR messages with no key-downs, so any filtering of typed
  // text must happen at the character level.
  for (wchar_t c : text) ::PostMessageW(to, WM_CHAR, c, 1);
  win::ProcessPendingMessages();
}
// Marks Ctrl as down in the thread's keyboard state (high bit 0x80) while the key is processed, so
// handlers that read key state see Ctrl held; the saved state is put back afterwards.
void CtrlKey(HWND to, UINT vk) {
  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  ::memcpy(keys, saved, sizeof keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
  ::SetKeyboardState(keys);
  Key(to, vk);
  ::SetKeyboardState(saved);
}

// What the test does with each modal form as it shows. A form without a
// script is closed; notices are recorded and closed. Whatever a script
// leaves open is closed after it, so a failed check cannot hang the run.
struct DialogScript {
  // Each callback receives the form once it is shown; it may leave the form open, and the hook
  // then closes it.
  std::function<void(TFrm_seldir&)> onSelDir;
  std::function<void(TFrm_CreaDos&)> onCreaDos;
  std::function<void(TFrm_HistoDirs&)> onHistoDirs;
  // The window texts of every modal form that is none of the three dialogs, in the order they
  // showed.
  std::vector<std::wstring> notices;
  // Counted on every show, with or without a callback, so tests can prove a dialog did or did not
  // open.
  int creaDosShown = 0, histoDirsShown = 0;

  DialogScript() {
    // The hook captures this, so the script must outlive every Show call it drives; copying is
    // deleted for that reason.
    win::SetModalShownHook([this](win::Form& f) {
      if (auto* s = dynamic_cast<TFrm_seldir*>(&f)) {
        if (onSelDir) onSelDir(*s);
      } else if (auto* c = dynamic_cast<TFrm_CreaDos*>(&f)) {
        ++creaDosShown;
        if (onCreaDos) onCreaDos(*c);
      } else if (auto* h = dynamic_cast<TFrm_HistoDirs*>(&f)) {
        ++histoDirsShown;
        if (onHistoDirs) onHistoDirs(*h);
      } else {
        notices.push_back(AllText(f));
      }
      // A form still without a modal result gets WM_CLOSE, so its modal loop ends even when a
      // check failed. A form closed by F12 or Esc in its callback is left alone.
      if (f.ModalResultValue() == win::mrNone) ::PostMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
    });
  }
  // Clearing the hook stops later modal forms from calling into a destroyed script.
  ~DialogScript() { win::SetModalShownHook(nullptr); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;
};

// Ready means the Initialised flag is set and the start panel is hidden; WaitUntil gives up at its
// 10000 limit, and the result is then false.
bool WaitInitialised(TFrm_seldir& dlg) {
  return test::WaitUntil([&] { return dlg.Initialised && !dlg[L"Pan_Start"].Visible(); }, 10000);
}

bool Expanded(HWND tree, HTREEITEM item) {
  // Reads only the TVIS_EXPANDED bit of the item's state.
  return (TreeView_GetItemState(tree, item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

// The children of an item, by folder (an empty one for virtual locations).
std::vector<std::wstring> ChildFolders(const ShellFolderTree& t, HTREEITEM parent) {
  std::vector<std::wstring> out;
  // Only direct children are listed, in tree order; grandchildren are not visited.
  for (HTREEITEM c = TreeView_GetChild(t.Hwnd(), parent); c; c = TreeView_GetNextSibling(t.Hwnd(), c))
    out.push_back(t.FolderOfItem(c));
  return out;
}

// Text longer than the 260-character buffer is cut short.
std::wstring ItemText(HWND tree, HTREEITEM item) {
  wchar_t buf[260] = L"";
  TVITEMW tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buf;
  tv.cchTextMax = 260;
  TreeView_GetItem(tree, &tv);
  return buf;
}

// cChildren is 1 when the item shows an expand button, even if no child item exists yet. The tests
// use this to check folders that are listed but not yet read.
int ItemChildren(HWND tree, HTREEITEM item) {
  TVITEMW tv{};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  TreeView_GetItem(tree, &tv);
  return tv.cChildren;
}

// A program folder of its own inside a scratch folder, with its data folder
// and settings file; dialogs belong to a visible owner.
class FolderDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitAppFolders runs first, so saved_ holds the real values. The data folder inside the new
    // program folder is then created with its parents, and RefusedFolders is emptied so nothing
    // from another test refuses folders here.
    InitAppFolders();
    saved_ = {AppFolder, DataFolder, AppDesktopFolder, SettingsFile};
    AppFolder = root / L"App\\";
    DataFolder = AppFolder + L"Datas\\";
    AppDesktopFolder = AppFolder + L"Desktop\\";
    ASSERT_TRUE(ForceFolders(DataFolder));
    SetSettingsFile(root / L"Vexa.Ini");
    RefusedFolders.clear();
  }
  void TearDown() override {
    // Restored by position, in the same order saved_ was filled.
    AppFolder = saved_[0];
    DataFolder = saved_[1];
    AppDesktopFolder = saved_[2];
    SetSettingsFile(saved_[3]);
    RefusedFolders.clear();
  }
  // Existing folders root\<stem>00\ ... root\<stem>NN\.
  std::vector<std::wstring> MakeFolders(const std::wstring& stem, int count) {
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(root / (stem + ZeroPad(i, 2) + L"\\"));
      EXPECT_TRUE(ForceFolders(out.back()));
    }
    return out;
  }
  std::wstring MakeFolder(const std::wstring& relative) {
    // Returns the full path under the scratch folder, with the relative spelling kept.
    const std::wstring f = root / relative;
    EXPECT_TRUE(ForceFolders(f));
    return f;
  }
  std::vector<std::wstring> WorkDirLines() {
    // The list named WorkDir is stored as the file WorkDir.Txt in the data folder, one folder per
    // line.
    std::vector<std::wstring> lines;
    ReadTextLines(DataFolder + L"WorkDir.Txt", lines);
    return lines;
  }
  // Declared before owner, so the scratch folder exists before the owner form is built.
  ScratchFolder root{L"seldir"};
  OwnerForm owner;

 private:
  std::vector<std::wstring> saved_;
};

}  // namespace

TEST_F(FolderDialogsTest, AddHistoDirKeepsOneLinePerFolderMostRecentFirst) {
  const std::wstring photos = root / L"Photos\\";
  ASSERT_TRUE(ForceFolders(photos));
  // Passing a file path stores its folder, photos, and not the file.
  AddHistoDir(L"WorkDir", photos + L"a.jpg");  // a file's folder goes in
  EXPECT_EQ(WorkDirLines(), std::vector<std::wstring>{photos});
  // Stored as UTF-8 with a CRLF after each line.
  EXPECT_EQ(test::ReadBytes(DataFolder + L"WorkDir.Txt"), ToUtf8(photos) + "\r\n");

  const auto others = MakeFolders(L"Other", 2);
  AddHistoDir(L"WorkDir", others[0]);
  AddHistoDir(L"WorkDir", others[1]);
  // The same folder in another case moves the stored line back to the top.
  AddHistoDir(L"WorkDir", LowerCase(photos));
  EXPECT_EQ(WorkDirLines(), (std::vector<std::wstring>{photos, others[1], others[0]}));
  AddHistoDir(L"WorkDir", UpperCase(photos));  // already first: unchanged
  EXPECT_EQ(WorkDirLines(), (std::vector<std::wstring>{photos, others[1], others[0]}));
}

TEST_F(FolderDialogsTest, AddHistoDirKeepsFiftyLines) {
  std::vector<std::wstring> lines;
  // The file is filled to HistoDirsKept lines, under C:\Gone, whose folders need not exist.
  for (int i = 0; i < HistoDirsKept; ++i) lines.push_back(L"C:\\Gone\\" + ZeroPad(i, 2) + L"\\");
  ASSERT_TRUE(WriteTextLines(DataFolder + L"WorkDir.Txt", lines));
  const std::wstring fresh = root / L"Fresh\\";
  ASSERT_TRUE(ForceFolders(fresh));
  AddHistoDir(L"WorkDir", fresh);
  const auto after = WorkDirLines();
  ASSERT_EQ(after.size(), 50u);
  EXPECT_EQ(after.front(), fresh);
  EXPECT_EQ(after.back(), lines[48]);  // the previous 50th is gone
}

TEST_F(FolderDialogsTest, LoadHistoDirsShowsThirtyOneExistingFolders) {
  // 40 real folders. A missing folder follows indexes 0, 5, ... 35, which adds 8 dead lines
  // between them.
  auto folders = MakeFolders(L"Dir", 40);
  std::vector<std::wstring> lines;
  for (size_t i = 0; i < folders.size(); ++i) {
    lines.push_back(folders[i]);
    if (i % 5 == 0) lines.push_back(root / (L"Missing" + std::to_wstring(i) + L"\\"));
  }
  ASSERT_TRUE(WriteTextLines(DataFolder + L"WorkDir.Txt", lines));
  std::vector<std::wstring> shown{L"left over"};
  // Missing folders are skipped and at most HistoDirsShown are kept; the left-over entry shows the
  // list is cleared first.
  LoadHistoDirs(L"WorkDir", shown);
  EXPECT_EQ(shown, std::vector<std::wstring>(folders.begin(), folders.begin() + HistoDirsShown));

  // No file, or nothing existing in it: an empty list.
  LoadHistoDirs(L"NoSuchList", shown);
  // An absent file gives an empty list, not the previous contents.
  EXPECT_TRUE(shown.empty());
}

// ------------------------------------------------------------ folder tree

TEST_F(FolderDialogsTest, TreeShowsDrivesAndSpecialFoldersAndReadsChildrenWhenOpened) {
  // Lazy holds a and b (b with a subfolder), a hidden folder h and a plain file, so listing,
  // ordering, buttons and hidden handling can all be checked.
  const std::wstring lazy = MakeFolder(L"Lazy\\");
  MakeFolder(L"Lazy\\b\\deeper\\");
  MakeFolder(L"Lazy\\a\\");
  const std::wstring hidden = MakeFolder(L"Lazy\\h\\");
  // The attribute is set on the path without its trailing backslash.
  ASSERT_TRUE(::SetFileAttributesW(FolderNoSlash(hidden).c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(test::WriteBytes(lazy + L"file.txt", "not a folder"));

  // A bare form with a single tree view, so the tree is tested without the chooser dialog.
  win::Form host;
  const win::ControlDesign design[] = {{win::Kind::TreeView, L"Dir_T", nullptr, 0, 0, 300, 400}};
  ASSERT_TRUE(host.CreateForm(L"Tree", 320, 440));
  host.Build(design);
  ShellFolderTree tree;
  tree.Attach(host[L"Dir_T"]);
  tree.Fill();
  HWND h = tree.Hwnd();
  const LONG style = ::GetWindowLongW(h, GWL_STYLE);
  EXPECT_TRUE(style & TVS_FULLROWSELECT);
  EXPECT_FALSE(style & TVS_EDITLABELS);  // names are read-only

  // One root, the desktop, open on its special folders and the computer.
  HTREEITEM desktop = TreeView_GetRoot(h);
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(TreeView_GetNextSibling(h, desktop), nullptr);
  EXPECT_TRUE(Expanded(h, desktop));
  const auto top = ChildFolders(tree, desktop);
  // The Pictures check runs only where that folder is known.
  if (!PicturesFolder.empty()) {
    EXPECT_NE(std::find(top.begin(), top.end(), PicturesFolder), top.end());
  }
  HTREEITEM computer = nullptr;
  for (HTREEITEM c = TreeView_GetChild(h, desktop); c && !computer; c = TreeView_GetNextSibling(h, c))
    if (tree.FolderOfItem(c).empty()) computer = c;
  ASSERT_NE(computer, nullptr);
  EXPECT_TRUE(Expanded(h, computer));
  const auto drives = ChildFolders(tree, computer);
  // The expected drive letters C: and Z: must exist on the machine running the test.
  for (const wchar_t* d : {L"C:\\", L"Z:\\"})
    EXPECT_NE(std::find(drives.begin(), drives.end(), d), drives.end()) << d;
  // The removable drive is listed with a button but never read for it.
  if (::GetDriveTypeW(L"R:\\") == DRIVE_REMOVABLE) {
    HTREEITEM r = tree.FindChild(computer, L"R:\\");
    ASSERT_NE(r, nullptr);
    EXPECT_NE(ItemText(h, r).find(L"(R:)"), std::wstring::npos);
    EXPECT_EQ(ItemChildren(h, r), 1);
    EXPECT_EQ(TreeView_GetChild(h, r), nullptr);
  }

  // Selecting by code opens every level down to the folder.
  ASSERT_TRUE(tree.SelectFolder(LowerCase(lazy)));
  HTREEITEM sel = TreeView_GetSelection(h);
  EXPECT_TRUE(SameTextI(tree.SelectedFolder(), lazy)) << tree.SelectedFolder();
  for (HTREEITEM p = TreeView_GetParent(h, sel); p; p = TreeView_GetParent(h, p)) EXPECT_TRUE(Expanded(h, p));
  EXPECT_EQ(TreeView_GetChild(h, sel), nullptr);  // its own children wait until it is opened

  // Opened by the user (the keypad's plus), it lists its visible subfolders in order.
  ::SendMessageW(h, WM_KEYDOWN, VK_ADD, 0);
  EXPECT_EQ(ChildFolders(tree, sel), (std::vector<std::wstring>{lazy + L"a\\", lazy + L"b\\"}));
  EXPECT_EQ(ItemChildren(h, tree.FindChild(sel, lazy + L"a\\")), 0);
  // b has a button because it holds deeper; a has none because it holds no folder.
  EXPECT_EQ(ItemChildren(h, tree.FindChild(sel, lazy + L"b\\")), 1);

  // A hidden folder is reached all the same; a missing one stops at its parent.
  EXPECT_TRUE(tree.SelectFolder(hidden));
  EXPECT_TRUE(SameTextI(tree.SelectedFolder(), hidden));
  // The call fails, but the selection stops on the deepest existing part, lazy.
  EXPECT_FALSE(tree.SelectFolder(lazy + L"missing\\x\\"));
  EXPECT_TRUE(SameTextI(tree.SelectedFolder(), lazy));
  // Detached while the host form and its tree still exist.
  tree.Detach();
}

// ------------------------------------------------------------ folder chooser

TEST_F(FolderDialogsTest, ChooserOpensOnThePurposeFolderAndStoresTheChoice) {
  const std::wstring deep = MakeFolder(L"Deep\\A\\B\\");
  const std::wstring other = MakeFolder(L"Deep\\C\\");
  // The PATHS/CAPTURE setting holds the last folder chosen for this purpose, and the chooser opens
  // on it.
  ASSERT_TRUE(WriteSettingStr(L"PATHS", L"CAPTURE", deep));
  DialogScript script;
  script.onSelDir = [&](TFrm_seldir& dlg) {
    // Straight after showing, the start panel covers the tree and OK is off until initialisation
    // ends.
    EXPECT_TRUE(dlg[L"Pan_Start"].Visible());  // until the timer has filled the tree
    EXPECT_FALSE(dlg[L"Nbt_Ok"].Enabled());
    ASSERT_TRUE(WaitInitialised(dlg));
    EXPECT_EQ(dlg.Caption(), L" Dossier de destination des captures...");
    // The chooser carries help context id 1000.
    EXPECT_EQ(::GetWindowContextHelpId(dlg.Hwnd()), 1000u);
    HWND tree = dlg.Dir_T.Hwnd();
    EXPECT_TRUE(SameTextI(dlg.Dir_T.SelectedFolder(), deep)) << dlg.Dir_T.SelectedFolder();
    for (HTREEITEM p = TreeView_GetParent(tree, TreeView_GetSelection(tree)); p; p = TreeView_GetParent(tree, p))
      EXPECT_TRUE(Expanded(tree, p));
    EXPECT_TRUE(dlg.Writable);
    EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());
    EXPECT_TRUE(dlg[L"Nbt_NewDir"].Visible());
    EXPECT_TRUE(dlg[L"Nbt_NewDir"].Enabled());
    dlg.Dir_T.SelectFolder(other);
    // F12 acts as OK and confirms the selected folder.
    Key(tree, VK_F12);
  };
  // The value passed in is overwritten, because the purpose setting decides the start folder.
  std::wstring folder = L"ignored";
  // The title given is shown after a leading space; the final true makes the new-folder button
  // visible.
  ASSERT_TRUE(ShowSelDir(owner, folder, L"Dossier de destination des captures...", L"CAPTURE", 0, true));
  EXPECT_TRUE(SameTextI(folder, other)) << folder;
  // The folder written back ends with a backslash, and the same folder is saved under the purpose
  // key.
  EXPECT_EQ(folder.back(), L'\\');
  EXPECT_TRUE(SameTextI(ReadSettingStr(L"PATHS", L"CAPTURE", L""), other));
  // The owner is enabled again once the modal chooser has closed.
  EXPECT_TRUE(::IsWindowEnabled(owner.Hwnd()));

  // Esc leaves the folder and the setting as they were.
  script.onSelDir = [&](TFrm_seldir& dlg) {
    ASSERT_TRUE(WaitInitialised(dlg));
    EXPECT_TRUE(SameTextI(dlg.Dir_T.SelectedFolder(), other));
    dlg.Dir_T.SelectFolder(deep);
    Key(dlg.Dir_T.Hwnd(), VK_ESCAPE);
  };
  std::wstring untouched = L"as before";
  // Esc returns false and leaves both the passed string and the setting untouched.
  EXPECT_FALSE(ShowSelDir(owner, untouched, L"", L"CAPTURE", 0, true));
  EXPECT_EQ(untouched, L"as before");
  EXPECT_TRUE(SameTextI(ReadSettingStr(L"PATHS", L"CAPTURE", L""), other));
}

TEST_F(FolderDialogsTest, ChooserFirstShowsTheCapturesFolderOrElsePictures) {
  ASSERT_FALSE(PicturesFolder.empty());
  ASSERT_TRUE(ForceFolders(PicturesFolder));
  const std::wstring captures = MakeFolder(L"App\\Captures\\");
  struct Case {
    bool capturesExists;
    std::wstring expected;
  } cases[] = {{true, captures}, {false, PicturesFolder}};
  for (const auto& c : cases) {
    // The cases run in order: the captures folder exists for the first and is removed before the
    // second.
    if (!c.capturesExists) test::RemoveTree(captures);
    DialogScript script;
    std::wstring shown;
    script.onSelDir = [&](TFrm_seldir& dlg) {
      ASSERT_TRUE(WaitInitialised(dlg));
      shown = dlg.Dir_T.SelectedFolder();
      // The blank title "  " gives the default caption.
      EXPECT_EQ(dlg.Caption(), L" S\u00E9lectionner un dossier...");
      EXPECT_FALSE(dlg[L"Nbt_NewDir"].Visible());
      // With the new-folder button hidden, Insert opens no create-folder dialog, as creaDosShown
      // confirms.
      Key(dlg.Dir_T.Hwnd(), VK_INSERT);  // no new folder without its button
      Key(dlg.Dir_T.Hwnd(), VK_ESCAPE);
    };
    std::wstring folder;
    EXPECT_FALSE(ShowSelDir(owner, folder, L"  ", L"CAPTURE", 0, false));
    EXPECT_TRUE(SameTextI(shown, c.expected)) << shown;
    EXPECT_EQ(script.creaDosShown, 0);
  }
}

TEST_F(FolderDialogsTest, ChooserRefusesFoldersThatCannotReceiveFiles) {
  const std::wstring refused = MakeFolder(L"Refused\\");
  const std::wstring fine = MakeFolder(L"Fine\\");
  // RefusedFolders is a comma-terminated list; a folder in it counts as unable to receive files.
  RefusedFolders = refused + L",";
  DialogScript script;
  script.onSelDir = [&](TFrm_seldir& dlg) {
    ASSERT_TRUE(WaitInitialised(dlg));
    HWND tree = dlg.Dir_T.Hwnd();
    // The program's own data folder, a folder found unwritable, and the
    // computer (a place without a folder of its own).
    std::vector<HTREEITEM> targets;
    for (const auto& f : {DataFolder, refused}) {
      ASSERT_TRUE(dlg.Dir_T.SelectFolder(f));
      targets.push_back(TreeView_GetSelection(tree));
    }
    for (HTREEITEM c = TreeView_GetChild(tree, TreeView_GetRoot(tree)); c; c = TreeView_GetNextSibling(tree, c))
      if (dlg.Dir_T.FolderOfItem(c).empty()) targets.push_back(c);
    // Exactly one virtual top-level item, the computer, is expected beside the two folders.
    ASSERT_EQ(targets.size(), 3u);
    for (HTREEITEM t : targets) {
      TreeView_SelectItem(tree, t);
      EXPECT_FALSE(dlg.Writable) << dlg.Dir_T.FolderOfItem(t);
      EXPECT_FALSE(dlg[L"Nbt_Ok"].Enabled());
      EXPECT_FALSE(dlg[L"Nbt_NewDir"].Enabled());
      Key(tree, VK_F12);
      Key(tree, VK_INSERT);
      // For each target, F12 and Insert do nothing: no result is set and no create-folder dialog
      // opens.
      EXPECT_EQ(dlg.ModalResultValue(), win::mrNone);
    }
    ASSERT_TRUE(dlg.Dir_T.SelectFolder(fine));
    EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());
    Key(tree, VK_F12);
  };
  std::wstring folder;
  EXPECT_TRUE(ShowSelDir(owner, folder, L"", L"CAPTURE", 0, true));
  EXPECT_TRUE(SameTextI(folder, fine));
  EXPECT_EQ(script.creaDosShown, 0);
}

TEST_F(FolderDialogsTest, ChooserCreatesANewFolderAndSelectsIt) {
  const std::wstring base = MakeFolder(L"Base\\");
  ASSERT_TRUE(WriteSettingStr(L"PATHS", L"CAPTURE", base));
  DialogScript script;
  RECT chooserRect{};
  std::wstring typedName = L"Neuf";
  script.onCreaDos = [&](TFrm_CreaDos& dlg) {
    RECT r{};
    ::GetWindowRect(dlg.Hwnd(), &r);
    // The create-folder dialog appears 200 right and 50 below the chooser's top-left corner, and
    // starts on the selected folder.
    EXPECT_EQ(r.left, chooserRect.left + 200);
    EXPECT_EQ(r.top, chooserRect.top + 50);
    EXPECT_TRUE(SameTextI(dlg[L"Chp_Dossier"].Text(), base));
    Type(dlg[L"Chp_noM"].Hwnd(), typedName);
    Key(dlg[L"Chp_noM"].Hwnd(), VK_F12);
    // Esc closes it only if F12 did not.
    if (dlg.ModalResultValue() == win::mrNone) Key(dlg[L"Chp_noM"].Hwnd(), VK_ESCAPE);
  };
  script.onSelDir = [&](TFrm_seldir& dlg) {
    ASSERT_TRUE(WaitInitialised(dlg));
    ::GetWindowRect(dlg.Hwnd(), &chooserRect);
    HWND tree = dlg.Dir_T.Hwnd();
    // Insert opens the create-folder dialog. On success the chooser selects the new folder,
    // enables OK and keeps focus on the tree.
    Key(tree, VK_INSERT);
    EXPECT_EQ(script.creaDosShown, 1);
    EXPECT_TRUE(FolderExists(base + L"Neuf\\"));
    EXPECT_TRUE(SameTextI(dlg.Dir_T.SelectedFolder(), base + L"Neuf\\")) << dlg.Dir_T.SelectedFolder();
    EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());
    EXPECT_TRUE(dlg[L"Dir_T"].Focused());

    // The same name again, beside it: the notice, and nothing changes.
    ASSERT_TRUE(dlg.Dir_T.SelectFolder(base));
    // base\Neuf now exists, so the same name under base brings the notice, and the selection stays
    // on base.
    Key(tree, VK_INSERT);
    EXPECT_EQ(script.creaDosShown, 2);
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_NE(script.notices[0].find(L"Ce dossier existe d\u00E9j\u00E0..."), std::wstring::npos);
    EXPECT_TRUE(SameTextI(dlg.Dir_T.SelectedFolder(), base));

    ASSERT_TRUE(dlg.Dir_T.SelectFolder(base + L"Neuf\\"));
    Key(tree, VK_F12);
  };
  std::wstring folder;
  EXPECT_TRUE(ShowSelDir(owner, folder, L"", L"CAPTURE", 0, true));
  EXPECT_TRUE(SameTextI(folder, base + L"Neuf\\"));
}

TEST_F(FolderDialogsTest, ChooserTakesAFolderFromTheHistory) {
  const auto dirs = MakeFolders(L"Hist", 3);
  // Added in reverse, so dirs[0] ends up first in the history; list index 1 is dirs[1].
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) AddHistoDir(L"WorkDir", *it);
  DialogScript script;
  script.onHistoDirs = [&](TFrm_HistoDirs& dlg) {
    dlg[L"Lbx_Dir"].SetItemIndex(1);
    Key(dlg[L"Lbx_Dir"].Hwnd(), VK_F12);
  };
  script.onSelDir = [&](TFrm_seldir& dlg) {
    ASSERT_TRUE(WaitInitialised(dlg));
    // H alone goes to the tree as typed text; Ctrl+H opens the history, and its choice is selected
    // in the tree.
    Key(dlg.Dir_T.Hwnd(), 'H');  // H alone types into the tree
    EXPECT_EQ(script.histoDirsShown, 0);
    CtrlKey(dlg.Dir_T.Hwnd(), 'H');
    EXPECT_EQ(script.histoDirsShown, 1);
    EXPECT_TRUE(SameTextI(dlg.Dir_T.SelectedFolder(), dirs[1])) << dlg.Dir_T.SelectedFolder();
    Key(dlg.Dir_T.Hwnd(), VK_ESCAPE);
  };
  std::wstring folder;
  EXPECT_FALSE(ShowSelDir(owner, folder, L"", L"CAPTURE", 0, true));
}

TEST_F(FolderDialogsTest, ChooserOffsetFollowsTheOwner) {
  DialogScript script;
  RECT seen{};
  script.onSelDir = [&](TFrm_seldir& dlg) {
    ::GetWindowRect(dlg.Hwnd(), &seen);
    Key(dlg.Hwnd(), VK_ESCAPE);
  };
  std::wstring folder;
  // Only the placement is checked here, so the result of the call is ignored.
  ShowSelDir(owner, folder, L"", L"CAPTURE", 30, true);
  RECT o{};
  ::GetWindowRect(owner.Hwnd(), &o);
  // An offset of 30 puts the chooser 30 right and 30 down from the owner's top-left corner.
  EXPECT_EQ(seen.left, o.left + 30);
  EXPECT_EQ(seen.top, o.top + 30);

  // Without an offset it is centred on the owner (there is no main window here).
  ShowSelDir(owner, folder, L"", L"CAPTURE", 0, true);
  EXPECT_NEAR((seen.left + seen.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((seen.top + seen.bottom) / 2, (o.top + o.bottom) / 2, 1);
}

// ------------------------------------------------------------ create-folder dialog

TEST_F(FolderDialogsTest, CreateFolderDialogChecksTheName) {
  const std::wstring photos = MakeFolder(L"Photos\\");
  MakeFolder(L"Photos\\Exist\\");
  enum Place { Sub, Beside };
  struct Case {
    // current is the folder given, typed the keystrokes, shown the text the name field keeps, and
    // target the folder path returned on success.
    std::wstring current, typed, shown;
    Place place;
    bool ok;
    std::wstring target, notice;
  } cases[] = {
      {photos, L"Neuf", L"Neuf", Sub, true, photos + L"Neuf\\", L""},
      {photos, L"Neuf", L"Neuf", Beside, true, root / L"Neuf\\", L""},
      {photos + L"x.jpg", L"Neuf", L"Neuf", Sub, true, photos + L"Neuf\\", L""},  // a file's folder
      {photos, L"a:b/c\\d*e", L"abcde", Sub, true, photos + L"abcde\\", L""},    // refused keys
      {photos, L"CON", L"CON", Sub, false, L"", L"\nNom de fichier ou de dossier non valide..."},
      {photos, L"a?b", L"a?b", Sub, false, L"", L"\nNom de fichier ou de dossier non valide..."},
      {photos, L"exist", L"exist", Sub, false, L"", photos + L"exist\\\nCe dossier existe d\u00E9j\u00E0..."},
      {L"C:\\", L"Neuf", L"Neuf", Beside, false, L"", L"C:\\\nCe dossier existe d\u00E9j\u00E0..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    DialogScript script;
    script.onCreaDos = [&](TFrm_CreaDos& dlg) {
      EXPECT_EQ(dlg.Caption(), L" Cr\u00E9er un nouveau dossier...");
      EXPECT_EQ(dlg[L"Chp_Dossier"].Text(), c.current);
      EXPECT_EQ(dlg[L"Rgr_Tip"].ItemIndex(), 0);
      EXPECT_FALSE(dlg[L"Nbt_Ok"].Enabled());
      HWND name = dlg[L"Chp_noM"].Hwnd();
      Type(name, c.typed);
      EXPECT_EQ(dlg[L"Chp_noM"].Text(), c.shown);
      EXPECT_TRUE(dlg[L"Nbt_Ok"].Enabled());
      dlg[L"Rgr_Tip"].SetItemIndex(c.place == Sub ? 0 : 1);
      Key(name, VK_F12);
      if (!c.ok) {
        // After a refusal the dialog stays open with no result, and Esc closes it.
        EXPECT_EQ(dlg.ModalResultValue(), win::mrNone);  // stays open after the notice
        Key(name, VK_ESCAPE);
      }
    };
    std::wstring made = L"unchanged";
    EXPECT_EQ(ShowCreaDos(owner, c.current, made, 0, 0), c.ok);
    // When the dialog is refused, the output string stays as it was.
    EXPECT_TRUE(c.ok ? SameTextI(made, c.target) : made == L"unchanged") << made;
    ASSERT_EQ(script.notices.size(), c.notice.empty() ? 0u : 1u);
    if (!c.notice.empty()) {
      // The message dialog shows the text line by line.
      std::vector<std::wstring> lines;
      // The notice is given with embedded line breaks, so each piece is looked for separately in
      // the recorded window texts.
      SplitToList(c.notice, L'\n', lines, false);
      for (const auto& line : lines) EXPECT_NE(script.notices[0].find(line), std::wstring::npos) << line;
    }
    // On success only the path is returned; Photos\Neuf is never created.
    EXPECT_FALSE(FolderExists(photos + L"Neuf\\"));  // the dialog creates nothing
  }
}

static BOOL CALLBACK CollectRadio(HWND h, LPARAM lp) {
  // Only windows whose button type is automatic radio are collected.
  if ((::GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

TEST_F(FolderDialogsTest, CreateFolderDialogKeepsOkOffForBlanksAndTheFocusOnTheName) {
  DialogScript script;
  script.onCreaDos = [&](TFrm_CreaDos& dlg) {
    HWND name = dlg[L"Chp_noM"].Hwnd();
    // The app must be active, or the focus checks below could not hold.
    ASSERT_TRUE(IsAppActive());
    EXPECT_TRUE(test::WaitUntil([&] { return dlg[L"Chp_noM"].Focused(); }, 1000));
    // A name of spaces only keeps OK disabled, and F12 sets no result.
    Type(name, L"   ");
    EXPECT_FALSE(dlg[L"Nbt_Ok"].Enabled());
    Key(name, VK_F12);
    EXPECT_EQ(dlg.ModalResultValue(), win::mrNone);

    // Choosing where the folder goes hands the focus back to the name.
    std::vector<HWND> radios;
    ::EnumChildWindows(dlg[L"Rgr_Tip"].Hwnd(), &CollectRadio, reinterpret_cast<LPARAM>(&radios));
    ASSERT_EQ(radios.size(), 2u);
    ::SendMessageW(radios[1], BM_CLICK, 0, 0);
    EXPECT_EQ(dlg[L"Rgr_Tip"].ItemIndex(), 1);
    EXPECT_TRUE(dlg[L"Chp_noM"].Focused());
    Key(name, VK_ESCAPE);
  };
  std::wstring made;
  EXPECT_FALSE(ShowCreaDos(owner, root.Path(), made, 0, 0));
  EXPECT_TRUE(script.notices.empty());
}

TEST_F(FolderDialogsTest, CreateFolderDialogPlacement) {
  RECT o{};
  ::GetWindowRect(owner.Hwnd(), &o);
  struct Case {
    int left, top;
    LONG x, y;
  } cases[] = {
      {200, 50, o.left + 200, o.top + 50},
      {0, 0, 457, 280},            // its design place
      {200, 0, o.left + 200, 280},  // only the given offset moves it
  };
  for (const auto& c : cases) {
    DialogScript script;
    RECT r{};
    int height = 0;
    script.onCreaDos = [&](TFrm_CreaDos& dlg) {
      ::GetWindowRect(dlg.Hwnd(), &r);
      // The expected height is 280 passed through the dialog's Scale.
      height = dlg.Scale(280);
    };
    std::wstring made;
    ShowCreaDos(owner, root.Path(), made, c.left, c.top);
    EXPECT_EQ(r.left, c.x) << c.left << "," << c.top;
    EXPECT_EQ(r.top, c.y) << c.left << "," << c.top;
    EXPECT_EQ(r.bottom - r.top, height);
  }
  // -1 centres it on the main window, here the owner.
  DialogScript script;
  RECT r{};
  script.onCreaDos = [&](TFrm_CreaDos& dlg) { ::GetWindowRect(dlg.Hwnd(), &r); };
  std::wstring made;
  // A left of -1 centres the dialog on the main window, here the owner.
  ShowCreaDos(owner, root.Path(), made, -1, 0);
  EXPECT_NEAR((r.left + r.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, (o.top + o.bottom) / 2, 1);
}

// ------------------------------------------------------------ history dialog

TEST_F(FolderDialogsTest, HistoryDialogPicksAFolder) {
  // Empty: a notice instead of the dialog.
  {
    DialogScript script;
    std::wstring folder = L"unchanged";
    // With no history file, ShowHistoDirs shows a notice and not the dialog, returns false and
    // leaves the folder untouched.
    EXPECT_FALSE(ShowHistoDirs(owner, L"WorkDir", folder));
    EXPECT_EQ(folder, L"unchanged");
    EXPECT_EQ(script.histoDirsShown, 0);
    ASSERT_EQ(script.notices.size(), 1u);
    EXPECT_NE(script.notices[0].find(L"L'historique des dossiers est vide"), std::wstring::npos);
  }
  const auto dirs = MakeFolders(L"Dir", 40);
  // 40 existing folders; the list shows only the first HistoDirsShown of them.
  ASSERT_TRUE(WriteTextLines(DataFolder + L"WorkDir.Txt", dirs));
  struct Case {
    std::function<void(TFrm_HistoDirs&)> act;
    bool ok;
    std::wstring folder;
  } cases[] = {
      {[](TFrm_HistoDirs& d) { Key(d[L"Lbx_Dir"].Hwnd(), VK_F12); }, true, dirs[0]},
      {[](TFrm_HistoDirs& d) { Key(d[L"Lbx_Dir"].Hwnd(), VK_ESCAPE); }, false, L""},
      {[](TFrm_HistoDirs& d) {
         // Clicks then double-clicks the middle of item 2's rectangle, 5 pixels in; the
         // double-click confirms that item.
         HWND list = d[L"Lbx_Dir"].Hwnd();
         RECT item{};
         ::SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
         const LPARAM at = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
         ::SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
         ::SendMessageW(list, WM_LBUTTONUP, 0, at);
         ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
         ::SendMessageW(list, WM_LBUTTONUP, 0, at);
         win::ProcessPendingMessages();
       },
       true, dirs[2]},
  };
  for (const auto& c : cases) {
    DialogScript script;
    script.onHistoDirs = [&](TFrm_HistoDirs& dlg) {
      EXPECT_EQ(dlg.Caption(), L" Historique des dossiers de travail...");
      win::Control& list = dlg[L"Lbx_Dir"];
      EXPECT_EQ(list.Items(), std::vector<std::wstring>(dirs.begin(), dirs.begin() + HistoDirsShown));
      // The newest folder, index 0, starts selected; F12 confirms it and Esc returns false with an
      // empty folder.
      EXPECT_EQ(list.ItemIndex(), 0);
      // The item height is 18 passed through the dialog's Scale.
      EXPECT_EQ(::SendMessageW(list.Hwnd(), LB_GETITEMHEIGHT, 0, 0), dlg.Scale(18));
      c.act(dlg);
    };
    std::wstring folder;
    EXPECT_EQ(ShowHistoDirs(owner, L"WorkDir", folder), c.ok);
    EXPECT_EQ(folder, c.folder);
  }
}
