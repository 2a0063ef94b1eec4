/*
 * A read-only list grid window over a MemTable. Bind builds a GridTree from the table and a layout
 * (the design, overlaid by the registry copy when auto-save is on), and Measure derives fonts,
 * line heights and column positions from that layout. Keys go first through
 * grid::TranslateKeyDown, which returns actions plus a leftover key for Navigate; the mouse drives
 * the filter bar, group panel, header sorting, moving and resizing, and line selection. Layout
 * changes copy Layout(), edit the copy and hand it to ApplyLayout. Rebuilt then recomputes
 * geometry and repaints, but waits while a BeginUpdate/EndUpdate bracket is open. FormulaSource
 * lets formulas read table values and tree sums, and every focus move goes through SetFocusChecked
 * so the owner can veto it.
 */
#include "grid/dxDBGridQV.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "core/ScopeGuard.h"
#include "core/FormatSettings.h"
#include "core/TextTools.h"
#include "core/grid/LayoutCodec.h"
#include "grid/GridPainting.h"
#include "grid/GridRegistry.h"
#include "grid/PanBtnDbgQV.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ResStrings.h"
#include "win/ControlKinds.h"
#include "win/Dpi.h"
#include "win/Form.h"

namespace vexa {

using grid::CellKind;
using grid::NodeKind;
using namespace gridpaint;

namespace {

// Window class name passed to CreateWnd.
constexpr wchar_t kClassName[] = L"TdxDBGridQV";
// Lines scrolled per wheel notch.
constexpr int kWheelRows = 3;
// Pixels the mouse must move, in either direction, before a press counts as a drag; below that, a
// header press sorts.
constexpr int kDragThreshold = 4;

// Registered once per process. Posting it lets the after-last-column handling run after the
// current key has been handled.
UINT AfterLastColumnMessage() {
  static const UINT msg = ::RegisterWindowMessageW(L"TdxDBGridQV.AfterLastColumn");
  return msg;
}

// The high bit of GetKeyState is set while the key is down.
bool Pressed(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

// Orders texts as the user's locale does, ignoring case.
class LocaleCollator final : public grid::Collator {
 public:
  int Compare(std::wstring_view a, std::wstring_view b) const override {
    // CompareStringW returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3);
    // subtracting CSTR_EQUAL maps these to -1, 0 and 1.
    return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) -
           CSTR_EQUAL;
  }
};

}  // namespace

// What the formulas read of the grid: the table's values and the tree's sums.
class TdxDBGridQV::FormulaSource final : public grid::FormulaValues {
 public:
  // Holds a reference to the grid that owns it, created in the grid's constructor, so it never
  // outlives the grid.
  explicit FormulaSource(const TdxDBGridQV& grid) : grid_(grid) {}

  bool HasColumn(std::wstring_view field) const override { return grid_.Layout().ColumnOfField(field) >= 0; }
  int GroupCount() const override { return grid_.tree_ ? grid_.tree_->GroupCount() : 0; }

  // Returns nothing for a null cell or an unknown field, the number for non-text fields, and the
  // parsed number for text fields; text that does not parse gives nothing.
  std::optional<double> CellValue(int record, std::wstring_view field) const override {
    const int f = Field(field);
    if (f < 0 || record < 0 || grid_.table_->IsNullAt(record, f)) return std::nullopt;
    if (grid_.table_->Field(f).Kind != FieldKind::Text) return grid_.table_->Number(record, f);
    double v = 0;
    return TextToFloat(grid_.table_->TextView(record, f), v) ? std::optional<double>(v) : std::nullopt;
  }

  // Only columns with a footer summary have a value; the rest give nothing.
  std::optional<double> FooterValue(std::wstring_view field) const override {
    const int column = grid_.Layout().ColumnOfField(field);
    if (column < 0 || grid_.Layout().Columns[static_cast<size_t>(column)].FooterKind == grid::SummaryKind::None)
      return std::nullopt;
    return grid_.tree_->FooterSummary(column);
  }

  // Finds the group of `row` at `level`, then the first summary item whose field name matches
  // case-insensitively, addressed by its group and item index.
  std::optional<double> GroupValue(int row, int level, std::wstring_view field) const override {
    const grid::GridTree* tree = grid_.tree_.get();
    if (!tree || row < 0 || row >= tree->VisibleCount()) return std::nullopt;
    // Up from the line to its group at `level`.
    int node = row;
    // Walks up through parents until a non-record line at `level` is found; reaching -1 means the
    // line has no group at that level.
    while (node >= 0 && !(tree->Entry(node).Kind != grid::NodeKind::Record && tree->Entry(node).Level == level))
      node = tree->ParentIndex(node);
    if (node < 0) return std::nullopt;
    const auto& groups = grid_.Layout().SummaryGroups;
    for (size_t g = 0; g < groups.size(); ++g)
      for (size_t i = 0; i < groups[g].Items.size(); ++i)
        if (SameTextI(groups[g].Items[i].FieldName, std::wstring(field)))
          return tree->Summary(node, static_cast<int>(g), static_cast<int>(i));
    return std::nullopt;
  }

  std::optional<std::wstring> NodeText(const grid::FormulaContext& cell, std::wstring_view field) const override {
    const int column = grid_.Layout().ColumnOfField(field);
    if (column < 0 || cell.row < 0) return std::nullopt;
    // The table's text: the cell as drawn would ask the formulas again.
    const int f = Field(field);
    // A group line has no record, so the search continues downward to the first line that has one.
    int record = cell.record;
    for (int i = cell.row; record < 0 && i < grid_.VisibleRowCount(); ++i) record = grid_.tree_->RecordRow(i);
    if (f < 0 || record < 0) return std::nullopt;
    return grid_.table_->TextAt(record, f);
  }

  bool FonctionExpression(std::wstring_view name, double& parameter) const override {
    // False when the owner set no handler.
    return grid_.FonctionExpression && grid_.FonctionExpression(std::wstring(name), parameter);
  }

 private:
  int Field(std::wstring_view field) const {
    // -1 when no table is bound.
    return grid_.table_ ? grid_.table_->FieldIndex(std::wstring(field)) : -1;
  }
  const TdxDBGridQV& grid_;
};

TdxDBGridQV::TdxDBGridQV() : formulaSource_(std::make_unique<FormulaSource>(*this)), fonts_(std::make_unique<Fonts>()) {}

// Unbinds the button panel so it keeps no pointer to this grid.
TdxDBGridQV::~TdxDBGridQV() {
  if (ButtonsPanel) ButtonsPanel->Connect(nullptr);
}

bool TdxDBGridQV::Create(HWND parent, int x, int y, int w, int h, int id) {
  if (!CreateWnd(kClassName, WS_EX_CLIENTEDGE, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, L"", x, y,
                 w, h, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id))))
    return false;
  // The window's real DPI replaces the default used before the window existed.
  dpi_ = win::WindowDpi(Hwnd());
  // WM_SIZE during creation made the fonts at 96 DPI.
  fonts_ = std::make_unique<Fonts>();
  // Recreates the fonts and geometry at that DPI.
  Measure();
  return true;
}

// Dropping the fonts makes Measure rebuild them at the new DPI, because it creates fonts only when
// the normal one is null.
void TdxDBGridQV::DpiChanged(int newDpi) {
  dpi_ = newDpi;
  fonts_ = std::make_unique<Fonts>();
  Measure();
  Invalidate();
}

// Fonts are dropped for the same reason as in DpiChanged, so Measure rebuilds them with the new
// face and size.
void TdxDBGridQV::SetFont(const std::wstring& face, int points) {
  fontFace_ = face;
  fontPoints_ = points;
  fonts_ = std::make_unique<Fonts>();
  Measure();
  Invalidate();
}

// ----------------------------------------------------------------- binding

