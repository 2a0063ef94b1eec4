#include "browser/Rename_Frm.h"

#include <commctrl.h>

#include <algorithm>

#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/Settings.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ImgStores.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

constexpr int kClientW = 391, kClientH = 442;
constexpr UINT kFocusNameMessage = WM_APP + 1;
constexpr int kContextRows = 5;      // rows kept in view above a located prefix
constexpr int kPrefWidth = 200, kIdxWidth = 40;
constexpr int kConfirmLeftShift = 100;  // the confirmation opens this far left of the dialog
constexpr int kNoticeSeconds = 5;

const win::ControlDesign kDesign[] = {
    {Kind::Label, L"Lab_Nom", nullptr, 8, 8, 375, 16},
    {Kind::Edit, L"Chp_Nom", nullptr, 8, 26, 375, 22, L"",
     L"Saisissez un nom ou cliquez sur un pr\u00E9fixe dans la liste", akLeft | akTop | akRight},
    {Kind::Label, L"Lab_Prefix", nullptr, 8, 52, 375, 16,
     L"Il n'y a pas de diffr\u00E9rence entre majuscules et minuscules", L"", akTopLeft, win::kfHidden},
    {Kind::Panel, L"Pan_Liste", nullptr, 4, 76, 383, 272, L"", L"", akLeft | akTop | akRight, win::kfBevel},
    {Kind::Label, L"Lab_Liste", L"Pan_Liste", 2, 2, 379, 20, L"  Liste des pr\u00E9fixes existants", L"",
     akLeft | akTop | akRight},
    {Kind::ListView, L"Dbg_1", L"Pan_Liste", 2, 22, 379, 226, L"",
     L"Double cliquer sur un pr\u00E9fixe pour le copier dans le champ de saisie du nom...", akLeft | akTop | akRight,
     win::kfBoldSelection},
    {Kind::Label, L"Dbg_1Footer", L"Pan_Liste", 2, 250, 379, 20, L"", L"", akLeft | akTop | akRight},
    {Kind::Button, L"Nbt_Delete", nullptr, 4, 354, 383, 24, L"Supprimer le pr\u00E9fixe s\u00E9lectionn\u00E9 dans la liste",
     L"Supprimer le pr\u00E9fixe s\u00E9lectionn\u00E9 dans la liste ( CTRL + SUPPR )", akLeft | akTop | akRight,
     win::kfHidden},
    {Kind::Button, L"Nbt_Ok", nullptr, 207, 388, 88, 26, L"Ok",
     L"Fermer l'expert en validant le nom ou le pr\u00E9fixe saisi ( F12 )", akRight | akBottom, win::kfDefault},
    {Kind::Button, L"Nbt_Cancel", nullptr, 299, 388, 88, 26, L"Abandonner", L"Quitter sans rien faire ( ESC )",
     akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20},
};

bool PrefixBefore(const TFrm_Rename::PrefixRow& a, const TFrm_Rename::PrefixRow& b) {
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.Pref.c_str(), static_cast<int>(a.Pref.size()),
                          b.Pref.c_str(), static_cast<int>(b.Pref.size())) == CSTR_LESS_THAN;
}

void SetColumnTitle(HWND list, int column, std::wstring title) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT;
  col.pszText = title.data();
  ListView_SetColumn(list, column, &col);
}

int StoreIndexOf(std::int64_t recId) {
  for (int i = 0; i < Memd_Prefix.RecordCount(); ++i)
    if (Memd_Prefix.RecIdAt(i) == recId) return i;
  return -1;
}

}  // namespace

const win::FormTexts& TFrm_Rename::Texts() {
  static const win::FormTexts texts{L"Frm_Rename", L"Renommer des fichiers...", {kDesign}};
  return texts;
}

