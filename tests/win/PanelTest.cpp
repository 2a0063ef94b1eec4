// The button panel over a list grid: where its buttons sit, which ones the
// grid's state enables after a paint, what each one does to the grid, the
// before and after events, and layouts saved, loaded back and deleted in
// the registry through their dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "core/MemTable.h"
#include "core/TextTools.h"
#include "core/grid/PanelRules.h"
#include "grid/GridRegistry.h"
#include "grid/PanBtnDbgQV.h"
#include "grid/SoveDbg_Frm.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/Dlg_Frm.h"
#include "win/Form.h"

using namespace vexa;
using namespace vexa::win::design;
using grid::PanelButton;
using B = grid::PanelButton;

namespace {

// Registry folder for this fixture's saved layouts. SetUp deletes it first, so every test starts
// with no saved layout. TearDown expects it can be deleted again.
constexpr wchar_t kFolder[] = L"\\VexaCapTest\\PanelLayouts";

// The strip is 30 tall and anchored to the top edge. The grid starts 2 pixels below it at y 32 and
// is 200 tall, so the two fill the 560 x 232 client size that PanelForm sets.
const win::ControlDesign kDesign[] = {
    {Kind::ButtonPanel, L"Pan_T", nullptr, 0, 0, 560, 30, L"", L"", akLeft | akTop | akRight},
    {Kind::Grid, L"Dbg_T", nullptr, 0, 32, 560, 200, L"", L"", akAll},
};

// A window holding kDesign's two controls. Each test fixture owns one, and some tests build extra
// ones to compare panels.
class PanelForm : public win::Form {
 public:
  PanelForm() {
    // Both kinds are registered before Build, which creates controls of those kinds from kDesign.
    RegisterGridKind();
    RegisterButtonPanelKind();
    SetDesignClientSize(560, 232);
    SetFormName(L"Frm_PanelTest");
    CreateForm(L"Panneau", 560, 232);
    Build(kDesign);
    Show();
  }
  // Both accessors find the control by its design name and cast it with As to the grid or panel
  // class.
  TdxDBGridQV& Grid() { return (*this)[L"Dbg_T"].As<TdxDBGridQV>(); }
  TPanelDbg& Panel() { return (*this)[L"Pan_T"].As<TPanelDbg>(); }
};

// The column's Name is "Dbg_T" followed by the field, for example "Dbg_TNom". Position sets its
// place from the left.
grid::GridColumn Column(const wchar_t* field, int position, int width) {
  grid::GridColumn c;
  c.Name = std::wstring(L"Dbg_T") + field;
  c.FieldName = field;
  c.Caption = field;
  c.Position = position;
  c.Width = width;
  return c;
}

// Two kinds: three "Bureau", four "Objet"; a count under Nom and a sum of Octets.
grid::GridLayout Grouped() {
  // Grouped on Genre: the later tests ungroup it by setting Columns[1].GroupIndex to -1. Nom is
  // the first and only sort key, ascending. ShowFooter starts true, so one ShowFooter click must
  // turn it off.
  grid::GridLayout l;
  l.Bands.resize(1);
  l.Columns = {Column(L"Nom", 0, 150), Column(L"Genre", 1, 120), Column(L"Octets", 2, 90)};
  l.Columns[0].Sort = grid::SortOrder::Ascending;
  l.Columns[0].SortIndex = 0;
  l.GroupBy(1, 0);
  grid::SummaryGroup totals;
  totals.Name = L"Totaux";
  totals.Items = {{L"Octets", grid::SummaryKind::Sum, L""}};
  l.SummaryGroups.push_back(totals);
  l.Options.ShowFooter = true;
  return l;
}

// The table is filled and the panel connected before any test binds a layout. The panel's button
// states then stay off until a bound grid paints.
class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears layouts left in the folder by an earlier, interrupted run.
    grid::DeleteRegistryTree(kFolder);
    table.AddField(L"Nom", FieldKind::Text);
    table.AddField(L"Genre", FieldKind::Text);
    table.AddField(L"Octets", FieldKind::Integer);
    table.Open();
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"A1", L"Bureau"}, {L"A2", L"Bureau"}, {L"A3", L"Bureau"}, {L"B1", L"Objet"},
        {L"B2", L"Objet"},  {L"B3", L"Objet"},  {L"B4", L"Objet"}};
    // The value is raised before each use, so Octets runs 200, 300 … 800. The Bureau rows hold 200
    // + 300 + 400 = 900 and the Objet rows 500 + … + 800 = 2600.
    int bytes = 100;
    for (const auto& [name, kind] : rows) {
      table.Append();
      table.SetString(L"Nom", name);
      table.SetString(L"Genre", kind);
      table.SetInteger(L"Octets", bytes += 100);
      table.Post();
    }
    // The folder is set before Connect, so the panel's layout commands use the test key.
    form.Grid().QVAddOn.Advanced.PathForDesignConfiguration = kFolder;
    form.Panel().Connect(&form.Grid());
  }
  // Removes any modal hook a failed test left behind, since its lambda refers to that test's
  // locals, which no longer exist.
  void TearDown() override {
    win::SetModalShownHook(nullptr);
    EXPECT_TRUE(grid::DeleteRegistryTree(kFolder));
  }
  TdxDBGridQV& G() { return form.Grid(); }
  TPanelDbg& P() { return form.Panel(); }
  // With withData false, no table is bound, which is the "no data" case. Expanding to level 1,
  // going to the first row and painting give each test the same starting state. Button states are
  // read only after that paint.
  void Bind(grid::GridLayout l, bool withData = true) {
    G().Bind(withData ? &table : nullptr, std::move(l));
    G().ExpandToLevel(1);
    G().GoFirstRow();
    Paint();
  }
  // RDW_UPDATENOW paints synchronously. The pump then runs what the paint posted, such as the
  // panel's state refresh.
  void Paint() {
    ::RedrawWindow(G().Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    win::ProcessPendingMessages();
  }
  // The result follows PanelButtons() order, so the expected vectors in the tests list buttons in
  // that order. Refresh is left out of every comparison.
  std::vector<PanelButton> Enabled() {
    std::vector<PanelButton> on;
    for (const grid::PanelButtonInfo& b : grid::PanelButtons())
      if (b.button != B::Refresh && P().ButtonEnabled(b.button)) on.push_back(b.button);
    return on;
  }
  // Group and record lines, group footers left out.
  int Lines() {
    int n = 0;
    for (int i = 0; i < G().VisibleRowCount(); ++i) {
      const grid::NodeKind k = G().Tree()->Entry(i).Kind;
      n += k == grid::NodeKind::Group || k == grid::NodeKind::Record;
    }
    return n;
  }
  // Thanks to short-circuit evaluation, nth is counted down only on group lines of that level. It
  // returns -1 if fewer than nth + 1 such lines are visible.
  int GroupLine(int level, int nth = 0) {
    for (int i = 0; i < G().VisibleRowCount(); ++i) {
      const grid::VisibleRow e = G().Tree()->Entry(i);
      if (e.Kind == grid::NodeKind::Group && e.Level == level && nth-- == 0) return i;
    }
    return -1;
  }
  // table is declared before form, so it is built first and destroyed last, after the grid bound
  // to it.
  MemTable table;
  PanelForm form;
};