void TdxDBGridQV::Bind(MemTable* table, grid::GridLayout layout) {
  // The tree is dropped first, so Layout() returns design_ until a new tree exists.
  tree_.reset();
  table_ = table;
  layout.Normalize();
  // design_ keeps the layout before the registry overlay; LoadCustomLayoutNamed builds stored
  // layouts on top of it.
  design_ = layout;
  // The registry copy is read only when auto-save is on and SetIdentity has set the path.
  if (QVAddOn.Advanced.AutoSaveToRegistry && !registryPath_.empty()) {
    const grid::NameValues stored = grid::ReadRegistryValues(registryPath_);
    if (!stored.empty()) grid::DecodeLayout(stored, layout);
  }
  // Group footers show the summary groups as soon as there are some.
  if (!layout.SummaryGroups.empty()) layout.Options.ShowRowFooter = true;
  // The collator is created once and kept across later binds.
  if (!collator_) collator_ = std::make_unique<LocaleCollator>();
  // With no table, or an inactive one, there is no tree and the grid shows design_ with no lines.
  if (table_ && table_->Active()) tree_ = std::make_unique<grid::GridTree>(*table_, std::move(layout), collator_.get());
  focusedColumn_ = -1;
  top_ = hscroll_ = 0;
  // Resolve runs before Rebuilt because it reads the column field names of the layout just bound.
  Resolve();
  Rebuilt();
  ApplySelectionRule();
}

const grid::GridLayout& TdxDBGridQV::Layout() const { return tree_ ? tree_->Layout() : design_; }

// Without a tree the layout only replaces design_, which Layout() returns until the next Bind.
void TdxDBGridQV::ApplyLayout(const grid::GridLayout& layout) {
  if (!tree_) {
    design_ = layout;
    return;
  }
  // The focused line is brought back into view after the rebuild.
  const int focused = FocusedNode();
  const bool columnsChanged = layout.Columns.size() != tree_->Layout().Columns.size();
  tree_->SetLayout(layout);
  // Add-on resolution and the formula hook are rebuilt only when the number of columns changes.
  if (columnsChanged) Resolve();
  Rebuilt();
  if (focused >= 0) ScrollIntoView(FocusedNode());
}

// To be called after QVAddOn has been edited: the add-on is resolved again and the grid repainted.
void TdxDBGridQV::AddOnChanged() {
  Resolve();
  Invalidate();
}

bool TdxDBGridQV::ShowRowFooter() const { return Layout().Options.ShowRowFooter; }

void TdxDBGridQV::SetShowRowFooter(bool on) {
  // Edits a copy of the layout and applies it, like every layout change.
  grid::GridLayout l = Layout();
  l.Options.ShowRowFooter = on;
  ApplyLayout(l);
}

void TdxDBGridQV::Resolve() {
  std::vector<std::wstring> fields;
  for (const auto& c : Layout().Columns) fields.push_back(c.FieldName);
  // System colours are looked up through GetSysColor by their index.
  resolved_ = grid::ResolveAddOn(QVAddOn, fields, [](int index) { return ::GetSysColor(index); });
  auto formulas = std::make_shared<const grid::FormulaSet>(QVAddOn);
  // The formula hook is set only when the add-on has formulas; otherwise it is null.
  Hooks.ApplyFormula = formulas->Empty() ? nullptr : grid::MakeFormulaHook(std::move(formulas), *formulaSource_);
}

void TdxDBGridQV::SetIdentity(const std::wstring& exeName, const std::vector<std::wstring>& parents,
                              const std::wstring& name) {
  exeName_ = exeName;
  parents_ = parents;
  name_ = name;
  // Bind reads a stored layout, and SaveLayoutToRegistry writes one, only after this path is set.
  registryPath_ = grid::GridRegistryPath(exeName_, parents_, name_);
  // Printed lists go to "Pdf" beside the program; its absence is no error here.
  const std::wstring pdf = AppFolder + L"Pdf";
  // Creates the Pdf folder when it is missing; the folder is set in the add-on either way.
  if (!FolderExists(pdf)) ForceFolders(pdf);
  QVAddOn.Advanced.PdfPath = pdf;
}

void TdxDBGridQV::SaveLayoutToRegistry() const {
  // Without a tree or a registry path nothing is written.
  if (tree_ && !registryPath_.empty()) grid::WriteRegistryValues(registryPath_, grid::EncodeLayout(tree_->Layout()));
}

void TdxDBGridQV::SaveOnDestroy() {
  // Called on WM_DESTROY.
  if (QVAddOn.Advanced.AutoSaveToRegistry) SaveLayoutToRegistry();
}

// After the tree or the layout changed: geometry, scroll range, picture.
void TdxDBGridQV::Rebuilt() {
  if (updateDepth_ > 0) return;  // EndUpdate does it once
  Measure();
  ScrollTo(top_);
  Invalidate();
}

void TdxDBGridQV::BeginUpdate() {
  // Nested brackets are counted; the tree's own update starts only at the outermost BeginUpdate.
  if (updateDepth_++ == 0 && tree_) tree_->BeginUpdate();
}

void TdxDBGridQV::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (updateDepth_ == 0) return;
  // Only the outermost EndUpdate goes on: Begin, Begin, End leaves the depth at 1 and does
  // nothing, and the second End rebuilds once.
  if (--updateDepth_ > 0) return;
  if (tree_ && tree_->Updating()) tree_->EndUpdate();
  Rebuilt();
}

// ---------------------------------------------------------------- geometry

void TdxDBGridQV::Measure() {
  auto scale = [this](int units) { return win::ScaleToDpi(units, dpi_); };
  // Fonts are created here only when missing; resetting fonts_ elsewhere is how new fonts are
  // requested.
  if (!fonts_->normal) {
    LOGFONTW lf{};
    // Points to pixels, made negative to ask for character height: 9 pt at 144 DPI gives
    // -MulDiv(9, 144, 72) = -18.
    lf.lfHeight = -::MulDiv(fontPoints_, dpi_, 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    wcsncpy_s(lf.lfFaceName, LF_FACESIZE, fontFace_.c_str(), _TRUNCATE);
    fonts_->normal.reset(::CreateFontIndirectW(&lf));
    lf.lfWeight = FW_BOLD;
    fonts_->bold.reset(::CreateFontIndirectW(&lf));
  }
  int textH = 13, cellH = 13;
  if (Hwnd()) {
    win::WindowDC dc(Hwnd());
    TEXTMETRICW tm{};
    // Heights come from the bold font, so bold text fits in a line.
    win::SelectObjectScope font(dc.get(), fonts_->bold.get());
    ::GetTextMetricsW(dc.get(), &tm);
    textH = cellH = tm.tmHeight;
    // A hook font larger than the grid's raises only the cell height; the header still follows the
    // grid font.
    if (HookFontPoints > fontPoints_) {
      ::SelectObject(dc.get(), FontFor(HookFontPoints, true));
      ::GetTextMetricsW(dc.get(), &tm);
      cellH = std::max(cellH, static_cast<int>(tm.tmHeight));
    }
  }
  // A line is the cell text height plus 5 design pixels, scaled; previews add previewH_ under
  // record lines.
  rowH_ = cellH + scale(5);
  headerH_ = textH + scale(7);
  indent_ = scale(16);
  const grid::GridLayout& l = Layout();
  int visibleBands = 0;
  bool bandCaptions = false;
  for (const auto& b : l.Bands)
    if (b.Visible) {
      ++visibleBands;
      bandCaptions = bandCaptions || !b.Caption.empty();
    }
  // A band row is shown only when more than one band is visible or a visible band has a caption.
  bandH_ = visibleBands > 1 || bandCaptions ? headerH_ : 0;
  footerH_ = l.Options.ShowFooter ? rowH_ + scale(4) : 0;
  groupPanelH_ = l.Options.ShowGroupPanel ? headerH_ + scale(14) : 0;
  previewH_ = l.Options.ShowPreview && !l.Options.PreviewField.empty() ? textH + scale(4) : 0;

  // Columns: design widths at this DPI, or shared out over the client when
  // the grid fits its columns to its width.
  // A grouping column shows in the group panel and on its group lines, not as a column.
  displayOrder_ = l.DisplayOrder();
  // Grouping columns are removed, so they keep columnX_ at -1 and hit tests and tab stops skip
  // them.
  std::erase_if(displayOrder_, [&](int c) { return l.Columns[static_cast<size_t>(c)].GroupIndex >= 0; });
  const std::vector<int>& order = displayOrder_;
  // -1 marks a column that is not displayed.
  columnX_.assign(l.Columns.size(), -1);
  columnW_.assign(l.Columns.size(), 0);
  RECT rc{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &rc);
  // Width left for columns after the indent of the grouping levels.
  const int room = std::max(0, static_cast<int>(rc.right) - DataLeft());
  int designTotal = 0;
  for (int c : order) designTotal += l.Columns[static_cast<size_t>(c)].Width;
  int x = DataLeft(), used = 0, designUsed = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& col = l.Columns[static_cast<size_t>(order[i])];
    int w = scale(col.Width);
    // Widths follow cumulative shares of the room. With room 300 and design widths 100 and 200,
    // the first ends at MulDiv(300, 100, 300) = 100 and the last takes 300 - 100 = 200; MinWidth
    // can push a column wider.
    if (l.Options.AutoWidth && designTotal > 0) {
      designUsed += col.Width;
      // The last column takes what rounding left, so the row ends at the edge.
      const int end = i + 1 == order.size() ? room : ::MulDiv(room, designUsed, designTotal);
      w = std::max(scale(col.MinWidth), end - used);
    }
    columnX_[static_cast<size_t>(order[i])] = x;
    columnW_[static_cast<size_t>(order[i])] = w;
    x += w;
    used += w;
  }
  // Right edge of the last column, used as the horizontal scroll range.
  contentW_ = x;
  UpdateScrollBars();
}