TFrm_Rename::TFrm_Rename(win::Form& owner) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle, kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), help::PrefixList);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  Bind({{Lab_Nom, L"Lab_Nom"},
        {Chp_Nom, L"Chp_Nom"},
        {Lab_Prefix, L"Lab_Prefix"},
        {Lab_Liste, L"Lab_Liste"},
        {Dbg_1, L"Dbg_1"},
        {Dbg_1Footer, L"Dbg_1Footer"},
        {Nbt_Delete, L"Nbt_Delete"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Stb_1, L"Stb_1"}});
  Lab_Liste->SetColor(ThemeColor);
  Lab_Liste->SetFont(L"Arial", 13, true);
  ::SetWindowLongW(
      Lab_Liste->Hwnd(), GWL_STYLE,
      (::GetWindowLongW(Lab_Liste->Hwnd(), GWL_STYLE) & ~SS_TYPEMASK) | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE);
  Dbg_1Footer->SetColor(ThemeColor);
  ::SetWindowLongW(Dbg_1Footer->Hwnd(), GWL_STYLE, ::GetWindowLongW(Dbg_1Footer->Hwnd(), GWL_STYLE) | SS_CENTERIMAGE);
  ::SendMessageW(Chp_Nom->Hwnd(), EM_LIMITTEXT, 255, 0);

  Dbg_1->SetColumns(
      {{LoadResString(IDS_PREFIX_COLUMN), kPrefWidth, 0}, {LoadResString(IDS_INDEX_COLUMN), kIdxWidth, 1}});

  Chp_Nom->OnChange = [this] { Chp_NomChange(); };
  Dbg_1->OnChange = [this] { Dbg_1Change(); };
  Dbg_1->OnDblClick = [this] { Dbg_1DblClick(); };
  Nbt_Delete->OnClick = [this] { Nbt_DeleteClick(); };
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };

  OpenPrefixTable();
  FillList();
  FitControlsToForm(*this, 4);
  ::SendMessageW(Stb_1->Hwnd(), WM_SIZE, 0, 0);
  FitColumns();
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepOnMonitor(Hwnd());
}

void TFrm_Rename::FillList() {
  rows_.clear();
  const int pref = Memd_Prefix.FieldIndex(L"Pref"), idx = Memd_Prefix.FieldIndex(L"Idx");
  for (int i = 0; i < Memd_Prefix.RecordCount(); ++i)
    rows_.push_back({Memd_Prefix.RecIdAt(i), Memd_Prefix.TextAt(i, pref), Memd_Prefix.TextAt(i, idx)});
  std::stable_sort(rows_.begin(), rows_.end(), PrefixBefore);
  std::vector<std::vector<std::wstring>> cells;
  cells.reserve(rows_.size());
  for (const auto& r : rows_) cells.push_back({r.Pref, r.Idx});
  Dbg_1->SetRows(cells);
  ShowCount();
  FitColumns();
}

void TFrm_Rename::ShowCount() {
  Dbg_1Footer->SetText(L" " + FillPlaceholders(LoadResString(IDS_PREFIX_COUNT), std::to_wstring(rows_.size())));
}

void TFrm_Rename::ShowNameLabel() {
  nameLabel_ = true;
  Lab_Nom->SetText(LoadResString(IDS_PREFIX_NAME_LABEL));
}

void TFrm_Rename::OnLanguageChanged() {
  if (!Dbg_1) return;  // at Build, before the controls are bound
  SetColumnTitle(Dbg_1->Hwnd(), 0, LoadResString(IDS_PREFIX_COLUMN));
  SetColumnTitle(Dbg_1->Hwnd(), 1, LoadResString(IDS_INDEX_COLUMN));
  ShowCount();
  if (nameLabel_) ShowNameLabel();
}

// The columns share the list's width in their design proportions, the index
// keeping at least its design width; room stays for a vertical scroll bar
// when the rows need one, so no horizontal one appears.
void TFrm_Rename::FitColumns() {
  HWND list = Dbg_1->Hwnd();
  RECT rc{};
  ::GetClientRect(list, &rc);
  int room = rc.right;
  if (!(::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL) && ListView_GetCountPerPage(list) < ListView_GetItemCount(list))
    room -= ::GetSystemMetrics(SM_CXVSCROLL);
  const int idx = std::max(Scale(kIdxWidth), ::MulDiv(room, kIdxWidth, kPrefWidth + kIdxWidth));
  ListView_SetColumnWidth(list, 0, std::max(0, room - idx));
  ListView_SetColumnWidth(list, 1, idx);
}

int TFrm_Rename::CurrentRow() const {
  const int row = Dbg_1->ItemIndex();
  return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void TFrm_Rename::SyncStoreRow() {
  const int row = CurrentRow();
  if (row < 0) return;
  const int rec = StoreIndexOf(rows_[static_cast<size_t>(row)].RecId);
  if (rec >= 0) Memd_Prefix.MoveTo(rec);
}

bool TFrm_Rename::LocatePrefix(const std::wstring& prefix) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (!SameTextI(rows_[i].Pref, prefix)) continue;
    const int row = static_cast<int>(i);
    Dbg_1->SetItemIndex(row);
    Dbg_1->SetTopIndex(std::max(0, row - kContextRows));
    SyncStoreRow();
    return true;
  }
  return false;
}

void TFrm_Rename::FirstRow() {
  if (rows_.empty()) return;
  Dbg_1->SetItemIndex(0);
  SyncStoreRow();
}

void TFrm_Rename::RefreshDeleteButton() { Nbt_Delete->SetVisible(CurrentRow() >= 0); }

