// The list grid: a tree-list of a table's records, drawn by us. Columns are
// bound to fields by name; grouping columns put group rows above the
// records, with sums in group footers and a footer under the whole list.
// The add-on settings (`QVAddOn`) colour it, steer its keys and its
// selection, and the row operations serve the windows that own one.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MemTable.h"
#include "core/grid/CellRules.h"
#include "core/grid/GridKeys.h"
#include "core/grid/GridLayout.h"
#include "core/grid/GridModel.h"
#include "core/grid/GridTree.h"
#include "core/grid/Formulas.h"
#include "core/grid/NumberFormat.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa {

class TPanelDbg;

// The data options the keyboard rules consult (the platform's edgo*).
struct GridDataOptions {
  bool Editing = false;          // cells may be edited in place
  bool EnterShowEditor = false;  // Enter opens the editor
  bool EnterThrough = false;     // Enter moves to the next column
};

class TdxDBGridQV : public win::Window {
 public:
  TdxDBGridQV();
  ~TdxDBGridQV() override;

  bool Create(HWND parent, int x, int y, int w, int h, int id);
  void DpiChanged(int newDpi) override;

  // ------------------------------------------------------------ binding
  // Shows `table` through `layout` (the design). With AutoSaveToRegistry the
  // layout stored under RegistryPath() is laid over it. A null table leaves
  // the grid without data: every row operation then does nothing.
  void Bind(MemTable* table, grid::GridLayout layout);
  MemTable* DataSet() const { return table_; }
  const grid::GridLayout& Layout() const;
  // One diff, one rebuild, the grid's position kept where it can be.
  void ApplyLayout(const grid::GridLayout& layout);
  // The design layout, as it was bound: the default the user can go back to.
  const grid::GridLayout& DesignLayout() const { return design_; }
  grid::GridTree* Tree() { return tree_.get(); }
  const grid::GridTree* Tree() const { return tree_.get(); }

  grid::QVAddOn QVAddOn;
  GridDataOptions DataOptions;
  // After a change of QVAddOn's name lists or colours.
  void AddOnChanged();
  bool ShowRowFooter() const;
  void SetShowRowFooter(bool on);

  // The grid's identity: the executable's name, its parents' names from the
  // innermost outwards and its own; gives the registry path of its layout.
  void SetIdentity(const std::wstring& exeName, const std::vector<std::wstring>& parents, const std::wstring& name);
  const std::wstring& RegistryPath() const { return registryPath_; }
  void SaveLayoutToRegistry() const;

  // Colours (Windows colour values) and font; 0xFFFFFFFF: the system's.
  COLORREF GridColor = 0xFFFFFFFF, HeaderColor = 0xFFFFFFFF, GroupColor = 0xFFFFFFFF, FooterColor = 0xFFFFFFFF;
  void SetFont(const std::wstring& face, int points);

  // ------------------------------------------------------------- events
  std::function<void()> OnFocusedNodeChanged, OnDblClick, OnSelectionChanged;
  // A data row is about to lose the focus to `newNode`; false keeps it.
  std::function<bool(int oldNode, int newNode)> OnChangingNode;
  std::function<bool(int oldColumn, int newColumn)> OnChangingColumn;
  std::function<void(int focusedColumn, const std::wstring& upperFieldName)> OnPressKeyF4;
  std::function<bool(int node)> OnCanNodeSelected;
  // DoConvertDevise, the owner's cell drawing, summary texts on group lines.
  // Its ApplyFormula is the grid's own: the formulas of QVAddOn.Formules,
  // compiled again by AddOnChanged.
  grid::CellHooks Hooks;
  // Named functions of formula expressions: false when unknown.
  std::function<bool(const std::wstring& name, double& parameter)> FonctionExpression;
  // The largest font size (points) the owner's drawing asks for: lines are
  // made tall enough for it.
  int HookFontPoints = 0;
  // A button of the panel is about to act: `componentName` is its name
  // upper-cased; clearing `allow` stops it. After: it acted.
  std::function<void(const std::wstring& componentName, bool& allow)> ButtonGestionBeforeAction;
  std::function<void(const std::wstring& componentName)> ButtonGestionAfterAction;
  // The button panel that drives the grid (Advanced.ButtonsPanel); set by
  // TPanelDbg::Connect, cleared when the panel goes.
  TPanelDbg* ButtonsPanel = nullptr;
  // A row operation failed; by default its error is only traced.
  std::function<void(std::exception_ptr)> OnRowError;

  // ---------------------------------------------------- row operations
  bool Ready() const;
  bool IsDataRowFocused() const;
  // A field of the first data row at or below `node`: its text, or its
  // number for numeric and date fields; empty (or 0) when none.
  FieldValue NodeFieldValue(int node, const std::wstring& field) const;
  bool LocateRow(const std::wstring& field, const std::wstring& value, int rowsAbove);
  void GoFirstRow();
  void DeleteFocusedRow();
  void ShowRowsAbove(int count);
  void CollapseOneLevel();
  void ExpandOneLevel();
  void ExpandToLevel(int level);
  // After the tree's expand state, selection or rows were changed through
  // Tree(): the lines are laid out and drawn again.
  void TreeChanged();
  // A key as the keyboard would give it, modifiers included.
  void PressKey(grid::KeyStroke stroke);
  // Column widths fitted to their captions and the texts of the lines; then,
  // with several bands, the first one kept within FirstBandMaxPcent of the
  // client's width.
  void FitColumnWidths();

  // The filter: only the lines whose field reads as `value` (or all but
  // them), in place of what it held on that field; cleared at once.
  void FilterOnValue(int column, const std::wstring& value, bool keep);
  void ClearFilter();

  // Paint and rebuild once for a run of changes.
  void BeginUpdate();
  void EndUpdate();