// Visible buttons sit 26 apart, starting at x 2. Showing Refresh before Undo pushes Undo from 2 to
// 28. Rectangles are these design values scaled to the window's DPI. A hidden button's rectangle
// is empty.
TEST_F(PanelTest, ButtonsSitInTheStripByVisibility) {
  // The expert, export, printing, row height and synthesis have no window yet.
  for (PanelButton b : {B::Refresh, B::Cmz, B::AutoHeight, B::Excel, B::Print, B::GroupDetail, B::SelNode})
    EXPECT_EQ(P().ButtonX(b), grid::kPanelHiddenX) << int(b);
  EXPECT_EQ(P().ButtonX(B::Undo), 2);
  EXPECT_EQ(P().ButtonX(B::SoveCmz), 28);
  P().SetButtonVisible(B::Refresh, true);
  EXPECT_EQ(P().ButtonX(B::Refresh), 2);
  EXPECT_EQ(P().ButtonX(B::Undo), 28);
  const RECT r = P().ButtonRect(B::Undo);
  EXPECT_EQ(r.left, win::ScaleToDpi(28, win::WindowDpi(P().Hwnd())));
  EXPECT_EQ(r.right - r.left, win::ScaleToDpi(26, win::WindowDpi(P().Hwnd())));
  const RECT hidden = P().ButtonRect(B::Excel);
  EXPECT_TRUE(::IsRectEmpty(&hidden));
  P().SetAutosizePanel(true);
  RECT w{};
  ::GetClientRect(P().Hwnd(), &w);
  // An autosized strip ends two 26-wide buttons past ShowFooterRow's left edge, plus the 2-pixel
  // margin also seen at the first button's x.
  EXPECT_EQ(w.right, win::ScaleToDpi(P().ButtonX(B::ShowFooterRow) + 26 + 26 + 2, win::WindowDpi(P().Hwnd())));
}

