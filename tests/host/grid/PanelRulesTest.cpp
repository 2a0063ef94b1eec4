/*
 * Checks the rules of the grid's button panel. They map button names to actions, lay out shown
 * buttons left to right, and enable each button from facts about the grid. Also checked are the
 * keys for saved layouts and the delete prompt.
 */
#include "core/grid/PanelRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/grid/GridModel.h"

namespace vexa::grid {
namespace {

// The expected action is the longest known action name inside the button name, ignoring case. So
// DeselNode yields DESELNODE instead of SELNODE, and ExpandLevel yields EXPANDLEVEL instead of
// EXPAND. A name with no action yields empty.
TEST(PanelRules, LongerActionNamesWinOverTheNamesTheyContain) {
  const struct {
    const wchar_t* button;
    const wchar_t* action;
  } cases[] = {
      {L"Nbt_Sovecmz", L"SOVECMZ"},
      {L"Nbt_SoveCmz", L"SOVECMZ"},
      {L"Nbt_Cmz", L"CMZ"},
      {L"Nbt_DeselNode", L"DESELNODE"},
      {L"Nbt_SelNode", L"SELNODE"},
      {L"Nbt_DeselDetailOfGroup", L"DESELDETAILOFGROUP"},
      {L"Nbt_SelDetailOfGroup", L"SELDETAILOFGROUP"},
      {L"Nbt_ExpandLevel", L"EXPANDLEVEL"},
      {L"Nbt_Expand", L"EXPAND"},
      {L"Nbt_CollapseLevel", L"COLLAPSELEVEL"},
      {L"Nbt_ShowFooterRow", L"SHOWFOOTERROW"},
      {L"Nbt_ShowFooter", L"SHOWFOOTER"},
      {L"nbt_groupPanel2", L"GROUPPANEL"},
      {L"Nbt_Ok", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionOfButton(c.button), std::wstring_view(c.action)) << c.button;
}

TEST(PanelRules, EveryButtonTriggersItsOwnActionAndHasADefaultHint) {
  const QVTextes texts;
  for (const PanelButtonInfo& b : PanelButtons()) {
    // Every listed button maps back to its own action and has a non-empty default hint.
    EXPECT_EQ(ActionOfButton(b.name), b.action) << std::wstring(b.name);
    EXPECT_FALSE(texts.HintOfAction(b.action).empty()) << std::wstring(b.name);
  }
}

TEST(PanelRules, HiddenButtonsLeaveThePanelAndRefreshShiftsTheRest) {
  std::array<bool, kPanelButtonCount> visible{};
  for (const PanelButtonInfo& b : PanelButtons()) visible[static_cast<size_t>(b.button)] = b.shownByDefault;
  // Shown buttons sit at 2 + 26·k in list order, and hidden ones sit at kPanelHiddenX. The width
  // is 2 + 26·shown + 2. By default Refresh is hidden and 17 buttons are shown.
  PanelPlacement p = PlaceButtons(visible);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::Refresh)], kPanelHiddenX);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::Cmz)], 2);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::Undo)], 28);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::SelNode)], kPanelHiddenX);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::ShowPreview)], 2 + 9 * 26);  // after the nine shown before it
  EXPECT_EQ(p.width, 2 + 17 * 26 + 2);

  // Showing Refresh puts it first and moves Cmz from 2 to 28.
  visible[static_cast<size_t>(PanelButton::Refresh)] = true;
  p = PlaceButtons(visible);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::Refresh)], 2);
  EXPECT_EQ(p.x[static_cast<size_t>(PanelButton::Cmz)], 28);
  EXPECT_EQ(p.width, 2 + 18 * 26 + 2);

  visible.fill(false);
  p = PlaceButtons(visible);
  for (int x : p.x) EXPECT_EQ(x, kPanelHiddenX);
  // With nothing shown only the two margins remain: 4.
  EXPECT_EQ(p.width, 4);
}

bool On(const PanelStates& s, PanelButton b) { return s[static_cast<size_t>(b)]; }

