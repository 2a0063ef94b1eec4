/*
 * Lets the user enter a name, or pick one from the stored list of prefixes, and delete prefixes
 * from that list. Memd_Prefix holds the prefixes and the grid shows it sorted by prefix, with a
 * count footer. SyncStoreRow keeps the table's current record on the grid's focused row.
 * ShowRename preloads the last prefix from the settings, locates it in the list and posts a
 * message that focuses the name field once the modal loop runs. On Ok it writes the name back as
 * the last prefix and returns 0. Otherwise it returns -1 with an empty prefix.
 */
#include "browser/Rename_Frm.h"

#include <commctrl.h>

#include <algorithm>

#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "grid/dxDBGridQV.h"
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
    {Kind::Panel, L"RzPanel1", nullptr, 4, 76, 383, 272, L"", L"", akLeft | akTop | akRight, win::kfBevel},
    {Kind::Label, L"Lab_Liste", L"RzPanel1", 2, 2, 379, 20, L"  Liste des pr\u00E9fixes existants", L"",
     akLeft | akTop | akRight},
    {Kind::Grid, L"Dbg_1", L"RzPanel1", 2, 22, 379, 248, L"",
     L"Double cliquer sur un pr\u00E9fixe pour le copier dans le champ de saisie du nom...", akLeft | akTop | akRight},
    {Kind::Button, L"Nbt_Delete", nullptr, 4, 354, 383, 24, L"Supprimer le pr\u00E9fixe s\u00E9lectionn\u00E9 dans la liste",
     L"Supprimer le pr\u00E9fixe s\u00E9lectionn\u00E9 dans la liste ( CTRL + SUPPR )", akLeft | akTop | akRight,
     win::kfHidden},
    {Kind::Button, L"Nbt_Ok", nullptr, 207, 388, 88, 26, L"Ok",
     L"Fermer l'expert en validant le nom ou le pr\u00E9fixe saisi ( F12 )", akRight | akBottom, win::kfDefault},
    {Kind::Button, L"Nbt_Cancel", nullptr, 299, 388, 88, 26, L"Abandonner", L"Quitter sans rien faire ( ESC )",
     akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20},
};

constexpr int kSelectedPoints = 10;  // the current prefix stands out
constexpr COLORREF kAlternateLine = RGB(238, 244, 252);

// The footer's count picture from the message text: "§0 Préfixes" gives
// " #0 Préfixes" with the words quoted, so no letter reads as a digit place.
std::wstring CountPicture(const std::wstring& text) {
  // The placeholder is the two characters § and 0, which is why the text after it starts at at +
  // 2.
  const size_t at = text.find(L"\u00A70");
  // Without a placeholder the whole text goes before the count. For example, "Préfixes" gives "\"
  // Préfixes\"#0\"\"", so the number follows the words.
  const std::wstring before = at == std::wstring::npos ? text : text.substr(0, at);
  const std::wstring after = at == std::wstring::npos ? std::wstring() : text.substr(at + 2);
  return L"\" " + before + L"\"#0\"" + after + L"\"";
}

// The prefix list's starting layout: a hidden RecId key column, then the prefix and its index. The
// list is sorted by prefix and counted in the footer, with row selection and no editing.
grid::GridLayout PrefixLayout() {
  grid::GridLayout l;
  l.Bands.resize(1);
  l.KeyField = L"RecId";
  grid::GridColumn recId;
  recId.Name = L"Dbg_1RecId";
  recId.FieldName = L"RecId";
  recId.Visible = false;
  grid::GridColumn pref;
  pref.Name = L"Dbg_1Pref";
  pref.FieldName = L"Pref";
  pref.Caption = LoadResString(IDS_PREFIX_COLUMN);
  pref.Position = 1;
  pref.Width = kPrefWidth;
  pref.Sort = grid::SortOrder::Ascending;
  pref.SortIndex = 0;
  pref.FooterKind = grid::SummaryKind::Count;
  pref.FooterFormat = CountPicture(LoadResString(IDS_PREFIX_COUNT));
  grid::GridColumn idx;
  idx.Name = L"Dbg_1Idx";
  idx.FieldName = L"idx";
  idx.Caption = LoadResString(IDS_INDEX_COLUMN);
  idx.Position = 2;
  idx.Width = idx.MinWidth = kIdxWidth;
  idx.Alignment = grid::CellAlignment::Center;
  l.Columns = {recId, pref, idx};
  l.Options.ReadOnly = l.Options.RowSelect = l.Options.AutoWidth = l.Options.ShowFooter = true;
  return l;
}

}  // namespace