// One indent per grouping level: two groups at an indent of 16 give 32.
int TdxDBGridQV::DataLeft() const { return (tree_ ? tree_->GroupCount() : 0) * indent_; }

int TdxDBGridQV::ColumnLeft(int column) const {
  return column >= 0 && static_cast<size_t>(column) < columnX_.size() ? columnX_[static_cast<size_t>(column)] : -1;
}

int TdxDBGridQV::RowHeight(int node) const {
  if (!tree_) return rowH_;
  // Only record lines carry the preview height.
  return tree_->Entry(node).Kind == NodeKind::Record ? rowH_ + previewH_ : rowH_;
}

// Areas from top to bottom: group panel, bands, header, data, filter bar and footer. The filter
// bar is one line high and appears only with a filter; the max() calls keep the filter bar and
// footer from rising above the data in a short window.
TdxDBGridQV::Areas TdxDBGridQV::ClientAreas() const {
  RECT rc{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &rc);
  const int dataTop = groupPanelH_ + bandH_ + headerH_;
  const int filterH = Layout().Filter.Empty() ? 0 : rowH_;
  const int footerTop = std::max(dataTop, static_cast<int>(rc.bottom) - footerH_);
  const int filterTop = std::max(dataTop, footerTop - filterH);
  return {groupPanelH_, dataTop - headerH_, dataTop, filterTop, filterTop, footerTop, static_cast<int>(rc.bottom),
          static_cast<int>(rc.right)};
}

int TdxDBGridQV::VisibleRowCount() const { return tree_ ? tree_->VisibleCount() : 0; }

// Counts only lines that fit entirely above the data bottom, starting from top_.
int TdxDBGridQV::RowsInView() const {
  if (!Hwnd()) return 0;
  const Areas a = ClientAreas();
  int rows = 0;
  for (int y = a.dataTop, i = top_; i < VisibleRowCount() && y + RowHeight(i) <= a.dataBottom; y += RowHeight(i), ++i)
    ++rows;
  return rows;
}

void TdxDBGridQV::UpdateScrollBars() {
  if (!Hwnd()) return;
  const Areas a = ClientAreas();
  const int count = VisibleRowCount();
  // The page size counts lines at record height, preview included.
  const int page = std::max(1, (a.dataBottom - a.dataTop) / std::max(1, rowH_ + previewH_));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // SIF_DISABLENOSCROLL keeps the vertical bar visible but disabled when everything fits; the
  // horizontal bar is set without it.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(page);
  si.nPos = top_;
  ::SetScrollInfo(Hwnd(), SB_VERT, &si, TRUE);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = std::max(0, contentW_ - 1);
  si.nPage = static_cast<UINT>(std::max(1, a.right));
  si.nPos = hscroll_;
  ::SetScrollInfo(Hwnd(), SB_HORZ, &si, TRUE);
}

void TdxDBGridQV::ScrollTo(int top) {
  const int count = VisibleRowCount();
  // The last page stays full: no empty space under the last line.
  int lastTop = count;
  // Without a window lastTop stays at the line count.
  if (Hwnd()) {
    const Areas a = ClientAreas();
    int room = a.dataBottom - a.dataTop;
    while (lastTop > 0 && room - RowHeight(lastTop - 1) >= 0) room -= RowHeight(--lastTop);
  }
  top_ = std::clamp(top, 0, std::max(0, lastTop));
  if (Hwnd()) {
    const Areas a = ClientAreas();
    // Horizontal scroll is clamped to the content width beyond the client width.
    hscroll_ = std::clamp(hscroll_, 0, std::max(0, contentW_ - a.right));
  }
  UpdateScrollBars();
  Invalidate();
}

// A line above the view becomes the top line; a line below it becomes the last full line.
void TdxDBGridQV::ScrollIntoView(int node) {
  if (node < 0) return;
  if (node < top_) {
    ScrollTo(node);
    return;
  }
  const int inView = std::max(1, RowsInView());
  if (node >= top_ + inView) ScrollTo(node - inView + 1);
}

void TdxDBGridQV::Invalidate() {
  // Suppressed during an update bracket; EndUpdate's Rebuilt repaints once.
  if (Hwnd() && updateDepth_ == 0) ::InvalidateRect(Hwnd(), nullptr, FALSE);
}

// Walks the line heights from top_, since preview heights make lines unequal.
int TdxDBGridQV::HitRow(int y) const {
  const Areas a = ClientAreas();
  if (y < a.dataTop || y >= a.dataBottom) return -1;
  for (int top = a.dataTop, i = top_; i < VisibleRowCount() && top < a.dataBottom; top += RowHeight(i), ++i)
    if (y < top + RowHeight(i)) return i;
  return -1;
}

int TdxDBGridQV::HitColumn(int x) const {
  // Works in content coordinates by adding the horizontal scroll.
  const int cx = x + hscroll_;
  for (size_t c = 0; c < columnX_.size(); ++c)
    if (columnX_[c] >= 0 && cx >= columnX_[c] && cx < columnX_[c] + columnW_[c]) return static_cast<int>(c);
  return -1;
}

// Matches within 3 design pixels of a displayed column's right edge, in the header only.
int TdxDBGridQV::HitHeaderEdge(int x, int y) const {
  if (!InHeader(y)) return -1;
  const int cx = x + hscroll_, slack = win::ScaleToDpi(3, dpi_);
  for (size_t c = 0; c < columnX_.size(); ++c)
    if (columnX_[c] >= 0 && std::abs(cx - (columnX_[c] + columnW_[c])) <= slack) return static_cast<int>(c);
  return -1;
}

bool TdxDBGridQV::InHeader(int y) const {
  const Areas a = ClientAreas();
  return y >= a.headerTop && y < a.dataTop;
}

bool TdxDBGridQV::InGroupPanel(int y) const { return y >= 0 && y < groupPanelH_; }

RECT TdxDBGridQV::GroupPanelRect() const {
  const Areas a = ClientAreas();
  return RECT{0, 0, a.right, groupPanelH_};
}

// The buttons of the grouping columns step down to the right, level by level.
int TdxDBGridQV::HitGroupButton(int x, int y) const {
  // Buttons are as wide as their caption in the normal font plus 16 design pixels, with gaps of 8;
  // the text is measured again on each call.
  if (!tree_ || !InGroupPanel(y)) return -1;
  const std::vector<int> groups = Layout().GroupColumns();
  win::WindowDC dc(Hwnd());
  win::SelectObjectScope font(dc.get(), fonts_->normal.get());
  int left = win::ScaleToDpi(6, dpi_);
  for (int g : groups) {
    const std::wstring& caption = Layout().Columns[static_cast<size_t>(g)].Caption;
    SIZE sz{};
    ::GetTextExtentPoint32W(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &sz);
    const int w = sz.cx + win::ScaleToDpi(16, dpi_);
    if (x >= left && x < left + w) return g;
    left += w + win::ScaleToDpi(8, dpi_);
  }
  return -1;
}

// Empty for lines above top_ or starting below the data area; the bottom is clipped to the data
// area.
RECT TdxDBGridQV::RowRect(int node) const {
  const Areas a = ClientAreas();
  if (node < top_) return RECT{};
  int top = a.dataTop;
  for (int i = top_; i < node && top < a.dataBottom; ++i) top += RowHeight(i);
  if (top >= a.dataBottom) return RECT{};
  return RECT{0, top, a.right, std::min(a.dataBottom, top + RowHeight(node))};
}