TEST(PanelRules, StatesFollowTheGridsSituation) {
  using B = PanelButton;
  // The facts vary one thing at a time from a bound grid focused on a data row.
  PanelFacts empty;  // bound to nothing: not ready, no focus
  PanelFacts flat;
  flat.ready = true;
  flat.focus = FocusKind::Data;
  PanelFacts grouped = flat;
  grouped.hasGroups = true;
  grouped.focus = FocusKind::Group;
  grouped.focusedLevel = 1;
  PanelFacts filtered = flat;
  filtered.filterTextBlank = false;
  PanelFacts multi = flat;
  multi.multiSelect = multi.selectNodeOnF3 = multi.selectDetailNodesOnCtrlF3 = true;
  PanelFacts multiSelected = multi;
  multiSelected.selectedCount = 3;
  multiSelected.focusedSelected = true;

  const struct {
    const char* what;
    PanelFacts facts;
    std::vector<B> enabled;  // every other button but Refresh disabled
  } cases[] = {
      {"no data", empty, {}},
      {"flat",
       flat,
       {B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::ShowPreview, B::ShowFooter, B::NoSumGroup,
        B::ShowFooterRow, B::AutoWidth, B::AutoHeight, B::Excel, B::Print}},
      {"grouped, on a group of level 1",
       grouped,
       {B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::ShowPreview, B::ShowFooter, B::NoSumGroup,
        B::ShowFooterRow, B::AutoWidth, B::AutoHeight, B::Excel, B::Print, B::Expand, B::Collapse, B::ExpandLevel,
        B::CollapseLevel}},
      {"filtered",
       filtered,
       {B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::ShowPreview, B::ShowFooter, B::NoSumGroup,
        B::ShowFooterRow, B::AutoWidth, B::AutoHeight, B::Excel, B::Print, B::ClearFilter}},
      {"multi-select, nothing selected",
       multi,
       {B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::ShowPreview, B::ShowFooter, B::NoSumGroup,
        B::ShowFooterRow, B::AutoWidth, B::AutoHeight, B::Excel, B::Print, B::SelectAll, B::SelDetailOfGroup,
        B::SelNode}},
      {"multi-select, the focused row selected",
       multiSelected,
       {B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig, B::ShowPreview, B::ShowFooter, B::NoSumGroup,
        B::ShowFooterRow, B::AutoWidth, B::AutoHeight, B::Excel, B::Print, B::SelectAll, B::SelDetailOfGroup,
        B::DeselDetailOfGroup, B::ClearSelection, B::DeselNode}},
  };
  for (const auto& c : cases) {
    const PanelStates s = ButtonStates(c.facts);
    for (const PanelButtonInfo& b : PanelButtons()) {
      // Refresh is left out because no case fixes its state; every other listed button must be on
      // exactly when it appears in enabled.
      if (b.button == B::Refresh) continue;
      const bool expected = std::find(c.enabled.begin(), c.enabled.end(), b.button) != c.enabled.end();
      EXPECT_EQ(On(s, b.button), expected) << c.what << ": " << std::string(b.name.begin(), b.name.end());
    }
  }
}

TEST(PanelRules, GroupRowEdges) {
  PanelFacts f;
  f.ready = f.hasGroups = true;
  f.focus = FocusKind::Group;
  f.focusedLevel = 0;
  // CollapseLevel is off on a level-0 group because no level lies above it.
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::CollapseLevel));  // nothing above level 0
  f.groupHasSummary = true;
  // GroupDetail needs both a group summary and the summary group shown on top.
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::GroupDetail));
  f.summaryGroupOnTop = true;
  EXPECT_TRUE(On(ButtonStates(f), PanelButton::GroupDetail));
  // On a record of a grouped list, the next level is not this row's to open.
  f.focus = FocusKind::Data;
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::ExpandLevel));
  EXPECT_TRUE(On(ButtonStates(f), PanelButton::CollapseLevel));
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::GroupDetail));
}

TEST(PanelRules, SelectAllWithBookmarksStopsAtAThousandRows) {
  PanelFacts f;
  f.ready = f.multiSelect = f.usesBookmarks = true;
  // With bookmarks, select-all is allowed up to last row index 999 and refused at 1000. Groups
  // lift that limit, and node selection checking turns it off again.
  f.lastRowIndex = 999;
  EXPECT_TRUE(On(ButtonStates(f), PanelButton::SelectAll));
  f.lastRowIndex = 1000;
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::SelectAll));
  f.hasGroups = true;
  EXPECT_TRUE(On(ButtonStates(f), PanelButton::SelectAll));
  f.nodeSelectionCheck = true;
  EXPECT_FALSE(On(ButtonStates(f), PanelButton::SelectAll));
}

}  // namespace
}  // namespace vexa::grid

namespace vexa::grid {
namespace {

TEST(PanelRules, LayoutKeys) {
  // Unlike GridRegistryPath, this folder keeps the executable's extension.
  EXPECT_EQ(DefaultLayoutsFolder(L"C:\\Prog\\VexaCap.exe"), L"\\VexaCap.exe\\DEVEXPRESS\\DBG\\DEFFrm_SoveDbg");
  EXPECT_EQ(CustomLayoutKey(L"\\VexaCap.exe\\DEVEXPRESS\\DBG\\DEFFrm_SoveDbg", L"Par jour"),
            L"\\VexaCap.exe\\DEVEXPRESS\\DBG\\DEFFrm_SoveDbg\\CUSTOM\\Par jour");
  // A space-colon-space goes between prompt and name unless the prompt already ends with ": ". Two
  // trailing spaces follow the name either way.
  EXPECT_EQ(DeleteLayoutQuestion(L"[Suppr] Supprimer la configuration s\u00E9lectionn\u00E9e", L"A"),
            L"[Suppr] Supprimer la configuration s\u00E9lectionn\u00E9e : A  ");
  EXPECT_EQ(DeleteLayoutQuestion(L"Supprimer la sauvegarde de configuration : ", L"A"),
            L"Supprimer la sauvegarde de configuration : A  ");
}

}  // namespace
}  // namespace vexa::grid