TEST_F(PanelTest, HintsComeFromTheGridsTexts) {
  EXPECT_EQ(P().ButtonHint(B::SoveCmz), G().QVAddOn.TextesEtMessages.HintOfAction(L"SOVECMZ"));
  EXPECT_FALSE(P().ButtonHint(B::SoveCmz).empty());
  // A hint of its own stays; a doubled apostrophe reads single.
  PanelForm other;
  // This hint is set on the panel before Connect, so it takes precedence over the grid's custom
  // list for Undo.
  other.Panel().SetButtonHint(B::Undo, L"Retour \u00E0 l''origine");
  // The list alternates an action key and its hint. UNDO's "autre" loses to the panel's own hint,
  // while EXPAND's entry is used.
  other.Grid().QVAddOn.TextesEtMessages.HintsCustomResBtn = {L"UNDO", L"autre", L"EXPAND", L"Tout l''arbre"};
  other.Panel().Connect(&other.Grid());
  EXPECT_EQ(other.Panel().ButtonHint(B::Undo), L"Retour \u00E0 l'origine");
  EXPECT_EQ(other.Panel().ButtonHint(B::Expand), L"Tout l'arbre");
}

TEST_F(PanelTest, TheHintOfTheButtonUnderTheMouseAndHintsFromAMasterPanel) {
  for (PanelButton b : {B::Expand, B::Undo}) {
    const RECT r = P().ButtonRect(b);
    ::SendMessageW(P().Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(form.CurrentHint(), P().ButtonHint(b));
  }

  // follower outlives master. Once master is destroyed at the end of the block, follower's link to
  // it reads null.
  PanelForm follower;
  {
    PanelForm master;
    master.Panel().SetButtonHint(B::Expand, L"Tout ouvrir");
    follower.Panel().SetMasterHintPanel(&master.Panel());
    EXPECT_EQ(follower.Panel().ButtonHint(B::Expand), L"Tout ouvrir");
    EXPECT_EQ(follower.Panel().MasterHintPanel(), &master.Panel());
  }
  EXPECT_EQ(follower.Panel().MasterHintPanel(), nullptr);
}

TEST_F(PanelTest, AGroupPanelButtonTogglesTheGroupPanel) {
  Bind(Grouped());
  const bool before = G().Layout().Options.ShowGroupPanel;
  // Dispatch picks the action from the control name. A name with no known action returns false and
  // changes nothing.
  EXPECT_TRUE(P().Dispatch(L"Nbt_GroupPanel"));
  EXPECT_NE(G().Layout().Options.ShowGroupPanel, before);
  EXPECT_FALSE(P().Dispatch(L"Nbt_Inconnu"));  // no action in its name
}

TEST_F(PanelTest, StatesAfterAPaintInEachSituation) {
  // Connected: all off until the grid draws.
  EXPECT_EQ(Enabled(), std::vector<PanelButton>{});

  // Bound but without data, even a painted grid enables no button.
  Bind(Grouped(), false);
  EXPECT_EQ(Enabled(), std::vector<PanelButton>{}) << "no data";

  grid::GridLayout l = Grouped();
  Bind(l);
  // The list is "grouped, on a group of level 0": CollapseLevel is off there, and it is on in the
  // next case, on a record.
  G().SetFocusedNode(GroupLine(0));
  Paint();
  EXPECT_EQ(Enabled(),
            (std::vector<PanelButton>{B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::Expand, B::Collapse,
                                      B::ExpandLevel, B::ShowPreview, B::ShowFooter, B::NoSumGroup, B::ShowFooterRow,
                                      B::AutoWidth, B::AutoHeight, B::Excel, B::Print}))
      << "grouped, on a group of level 0";

  l.Filter.Conditions = {{L"Genre", grid::FilterOp::Equals, L"Objet"}};
  l.Filter.Text = L"Genre = Objet";
  l.Options.MultiSelect = true;
  // Both F3 options are on, which is what offers the selection buttons in the list below.
  G().QVAddOn.Advanced.SelectNodeOnF3 = G().QVAddOn.Advanced.SelectDetailNodesOnCTRLF3 = true;
  Bind(l);
  ASSERT_TRUE(G().IsDataRowFocused());
  // The focused record is selected with the focus.
  EXPECT_EQ(Enabled(), (std::vector<PanelButton>{B::Cmz,
                                                 B::Undo,
                                                 B::SoveCmz,
                                                 B::LoadCustomConfig,
                                                 B::Expand,
                                                 B::Collapse,
                                                 B::CollapseLevel,
                                                 B::ClearFilter,
                                                 B::DeselNode,
                                                 B::SelDetailOfGroup,
                                                 B::DeselDetailOfGroup,
                                                 B::SelectAll,
                                                 B::ClearSelection,
                                                 B::ShowPreview,
                                                 B::ShowFooter,
                                                 B::NoSumGroup,
                                                 B::ShowFooterRow,
                                                 B::AutoWidth,
                                                 B::AutoHeight,
                                                 B::Excel,
                                                 B::Print}))
      << "filtered, multi-select, on a selected record";
  // Focusing a record already selected it, so SelNode has nothing to do and returns false.
  EXPECT_FALSE(P().Click(B::SelNode));  // already selected: nothing to do
  EXPECT_TRUE(P().Click(B::ClearSelection));
  Paint();
  for (PanelButton b : {B::DeselNode, B::ClearSelection, B::DeselDetailOfGroup}) EXPECT_FALSE(P().ButtonEnabled(b));
  EXPECT_TRUE(P().ButtonEnabled(B::SelNode));
  EXPECT_TRUE(P().Click(B::SelNode));  // F3: selected, and on to the next row
  // SelNode moved the focus on, so it goes back to the record just selected before the states are
  // checked.
  G().SetFocusedNode(G().Tree()->PreviousDataRow(G().FocusedNode()));
  Paint();
  for (PanelButton b : {B::DeselNode, B::ClearSelection, B::DeselDetailOfGroup}) EXPECT_TRUE(P().ButtonEnabled(b));
  EXPECT_FALSE(P().ButtonEnabled(B::SelNode));
}

// The cases run in order, and each starts from the state the previous one left. Row 0 is the first
// group line and row 1 its first record. SelDetailOfGroup selecting 3 rows matches that group's
// three Bureau records.
TEST_F(PanelTest, EachActionDoesItsWorkOnTheGrid) {
  grid::GridLayout l = Grouped();
  l.Options.MultiSelect = true;
  G().QVAddOn.Advanced.SelectNodeOnF3 = G().QVAddOn.Advanced.SelectDetailNodesOnCTRLF3 = true;
  Bind(l);
  // There are 2 group lines and 7 records, all open after Bind.
  const int all = Lines();  // 2 groups, 7 records
  ASSERT_EQ(all, 9);
  const grid::GridTree& t = *G().Tree();
  bool footerRows = false;

  const struct {
    PanelButton button;
    std::function<void()> before;
    std::function<bool()> done;
  } cases[] = {
      {B::Collapse, [] {}, [&] { return Lines() == 2; }},
      {B::Expand, [] {}, [&] { return Lines() == all; }},
      {B::CollapseLevel, [&] { G().SetFocusedNode(1); }, [&] { return Lines() == 2; }},
      {B::ExpandLevel, [&] { G().SetFocusedNode(0); }, [&] { return Lines() > 2; }},
      {B::ShowFooter, [] {}, [&] { return !G().Layout().Options.ShowFooter; }},
      {B::ShowPreview, [] {}, [&] { return G().Layout().Options.ShowPreview; }},
      {B::ShowFooterRow, [&] { footerRows = G().ShowRowFooter(); }, [&] { return G().ShowRowFooter() != footerRows; }},
      {B::NoSumGroup, [] {}, [&] { return G().QVAddOn.Groupes.SummaryGroupOnTop; }},
      {B::SelectAll, [] {}, [&] { return t.SelectedRowCount() == 7; }},
      {B::ClearSelection, [] {}, [&] { return t.SelectedRowCount() == 0; }},
      {B::SelNode,
       [&] {
         // Row 1 may already be selected from SelectAll, so clearing first lets SelNode act.
         // SelNode then selects row 1 and moves the focus to row 2.
         G().SetFocusedNode(1);
         P().Click(B::ClearSelection);
       },
       [&] { return t.IsSelected(1) && G().FocusedNode() == 2; }},
      {B::DeselNode, [&] { G().SetFocusedNode(1); }, [&] { return !t.IsSelected(1); }},
      {B::SelDetailOfGroup, [&] { G().SetFocusedNode(1); }, [&] { return t.SelectedRowCount() == 3; }},
      {B::DeselDetailOfGroup, [&] { G().SetFocusedNode(1); }, [&] { return t.SelectedRowCount() == 0; }},
      // The focused record keeps the selection that goes with the focus.
      {B::Refresh, [&] { P().Click(B::SelectAll); },
       [&] { return t.SelectedRowCount() == (G().IsDataRowFocused() && t.IsSelected(G().FocusedNode()) ? 1 : 0); }},
  };
  for (const auto& c : cases) {
    c.before();
    Paint();
    // The action's name labels the failures of each case.
    const std::wstring name(grid::InfoOf(c.button).name);
    EXPECT_TRUE(P().Click(c.button)) << name;
    Paint();
    EXPECT_TRUE(c.done()) << name;
  }
}

TEST_F(PanelTest, UndoAutoWidthAndClearFilter) {
  grid::GridLayout l = Grouped();
  l.Filter.Conditions = {{L"Genre", grid::FilterOp::Equals, L"Objet"}};
  l.Filter.Text = L"Genre = Objet";
  Bind(l);
  // The filter leaves the Objet group and its four records.
  EXPECT_EQ(Lines(), 5);
  EXPECT_TRUE(P().Click(B::ClearFilter));
  EXPECT_TRUE(G().Layout().Filter.Empty());
  EXPECT_EQ(Lines(), 9);
  // The filter is already empty, so the click does nothing and returns false.
  EXPECT_FALSE(P().Click(B::ClearFilter));  // nothing to clear: nothing done
  EXPECT_EQ(Lines(), 9);

  // Fitted: "A1" needs far less than the design's 150 pixels, "Octets" more than nothing.
  EXPECT_TRUE(P().Click(B::AutoWidth));
  // Fitted to "A1" … "B4", the Nom column ends well below its design width of 150 but never below
  // its MinWidth.
  EXPECT_LT(G().Layout().Columns[0].Width, 100);
  EXPECT_GE(G().Layout().Columns[0].Width, G().Layout().Columns[0].MinWidth);

  // Back to the design, filter included, everything open.
  grid::GridLayout ungrouped = G().Layout();
  ungrouped.Columns[1].GroupIndex = -1;
  // The grouping is removed by hand, so Undo has something to restore.
  G().ApplyLayout(ungrouped);
  EXPECT_EQ(G().Tree()->GroupCount(), 0);
  // Undo goes back to the bound design: the group, the 150-pixel width and the filter, which
  // brings back 5 lines.
  EXPECT_TRUE(P().Click(B::Undo));
  EXPECT_EQ(G().Tree()->GroupCount(), 1);
  EXPECT_EQ(G().Layout().Columns[0].Width, 150);
  EXPECT_EQ(Lines(), 5);
}

TEST_F(PanelTest, BeforeActionMayStopAndAfterActionFollows) {
  Bind(Grouped());
  std::vector<std::wstring> before, after;
  bool allow = false;
  // The handler gets the action's upper-case name. Setting the flag to false stops the action:
  // Click returns false, the lines stay at 9, and the after handler is not called.
  G().ButtonGestionBeforeAction = [&](const std::wstring& name, bool& a) {
    before.push_back(name);
    a = allow;
  };
  G().ButtonGestionAfterAction = [&](const std::wstring& name) { after.push_back(name); };
  EXPECT_FALSE(P().Click(B::Collapse));
  EXPECT_EQ(Lines(), 9);
  EXPECT_EQ(before, std::vector<std::wstring>{L"NBT_COLLAPSE"});
  EXPECT_TRUE(after.empty());
  allow = true;
  // A real click of the mouse, in the button's middle.
  const RECT r = P().ButtonRect(B::Collapse);
  // This is a client point in the button's middle, sent as a press and release to the panel's
  // window.
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ::SendMessageW(P().Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(P().Hwnd(), WM_LBUTTONUP, 0, at);
  EXPECT_EQ(Lines(), 2);
  EXPECT_EQ(after, std::vector<std::wstring>{L"NBT_COLLAPSE"});
}

// Answers the dialogs as they show: the name asked, the layouts dialog
// (whatever `onList` does), and Yes to the delete question.
struct Answers {
  std::wstring name;
  std::function<void(TFrm_SoveDbg&)> onList;
  std::vector<std::wstring> questions, titles;
  Answers() {
    win::SetModalShownHook([this](win::Form& f) {
      if (auto* n = dynamic_cast<TFrm_NameConfig*>(&f)) {
        titles.push_back(n->Caption());
        n->Chp_Name->SetText(name);
        ::PostMessageW(n->Nbt_Ok->Hwnd(), BM_CLICK, 0, 0);
      } else if (auto* s = dynamic_cast<TFrm_SoveDbg*>(&f)) {
        titles.push_back(s->Caption());
        if (onList) onList(*s);
        // If onList did not end the dialog, it is closed, and nothing is loaded.
        if (f.ModalResultValue() == win::mrNone) ::PostMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
      } else if (auto* d = dynamic_cast<TFrm_Dlg*>(&f)) {
        questions.push_back((*d)[L"Chp_Text"].Text());
        titles.push_back(d->Caption());
        ::PostMessageW((*d)[L"Nbt_1"].Hwnd(), BM_CLICK, 0, 0);
      } else {
        ::PostMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
      }
    });
  }
  ~Answers() { win::SetModalShownHook(nullptr); }
};

TEST_F(PanelTest, ALayoutSavedChangedLoadedBackAndDeleted) {
  Bind(Grouped());
  const std::wstring folder = std::wstring(kFolder) + L"\\CUSTOM";
  {
    Answers a;
    // A name of blanks only saves nothing. The name dialog is still shown, and its title is
    // recorded.
    a.name = L"   ";  // blanks: nothing saved
    EXPECT_FALSE(P().Click(B::SoveCmz));
    EXPECT_TRUE(grid::RegistrySubKeys(folder).empty());
    // The padding is trimmed: the key saved is "Sans groupe".
    a.name = L"  Sans groupe ";
    grid::GridLayout flat = G().Layout();
    flat.Columns[1].GroupIndex = -1;
    flat.Columns[2].Width = 200;
    G().ApplyLayout(flat);
    EXPECT_TRUE(P().Click(B::SoveCmz));
    a.name = L"Par genre";
    // Undo brings the grouped design back before it is saved as "Par genre".
    EXPECT_TRUE(P().Click(B::Undo));
    EXPECT_TRUE(P().Click(B::SoveCmz));
    EXPECT_EQ(a.titles.front(), Trim(G().QVAddOn.TextesEtMessages.InputCaptionNameConfig));
  }
  EXPECT_EQ(grid::RegistrySubKeys(folder), (std::vector<std::wstring>{L"Par genre", L"Sans groupe"}));

  {
    Answers a;
    std::vector<std::wstring> listed;
    // "Par genre" is first and preselected at index 0. Choosing index 1 loads "Sans groupe": it
    // has no group, and column 2 is 200 wide.
    a.onList = [&](TFrm_SoveDbg& d) {
      listed = d.Lbx_Liste->Items();
      EXPECT_EQ(d.Lbx_Liste->ItemIndex(), 0);
      d.Lbx_Liste->SetItemIndex(1);
      d.Nbt_OkClick();
    };
    EXPECT_TRUE(P().Click(B::LoadCustomConfig));
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"Par genre", L"Sans groupe"}));
    EXPECT_EQ(G().Tree()->GroupCount(), 0);
    EXPECT_EQ(G().Layout().Columns[2].Width, 200);
    // With no onList the dialog is closed, so Click returns false and the grid keeps the flat
    // layout.
    a.onList = {};  // closed: nothing loaded
    EXPECT_FALSE(P().Click(B::LoadCustomConfig));
    EXPECT_EQ(G().Tree()->GroupCount(), 0);
  }

  {
    Answers a;
    std::vector<std::wstring> left;
    int selected = -2;
    // Deleting asks a question, which is answered with Nbt_1. The list then loses the last entry,
    // and the selection moves to the entry before it.
    a.onList = [&](TFrm_SoveDbg& d) {
      d.Lbx_Liste->SetItemIndex(1);  // the last one
      d.Nbt_SupprClick();
      left = d.Lbx_Liste->Items();
      selected = d.Lbx_Liste->ItemIndex();
    };
    // The list is closed after the delete, so nothing is loaded and Click returns false.
    EXPECT_FALSE(P().Click(B::LoadCustomConfig));
    EXPECT_EQ(left, std::vector<std::wstring>{L"Par genre"});
    EXPECT_EQ(selected, 0);  // the one before it
    ASSERT_EQ(a.questions.size(), 1u);
    EXPECT_NE(a.questions[0].find(L"Sans groupe"), std::wstring::npos);
    EXPECT_EQ(a.questions[0].find(L": :"), std::wstring::npos);
  }
  EXPECT_EQ(grid::RegistrySubKeys(folder), std::vector<std::wstring>{L"Par genre"});
}

TEST_F(PanelTest, ABlankFolderSettingTakesTheFixedKey) {
  G().QVAddOn.Advanced.PathForDesignConfiguration.clear();
  // A blank setting is filled with the fixed key and returned. ".exe" ends right before
  // "\DEVEXPRESS", sharing its backslash, hence the offset of 4.
  const std::wstring folder = CustomLayoutsFolder(G());
  EXPECT_EQ(folder, G().QVAddOn.Advanced.PathForDesignConfiguration);
  EXPECT_NE(folder.find(L"\\DEVEXPRESS\\DBG\\DEFFrm_SoveDbg"), std::wstring::npos);
  EXPECT_EQ(folder.find(L".exe\\"), folder.find(L"\\DEVEXPRESS") - 4);
  // The test folder is set back so that TearDown deletes the fixture's folder.
  G().QVAddOn.Advanced.PathForDesignConfiguration = kFolder;
}

}  // namespace
