// The list grid on a small table of captures: row operations on flat,
// grouped and empty lists, the drawing rules read back from the pixels it
// paints, the keyboard and selection rules from real key messages, header
// sorting, its layout in the registry and its GDI objects over many paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "core/MemTable.h"
#include "grid/GridRegistry.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/AppFolders.h"
#include "win/Form.h"

using namespace vexa;
using namespace vexa::win::design;

namespace {

constexpr COLORREF kTint = RGB(255, 236, 190), kChosen = RGB(190, 250, 190), kFooter = RGB(250, 200, 200);

struct Shot {
  const wchar_t* name;
  const wchar_t* kind;
  double day;  // days since 30/12/1899; 0 is the empty date
  int bytes;
  double amount;
};

// Three kinds: three "Bureau", one "Objet", eight "Région".
const Shot kShots[] = {
    {L"N00", L"Bureau", 46000.25, 100, 1.5},   {L"N01", L"Bureau", 46000.5, 200, 0.004},
    {L"N02", L"Bureau", 46001.1, 300, 2},      {L"N03", L"Objet", 46001.2, 400, 3},
    {L"N04", L"R\u00E9gion", 0, 500, 4},         {L"N05", L"R\u00E9gion", 46002.3, 600, 5},
    {L"N06", L"R\u00E9gion", 46002.4, 700, 6},   {L"N07", L"R\u00E9gion", 46002.5, 800, 7},
    {L"N08", L"R\u00E9gion", 46003.1, 900, 8},   {L"N09", L"R\u00E9gion", 46003.2, 1000, 9},
    {L"N10", L"R\u00E9gion", 46003.3, 1100, 10}, {L"N11", L"R\u00E9gion", 46003.4, 1200, 11},
};

enum Col { cNom, cGenre, cJour, cOctets, cMontant };

grid::GridColumn Column(const wchar_t* name, const wchar_t* field, int position, int width = 80) {
  grid::GridColumn c;
  c.Name = std::wstring(L"Dbg_T") + name;
  c.FieldName = field;
  c.Caption = field;
  c.Position = position;
  c.Width = width;
  return c;
}

grid::GridLayout FlatLayout() {
  grid::GridLayout l;
  l.Bands.resize(1);
  l.Columns = {Column(L"Nom", L"Nom", 0), Column(L"Genre", L"Genre", 1), Column(L"Jour", L"Jour", 2, 110),
               Column(L"Octets", L"Octets", 3, 60), Column(L"Montant", L"Montant", 4, 60)};
  l.Columns[cNom].Sort = grid::SortOrder::Ascending;
  l.Columns[cNom].SortIndex = 0;
  return l;
}

grid::GridLayout ByKind() {
  grid::GridLayout l = FlatLayout();
  l.GroupBy(cGenre, 0);
  return l;
}

const win::ControlDesign kDesign[] = {
    {Kind::Panel, L"Pan_1", nullptr, 0, 0, 520, 190, L"", L"", akLeft | akTop | akRight | akBottom},
    {Kind::Grid, L"Dbg_T", L"Pan_1", 0, 0, 520, 190, L"", L"", akLeft | akTop | akRight | akBottom},
};

class GridForm : public win::Form {
 public:
  GridForm() {
    RegisterGridKind();
    SetDesignClientSize(520, 190);
    SetFormName(L"Frm_GridTest");
    CreateForm(L"Grille", 520, 190);
    Build(kDesign);
    Show();
  }
  TdxDBGridQV& Grid() { return (*this)[L"Dbg_T"].As<TdxDBGridQV>(); }
};

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.AddField(L"Nom", FieldKind::Text);
    table.AddField(L"Genre", FieldKind::Text);
    table.AddField(L"Jour", FieldKind::DateTime);
    table.AddField(L"Octets", FieldKind::Integer);
    table.AddField(L"Montant", FieldKind::Float);
    table.Open();
    for (const Shot& s : kShots) Add(s);
  }
  void Add(const Shot& s) {
    table.Append();
    table.SetString(L"Nom", s.name);
    table.SetString(L"Genre", s.kind);
    if (s.day != 0) table.SetDateTime(L"Jour", s.day);
    else table.SetDateTime(L"Jour", 0);
    table.SetInteger(L"Octets", s.bytes);
    table.SetFloat(L"Montant", s.amount);
    table.Post();
  }
  std::vector<std::wstring> Column(TdxDBGridQV& g, int column) {
    std::vector<std::wstring> out;
    for (int i = 0; i < g.VisibleRowCount(); ++i) out.push_back(g.CellText(i, column));
    return out;
  }
  MemTable table;
};