const win::FormTexts& TFrm_Rename::Texts() {
  static const win::FormTexts texts{L"Frm_Rename", L"Renommer des fichiers...", {kDesign}};
  return texts;
}

TFrm_Rename::TFrm_Rename(win::Form& owner) {
  RegisterGridKind();
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  // The table is opened before SetUpList binds the grid to it.
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle, kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), help::PrefixList);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  Bind({{Lab_Nom, L"Lab_Nom"},
        {Chp_Nom, L"Chp_Nom"},
        {Lab_Prefix, L"Lab_Prefix"},
        {Lab_Liste, L"Lab_Liste"},
        {Dbg_1, L"Dbg_1"},
        {Nbt_Delete, L"Nbt_Delete"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Stb_1, L"Stb_1"}});
  Lab_Liste->SetColor(ThemeColor);
  Lab_Liste->SetFont(L"Arial", 13, true);
  ::SetWindowLongW(
      Lab_Liste->Hwnd(), GWL_STYLE,
      (::GetWindowLongW(Lab_Liste->Hwnd(), GWL_STYLE) & ~SS_TYPEMASK) | SS_LEFTNOWORDWRAP | SS_CENTERIMAGE);
  ::SendMessageW(Chp_Nom->Hwnd(), EM_LIMITTEXT, 255, 0);

  Chp_Nom->OnChange = [this] { Chp_NomChange(); };
  Nbt_Delete->OnClick = [this] { Nbt_DeleteClick(); };
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };

  OpenPrefixTable();
  SetUpList();
  FitControlsToForm(*this, 4);
  ::SendMessageW(Stb_1->Hwnd(), WM_SIZE, 0, 0);
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepOnMonitor(Hwnd());
}

TdxDBGridQV& TFrm_Rename::List() const { return Dbg_1->As<TdxDBGridQV>(); }

void TFrm_Rename::SetUpList() {
  TdxDBGridQV& list = List();
  // Every other line tinted, so a prefix is easy to follow to its index.
  list.QVAddOn.Advanced.BilineColorActive = true;
  list.QVAddOn.Advanced.BilineColor = kAlternateLine;
  // The hook font size matches the 10 points the owner-draw gives the selected row in bold.
  list.HookFontPoints = kSelectedPoints;
  list.Hooks.OwnerDraw = [](const grid::CellFacts& f, grid::CellStyle& style) {
    if (f.kind == grid::CellKind::Data && f.selected) {
      style.bold = true;
      style.points = kSelectedPoints;
    }
  };
  list.OnFocusedNodeChanged = [this] { Dbg_1Change(); };
  list.OnDblClick = [this] { Dbg_1DblClick(); };
  // The grid is bound last, after its colours, draw hook and events are in place.
  list.Bind(&Memd_Prefix, PrefixLayout());
}

void TFrm_Rename::ShowNameLabel() {
  nameLabel_ = true;
  Lab_Nom->SetText(LoadResString(IDS_PREFIX_NAME_LABEL));
}

void TFrm_Rename::OnLanguageChanged() {
  if (!Dbg_1) return;  // at Build, before the controls are bound
  // The layout in force is edited rather than PrefixLayout being rebuilt, so the user's widths and
  // sort survive the switch; only captions and the footer picture change language.
  grid::GridLayout l = List().Layout();
  const int pref = l.ColumnNamed(L"Dbg_1Pref"), idx = l.ColumnNamed(L"Dbg_1Idx");
  l.Columns[static_cast<size_t>(pref)].Caption = LoadResString(IDS_PREFIX_COLUMN);
  l.Columns[static_cast<size_t>(pref)].FooterFormat = CountPicture(LoadResString(IDS_PREFIX_COUNT));
  l.Columns[static_cast<size_t>(idx)].Caption = LoadResString(IDS_INDEX_COLUMN);
  List().ApplyLayout(l);
  // The switch puts back the design's empty name label, so the label is filled again only if
  // ShowNameLabel had set it.
  if (nameLabel_) ShowNameLabel();
}

