/*
 * Shows the capture journal as a modal, resizable list, and returns the path of the capture the
 * user picks. LoadJournalForView reads the journal file into a MemTable and adds fields: whether
 * each file is still on disk, its line order, megapixels and share of the day's bytes. SetUpList
 * binds that table to the grid with the design layout, captions and formulas. The list groups
 * captures by day, newest first, and DrawCell turns raw values into shown text. Show, Enter or a
 * double click accepts only a row whose file exists. ShowJournalCap runs the dialog and copies its
 * Chosen path out.
 */
#include "browser/JournalCap_Frm.h"

#include <utility>

#include "core/CaptureJournal.h"
#include "core/FormatSettings.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "grid/PanBtnDbgQV.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/AppFolders.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

// Design size of the client area, in 96-dpi units; kDesign's positions and anchors are laid out
// against it.
constexpr int kClientW = 760, kClientH = 480;
// The smallest client size the user may drag the dialog to; the constructor turns it into a
// minimum frame size.
constexpr int kMinClientW = 420, kMinClientH = 260;
// ShowJournalCap posts this message before the modal loop runs, so the list takes the focus once
// the dialog is up.
constexpr UINT kFocusListMessage = WM_APP + 1;
constexpr grid::Color kMissingText = 0x808080;  // a file no longer there reads greyed

// Nbt_Show carries kfDefault; its hint names Enter, which PreviewKey routes to Nbt_ShowClick only
// on a data row.
const win::ControlDesign kDesign[] = {
    {Kind::ButtonPanel, L"Pan_Journal", nullptr, 4, 4, 752, 30, L"", L"", akLeft | akTop | akRight},
    {Kind::Grid, L"Dbg_Journal", nullptr, 4, 36, 752, 386, L"",
     L"Double clic ou Entr\u00E9e sur une capture pour l'afficher dans la page des captures", akAll},
    {Kind::Button, L"Nbt_Show", nullptr, 576, 428, 88, 26, L"Afficher",
     L"Afficher la capture s\u00E9lectionn\u00E9e dans la page des captures ( Entr\u00E9e )", akRight | akBottom,
     win::kfDefault},
    {Kind::Button, L"Nbt_Close", nullptr, 668, 428, 88, 26, L"Fermer", L"Fermer le journal des captures ( ESC )",
     akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - 20, kClientW, 20, L"", L"", akLeft | akRight | akBottom},
};

// Column names: the keys of the stored layout.
constexpr wchar_t kDay[] = L"Dbg_JournalJour", kTime[] = L"Dbg_JournalHeure", kExists[] = L"Dbg_JournalExiste",
                  kKind[] = L"Dbg_JournalGenre", kFile[] = L"Dbg_JournalFichier", kFolder[] = L"Dbg_JournalDossier",
                  kFormat[] = L"Dbg_JournalFormat", kWidth[] = L"Dbg_JournalLargeur", kHeight[] = L"Dbg_JournalHauteur",
                  kBytes[] = L"Dbg_JournalOctets", kMpix[] = L"Dbg_JournalMpix", kShare[] = L"Dbg_JournalPart";

// One visible column: its layout key, the table field it shows, the resource id of its caption,
// and its design width and alignment.
struct ColumnSpec {
  const wchar_t* name;
  const wchar_t* field;
  int caption;
  int width;
  grid::CellAlignment align;
};
// Day and time both read kJournalDate; DrawCell writes the date part into the day column and the
// time part into the time column.
const ColumnSpec kColumns[] = {
    {kDay, kJournalDate, IDS_JOURNAL_DAY, 80, grid::CellAlignment::Left},
    {kTime, kJournalDate, IDS_JOURNAL_TIME, 78, grid::CellAlignment::Center},
    {kExists, kJournalExists, IDS_JOURNAL_STATE, 55, grid::CellAlignment::Center},
    {kKind, kJournalKind, IDS_JOURNAL_KIND, 85, grid::CellAlignment::Left},
    {kFile, kJournalFile, IDS_JOURNAL_FILE, 140, grid::CellAlignment::Left},
    {kFolder, kJournalFolder, IDS_JOURNAL_FOLDER, 165, grid::CellAlignment::Left},
    {kFormat, kJournalFormat, IDS_JOURNAL_FORMAT, 50, grid::CellAlignment::Center},
    {kWidth, kJournalWidth, IDS_JOURNAL_WIDTH, 56, grid::CellAlignment::Right},
    {kHeight, kJournalHeight, IDS_JOURNAL_HEIGHT, 56, grid::CellAlignment::Right},
    {kBytes, kJournalBytes, IDS_JOURNAL_BYTES, 75, grid::CellAlignment::Right},
    {kMpix, kJournalMpix, IDS_JOURNAL_MPIX, 40, grid::CellAlignment::Right},
    {kShare, kJournalShare, IDS_JOURNAL_SHARE, 100, grid::CellAlignment::Right},
};
constexpr wchar_t kBytesPicture[] = L",#0";  // as the rows show them