RECT TdxDBGridQV::CellRect(int node, int column) const {
  RECT r = RowRect(node);
  if (IsRectEmpty(&r) || ColumnLeft(column) < 0) return RECT{};
  r.left = ColumnLeft(column) - hscroll_;
  r.right = r.left + columnW_[static_cast<size_t>(column)];
  // A cell is one line high; the preview under a record lies outside it.
  r.bottom = r.top + rowH_;
  return r;
}

RECT TdxDBGridQV::HeaderRect(int column) const {
  const Areas a = ClientAreas();
  if (ColumnLeft(column) < 0) return RECT{};
  const int left = ColumnLeft(column) - hscroll_;
  return RECT{left, a.headerTop, left + columnW_[static_cast<size_t>(column)], a.dataTop};
}

RECT TdxDBGridQV::FooterRect(int column) const {
  const Areas a = ClientAreas();
  // Empty when the footer is hidden or the column is not displayed.
  if (!footerH_ || ColumnLeft(column) < 0) return RECT{};
  const int left = ColumnLeft(column) - hscroll_;
  return RECT{left, a.footerTop, left + columnW_[static_cast<size_t>(column)], a.bottom};
}

RECT TdxDBGridQV::FilterBarRect() const {
  const Areas a = ClientAreas();
  return RECT{0, a.filterTop, a.right, a.footerTop};
}

int TdxDBGridQV::ColumnWidth(int column) const {
  return column >= 0 && static_cast<size_t>(column) < columnW_.size() ? columnW_[static_cast<size_t>(column)] : 0;
}

std::wstring TdxDBGridQV::ColumnCaption(int column) const {
  const auto& cols = Layout().Columns;
  return column >= 0 && static_cast<size_t>(column) < cols.size() ? cols[static_cast<size_t>(column)].Caption
                                                                    : std::wstring();
}

// Tab stops are the displayed, non-grouping columns in display order.
std::vector<int> TdxDBGridQV::TabStopColumns() const { return displayOrder_; }

// ------------------------------------------------------------ focus and keys

bool TdxDBGridQV::Ready() const {
  // Focus and row operations need a browsing, active table and at least one visible line.
  return table_ && table_->Active() && table_->State() == TableState::Browse && tree_ && tree_->VisibleCount() > 0;
}

int TdxDBGridQV::FocusedNode() const { return tree_ ? tree_->FocusedIndex() : -1; }

void TdxDBGridQV::SetFocusedNode(int node) { MoveFocus(node, false, false); }

bool TdxDBGridQV::IsDataRowFocused() const {
  return tree_ && tree_->FocusedIndex() >= 0 && tree_->Entry(tree_->FocusedIndex()).Kind == NodeKind::Record;
}

// The focus moves only when the owner lets a data row go.
bool TdxDBGridQV::SetFocusChecked(int node) {
  const int old = tree_->FocusedIndex();
  if (node == old) return true;
  // The owner is asked only when the line being left is a data row; leaving a group line is never
  // refused.
  if (OnChangingNode && IsDataRowFocused() && !OnChangingNode(old, node)) return false;
  tree_->SetFocusedIndex(node);
  return true;
}

// Moves the focus and updates the selection and the shift anchor; a refused move changes nothing.
void TdxDBGridQV::MoveFocus(int node, bool extend, bool keepSelection) {
  if (!tree_ || VisibleRowCount() == 0) return;
  // Out-of-range targets are clamped: -1 becomes 0, and past the end becomes the last line.
  node = std::clamp(node, 0, VisibleRowCount() - 1);
  const int old = tree_->FocusedIndex();
  if (!SetFocusChecked(node)) return;
  if (Layout().Options.MultiSelect && !keepSelection) {
    if (extend && anchor_ >= 0) {
      tree_->ClearSelection();
      tree_->SelectRange(std::min(anchor_, node), std::max(anchor_, node), true);
    } else {
      tree_->ClearSelection();
      tree_->Select(node, true);
      anchor_ = node;
    }
    ApplySelectionRule();
    if (OnSelectionChanged) OnSelectionChanged();
  } else if (!extend) {
    // Without multi-select, only moves without shift set the anchor.
    anchor_ = node;
  }
  ScrollIntoView(node);
  Invalidate();
  // Raised only when the focused line actually changed.
  if (node != old && OnFocusedNodeChanged) OnFocusedNodeChanged();
}

void TdxDBGridQV::SetFocusedColumn(int column) {
  if (column == focusedColumn_) return;
  // Like line focus, a column change is offered to the owner only while a data row is focused.
  if (OnChangingColumn && IsDataRowFocused() && !OnChangingColumn(focusedColumn_, column)) return;
  focusedColumn_ = column;
  // Keep the focused cell in sight.
  const Areas a = ClientAreas();
  const int left = ColumnLeft(column), right = left + ColumnWidth(column);
  if (left >= 0) {
    // Scrolls left so the column starts just right of the group indent, or right so its end is in
    // view.
    if (left - DataLeft() < hscroll_) hscroll_ = std::max(0, left - DataLeft());
    if (right > hscroll_ + a.right) hscroll_ = right - a.right;
    UpdateScrollBars();
  }
  Invalidate();
}

void TdxDBGridQV::ApplySelectionRule() {
  if (!tree_ || !Layout().Options.MultiSelect) return;
  // Only selected groups can fall to the rule; without any there is nothing to walk.
  if (tree_->SelectedGroupCount() == 0) return;
  std::vector<int> nodes;
  int records = 0;
  for (int i = 0; i < VisibleRowCount(); ++i)
    if (tree_->IsSelected(i)) {
      nodes.push_back(i);
      records += tree_->Entry(i).Kind == NodeKind::Record;
    }
  // Records of collapsed groups count too, though no line shows them.
  const size_t hidden = static_cast<size_t>(std::max(0, tree_->SelectedRowCount() - records));
  // One flag per selected visible line plus one per hidden selected record. The hidden entries
  // stay false from value-initialisation and so count as records; the + 1 keeps the allocation
  // non-empty. With a selected group, a selected record and 5 selected records in all, the span
  // has 2 + 4 = 6 entries.
  const auto isGroup = std::make_unique<bool[]>(nodes.size() + hidden + 1);
  for (size_t i = 0; i < nodes.size(); ++i) isGroup[i] = tree_->Entry(nodes[i]).Kind == NodeKind::Group;
  const grid::SelectionRuleResult r = grid::ApplySelectionRule(
      std::span<const bool>(isGroup.get(), nodes.size() + hidden), true, QVAddOn.Advanced);
  for (size_t d : r.deselect)
    if (d < nodes.size()) tree_->Select(nodes[d], false);
  Invalidate();
}

// A snapshot of the grid's state for the key rules to decide on.
grid::KeyFacts TdxDBGridQV::KeyFactsNow() const {
  grid::KeyFacts k;
  k.ready = Ready();
  k.editingMode = DataOptions.Editing;
  k.enterShowEditor = DataOptions.EnterShowEditor;
  k.enterThrough = DataOptions.EnterThrough;
  k.multiSelect = Layout().Options.MultiSelect;
  const std::vector<int> stops = TabStopColumns();
  k.focusedOnLastTabStop = !stops.empty() && focusedColumn_ == stops.back();
  k.focusedIsData = IsDataRowFocused();
  const int focused = FocusedNode();
  if (tree_ && focused >= 0) {
    k.focusedSelected = tree_->IsSelected(focused);
    const int selected = tree_->SelectedRowCount() + tree_->SelectedGroupCount();
    k.selectedCount = selected;
    // True when something besides the focused line is selected: a focused, selected line with a
    // count of 1 gives false.
    k.otherRowSelected = selected > (k.focusedSelected ? 1 : 0);
  }
  k.hasOnPressKeyF4 = static_cast<bool>(OnPressKeyF4);
  k.focusedColumn = focusedColumn_;
  if (focusedColumn_ >= 0 && static_cast<size_t>(focusedColumn_) < Layout().Columns.size())
    k.focusedFieldName = Layout().Columns[static_cast<size_t>(focusedColumn_)].FieldName;
  k.tableEditing = table_ && (table_->State() == TableState::Edit || table_->State() == TableState::Insert);
  k.filterActive = !Layout().Filter.Empty();
  k.filterText = Layout().Filter.Text;
  return k;
}

void TdxDBGridQV::KeyDown(WPARAM vk) {
  PressKey({static_cast<std::uint16_t>(vk), Pressed(VK_CONTROL), Pressed(VK_SHIFT), Pressed(VK_MENU)});
}