void Key(HWND to, UINT vk, std::initializer_list<int> held = {}) {
  BYTE keys[256] = {}, saved[256] = {};
  ::GetKeyboardState(saved);
  ::memcpy(keys, saved, sizeof keys);
  for (int k : held) keys[k] = 0x80;
  ::SetKeyboardState(keys);
  const bool alt = std::find(held.begin(), held.end(), VK_MENU) != held.end();
  ::SendMessageW(to, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt ? 0x20000001 : 1);
  win::ProcessPendingMessages();
  ::SetKeyboardState(saved);
}

// What the grid paints, in a bitmap of our own.
class Picture {
 public:
  explicit Picture(HWND hwnd) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    HDC screen = ::GetDC(nullptr);
    dc_ = ::CreateCompatibleDC(screen);
    bitmap_ = ::CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    ::ReleaseDC(nullptr, screen);
    old_ = ::SelectObject(dc_, bitmap_);
    ::SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
  }
  ~Picture() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  // A point of a cell away from its text and lines: the cell's back colour.
  COLORREF Back(const RECT& cell) const { return ::GetPixel(dc_, cell.right - 3, cell.top + 2); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

TEST_F(GridTest, RowOperationsOnFlatGroupedAndEmptyGrids) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.Bind(&table, FlatLayout());
  ASSERT_GE(g.RowsInView(), 6);
  ASSERT_LT(g.RowsInView(), 12);

  g.GoFirstRow();
  EXPECT_EQ(g.FocusedNode(), 0);
  EXPECT_EQ(g.TopRow(), 0);
  // Found ignoring case, with five lines above it in view.
  ASSERT_TRUE(g.LocateRow(L"Nom", L"n08", 5));
  EXPECT_EQ(g.CellText(g.FocusedNode(), cNom), L"N08");
  EXPECT_EQ(g.TopRow(), g.FocusedNode() - 5);
  ASSERT_TRUE(g.LocateRow(L"Nom", L"N00", 5));
  EXPECT_EQ(g.TopRow(), 0);
  EXPECT_FALSE(g.LocateRow(L"Nom", L"zzz", 5));
  EXPECT_EQ(g.FocusedNode(), 0);

  // A field bound to no column: empty text, or 0 for a number.
  grid::GridLayout narrow = FlatLayout();
  narrow.Columns.resize(2);
  g.ApplyLayout(narrow);
  EXPECT_EQ(g.NodeFieldValue(0, L"Nom"), FieldValue(std::wstring(L"N00")));
  EXPECT_EQ(g.NodeFieldValue(0, L"Jour"), FieldValue(0.0));
  EXPECT_EQ(g.NodeFieldValue(0, L"Inconnu"), FieldValue(std::wstring()));
  g.ApplyLayout(FlatLayout());
  EXPECT_EQ(g.NodeFieldValue(0, L"Octets"), FieldValue(100.0));

  // The last record deleted: the one before takes the focus.
  g.SetFocusedNode(g.VisibleRowCount() - 1);
  g.DeleteFocusedRow();
  EXPECT_EQ(table.RecordCount(), 11);
  EXPECT_EQ(g.CellText(g.FocusedNode(), cNom), L"N10");
  // In the middle: the next one.
  ASSERT_TRUE(g.LocateRow(L"Nom", L"N05", 5));
  g.DeleteFocusedRow();
  EXPECT_EQ(g.CellText(g.FocusedNode(), cNom), L"N06");

  // Grouped: the first record under its opened group, the group in view.
  g.ApplyLayout(ByKind());
  g.ExpandToLevel(0);
  EXPECT_EQ(g.VisibleRowCount(), 3);  // the three kinds, closed
  g.GoFirstRow();
  EXPECT_TRUE(g.IsDataRowFocused());
  EXPECT_EQ(g.FocusedNode(), 1);
  EXPECT_EQ(g.TopRow(), 0);
  g.CollapseOneLevel();
  EXPECT_FALSE(g.IsDataRowFocused());
  EXPECT_EQ(g.CellText(g.FocusedNode(), cGenre), L"Genre : Bureau");
  g.ExpandOneLevel();
  EXPECT_EQ(g.VisibleRowCount(), 3 + 10);

  // Down to one record, then none: nothing fails, nothing is left focused.
  table.EmptyTable();
  Add(kShots[0]);
  g.Bind(&table, FlatLayout());
  g.GoFirstRow();
  g.DeleteFocusedRow();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(g.VisibleRowCount(), 0);
  EXPECT_FALSE(g.IsDataRowFocused());
  g.GoFirstRow();
  g.DeleteFocusedRow();
  EXPECT_FALSE(g.LocateRow(L"Nom", L"N00", 5));
  g.ExpandToLevel(1);
  EXPECT_EQ(g.FocusedNode(), -1);

  // Without a table the grid is not ready: the operations do nothing.
  g.Bind(nullptr, FlatLayout());
  g.GoFirstRow();
  EXPECT_FALSE(g.LocateRow(L"Nom", L"N00", 5));
  EXPECT_FALSE(g.IsDataRowFocused());
}