// "§0 captures" as a number picture: the words quoted so that no letter
// reads as a digit place.
std::wstring CountPicture(const std::wstring& text) {
  // Example: "§0 captures" gives #0" captures". A text without §0 gives plain "#0", dropping the
  // words. Empty parts are left unquoted.
  const size_t at = text.find(L"\u00A70");
  if (at == std::wstring::npos) return L"#0";
  auto quoted = [](const std::wstring& s) { return s.empty() ? s : L"\"" + s + L"\""; };
  return quoted(text.substr(0, at)) + L"#0" + quoted(text.substr(at + 2));
}

// The stored kind texts (French whatever the language) and their texts
// in the language in force.
const std::pair<JournalKind, int> kKindTexts[] = {
    {JournalKind::Desktop, IDS_JOURNAL_KIND_DESKTOP}, {JournalKind::Window, IDS_JOURNAL_KIND_WINDOW},
    {JournalKind::Client, IDS_JOURNAL_KIND_CLIENT},   {JournalKind::Object, IDS_JOURNAL_KIND_OBJECT},
    {JournalKind::Region, IDS_JOURNAL_KIND_REGION},   {JournalKind::SaveAs, IDS_JOURNAL_KIND_SAVE_AS},
};

}  // namespace

// Fields are added only when the exists field is missing, so a table used again is not given them
// twice. Each row's kind is translated only when its text in force differs from the stored one.
// The return value is the count that LoadJournal gives back.
int LoadJournalForView(const std::wstring& file, MemTable& table) {
  table.Close();
  if (table.FieldIndex(kJournalExists) < 0) {
    if (table.FieldIndex(kJournalDate) < 0) DefineJournalFields(table);
    table.AddField(kJournalExists, FieldKind::Boolean);
    table.AddField(kJournalOrder, FieldKind::Integer);
    table.AddField(kJournalMpix, FieldKind::Float);
    table.AddField(kJournalShare, FieldKind::Float);
  }
  // Beyond this point the table holds only the loaded rows. The exists, order, mpix and share
  // fields start unset for each row.
  const int skipped = LoadJournal(file, table);
  std::vector<std::pair<std::wstring, std::wstring>> kinds;
  // Only kinds whose translation differs from the stored text go in the map. In the native
  // language the map may stay empty, and then no row is rewritten.
  for (const auto& [kind, id] : kKindTexts) {
    std::wstring shown = LoadResString(id);
    if (shown != JournalKindText(kind)) kinds.emplace_back(JournalKindText(kind), std::move(shown));
  }
  const int kindField = table.FieldIndex(kJournalKind), fileField = table.FieldIndex(kJournalFile),
            folderField = table.FieldIndex(kJournalFolder);
  std::wstring path;
  for (int row = 0; row < table.RecordCount(); ++row) {
    // The path is the folder text followed directly by the file name, as FocusedPath builds it
    // too.
    path.assign(table.TextView(row, folderField));
    path.append(table.TextView(row, fileField));
    table.MoveTo(row);
    table.Edit();
    table.SetBoolean(kJournalExists, FileExists(path));
    // The row's place in the file. DesignLayout's hidden order column sorts on it to break ties
    // between captures made within one second.
    table.SetInteger(kJournalOrder, row);
    const std::wstring_view kind = table.TextView(row, kindField);
    for (const auto& [stored, shown] : kinds)
      if (kind == stored) {
        table.SetString(kJournalKind, shown);
        break;
      }
    table.Post();
  }
  // Shown as the user's settings write dates, not as the file keeps them.
  table.DateFormat = DateTimeFormatOf(ProcessFormat());
  table.First();
  return skipped;
}