// Rules first, then their actions, then the key they left to Navigate, then the selection rule
// unless the rules held it back.
void TdxDBGridQV::PressKey(grid::KeyStroke stroke) {
  if (!tree_) return;
  const grid::KeyFacts facts = KeyFactsNow();
  const grid::KeyResult r = grid::TranslateKeyDown(stroke, facts, QVAddOn.Advanced);
  // Read once, so every action applies to the line focused when the key arrived.
  const int focused = FocusedNode();
  for (grid::KeyAction action : r.actions) {
    switch (action) {
      // Posted, not called, so it runs after this key has been handled.
      case grid::KeyAction::PostAfterLastColumn: ::PostMessageW(Hwnd(), AfterLastColumnMessage(), 0, 0); break;
      case grid::KeyAction::FocusFirstTabStopColumn: {
        const std::vector<int> stops = TabStopColumns();
        if (!stops.empty()) SetFocusedColumn(stops.front());
        break;
      }
      case grid::KeyAction::ShowEditor: break;  // no in-place editor: the lists are read-only
      case grid::KeyAction::SelectFocused:
        // Selects only when the owner's OnCanNodeSelected, if set, allows it.
        if (focused >= 0 && (!OnCanNodeSelected || OnCanNodeSelected(focused))) tree_->Select(focused, true);
        break;
      case grid::KeyAction::DeselectFocused:
        if (focused >= 0) tree_->Select(focused, false);
        break;
      case grid::KeyAction::SelectGroupDetail:
      case grid::KeyAction::DeselectGroupDetail: {
        int group = focused;
        // From a record, the group is its parent.
        if (group >= 0 && tree_->Entry(group).Kind != NodeKind::Group) group = tree_->ParentIndex(group);
        if (group >= 0) tree_->SelectGroupRecords(group, action == grid::KeyAction::SelectGroupDetail);
        break;
      }
      case grid::KeyAction::RaiseOnPressKeyF4:
        if (OnPressKeyF4) OnPressKeyF4(r.f4Column, r.f4FieldName);
        break;
      case grid::KeyAction::ClearFilter: ClearFilter(); break;
    }
  }
  if (!r.actions.empty()) Invalidate();
  // A zero key means the rules consumed the key.
  if (r.stroke.vk) Navigate(r.stroke);
  if (!r.holdSelectionRule && !r.actions.empty()) ApplySelectionRule();
}

// The grid's own moves, on the key the rules left.
void TdxDBGridQV::Navigate(grid::KeyStroke s) {
  const int count = VisibleRowCount();
  if (count == 0) return;
  const int focused = std::max(0, FocusedNode());
  // Ctrl with multi-select moves the focus and leaves the selection as it is.
  const bool keep = s.ctrl && Layout().Options.MultiSelect;
  // A page is one line less than the lines in view, so one line stays visible: 10 in view step 9.
  const int page = std::max(1, RowsInView() - 1);
  // Every line move ends the type-ahead search.
  auto go = [&](int node) {
    search_.clear();
    MoveFocus(node, s.shift, keep);
  };
  const std::vector<int> stops = TabStopColumns();
  // From an unknown column, a forward step lands on the first tab stop and a backward step on the
  // last; false past either end.
  auto stepColumn = [&](int delta) {
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), focusedColumn_);
    int at = it == stops.end() ? (delta > 0 ? -1 : static_cast<int>(stops.size())) : static_cast<int>(it - stops.begin());
    at += delta;
    if (at < 0 || at >= static_cast<int>(stops.size())) return false;
    SetFocusedColumn(stops[static_cast<size_t>(at)]);
    return true;
  };
  switch (s.vk) {
    case VK_UP: go(focused - 1); break;
    case VK_DOWN: go(focused + 1); break;
    case VK_PRIOR: go(focused - page); break;
    case VK_NEXT: go(focused + page); break;
    case VK_HOME:
      // Ctrl, row-select mode or having no columns sends Home to the first line; otherwise Home
      // goes to the first column.
      if (s.ctrl || stops.empty() || Layout().Options.RowSelect) go(0);
      else SetFocusedColumn(stops.front());
      break;
    case VK_END:
      if (s.ctrl || stops.empty() || Layout().Options.RowSelect) go(count - 1);
      else SetFocusedColumn(stops.back());
      break;
    case VK_LEFT:
    case VK_SUBTRACT:
      // Left collapses an open group, else steps back a column, else goes to the parent group.
      if (tree_->Entry(focused).Kind == NodeKind::Group && tree_->IsExpanded(focused)) {
        tree_->Collapse(focused);
        Rebuilt();
      } else if (s.vk == VK_LEFT && !Layout().Options.RowSelect && stepColumn(-1)) {
      } else if (tree_->ParentIndex(focused) >= 0) {
        go(tree_->ParentIndex(focused));
      }
      break;
    case VK_RIGHT:
    case VK_ADD:
      // Right opens a closed group, else steps forward a column.
      if (tree_->Entry(focused).Kind == NodeKind::Group && !tree_->IsExpanded(focused)) {
        tree_->Expand(focused);
        Rebuilt();
      } else if (s.vk == VK_RIGHT && !Layout().Options.RowSelect) {
        stepColumn(1);
      }
      break;
    case VK_TAB:
      // Past the last column, the next line's first one.
      if (!stepColumn(s.shift ? -1 : 1) && !stops.empty()) {
        const int next = s.shift ? focused - 1 : focused + 1;
        if (next >= 0 && next < count) {
          go(next);
          // The column wraps to the first, or with shift to the last, on the line reached.
          SetFocusedColumn(s.shift ? stops.back() : stops.front());
        }
      }
      break;
    case VK_SPACE:
      // Ctrl+Space toggles the focused line's selection.
      if (Layout().Options.MultiSelect && s.ctrl) {
        tree_->Select(focused, !tree_->IsSelected(focused));
        ApplySelectionRule();
        if (OnSelectionChanged) OnSelectionChanged();
      }
      break;
    case VK_ESCAPE: search_.clear(); break;
    default: break;
  }
}

// Typing searches the focused column (or the first one) for a text that
// starts with what was typed, ignoring case.
void TdxDBGridQV::Char(wchar_t ch) {
  if (!tree_ || !table_) return;
  // Backspace shortens the search; other control characters are ignored.
  if (ch == L'\b') {
    if (search_.empty()) return;
    search_.pop_back();
  } else if (ch >= L' ') {
    search_.push_back(ch);
  } else {
    return;
  }
  if (search_.empty()) return;
  int column = focusedColumn_;
  // Without a focused column, the first sorted displayed column is searched, else the first
  // displayed one.
  if (column < 0 && !displayOrder_.empty()) {
    column = displayOrder_.front();
    for (int c : displayOrder_)
      if (Layout().Columns[static_cast<size_t>(c)].Sort != grid::SortOrder::None) {
        column = c;
        break;
      }
  }
  if (column < 0) return;
  const int field = table_->FieldIndex(Layout().Columns[static_cast<size_t>(column)].FieldName);
  if (field < 0) return;
  const int found = tree_->SearchPrefix(field, search_);
  if (found < 0) {
    search_.pop_back();  // the typed character matches nothing: it is dropped
    ::MessageBeep(MB_OK);
    return;
  }
  Rebuilt();
  // The search text is kept across the focus move, so the next character extends the prefix.
  const std::wstring kept = search_;
  MoveFocus(found, false, false);
  search_ = kept;
}

// Filters the column on `value`, keeping (Equals) or hiding (NotEquals) it.
void TdxDBGridQV::FilterOnValue(int column, const std::wstring& value, bool keep) {
  if (!tree_ || column < 0 || static_cast<size_t>(column) >= Layout().Columns.size()) return;
  grid::GridLayout l = Layout();
  // An inactive filter is replaced by an empty one instead of being extended.
  if (!l.Filter.Active) l.Filter = grid::GridFilter{};
  // Conditions on one field are alternatives: the new one takes their place.
  const std::wstring& field = l.Columns[static_cast<size_t>(column)].FieldName;
  std::erase_if(l.Filter.Conditions, [&](const grid::FilterCondition& c) { return SameTextI(c.FieldName, field); });
  l.Filter.Conditions.push_back(
      {l.Columns[static_cast<size_t>(column)].FieldName, keep ? grid::FilterOp::Equals : grid::FilterOp::NotEquals, value});
  l.Filter.Text = grid::FilterDisplayText(l);
  ApplyLayout(l);
  Measure();
  // After filtering, the first line gets focus if none has it.
  if (VisibleRowCount() > 0 && FocusedNode() < 0) SetFocusedNode(0);
}