TEST_F(GridTest, DrawingRulesReadFromThePixels) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.QVAddOn.Advanced.BilineColorActive = true;
  g.QVAddOn.Advanced.BilineColor = kTint;
  g.QVAddOn.Advanced.ClearZeroCells = true;
  g.QVAddOn.Groupes.FooterRowCellColorActive = true;
  g.QVAddOn.Groupes.FooterRowCellColor = kFooter;
  grid::GridLayout l = ByKind();
  l.SummaryGroups = {{L"Totaux", {{L"Octets", grid::SummaryKind::Sum, L"#0"}}}};
  g.Bind(&table, l);
  g.ExpandToLevel(1);
  ASSERT_TRUE(g.ShowRowFooter());  // a summary group shows the group footers
  // Lines: 0 Bureau, 1-3 its records, 4 its footer, 5 Objet, 6 its record, 7 its footer.
  ASSERT_EQ(g.CellText(0, cGenre), L"Genre : Bureau");
  ASSERT_EQ(g.CellText(4, cOctets), L"600");
  g.SetFocusedNode(9);  // out of the way, in the third group
  g.ShowRowsAbove(9);
  {
    Picture p(g.Hwnd());
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_EQ(p.Back(g.CellRect(1, cMontant)), kTint);  // rows 0 and 2 of a group of three
    EXPECT_EQ(p.Back(g.CellRect(2, cMontant)), white);
    EXPECT_EQ(p.Back(g.CellRect(3, cMontant)), kTint);
    EXPECT_EQ(p.Back(g.CellRect(6, cMontant)), white);  // a group of one is not tinted
    EXPECT_EQ(p.Back(g.CellRect(4, cOctets)), kFooter);
  }
  // A number below 0.01 and the empty date show nothing.
  EXPECT_EQ(g.CellText(2, cMontant), L"");
  EXPECT_EQ(g.CellText(1, cMontant), L"1.5");
  ASSERT_TRUE(g.LocateRow(L"Nom", L"N04", 0));
  EXPECT_EQ(g.CellText(g.FocusedNode(), cJour), L"");

  // Selected lines in their own colours, before the alternating one.
  g.QVAddOn.Advanced.SelectedColorActive = true;
  g.QVAddOn.Advanced.SelectedColor = kChosen;
  g.AddOnChanged();
  l.Options.MultiSelect = true;
  g.ApplyLayout(l);
  g.SetFocusedNode(1);
  {
    Picture p(g.Hwnd());
    EXPECT_EQ(p.Back(g.CellRect(1, cMontant)), kChosen);
    EXPECT_EQ(p.Back(g.CellRect(3, cMontant)), kTint);
  }

  // Group lines shade by level towards the final colour.
  g.QVAddOn.Groupes.GroupNodeDegrade = true;
  g.QVAddOn.Groupes.GroupNodeFinalColor = RGB(0, 0, 200);
  g.AddOnChanged();
  l.GroupBy(cOctets, 1);
  l.Options.MultiSelect = false;
  g.ApplyLayout(l);
  g.ExpandToLevel(2);
  g.SetFocusedNode(2);
  g.ShowRowsAbove(2);
  {
    Picture p(g.Hwnd());
    ASSERT_EQ(g.CellText(1, cGenre), L"Octets : 100");
    const COLORREF outer = p.Back(g.CellRect(0, cMontant)), inner = p.Back(g.CellRect(1, cMontant));
    EXPECT_EQ(outer, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(inner, outer);
    EXPECT_LT(GetRValue(inner), GetRValue(outer));
  }
}