// Built on the first call and shared by every dialog after it.
const win::FormTexts& TFrm_JournalCap::Texts() {
  static const win::FormTexts texts{L"Frm_JournalCap", L"Journal des captures", {kDesign}};
  return texts;
}

TFrm_JournalCap::TFrm_JournalCap(win::Form& owner, const std::wstring& file) {
  RegisterGridKind();
  RegisterButtonPanelKind();
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle | WS_THICKFRAME | WS_MAXIMIZEBOX,
             WS_EX_DLGMODALFRAME);
  ::SetWindowContextHelpId(Hwnd(), help::CapturesPage);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  Bind({{Pan_Journal, L"Pan_Journal"},
        {Dbg_Journal, L"Dbg_Journal"}, {Nbt_Show, L"Nbt_Show"}, {Nbt_Close, L"Nbt_Close"}, {Stb_1, L"Stb_1"}});
  // The minimum client size is scaled to the current dpi and grown by the window's frame. MulDiv
  // then brings it back to 96-dpi units, e.g. 660 px at 192 dpi gives 330.
  RECT frame{0, 0, Scale(kMinClientW), Scale(kMinClientH)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(Hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(Hwnd(), GWL_EXSTYLE)));
  SetMinTrackSize(::MulDiv(frame.right - frame.left, 96, Dpi()), ::MulDiv(frame.bottom - frame.top, 96, Dpi()));

  Nbt_Show->OnClick = [this] { Nbt_ShowClick(); };
  Nbt_Close->OnClick = [this] { Nbt_CloseClick(); };

  // Loaded before the field indexes are read, since LoadJournalForView adds the exists field.
  LoadJournalForView(file, Memd_Journal);
  dateField_ = Memd_Journal.FieldIndex(kJournalDate);
  existsField_ = Memd_Journal.FieldIndex(kJournalExists);
  bytesField_ = Memd_Journal.FieldIndex(kJournalBytes);
  // Runs after the indexes are cached, because DrawCell and Dbg_JournalChange read them as soon as
  // the list draws and focuses.
  SetUpList();
  ::SendMessageW(Stb_1->Hwnd(), WM_SIZE, 0, 0);
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepInWorkArea();
}

TdxDBGridQV& TFrm_JournalCap::List() const { return Dbg_Journal->As<TdxDBGridQV>(); }