void TdxDBGridQV::ContextMenu(int x, int y) {
  if (!tree_) return;
  POINT p{x, y};
  ::ScreenToClient(Hwnd(), &p);
  const int node = HitRow(p.y), column = HitColumn(p.x);
  std::wstring value;
  // Filter entries are enabled only on a cell of a record line.
  const bool onCell = node >= 0 && column >= 0 && tree_->Entry(node).Kind == NodeKind::Record;
  if (onCell) {
    const int field = table_->FieldIndex(Layout().Columns[static_cast<size_t>(column)].FieldName);
    if (field >= 0) value = table_->TextAt(tree_->RecordRow(node), field);
    // With multi-select, a right-click on a selected line keeps the selection.
    MoveFocus(node, false, Layout().Options.MultiSelect && tree_->IsSelected(node));
  }
  win::UniqueMenu menu(::CreatePopupMenu());
  enum { kOnly = 1, kHide, kClear };
  // Only the menu text is cut to 40 characters plus an ellipsis; the filter uses the full value.
  std::wstring shown = value.size() > 40 ? value.substr(0, 40) + L"\u2026" : value;
  const UINT cellFlags = MF_STRING | (onCell ? 0 : MF_GRAYED);
  ::AppendMenuW(menu.get(), cellFlags, kOnly, FillPlaceholders(LoadResString(IDS_GRID_FILTER_ONLY), shown).c_str());
  ::AppendMenuW(menu.get(), cellFlags, kHide, FillPlaceholders(LoadResString(IDS_GRID_FILTER_HIDE), shown).c_str());
  ::AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu.get(), MF_STRING | (Layout().Filter.Empty() ? MF_GRAYED : 0), kClear,
                LoadResString(IDS_GRID_FILTER_CLEAR).c_str());
  if (x == -1 && y == -1) {  // from the keyboard: at the focused cell
    const RECT r = CellRect(FocusedNode(), focusedColumn_ >= 0 ? focusedColumn_ : (displayOrder_.empty() ? -1 : displayOrder_.front()));
    POINT at{r.left, r.bottom};
    ::ClientToScreen(Hwnd(), &at);
    x = at.x;
    y = at.y;
  }
  // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, and 0 when the menu is
  // dismissed.
  const int chosen = ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, Hwnd(), nullptr);
  if (chosen == kOnly || chosen == kHide) FilterOnValue(column, value, chosen == kOnly);
  if (chosen == kClear) ClearFilter();
}

void TdxDBGridQV::ClearFilter() {
  // Nothing to do without a tree or without a filter.
  if (!tree_ || Layout().Filter.Empty()) return;
  BeginUpdate();
  {
    // EndUpdate runs on leaving the block, even when an exception is thrown.
    const auto end = ScopeExit([this] { EndUpdate(); });
    grid::GridLayout l = Layout();
    l.Filter = grid::GridFilter{};
    tree_->SetLayout(l);
    ApplySelectionRule();
  }
  // After the filter is gone, the groups are opened or closed as the add-on asks.
  switch (QVAddOn.Advanced.ClearFilterLevel) {
    case grid::TStateClearFilter::ToutExpand: tree_->ExpandAll(); break;
    case grid::TStateClearFilter::ToutCollapse: tree_->CollapseAll(); break;
    case grid::TStateClearFilter::DernierGroupe: tree_->ExpandToLevel(std::max(0, tree_->GroupCount() - 1)); break;
    case grid::TStateClearFilter::NeRienFaire: break;
  }
  Rebuilt();
  // Goes to the first record only when the add-on asks for it.
  if (QVAddOn.Advanced.ClearFilterGoToTop) GoFirstRow();
}

void TdxDBGridQV::AfterLastColumn() {
  grid::AfterLastColumnFacts f;
  f.tableEditing = table_ && (table_->State() == TableState::Edit || table_->State() == TableState::Insert);
  // The add-on decides whether to go to the first row and whether to post an edited record.
  const grid::AfterLastColumnPlan plan = grid::AfterLastColumn(f, QVAddOn.Advanced);
  if (plan.goFirstRow) GoFirstRow();
  if (plan.postRecord && table_) table_->Post();
}

void TdxDBGridQV::SortByHeader(int column, bool add) {
  // Sorts only columns the resolved add-on allows to sort from the header.
  if (!tree_ || !resolved_.CanSortByHeader(column, true)) return;
  grid::GridLayout l = Layout();
  // `add` (shift held) adds this column to the current sort instead of replacing it.
  l.ClickSort(column, add);
  ApplyLayout(l);
}

// ------------------------------------------------------------------- mouse

void TdxDBGridQV::MouseDown(int x, int y, bool dbl, WPARAM keys) {
  // Any click takes the keyboard focus first.
  if (::GetFocus() != Hwnd()) ::SetFocus(Hwnd());
  if (!tree_) return;
  dragFrom_ = {x, y};
  dragMoved_ = false;
  const RECT bar = FilterBarRect();
  if (y >= bar.top && y < bar.bottom) {
    // In the filter bar only its left square, one line height wide, does something: it clears the
    // filter.
    if (x < rowH_) ClearFilter();
    return;
  }
  if (InGroupPanel(y)) {
    // A press on a group button starts a possible drag; a press elsewhere in the group panel does
    // nothing.
    dragColumn_ = HitGroupButton(x, y);
    if (dragColumn_ >= 0) {
      drag_ = Drag::GroupButton;
      ::SetCapture(Hwnd());
    }
    return;
  }
  if (InHeader(y)) {
    // Near a column edge the press starts a resize; elsewhere on a header it starts a
    // move-or-sort.
    const int edge = HitHeaderEdge(x, y);
    if (edge >= 0) {
      drag_ = Drag::Resize;
      dragColumn_ = edge;
      dragStartX_ = x;
      dragStartW_ = ColumnWidth(edge);
    } else {
      dragColumn_ = HitColumn(x);
      if (dragColumn_ < 0) return;
      drag_ = Drag::Header;
    }
    ::SetCapture(Hwnd());
    return;
  }
  const int node = HitRow(y);
  if (node < 0) return;
  const grid::VisibleRow e = tree_->Entry(node);
  if (e.Kind == NodeKind::Group) {
    // The expand button is one indent wide, at the group's level.
    const int left = e.Level * indent_ - hscroll_;
    const bool onButton = x >= left && x < left + indent_;
    if (dbl || onButton) {
      tree_->IsExpanded(node) ? tree_->Collapse(node) : tree_->Expand(node);
      Rebuilt();
    }
    MoveFocus(node, false, false);
    return;
  }
  const int column = HitColumn(x);
  if (column >= 0) SetFocusedColumn(column);
  search_.clear();
  const bool multi = Layout().Options.MultiSelect;
  if (multi && (keys & MK_CONTROL)) {
    // Ctrl+click toggles the line without clearing the selection; the events are raised here
    // because MoveFocus is not used.
    if (SetFocusChecked(node)) {
      tree_->Select(node, !tree_->IsSelected(node));
      anchor_ = node;
      ApplySelectionRule();
      if (OnSelectionChanged) OnSelectionChanged();
      if (OnFocusedNodeChanged) OnFocusedNodeChanged();
    }
  } else {
    MoveFocus(node, (keys & MK_SHIFT) != 0, false);
  }
  // The double-click event fires only when the focus really landed on the clicked line.
  if (dbl && FocusedNode() == node && OnDblClick) OnDblClick();
}

void TdxDBGridQV::MouseMove(int x, int y, WPARAM) {
  if (drag_ == Drag::None) return;
  // Once past the threshold the press stays a drag, even if the mouse comes back.
  if (std::abs(x - dragFrom_.x) > kDragThreshold || std::abs(y - dragFrom_.y) > kDragThreshold) dragMoved_ = true;
  if (drag_ == Drag::Resize) {
    grid::GridLayout l = Layout();
    auto& col = l.Columns[static_cast<size_t>(dragColumn_)];
    // The new width is in device pixels and stored in design pixels: 150 pixels at 144 DPI store
    // MulDiv(150, 96, 144) = 100.
    const int w = std::max(win::ScaleToDpi(col.MinWidth, dpi_), dragStartW_ + x - dragStartX_);
    col.Width = ::MulDiv(w, 96, dpi_);
    // Auto width is turned off so the manual width is not shared out again.
    l.Options.AutoWidth = false;
    // The layout is set on the tree directly and measured, then painted at once with UpdateWindow
    // for live feedback, without ApplyLayout's full rebuild.
    tree_->SetLayout(l);
    Measure();
    Invalidate();
    ::UpdateWindow(Hwnd());
  }
}