TEST_F(GridTest, KeyboardRules) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  HWND h = g.Hwnd();
  g.DataOptions.EnterThrough = true;
  g.QVAddOn.Advanced.AfterLastColumnGoToTop = true;
  g.Bind(&table, FlatLayout());
  ::SetFocus(h);
  g.SetFocusedNode(3);

  // Enter moves along the columns; after the last one, to the first line.
  Key(h, VK_HOME);
  EXPECT_EQ(g.FocusedColumn(), cNom);
  Key(h, VK_RETURN);
  EXPECT_EQ(g.FocusedColumn(), cGenre);
  Key(h, VK_END);
  ASSERT_EQ(g.FocusedColumn(), cMontant);
  Key(h, VK_RETURN);
  EXPECT_EQ(g.FocusedNode(), 0);

  // F4 tells the owner the focused column and its field, upper-cased.
  std::wstring f4;
  g.OnPressKeyF4 = [&](int column, const std::wstring& field) { f4 = std::to_wstring(column) + L":" + field; };
  Key(h, VK_HOME);
  Key(h, VK_F4);
  EXPECT_EQ(f4, L"0:NOM");
  f4.clear();
  Key(h, VK_F4, {VK_CONTROL});
  EXPECT_EQ(f4, L"");

  // F11 clears an active filter only when asked to.
  grid::GridLayout filtered = FlatLayout();
  filtered.Filter.Conditions = {{L"Genre", grid::FilterOp::Equals, L"bureau"}};
  filtered.Filter.Text = L"Genre = bureau";
  g.ApplyLayout(filtered);
  ASSERT_EQ(g.VisibleRowCount(), 3);
  Key(h, VK_F11);
  EXPECT_EQ(g.VisibleRowCount(), 3);
  g.QVAddOn.Advanced.ClearFilterOnF11 = true;
  Key(h, VK_F11);
  EXPECT_EQ(g.VisibleRowCount(), 12);

  // The F3 family in multi-select, grouped by kind.
  g.QVAddOn.Advanced.SelectNodeOnF3 = g.QVAddOn.Advanced.SelectDetailNodesOnCTRLF3 = true;
  grid::GridLayout l = ByKind();
  l.Options.MultiSelect = true;
  g.ApplyLayout(l);
  g.GoFirstRow();  // N00, under Bureau
  g.Tree()->ClearSelection();
  Key(h, VK_F3);
  EXPECT_TRUE(g.Tree()->IsSelected(1));
  EXPECT_EQ(g.FocusedNode(), 2);
  Key(h, VK_F3);
  EXPECT_EQ(g.Tree()->SelectedRowCount(), 2);
  // Moving with two lines selected keeps them: Ctrl is added by the rules.
  g.QVAddOn.Advanced.SelectionModeDyna = true;
  Key(h, VK_DOWN);
  EXPECT_EQ(g.Tree()->SelectedRowCount(), 2);
  Key(h, VK_UP);
  Key(h, VK_UP);
  Key(h, VK_F3, {VK_SHIFT});  // N01 deselected, and down
  EXPECT_FALSE(g.Tree()->IsSelected(2));
  EXPECT_EQ(g.FocusedNode(), 3);
  Key(h, VK_F3, {VK_CONTROL});  // every record of the group
  EXPECT_EQ(g.Tree()->SelectedRowCount(), 3);
  Key(h, VK_F3, {VK_MENU});  // and none
  EXPECT_EQ(g.Tree()->SelectedRowCount(), 0);

  // The selection rule: a group line selected with other lines falls out.
  g.QVAddOn.Advanced.SelectionModeDyna = false;
  g.SetFocusedNode(0);
  ASSERT_TRUE(g.Tree()->IsSelected(0));
  const RECT rec = g.CellRect(2, cNom);  // N01; the other kinds are closed
  ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(rec.left + 4, rec.top + 3));
  ::SendMessageW(h, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(rec.left + 4, rec.top + 3));
  EXPECT_TRUE(g.Tree()->IsSelected(2));
  EXPECT_FALSE(g.Tree()->IsSelected(0));
  g.QVAddOn.Advanced.SelectGroupNodesActive = true;
  g.SetFocusedNode(0);
  ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(rec.left + 4, rec.top + 3));
  EXPECT_TRUE(g.Tree()->IsSelected(0));
}