// Columns take positions 0 to 11 in kColumns order, each at least 30 wide. The hidden order column
// comes last at position 12. Rows are grouped by the day column, newest day first. Within a day
// they sort by time, then by file order, both descending. For two captures in the same second, the
// one on the later journal line comes first.
grid::GridLayout TFrm_JournalCap::DesignLayout() {
  grid::GridLayout l;
  l.Bands.resize(1);
  int position = 0;
  for (const ColumnSpec& spec : kColumns) {
    grid::GridColumn c;
    c.Name = spec.name;
    c.FieldName = spec.field;
    c.Position = position++;
    c.Width = spec.width;
    c.MinWidth = 30;
    c.Alignment = spec.align;
    l.Columns.push_back(std::move(c));
  }
  auto column = [&](const wchar_t* name) -> grid::GridColumn& {
    return l.Columns[static_cast<size_t>(l.ColumnNamed(name))];
  };
  // Days newest first, and the captures of a day from the latest.
  grid::GridColumn& day = column(kDay);
  day.GroupByDay = true;
  day.GroupIndex = 0;
  day.Sort = grid::SortOrder::Descending;
  grid::GridColumn& time = column(kTime);
  time.Sort = grid::SortOrder::Descending;
  time.SortIndex = 0;
  // Times keep whole seconds: within one, the later line of the file first.
  grid::GridColumn order;
  order.Name = L"Dbg_JournalOrdre";
  order.FieldName = kJournalOrder;
  order.Position = position;
  order.Visible = false;
  order.Sort = grid::SortOrder::Descending;
  order.SortIndex = 1;
  l.Columns.push_back(std::move(order));
  // The file footer counts captures; ApplyTexts puts the count's words in, and DrawCell turns a
  // count of one into the singular text.
  column(kFile).FooterKind = grid::SummaryKind::Count;
  grid::GridColumn& bytes = column(kBytes);
  bytes.FooterKind = grid::SummaryKind::Sum;
  bytes.FooterFormat = kBytesPicture;
  // The share column's sums hold the formulas' average size of a capture.
  column(kShare).FooterKind = grid::SummaryKind::Sum;
  // The same count, byte sum and share sum for each day group as in the list's footer.
  grid::SummaryGroup totals;
  totals.Name = L"Totaux";
  totals.Items = {{kJournalFile, grid::SummaryKind::Count, L""},
                  {kJournalBytes, grid::SummaryKind::Sum, kBytesPicture},
                  {kJournalShare, grid::SummaryKind::Sum, L""}};
  l.SummaryGroups.push_back(std::move(totals));
  l.Options.ReadOnly = l.Options.RowSelect = l.Options.AutoWidth = true;
  l.Options.ShowFooter = l.Options.ShowRowFooter = l.Options.ShowGroupPanel = true;
  return l;
}

// Captions and the count's words, in the language in force.
void TFrm_JournalCap::ApplyTexts(grid::GridLayout& l) const {
  // A column is skipped when the layout has no column of that name, as in a layout read back from
  // the registry.
  for (const ColumnSpec& spec : kColumns) {
    const int c = l.ColumnNamed(spec.name);
    if (c >= 0) l.Columns[static_cast<size_t>(c)].Caption = LoadResString(spec.caption);
  }
  const std::wstring count = CountPicture(LoadResString(IDS_JOURNAL_COUNT));
  if (const int c = l.ColumnNamed(kFile); c >= 0) l.Columns[static_cast<size_t>(c)].FooterFormat = count;
  // Summary items are matched on the file field without regard to case; each one gets the count
  // picture.
  for (grid::SummaryGroup& g : l.SummaryGroups)
    for (grid::SummaryItem& item : g.Items)
      if (SameTextI(item.FieldName, kJournalFile)) item.Format = count;
}

// Megapixels of each capture, its share of its day's bytes, and the average
// size of a capture in the day's footer and the list's.
void TFrm_JournalCap::ApplyFormulas() {
  grid::QVFormules& f = List().QVAddOn.Formules;
  // With §0 in the text, the bytes picture is placed between the quoted words before and after it.
  // Without §0, the bare ",#0" is used.
  const std::wstring average = LoadResString(IDS_JOURNAL_AVERAGE);
  const size_t at = average.find(L"\u00A70");
  const std::wstring picture = at == std::wstring::npos
                                   ? std::wstring(kBytesPicture)
                                   : L"\"" + average.substr(0, at) + L"\"" + kBytesPicture + L"\"" + average.substr(at + 2) + L"\"";
  // Each formula runs from "field=" to FIN. Megapixels are width times height over 1000000, e.g.
  // 1920 × 1080 gives 2.0736. Share uses CALCPOIDS on the bytes.
  f.CellsFormules = {std::wstring(kJournalMpix) + L"=", L"POLKA", L"0.0", kJournalWidth, kJournalHeight, L"*",
                     L"1000000", L"/", L"FIN", std::wstring(kJournalShare) + L"=", L"CALCPOIDS", L"0.0", kJournalBytes,
                     L"FIN"};
  // In day and list footers, the share cell shows bytes divided by the file count. That is the
  // average size of a capture, shown with the picture above.
  const std::vector<std::wstring> averageBlock = {L"DIVISION", picture, kJournalBytes, kJournalFile, L"FIN"};
  f.SummaryGroupFormules = {L"00" + std::wstring(kJournalShare) + L"="};
  f.SummaryGroupFormules.insert(f.SummaryGroupFormules.end(), averageBlock.begin(), averageBlock.end());
  f.FooterFormules = {std::wstring(kJournalShare) + L"="};
  f.FooterFormules.insert(f.FooterFormules.end(), averageBlock.begin(), averageBlock.end());
  // Tells the list that its formulas were replaced.
  List().AddOnChanged();
}