  // ------------------------------------------------ what tests look at
  int FocusedNode() const;
  void SetFocusedNode(int node);
  int FocusedColumn() const { return focusedColumn_; }  // layout column
  int TopRow() const { return top_; }
  int VisibleRowCount() const;  // lines of the tree, in view or not
  int RowsInView() const;       // whole lines the client shows
  // The texts as drawn, after the rules: a record's cell, a group's text
  // (any column), a group footer's sum under a column.
  std::wstring CellText(int node, int column) const;
  std::wstring FooterText(int column) const;
  std::wstring ColumnCaption(int column) const;
  int ColumnWidth(int column) const;  // device pixels; 0 when hidden
  RECT RowRect(int node) const;       // client pixels; empty when out of view
  RECT CellRect(int node, int column) const;
  RECT HeaderRect(int column) const;
  RECT FooterRect(int column) const;
  RECT GroupPanelRect() const;
  RECT FilterBarRect() const;  // shown while a filter is active; its box at the left clears it
  double LastPaintMs() const { return lastPaintMs_; }
  // Everything the grid shows, as text: the headers (caption, " [asc]" or
  // " [desc]" when sorted, "@left,top,right,bottom" in client pixels) joined by tabs,
  // then each line of the tree (a group: its level in tabs and its text; a
  // record: its cells by tabs; a group footer and the footer: "\u03A3" and
  // their cells). Another process asks for it with ContentsMessage():
  // wParam is its window, which gets the text by WM_COPYDATA.
  std::wstring ContentsText() const;
  static UINT ContentsMessage();
  static constexpr ULONG_PTR kContentsCopyData = 0x56474431;  // "VGD1"
  const std::wstring& SearchText() const { return search_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct Fonts;
  class FormulaSource;
  // The bands of the client from top to bottom, in client pixels.
  struct Areas {
    int bandTop, headerTop, dataTop, dataBottom, filterTop, footerTop, bottom, right;
  };
  Areas ClientAreas() const;
  HFONT FontFor(int points, bool bold) const;

  void Rebuilt();
  void Resolve();
  void Measure();
  void UpdateScrollBars();
  void Invalidate();
  void Paint(HDC dc);
  void ScrollTo(int top);
  void ScrollIntoView(int node);
  void MoveFocus(int node, bool extend, bool keepSelection);
  bool SetFocusChecked(int node);
  void SetFocusedColumn(int column);
  void KeyDown(WPARAM vk);
  void Navigate(grid::KeyStroke stroke);
  void Char(wchar_t ch);
  void MouseDown(int x, int y, bool dbl, WPARAM keys);
  void MouseMove(int x, int y, WPARAM keys);
  void MouseUp(int x, int y);
  void ApplySelectionRule();
  void AfterLastColumn();
  void ContextMenu(int x, int y);
  void SortByHeader(int column, bool add);
  void SaveOnDestroy();
  int HitRow(int y) const;
  int HitColumn(int x) const;
  int HitHeaderEdge(int x, int y) const;
  int HitGroupButton(int x, int y) const;
  bool InHeader(int y) const;
  bool InGroupPanel(int y) const;
  int RowHeight(int node) const;
  int ColumnLeft(int column) const;  // content pixels, before horizontal scrolling
  int DataLeft() const;              // the indent of records
  std::vector<int> TabStopColumns() const;
  void CellStyleOf(int node, int column, grid::CellStyle& style) const;
  void FooterStyleOf(int column, grid::CellStyle& style) const;
  void GroupSumStyleOf(int node, int column, grid::CellStyle& style) const;
  grid::CellFacts BaseFacts(int node, int column) const;
  std::wstring FormatSummary(std::optional<double> value, const std::wstring& format) const;
  COLORREF Resolved(COLORREF c, int sysIndex) const;
  grid::KeyFacts KeyFactsNow() const;

  MemTable* table_ = nullptr;
  grid::GridLayout design_;
  std::unique_ptr<grid::Collator> collator_;
  std::unique_ptr<grid::GridTree> tree_;
  grid::ResolvedAddOn resolved_;
  std::unique_ptr<FormulaSource> formulaSource_;
  std::wstring exeName_, name_, registryPath_;
  std::vector<std::wstring> parents_;

  int dpi_ = 96;
  std::wstring fontFace_ = L"Verdana";
  int fontPoints_ = 8;
  std::unique_ptr<Fonts> fonts_;
  int rowH_ = 18, headerH_ = 20, bandH_ = 0, footerH_ = 0, groupPanelH_ = 0, previewH_ = 0, indent_ = 16;
  std::vector<int> displayOrder_;  // visible layout columns, left to right
  std::vector<int> columnX_;  // per layout column, content x; -1 hidden
  std::vector<int> columnW_;  // per layout column, device pixels
  int contentW_ = 0;

  int top_ = 0, hscroll_ = 0;
  int focusedColumn_ = -1;
  int anchor_ = -1;  // the fixed end of a Shift selection
  int updateDepth_ = 0;
  std::wstring search_;

  // Mouse: a column edge being dragged, a header or group button being moved.
  enum class Drag { None, Resize, Header, GroupButton } drag_ = Drag::None;
  int dragColumn_ = -1, dragStartX_ = 0, dragStartW_ = 0;
  POINT dragFrom_{};
  bool dragMoved_ = false;

  win::UniqueMemoryDC backDC_;
  win::UniqueBitmap backBitmap_;
  SIZE backSize_{};
  double lastPaintMs_ = 0;
  mutable grid::CellStyle scratchStyle_;
  mutable std::wstring scratchText_;
};

// Makes the grid a kind forms can ask for (win::Kind::Grid); once is enough.
void RegisterGridKind();

}  // namespace vexa