TEST_F(GridTest, AFilterOnACellsValueShowsItsBarWhoseBoxClearsIt) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.Bind(&table, FlatLayout());
  const RECT none = g.FilterBarRect();
  EXPECT_TRUE(::IsRectEmpty(&none));
  g.FilterOnValue(cGenre, L"r\u00C9gion", false);  // all but them, ignoring case
  EXPECT_EQ(Column(g, cNom), (std::vector<std::wstring>{L"N00", L"N01", L"N02", L"N03"}));
  g.FilterOnValue(cGenre, L"Bureau", true);
  EXPECT_EQ(g.VisibleRowCount(), 3);
  const RECT bar = g.FilterBarRect();
  ASSERT_FALSE(::IsRectEmpty(&bar));
  EXPECT_NE(g.Layout().Filter.Text.find(L"Bureau"), std::wstring::npos);
  const RECT last = g.RowRect(g.VisibleRowCount() - 1);
  EXPECT_LE(last.bottom, bar.top);
  ::SendMessageW(g.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bar.left + 4, (bar.top + bar.bottom) / 2));
  EXPECT_EQ(g.VisibleRowCount(), 12);
  EXPECT_TRUE(g.Layout().Filter.Empty());
}

TEST_F(GridTest, FormulaCellsAndGroupWeightsAreDrawnFromTheTableAndTheSums) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.QVAddOn.Formules.CellsFormules = {L"** calculated cells **", L"montant=", L"MULTIPLICATION", L"", L"OCTETS",
                                      L"MONTANT", L"FIN",  L"OCTETS=", L"CALCPOIDS", L"", L"OCTETS", L"FIN"};
  grid::GridLayout l = ByKind();
  l.SummaryGroups = {{L"Totaux", {{L"Octets", grid::SummaryKind::Sum, L"#0"}}}};
  g.Bind(&table, l);
  g.ExpandToLevel(1);
  // 0 Bureau, 1 N00, 2 N01, 3 N02, 4 its footer, 5 Objet, 6 N03.
  ASSERT_EQ(g.CellText(1, cNom), L"N00");
  EXPECT_EQ(g.CellText(1, cMontant), L"150.00");  // 100 x 1.5
  EXPECT_EQ(g.CellText(2, cMontant), L"0.80");    // 200 x 0.004
  EXPECT_EQ(g.CellText(1, cOctets), L"16.67");    // 100 of the group's 600
  EXPECT_EQ(g.CellText(3, cOctets), L"50.00");
  EXPECT_EQ(g.CellText(6, cOctets), L"100.00");   // alone in its group
  EXPECT_EQ(g.CellText(4, cOctets), L"600");      // the sum itself has no formula
  // A formula that cannot be read leaves an empty cell, not a failure.
  g.QVAddOn.Formules.CellsFormules = {L"MONTANT=", L"DIVISION", L"", L"MONTANT", L"NOM", L"FIN"};
  g.AddOnChanged();
  EXPECT_EQ(g.CellText(1, cMontant), L"");
  g.QVAddOn.Formules.CellsFormules.clear();
  g.AddOnChanged();
  EXPECT_EQ(g.CellText(1, cMontant), L"1.5");
}