void TFrm_JournalCap::SetUpList() {
  TdxDBGridQV& list = List();
  // The user's column layout is kept in the registry between openings of the dialog.
  list.QVAddOn.Advanced.AutoSaveToRegistry = true;
  list.Hooks.OwnerDraw = [this](const grid::CellFacts& f, grid::CellStyle& style) { DrawCell(f, style); };
  list.OnFocusedNodeChanged = [this] { Dbg_JournalChange(); };
  list.OnDblClick = [this] { Nbt_ShowClick(); };
  ApplyFormulas();
  grid::GridLayout l = DesignLayout();
  ApplyTexts(l);
  list.Bind(&Memd_Journal, std::move(l));
  Pan_Journal->As<TPanelDbg>().Connect(&list);
  // Opens every group level, so each day's captures show without a click.
  if (list.Tree() && list.Tree()->GroupCount() > 0) list.ExpandToLevel(list.Tree()->GroupCount());
  list.GoFirstRow();
  // Called directly, so that the Show button and the hint match the first row from the start.
  Dbg_JournalChange();
}

// Starts from the list's current layout, not the design one. The user's column order, widths and
// grouping are kept; only the captions, count words and formulas are replaced.
void TFrm_JournalCap::OnLanguageChanged() {
  if (!Dbg_Journal) return;  // at Build, before the controls are bound
  ApplyFormulas();
  grid::GridLayout l = List().Layout();
  ApplyTexts(l);
  List().ApplyLayout(l);
}

// Days and times apart, the day in words on its group line, and whether the
// file is there, in the language in force.
void TFrm_JournalCap::DrawCell(const grid::CellFacts& f, grid::CellStyle& style) const {
  const grid::GridTree* tree = List().Tree();
  const grid::GridLayout& l = List().Layout();
  // Cells without a tree, or outside the layout's columns, keep the grid's own text.
  if (!tree || f.column < 0 || static_cast<size_t>(f.column) >= l.Columns.size()) return;
  const std::wstring& name = l.Columns[static_cast<size_t>(f.column)].Name;
  if (f.kind == grid::CellKind::Data && f.record >= 0) {
    // Day and time come from the one date value, and a non-zero exists field means the file was
    // found at load time.
    const double when = Memd_Journal.Number(f.record, dateField_);
    const bool exists = Memd_Journal.Number(f.record, existsField_) != 0;
    if (name == kDay)
      style.text = DateToText(when);
    else if (name == kTime)
      style.text = TimeToText(when);
    else if (name == kExists)
      style.text = LoadResString(exists ? IDS_JOURNAL_PRESENT : IDS_JOURNAL_MISSING);
    else if (name == kBytes && !Memd_Journal.IsNullAt(f.record, bytesField_))
      bytesPicture_.FormatTo(Memd_Journal.Number(f.record, bytesField_), style.text);  // grouped as its totals
    // A capture whose file was missing when the list was read is drawn grey, except when it is
    // selected.
    if (!exists && !f.selected) style.fore = kMissingText;
    return;
  }
  // A count of one reads in the singular.
  if ((f.kind == grid::CellKind::Footer || f.kind == grid::CellKind::GroupFooter) && name == kFile && f.value == 1) {
    style.text = LoadResString(IDS_JOURNAL_COUNT_ONE);
    return;
  }
  // Beyond this point only group lines are handled. Other footers and other cell kinds keep their
  // text.
  if (f.kind != grid::CellKind::Group || f.row < 0) return;
  const grid::VisibleRow e = tree->Entry(f.row);
  const grid::GroupNode& g = tree->Group(e.Level, e.Index);
  // An empty group has no first row to take its day or state from, so its text is left as the grid
  // made it.
  if (g.Begin >= g.End) return;
  // The group's first row in sort order gives the value shown. Since rows within a day are grouped
  // by date, each of its rows shares the day.
  const int first = tree->OrderRow(g.Begin);
  std::wstring value;
  if (name == kDay && l.Columns[static_cast<size_t>(f.column)].GroupByDay) {
    DateTimeParts parts;
    if (!DecodeDateTime(Memd_Journal.Number(first, dateField_), parts)) return;
    value = FormatDatePicture(ProcessFormat().LongDateFormat, parts, DateTimeFormatOf(ProcessFormat()));
  } else if (name == kExists) {
    value = LoadResString(Memd_Journal.Number(first, existsField_) != 0 ? IDS_JOURNAL_PRESENT : IDS_JOURNAL_MISSING);
  } else {
    return;
  }
  grid::BuildGroupText(List().QVAddOn, f.groupCaption, value, style.text);
}

