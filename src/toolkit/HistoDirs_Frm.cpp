/*
 * Keeps one folder history file per list name, newest folder first, and shows a list in a modal
 * dialog. AddHistoDir rewrites the file with a folder added or moved to the top. LoadHistoDirs
 * reads the file back and keeps only folders still on disk. ShowHistoDirs fills TFrm_HistoDirs
 * from that load and maps the picked row straight back into the loaded vector, so the list box and
 * the vector must hold the same items in the same order.
 */
#include "toolkit/HistoDirs_Frm.h"

#include "core/ColorTools.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ResStrings.h"
#include "toolkit/TextFiles.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

constexpr int kClientW = 480, kClientH = 350;

// The list box is anchored on every side, so it grows with the form; the buttons stay in the
// bottom right corner, and Ok is the default button.
const win::ControlDesign kDesign[] = {
    {Kind::ListBox, L"Lbx_Dir", nullptr, 4, 4, 472, 286, L"", L"", akAll},
    {Kind::Button, L"Nbt_Ok", nullptr, 296, 296, 88, 26, L"Ok", L"", akRight | akBottom, win::kfDefault},
    {Kind::Button, L"Nbt_Cancel", nullptr, 388, 296, 88, 26, L"Abandonner", L"", akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20},
};

}  // namespace

std::wstring HistoDirsFile(const std::wstring& listName) { return DataFolder + listName + L".Txt"; }

void AddHistoDir(const std::wstring& listName, const std::wstring& path) {
  const std::wstring folder = FolderOf(path);
  if (IsBlank(folder)) return;
  std::vector<std::wstring> lines, kept;
  ReadTextLines(HistoDirsFile(listName), lines);  // a list that cannot be read starts empty
  for (auto& line : lines)
    if (!IsBlank(line)) kept.push_back(line);
  // The search ignores case, so "C:\A" and "c:\a" are one entry.
  size_t at = 0;
  while (at < kept.size() && !SameTextI(kept[at], folder)) ++at;
  // A new folder goes on top, and any lines past HistoDirsKept (50) are dropped from the end,
  // which holds the oldest folders.
  if (at == kept.size()) {
    kept.insert(kept.begin(), folder);
    if (kept.size() > static_cast<size_t>(HistoDirsKept)) kept.resize(HistoDirsKept);
  } else if (at > 0) {
    // The line keeps the spelling it was first stored with.
    std::wstring existing = kept[at];
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(at));
    kept.insert(kept.begin(), existing);
  }
  // The file is written in every case, even when the folder was already first, so blank lines
  // always leave the file.
  WriteTextLines(HistoDirsFile(listName), kept);
}

void LoadHistoDirs(const std::wstring& listName, std::vector<std::wstring>& list) {
  list.clear();
  std::vector<std::wstring> lines;
  if (!FileExists(HistoDirsFile(listName)) || !ReadTextLines(HistoDirsFile(listName), lines)) return;
  for (auto& line : lines)
    if (FolderExists(line)) list.push_back(line);
  // The cut to HistoDirsShown comes after the existence check, so up to 31 existing folders can
  // show even when vanished ones sit among them; the file itself is not changed.
  if (list.size() > static_cast<size_t>(HistoDirsShown)) list.resize(HistoDirsShown);
}

const win::FormTexts& TFrm_HistoDirs::Texts() {
  static const win::FormTexts texts{L"Frm_HistoDirs", L" Historique des dossiers de travail...", {kDesign}};
  return texts;
}

TFrm_HistoDirs::TFrm_HistoDirs(win::Form& owner) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle,
             kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), help::FolderHistory);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  // Bind must follow BuildFixedDialog: it finds the built controls by their design names and fills
  // the member pointers used below.
  Bind({{Lbx_Dir, L"Lbx_Dir"}, {Nbt_Ok, L"Nbt_Ok"}, {Nbt_Cancel, L"Nbt_Cancel"}, {Stb_1, L"Stb_1"}});
  ::SendMessageW(Lbx_Dir->Hwnd(), LB_SETITEMHEIGHT, 0, Scale(18));
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };
  Lbx_Dir->OnDblClick = [this] { Lbx_DirDblClick(); };
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepOnMonitor(Hwnd());
}

// Without a selected row the click does nothing and the dialog stays open.
void TFrm_HistoDirs::Nbt_OkClick() {
  if (Lbx_Dir->ItemIndex() >= 0) SetModalResult(win::mrOk);
}

void TFrm_HistoDirs::Nbt_CancelClick() { SetModalResult(win::mrCancel); }

void TFrm_HistoDirs::Lbx_DirDblClick() {
  if (Lbx_Dir->ItemIndex() >= 0) SetModalResult(win::mrOk);
}

// F12 acts as Ok and Escape as Abandonner; every other key or message goes on to normal handling.
bool TFrm_HistoDirs::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_F12:
      Nbt_OkClick();
      return true;
    case VK_ESCAPE:
      Nbt_CancelClick();
      return true;
    default:
      return false;
  }
}

// The text passed in is ignored: the status bar always paints the resource string in force, so
// OnLanguageChanged only needs a repaint.
void TFrm_HistoDirs::PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring&) {
  Form::PaintStatusText(dis, LoadResString(IDS_HISTODIRS_STATUS));
}

void TFrm_HistoDirs::OnLanguageChanged() {
  if (Stb_1) ::InvalidateRect(Stb_1->Hwnd(), nullptr, TRUE);  // its text is read as it paints
}

bool ShowHistoDirs(win::Form& owner, const std::wstring& listName, std::wstring& folder) {
  TFrm_HistoDirs dlg(owner);
  std::vector<std::wstring> dirs;
  LoadHistoDirs(listName, dirs);
  dlg.Lbx_Dir->SetItems(dirs);
  // The items are set before this check; with none, the dialog is never shown and folder stays
  // untouched.
  if (dirs.empty()) {
    ShowNotice(owner, LoadResString(IDS_FOLDER_HISTORY_EMPTY), 5);
    ReturnToOwner(owner);
    return false;
  }
  FitControlsToForm(dlg, 4);
  ::SendMessageW(dlg.Stb_1->Hwnd(), WM_SIZE, 0, 0);
  // The newest folder is preselected, so Ok or F12 picks it at once.
  dlg.Lbx_Dir->SetItemIndex(0);
  const bool ok = win::ShowModal(dlg) == win::mrOk && dlg.Lbx_Dir->ItemIndex() >= 0;
  // A row index maps straight into dirs: row 2 gives dirs[2].
  if (ok) folder = dirs[static_cast<size_t>(dlg.Lbx_Dir->ItemIndex())];
  ReturnToOwner(owner);
  return ok;
}

}  // namespace vexa