TEST_F(GridTest, TypingFindsTheFirstLineStartingWithIt) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.Bind(&table, FlatLayout());
  g.GoFirstRow();
  for (wchar_t c : std::wstring(L"n1")) ::SendMessageW(g.Hwnd(), WM_CHAR, c, 1);
  EXPECT_EQ(g.CellText(g.FocusedNode(), cNom), L"N10");
  ::SendMessageW(g.Hwnd(), WM_CHAR, L'x', 1);  // nothing starts with "n1x": it is dropped
  EXPECT_EQ(g.SearchText(), L"n1");
  ::SendMessageW(g.Hwnd(), WM_CHAR, L'1', 1);
  EXPECT_EQ(g.CellText(g.FocusedNode(), cNom), L"N11");
}

TEST_F(GridTest, AHeaderClickSortsUnlessTheListForbidsIt) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  g.QVAddOn.Columns.SortingDisabled = {L"** Colonnes sans tri **", L"Montant"};
  g.Bind(&table, FlatLayout());
  auto click = [&](int column) {
    const RECT r = g.HeaderRect(column);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::SendMessageW(g.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(g.Hwnd(), WM_LBUTTONUP, 0, at);
  };
  click(cOctets);
  click(cOctets);  // the second click turns it round
  EXPECT_EQ(g.CellText(0, cNom), L"N11");
  EXPECT_EQ(g.Layout().Columns[cOctets].Sort, grid::SortOrder::Descending);
  click(cMontant);
  EXPECT_EQ(g.Layout().Columns[cMontant].Sort, grid::SortOrder::None);
  EXPECT_EQ(g.CellText(0, cNom), L"N11");
}

TEST_F(GridTest, ColumnEdgesDragAndHeadersGroupInThePanel) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  grid::GridLayout l = FlatLayout();
  l.Options.ShowGroupPanel = true;
  l.Options.ShowPreview = true;
  l.Options.PreviewField = L"Genre";
  g.Bind(&table, l);
  HWND h = g.Hwnd();
  auto drag = [&](POINT from, POINT to) {
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
    ::SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  };
  // The right edge of a header, dragged 30 pixels: the column widens by them.
  const RECT nom = g.HeaderRect(cNom);
  const int before = g.ColumnWidth(cNom), middle = (nom.top + nom.bottom) / 2;
  drag({nom.right - 1, middle}, {nom.right + 29, middle});
  EXPECT_EQ(g.ColumnWidth(cNom), before + 30);
  EXPECT_EQ(g.Layout().Columns[cNom].Width, ::MulDiv(before + 30, 96, f.Dpi()));
  // Each record has its preview line under it.
  const RECT row = g.RowRect(0), cell = g.CellRect(0, cNom);
  EXPECT_GT(row.bottom - row.top, cell.bottom - cell.top);
  // A header dropped on the group panel groups by it; its button dragged out ungroups.
  const RECT genre = g.HeaderRect(cGenre), panel = g.GroupPanelRect();
  drag({(genre.left + genre.right) / 2, middle}, {panel.left + 40, (panel.top + panel.bottom) / 2});
  EXPECT_EQ(g.Layout().Columns[cGenre].GroupIndex, 0);
  EXPECT_EQ(g.CellText(0, cNom), L"Genre : Bureau");
  const int buttonX = panel.left + f.Scale(12), buttonY = panel.top + f.Scale(12);
  drag({buttonX, buttonY}, {buttonX, panel.bottom + f.Scale(40)});
  EXPECT_EQ(g.Layout().Columns[cGenre].GroupIndex, -1);
}