// Returns -1 when the focus is on no data row, for example on an empty list; the delete,
// double-click and button refresh all test for that.
int TFrm_Rename::CurrentRow() const { return List().IsDataRowFocused() ? List().FocusedNode() : -1; }

void TFrm_Rename::SyncStoreRow() {
  const int row = List().Tree() ? List().Tree()->FocusedRow() : -1;
  // Without a focused row the table's current record is left where it was.
  if (row >= 0) Memd_Prefix.MoveTo(row);
}

bool TFrm_Rename::LocatePrefix(const std::wstring& prefix) {
  // Keeps kContextRows (5) rows visible above the found prefix.
  if (!List().LocateRow(L"Pref", prefix, kContextRows)) return false;
  SyncStoreRow();
  return true;
}

void TFrm_Rename::FirstRow() {
  List().GoFirstRow();
  SyncStoreRow();
}

void TFrm_Rename::RefreshDeleteButton() { Nbt_Delete->SetVisible(CurrentRow() >= 0); }

// Ok is enabled only when ValidFileName gives a non-empty name for the field's text.
void TFrm_Rename::RefreshOkButton() { Nbt_Ok->SetEnabled(!ValidFileName(Chp_Nom->Text()).empty()); }

void TFrm_Rename::Chp_NomChange() { RefreshOkButton(); }

void TFrm_Rename::Dbg_1Change() {
  SyncStoreRow();
  RefreshDeleteButton();
}

void TFrm_Rename::Dbg_1DblClick() {
  if (CurrentRow() < 0) return;
  // RefreshOkButton is called right after, so the Ok button follows the copied prefix.
  Chp_Nom->SetText(std::get<std::wstring>(List().NodeFieldValue(List().FocusedNode(), L"Pref")));
  RefreshOkButton();
}

void TFrm_Rename::Nbt_DeleteClick() {
  if (CurrentRow() < 0) return;
  const std::wstring target = std::get<std::wstring>(List().NodeFieldValue(List().FocusedNode(), L"Pref"));
  RECT me{};
  ::GetWindowRect(Hwnd(), &me);
  if (!AskYesNo(*this, FillPlaceholders(LoadResString(IDS_PREFIX_DELETE_ASK), std::vector<std::wstring>{target}),
                {.place = {.on = DlgPlace::On::Screen, .left = me.left - kConfirmLeftShift}})) {
    Dbg_1->Focus();
    return;
  }
  std::wstring unwritten;
  // The handler is set only around DeleteFocusedRow and cleared right after it, because it
  // captures the local `unwritten` by reference. A StoreWriteError keeps its path for the notice,
  // and any other error is traced and dropped.
  List().OnRowError = [&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const StoreWriteError& e) {
      // The table has dropped the record all the same; the file keeps it.
      unwritten = e.Path();
    } catch (...) {
      win::TraceDroppedError("TFrm_Rename::Nbt_DeleteClick");
    }
  };
  List().DeleteFocusedRow();
  List().OnRowError = nullptr;
  SyncStoreRow();
  // The remembered last prefix is compared without case to the deleted one; if they match it goes
  // back to its default, so ShowRename does not offer a prefix that is gone.
  if (SameTextI(setting::ReadText(setting::RenameLastPrefix), target))
    setting::Write(setting::RenameLastPrefix, setting::RenameLastPrefix.Default());
  RefreshDeleteButton();
  if (!unwritten.empty())
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_PREFIX_NOT_SAVED), unwritten), kNoticeSeconds);
  if (Dbg_1->CanFocus()) Dbg_1->Focus();
}

void TFrm_Rename::Nbt_OkClick() {
  // F12 reaches this method without the button, so the Enabled test keeps an invalid name from
  // closing the dialog.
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
  // The prefix is cleared first, so on cancel the caller gets an empty string with the -1.
  prefix.clear();
  const std::wstring last = setting::ReadText(setting::RenameLastPrefix);
  dlg.Chp_Nom->SetText(last);
  GotoPrefix(last);
  dlg.ShowNameLabel();
  dlg.Lab_Prefix->SetVisible(true);
  // If the last prefix is not in the list, the focus goes to the first row.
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