void TFrm_Rename::RefreshOkButton() { Nbt_Ok->SetEnabled(!ValidFileName(Chp_Nom->Text()).empty()); }

void TFrm_Rename::Chp_NomChange() { RefreshOkButton(); }

void TFrm_Rename::Dbg_1Change() {
  SyncStoreRow();
  RefreshDeleteButton();
}

void TFrm_Rename::Dbg_1DblClick() {
  const int row = CurrentRow();
  if (row < 0) return;
  Chp_Nom->SetText(rows_[static_cast<size_t>(row)].Pref);
  RefreshOkButton();
}

void TFrm_Rename::Nbt_DeleteClick() {
  const int row = CurrentRow();
  if (row < 0) return;
  const PrefixRow target = rows_[static_cast<size_t>(row)];
  RECT me{};
  ::GetWindowRect(Hwnd(), &me);
  if (!AskYesNo(*this, FillPlaceholders(LoadResString(IDS_PREFIX_DELETE_ASK), std::vector<std::wstring>{target.Pref}),
                {.place = {.on = DlgPlace::On::Screen, .left = me.left - kConfirmLeftShift}})) {
    Dbg_1->Focus();
    return;
  }
  std::wstring unwritten;
  const int rec = StoreIndexOf(target.RecId);
  if (rec >= 0) {
    Memd_Prefix.MoveTo(rec);
    try {
      Memd_Prefix.Delete();
    } catch (const StoreWriteError& e) {
      // The table has dropped the record all the same; the file keeps it.
      unwritten = e.Path();
    }
  }
  rows_.erase(rows_.begin() + row);
  Dbg_1->DeleteItem(row);
  if (!rows_.empty()) {
    Dbg_1->SetItemIndex(std::min(row, static_cast<int>(rows_.size()) - 1));
    SyncStoreRow();
  }
  if (SameTextI(setting::ReadText(setting::RenameLastPrefix), target.Pref))
    setting::Write(setting::RenameLastPrefix, setting::RenameLastPrefix.Default());
  ShowCount();
  FitColumns();
  RefreshDeleteButton();
  if (!unwritten.empty())
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_PREFIX_NOT_SAVED), unwritten), kNoticeSeconds);
  if (Dbg_1->CanFocus()) Dbg_1->Focus();
}

void TFrm_Rename::Nbt_OkClick() {
  if (Nbt_Ok->Enabled()) SetModalResult(win::mrOk);
}

void TFrm_Rename::Nbt_CancelClick() { SetModalResult(win::mrCancel); }

bool TFrm_Rename::PreviewKey(const MSG& msg) {
  if (msg.message == WM_CHAR && msg.hwnd == Chp_Nom->Hwnd())
    return NameCharFilter(static_cast<wchar_t>(msg.wParam)) == L'\0';
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_F12:
      Nbt_OkClick();
      return true;
    case VK_ESCAPE:
      Nbt_CancelClick();
      return true;
    case VK_DELETE:
      // Without Ctrl, Del edits the name field as usual.
      if (!CtrlKeyDown() || !Nbt_Delete->CanFocus()) return false;
      Nbt_DeleteClick();
      return true;
    default:
      return false;
  }
}

LRESULT TFrm_Rename::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kFocusNameMessage) {
    FocusControlRetry(Chp_Nom, 10);
    ::SendMessageW(Chp_Nom->Hwnd(), EM_SETSEL, 0, -1);
    return 0;
  }
  return Form::HandleMessage(msg, wp, lp);
}

int ShowRename(win::Form& owner, std::wstring& prefix, int offset) {
  TFrm_Rename dlg(owner);
  prefix.clear();
  const std::wstring last = setting::ReadText(setting::RenameLastPrefix);
  dlg.Chp_Nom->SetText(last);
  GotoPrefix(last);
  dlg.ShowNameLabel();
  dlg.Lab_Prefix->SetVisible(true);
  if (!dlg.LocatePrefix(last)) dlg.FirstRow();
  dlg.RefreshDeleteButton();
  dlg.RefreshOkButton();
  dlg.ShowHint(dlg.Caption());

  PlaceByOwner(dlg.Hwnd(), owner.Hwnd(), offset);

  ::PostMessageW(dlg.Hwnd(), kFocusNameMessage, 0, 0);
  const bool ok = win::ShowModal(dlg) == win::mrOk;
  int result = -1;
  if (ok) {
    const std::wstring name = dlg.Chp_Nom->Text();
    setting::Write(setting::RenameLastPrefix, name);
    prefix = name;
    result = 0;
  }
  ReturnToOwner(owner);
  return result;
}

}  // namespace vexa