TEST_F(GridTest, ItsLayoutLivesInTheUsersRegistryAndPdfBesideTheProgram) {
  const std::wstring pdf = AppFolder + L"Pdf";
  ::RemoveDirectoryW(pdf.c_str());
  std::wstring path;
  {
    GridForm f;
    TdxDBGridQV& g = f.Grid();
    path = g.RegistryPath();
    EXPECT_EQ(path.substr(path.find(L"\\GRILLES\\")), L"\\GRILLES\\Pan_1_Frm_GridTest_Dbg_T");
    EXPECT_EQ(path.rfind(L"\\win_grid_tests\\", 0), 0u);
    EXPECT_TRUE(FolderExists(pdf));
    grid::DeleteRegistryTree(path);
    g.QVAddOn.Advanced.AutoSaveToRegistry = true;
    g.Bind(&table, FlatLayout());
    grid::GridLayout l = g.Layout();
    l.Columns[cGenre].Width = 150;
    l.Columns[cMontant].Visible = false;
    l.GroupBy(cGenre, 0);
    g.ApplyLayout(l);
  }
  EXPECT_FALSE(grid::ReadRegistryValues(path).empty());
  {
    GridForm f;
    TdxDBGridQV& g = f.Grid();
    g.QVAddOn.Advanced.AutoSaveToRegistry = true;
    g.Bind(&table, FlatLayout());
    EXPECT_EQ(g.Layout().Columns[cGenre].Width, 150);
    EXPECT_FALSE(g.Layout().Columns[cMontant].Visible);
    EXPECT_EQ(g.Layout().Columns[cGenre].GroupIndex, 0);
    EXPECT_EQ(g.DesignLayout().Columns[cGenre].Width, 80);  // the default to go back to
  }
  EXPECT_TRUE(grid::DeleteRegistryTree(path));
  EXPECT_TRUE(grid::ReadRegistryValues(path).empty());
}

TEST_F(GridTest, PaintingAndScrollingLeaveNoGdiObjectBehind) {
  GridForm f;
  TdxDBGridQV& g = f.Grid();
  grid::GridLayout l = ByKind();
  l.Options.ShowFooter = l.Options.ShowGroupPanel = true;
  l.Columns[cOctets].FooterKind = grid::SummaryKind::Sum;
  g.Bind(&table, l);
  auto paint = [&] {
    ::InvalidateRect(g.Hwnd(), nullptr, FALSE);
    ::UpdateWindow(g.Hwnd());
  };
  paint();
  const DWORD before = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 100; ++i) {
    ::SendMessageW(g.Hwnd(), WM_VSCROLL, i % 2 ? SB_LINEDOWN : SB_PAGEDOWN, 0);
    g.SetFocusedNode(i % g.VisibleRowCount());
    paint();
  }
  EXPECT_LE(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS), before);
  EXPECT_EQ(g.FooterText(cOctets), L"7\u00A0800.00");

  // For a person to look at: the grid with its group panel and footers.
  g.ExpandToLevel(1);
  g.GoFirstRow();
  ::SetWindowPos(f.Hwnd(), HWND_TOPMOST, 0, 0, f.Scale(560), f.Scale(420), SWP_SHOWWINDOW);
  win::ProcessPendingMessages();
  paint();
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring folder = exe;
  folder = folder.substr(0, folder.rfind(L'\\') + 1) + L"screenshots\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  test::SaveScreenShot(f.Hwnd(), folder + L"grid-" + std::to_wstring(dpi) + L".png");
}

}  // namespace