void TdxDBGridQV::MouseUp(int x, int y) {
  // drag_ is reset before anything else, whatever happens below.
  const Drag drag = std::exchange(drag_, Drag::None);
  if (::GetCapture() == Hwnd()) ::ReleaseCapture();
  // A release after a press that started no drag does nothing.
  if (!tree_ || dragColumn_ < 0) return;
  grid::GridLayout l = Layout();
  switch (drag) {
    case Drag::Header:
      // A header press without movement sorts; shift adds the column to the sort.
      if (!dragMoved_) {
        SortByHeader(dragColumn_, Pressed(VK_SHIFT));
      } else if (groupPanelH_ && InGroupPanel(y)) {
        // Dropped on the group panel, the column becomes a new grouping level.
        l.GroupBy(dragColumn_, -1);
        ApplyLayout(l);
      } else if (InHeader(y)) {
        // Dropped on another header of its band: it takes that place.
        const int target = HitColumn(x);
        auto& moved = l.Columns[static_cast<size_t>(dragColumn_)];
        if (target >= 0 && target != dragColumn_ && l.Columns[static_cast<size_t>(target)].Band == moved.Band) {
          // Columns at or after the target position move one place right. With A0, B1, C2 and C
          // dropped on A: A becomes 1, B becomes 2 and C becomes 0, giving C A B.
          const int to = l.Columns[static_cast<size_t>(target)].Position;
          for (auto& c : l.Columns)
            if (c.Band == moved.Band && &c != &moved && c.Position >= to) ++c.Position;
          moved.Position = to;
          ApplyLayout(l);
        }
      }
      break;
    case Drag::GroupButton:
      if (!dragMoved_) {
        // A group button click without movement sorts its column.
        l.ClickSort(dragColumn_, false);
        ApplyLayout(l);
      } else if (!InGroupPanel(y) &&
                 !resolved_.Has(dragColumn_, grid::kFixedGroups)) {  // a fixed grouping stays
        l.Ungroup(dragColumn_);
        ApplyLayout(l);
      }
      break;
    default: break;
  }
  dragColumn_ = -1;
}

// --------------------------------------------------------- row operations

FieldValue TdxDBGridQV::NodeFieldValue(int node, const std::wstring& field) const {
  // The empty value's type follows the field: 0.0 for numeric and date fields, an empty string
  // otherwise.
  FieldValue empty = std::wstring();
  const int f = table_ ? table_->FieldIndex(field) : -1;
  if (f >= 0) {
    const FieldKind kind = table_->Field(f).Kind;
    if (IsNumericKind(kind) || kind == FieldKind::DateTime) empty = 0.0;
  }
  if (!tree_ || node < 0 || node >= VisibleRowCount()) return empty;
  int i = node;
  while (i < VisibleRowCount() && tree_->Entry(i).Kind != NodeKind::Record) ++i;
  // Fields that are not grid columns give the empty value.
  if (i >= VisibleRowCount() || f < 0 || Layout().ColumnOfField(field) < 0) return empty;
  const int row = tree_->RecordRow(i);
  if (table_->IsNullAt(row, f)) return empty;
  if (std::holds_alternative<double>(empty)) return table_->Number(row, f);
  return table_->TextAt(row, f);
}

bool TdxDBGridQV::LocateRow(const std::wstring& field, const std::wstring& value, int rowsAbove) {
  if (!Ready()) return false;
  const int f = table_->FieldIndex(field);
  if (f < 0) return false;
  // Returns false when the field is unknown or no record matches.
  const int found = tree_->Locate(f, value);  // opens the groups above it
  if (found < 0) return false;
  Rebuilt();
  MoveFocus(found, false, false);
  // The group lines above also stay in view: with 2 groups, rowsAbove 3 keeps 5 lines above, and a
  // negative value keeps just the 2.
  ShowRowsAbove(rowsAbove < 0 ? tree_->GroupCount() : rowsAbove + tree_->GroupCount());
  return true;
}

void TdxDBGridQV::ShowRowsAbove(int count) {
  const int focused = FocusedNode();
  if (focused < 0) return;
  ScrollTo(std::max(0, focused - std::max(0, count)));
}

void TdxDBGridQV::GoFirstRow() {
  // The button panel is refreshed on every way out, early returns included.
  const auto buttons = ScopeExit([this] {
    if (ButtonsPanel) ButtonsPanel->RefreshStates();
  });
  if (!Ready()) return;
  BeginUpdate();
  int first = -1;
  {
    const auto end = ScopeExit([this] { EndUpdate(); });
    for (int i = 0; i < VisibleRowCount(); ++i) {
      if (tree_->Entry(i).Kind == NodeKind::Record) {
        first = i;
        break;
      }
      // Closed groups met on the way down are opened, so the first record gets a line.
      if (tree_->Entry(i).Kind == NodeKind::Group && !tree_->IsExpanded(i)) tree_->Expand(i);
    }
  }
  if (first < 0) return;
  MoveFocus(first, false, false);
  ShowRowsAbove(tree_->GroupCount());
}

void TdxDBGridQV::DeleteFocusedRow() {
  // Only a focused data row of a ready grid can be deleted.
  if (!Ready() || !IsDataRowFocused()) return;
  const int focused = FocusedNode();
  // The line that takes its place, the next data row or else the one before,
  // found again afterwards by its record key.
  int heir = tree_->NextDataRow(focused);
  if (heir < 0) heir = tree_->PreviousDataRow(focused);
  // 0 when there is no heir; the function returns before using it.
  const std::int64_t heirRecId = heir >= 0 ? table_->RecIdAt(tree_->RecordRow(heir)) : 0;
  try {
    BeginUpdate();
    const auto end = ScopeExit([this] { EndUpdate(); });
    // Positions the table on the focused record before deleting it.
    table_->MoveTo(tree_->RecordRow(focused));
    table_->Delete();
  } catch (...) {
    // The list shows the table as it is now, whatever the error left.
    if (OnRowError)
      OnRowError(std::current_exception());
    else
      win::TraceDroppedError("TdxDBGridQV::DeleteFocusedRow");
  }
  Rebuilt();
  if (heir < 0) return;
  // The heir is found again by a linear scan of the records for its id.
  for (int row = 0; row < table_->RecordCount(); ++row)
    if (table_->RecIdAt(row) == heirRecId) {
      const int node = tree_->ShowRow(row);
      if (node >= 0) MoveFocus(node, false, false);
      return;
    }
}

void TdxDBGridQV::ExpandToLevel(int level) {
  if (!Ready() || tree_->GroupCount() == 0) return;
  const int focused = FocusedNode();
  const int focusedRow = tree_->FocusedRow();
  // Clamped to 0 through the number of grouping levels.
  level = std::clamp(level, 0, tree_->GroupCount());
  tree_->ExpandToLevel(level);
  Rebuilt();
  // Focus the line at the target level on the way to where the focus was.
  int target = -1;
  if (focusedRow >= 0) {
    const int shown = tree_->VisibleIndexOfRow(focusedRow);
    if (shown >= 0) target = shown;
  }
  if (target < 0 && focused >= 0) target = tree_->FocusedIndex();
  while (target >= 0 && tree_->Entry(target).Level > level) target = tree_->ParentIndex(target);
  if (target >= 0) MoveFocus(target, false, false);
}

void TdxDBGridQV::CollapseOneLevel() {
  if (!Ready()) return;
  const int focused = FocusedNode();
  // Goes one level above the focused line's: a line at level 2 gives ExpandToLevel(1).
  ExpandToLevel(std::max(0, static_cast<int>(tree_->Entry(std::max(0, focused)).Level) - 1));
}

void TdxDBGridQV::ExpandOneLevel() {
  if (!Ready()) return;
  const int focused = FocusedNode();
  // Goes one level below the focused line's, at most the number of grouping levels.
  ExpandToLevel(std::min(tree_->GroupCount(), static_cast<int>(tree_->Entry(std::max(0, focused)).Level) + 1));
}

void TdxDBGridQV::TreeChanged() {
  if (!tree_) return;
  Rebuilt();
  // The focused line is kept in view after the tree changed.
  if (FocusedNode() >= 0) ScrollIntoView(FocusedNode());
}