std::wstring TFrm_JournalCap::FocusedPath(bool* exists) const {
  if (exists) *exists = false;
  const grid::GridTree* tree = List().Tree();
  // -1 when there is no tree or a group line has the focus. Then the path is empty and *exists
  // stays false.
  const int row = tree && List().IsDataRowFocused() ? tree->FocusedRow() : -1;
  if (row < 0) return {};
  if (exists) *exists = Memd_Journal.Number(row, existsField_) != 0;
  return Memd_Journal.TextAt(row, Memd_Journal.FieldIndex(kJournalFolder)) +
         Memd_Journal.TextAt(row, Memd_Journal.FieldIndex(kJournalFile));
}

void TFrm_JournalCap::Dbg_JournalChange() {
  bool exists = false;
  const std::wstring path = FocusedPath(&exists);
  // Show is enabled only for a row whose file was there at load time. The status line shows the
  // path, or the dialog's caption when no data row is focused.
  Nbt_Show->SetEnabled(exists);
  ShowHint(path.empty() ? Caption() : path);
}

void TFrm_JournalCap::Nbt_ShowClick() {
  bool exists = false;
  const std::wstring path = FocusedPath(&exists);
  if (path.empty()) return;
  // The disk may have changed since the list was read.
  if (!exists || !FileExists(path)) {
    ::MessageBeep(MB_ICONWARNING);
    ShowHint(FillPlaceholders(LoadResString(IDS_JOURNAL_FILE_MISSING), path));
    return;
  }
  // Set before the modal result, so that ShowJournalCap finds it once the modal loop ends.
  chosen_ = path;
  SetModalResult(win::mrOk);
}

void TFrm_JournalCap::Nbt_CloseClick() { SetModalResult(win::mrCancel); }

bool TFrm_JournalCap::PreviewKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    // Escape is taken whatever control has the focus, and the dialog closes with Cancel.
    case VK_ESCAPE: Nbt_CloseClick(); return true;
    case VK_RETURN:
      // On a group line Enter stays the grid's; on a button it is the button's.
      if (msg.hwnd != Dbg_Journal->Hwnd() || !List().IsDataRowFocused()) return false;
      Nbt_ShowClick();
      return true;
    default: return false;
  }
}

LRESULT TFrm_JournalCap::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kFocusListMessage) {
    // Focus is retried up to 10 times, as the grid may not yet take it when the posted message
    // arrives.
    FocusControlRetry(Dbg_Journal, 10);
    return 0;
  }
  return Form::HandleMessage(msg, wp, lp);
}

bool ShowJournalCap(win::Form& owner, std::wstring& chosen, const std::wstring& file) {
  // Cleared first, so that a cancelled dialog leaves it empty.
  chosen.clear();
  bool ok = false;
  {
    // The dialog lives in its own block, so it is destroyed before ReturnToOwner runs.
    TFrm_JournalCap dlg(owner, file);
    ::PostMessageW(dlg.Hwnd(), kFocusListMessage, 0, 0);
    ok = win::ShowModal(dlg) == win::mrOk;
    // Copied only when the dialog ended with OK, which only Nbt_ShowClick sets.
    if (ok) chosen = dlg.Chosen();
  }
  ReturnToOwner(owner);
  return ok;
}

}  // namespace vexa