// Each displayed column gets the width of its widest text (caption, every record cell, footer) in
// bold, plus padding, in design pixels.
void TdxDBGridQV::FitColumnWidths() {
  if (!tree_ || !Hwnd()) return;
  grid::GridLayout l = Layout();
  std::vector<int> widest(l.Columns.size(), 0);
  {
    win::WindowDC dc(Hwnd());
    win::SelectObjectScope font(dc.get(), fonts_->bold.get());
    auto measure = [&](size_t c, const std::wstring& text) {
      SIZE sz{};
      ::GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &sz);
      widest[c] = std::max(widest[c], static_cast<int>(sz.cx));
    };
    for (int c : displayOrder_) {
      const size_t column = static_cast<size_t>(c);
      measure(column, l.Columns[column].Caption);
      for (int i = 0; i < VisibleRowCount(); ++i)
        if (tree_->Entry(i).Kind == NodeKind::Record) measure(column, CellText(i, c));
      if (l.Options.ShowFooter) measure(column, FooterText(c));
    }
  }
  const int padding = win::ScaleToDpi(12, dpi_);
  for (int c : displayOrder_) {
    grid::GridColumn& column = l.Columns[static_cast<size_t>(c)];
    // At 96 DPI, a widest text of 140 plus padding 12 gives 152, never below MinWidth.
    column.Width = std::max(column.MinWidth, ::MulDiv(widest[static_cast<size_t>(c)] + padding, 96, dpi_));
  }
  // A first band that would crowd the others out is held to its share.
  const int pcent = QVAddOn.Advanced.FirstBandMaxPcent;
  if (l.Bands.size() > 1 && pcent > 0) {
    RECT client{};
    ::GetClientRect(Hwnd(), &client);
    // The cap is the client width in design pixels times the percentage: 800 at 96 DPI with 40
    // gives 320, so a first band of 480 has each column scaled by 320/480.
    const int limit = ::MulDiv(::MulDiv(client.right, 96, dpi_), pcent, 100);
    int first = 0;
    for (const grid::GridColumn& c : l.Columns)
      if (c.Visible && c.Band == 0) first += c.Width;
    if (first > limit && first > 0)
      for (grid::GridColumn& c : l.Columns)
        if (c.Visible && c.Band == 0) c.Width = std::max(c.MinWidth, ::MulDiv(c.Width, limit, first));
  }
  // The bracket makes ApplyLayout rebuild once, when `end` leaves scope.
  BeginUpdate();
  const auto end = ScopeExit([this] { EndUpdate(); });
  ApplyLayout(l);
}

// ---------------------------------------------------------------- messages

LRESULT TdxDBGridQV::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == AfterLastColumnMessage()) {
    AfterLastColumn();
    return 0;
  }
  // wp is the window that asks. The reply is a synchronous WM_COPYDATA, so `text` outlives the
  // send, and the send's result is returned.
  if (msg == ContentsMessage()) {
    const std::wstring text = ContentsText();
    COPYDATASTRUCT data{kContentsCopyData, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                        const_cast<wchar_t*>(text.c_str())};
    return ::SendMessageW(reinterpret_cast<HWND>(wp), WM_COPYDATA, reinterpret_cast<WPARAM>(Hwnd()),
                          reinterpret_cast<LPARAM>(&data));
  }
  switch (msg) {
    case WM_PAINT: {
      win::PaintDC dc(Hwnd());
      Paint(dc.get());
      return 0;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wp)); return 0;
    // Returning 1 tells Windows the background is handled, so it is not erased before painting.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      // Measure, then ScrollTo to clamp the scroll positions to the new size.
      Measure();
      ScrollTo(top_);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Gaining or losing focus ends the type-ahead search.
      search_.clear();
      Invalidate();
      return 0;
    case WM_GETDLGCODE: {
      // Arrows and characters always come to the grid.
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // Enter and Tab stay ours where the rules turn Enter into a column move.
      const bool enterMoves = (DataOptions.Editing && QVAddOn.Advanced.EnterToTab) ||
                              (!DataOptions.Editing && DataOptions.EnterThrough && !DataOptions.EnterShowEditor);
      const auto* m = reinterpret_cast<const MSG*>(lp);
      if (enterMoves && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_TAB))
        code |= DLGC_WANTMESSAGE;
      // F3, F4 and F11 always come to the grid, even inside a dialog.
      if (m && m->message == WM_KEYDOWN && (m->wParam == VK_F3 || m->wParam == VK_F4 || m->wParam == VK_F11))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      KeyDown(wp);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F3 is one of the selection keys; other Alt keys stay the system's.
      if (wp == VK_F3) {
        KeyDown(wp);
        return 0;
      }
      break;
    case WM_CHAR:
      // Enter was handled as a key; its character would otherwise start a search.
      if (wp == VK_RETURN) return 0;
      Char(static_cast<wchar_t>(wp));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), msg == WM_LBUTTONDBLCLK, wp);
      return 0;
    case WM_MOUSEMOVE: MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp), wp); return 0;
    case WM_LBUTTONUP: MouseUp(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    // Losing the capture ends any drag.
    case WM_CAPTURECHANGED: drag_ = Drag::None; return 0;
    case WM_CONTEXTMENU: ContextMenu(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_SETCURSOR:
      // Shows the resize cursor while resizing or over a header edge.
      if (LOWORD(lp) == HTCLIENT) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(Hwnd(), &p);
        if (drag_ == Drag::Resize || HitHeaderEdge(p.x, p.y) >= 0) {
          ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
          return TRUE;
        }
      }
      break;
    case WM_MOUSEWHEEL: {
      // 240 gives 2 notches and 6 lines up; integer division drops deltas smaller than one notch.
      const int notches = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      ScrollTo(top_ - notches * kWheelRows);
      return 0;
    }
    case WM_VSCROLL: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      ::GetScrollInfo(Hwnd(), SB_VERT, &si);
      int top = top_;
      switch (LOWORD(wp)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= static_cast<int>(si.nPage); break;
        case SB_PAGEDOWN: top += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = si.nTrackPos; break;  // 32 bits, not the message's 16
        case SB_TOP: top = 0; break;
        // Clamped by ScrollTo so the last page stays full.
        case SB_BOTTOM: top = VisibleRowCount(); break;
        default: break;
      }
      ScrollTo(top);
      return 0;
    }
    case WM_HSCROLL: {
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      si.fMask = SIF_ALL;
      ::GetScrollInfo(Hwnd(), SB_HORZ, &si);
      int x = hscroll_;
      const int step = win::ScaleToDpi(20, dpi_);
      switch (LOWORD(wp)) {
        case SB_LINELEFT: x -= step; break;
        case SB_LINERIGHT: x += step; break;
        case SB_PAGELEFT: x -= static_cast<int>(si.nPage); break;
        case SB_PAGERIGHT: x += static_cast<int>(si.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = si.nTrackPos; break;
        default: break;
      }
      // Any value is accepted here; ScrollTo clamps it.
      hscroll_ = x;
      ScrollTo(top_);
      return 0;
    }
    // Saves the layout, then falls through to the default procedure.
    case WM_DESTROY: SaveOnDestroy(); break;
    default: break;
  }
  return DefaultProc(msg, wp, lp);
}

// ------------------------------------------------------------- kind entry

namespace {

std::unique_ptr<win::Window> MakeGrid(HWND parent, int x, int y, int w, int h, int id) {
  auto grid = std::make_unique<TdxDBGridQV>();
  // nullptr when the window cannot be created.
  if (!grid->Create(parent, x, y, w, h, id)) return nullptr;
  return grid;
}

// The grid's identity from its place in the form, once the form is built.
void GridBuilt(win::Form& form, win::Control& control) {
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::vector<std::wstring> parents;
  // Parent names from the innermost out, with the form's name last.
  for (const win::Control* p = control.Parent(); p; p = p->Parent()) parents.push_back(p->Name());
  parents.push_back(form.FormName());
  control.As<TdxDBGridQV>().SetIdentity(FileNameOf(exe), parents, control.Name());
}

}  // namespace

void RegisterGridKind() {
  // The kind is registered only once, however often this is called.
  static const bool once = [] {
    win::KindInfo k{};
    k.kind = win::Kind::Grid;
    k.make = &MakeGrid;
    k.built = &GridBuilt;
    win::RegisterKind(k);
    return true;
  }();
  (void)once;
}

}  // namespace vexa
