/*
 * Keeps the grid's button panel as pure functions over fixed tables. PanelButtons lists each
 * button in PanelButton order with its control name, action name, default visibility and
 * visibility property, and InfoOf looks a button up by its enum value. ActionOfButton maps a
 * control name to an action by searching it for each name of DispatchOrder in turn. PlaceButtons
 * lays the visible buttons out left to right, and ButtonStates turns one PanelFacts snapshot into
 * an enabled flag per button. The last three functions only build strings: the layouts folder key,
 * a custom layout's key and the delete prompt.
 */
#include "core/grid/PanelRules.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace vexa::grid {

const std::array<PanelButtonInfo, kPanelButtonCount>& PanelButtons() {
  using B = PanelButton;
  // Entries must stay in the order of the PanelButton enum, because InfoOf indexes this array by
  // the enum's value.
  static const std::array<PanelButtonInfo, kPanelButtonCount> buttons{{
      {B::Refresh, L"Nbt_Refresh", L"REFRESH", false, L"BtnRefresh"},
      {B::Cmz, L"Nbt_Cmz", L"CMZ", true, L"BtnCmzShow"},
      {B::Undo, L"Nbt_Undo", L"UNDO", true, L"BtnUndoShow"},
      {B::SoveCmz, L"Nbt_SoveCmz", L"SOVECMZ", true, L"BtnSoveShow"},
      {B::LoadCustomConfig, L"Nbt_LoadCustomConfig", L"LOADCUSTOMCONFIG", true, L"BtnLoadShow"},
      {B::Expand, L"Nbt_Expand", L"EXPAND", true, L"BtnFullExpandShow"},
      {B::Collapse, L"Nbt_Collapse", L"COLLAPSE", true, L"BtnFullCollapseShow"},
      {B::ExpandLevel, L"Nbt_ExpandLevel", L"EXPANDLEVEL", true, L"BtnExpandLevelShow"},
      {B::CollapseLevel, L"Nbt_CollapseLevel", L"COLLAPSELEVEL", true, L"BtnCollapseLevelShow"},
      {B::ClearFilter, L"Nbt_ClearFilter", L"CLEARFILTER", true, L"BtnClearFilterShow"},
      {B::SelNode, L"Nbt_SelNode", L"SELNODE", false, L"BtnSelNode"},
      {B::DeselNode, L"Nbt_DeselNode", L"DESELNODE", false, L"BtnDeselNode"},
      {B::SelDetailOfGroup, L"Nbt_SelDetailOfGroup", L"SELDETAILOFGROUP", false, L"BtnSelDetailOfGroup"},
      {B::DeselDetailOfGroup, L"Nbt_DeselDetailOfGroup", L"DESELDETAILOFGROUP", false, L"BtnDeSelDetailOfGroup"},
      {B::SelectAll, L"Nbt_Selectall", L"SELECTALL", false, L"BtnSelectAll"},
      {B::ClearSelection, L"Nbt_ClearSelection", L"CLEARSELECTION", false, L"BtnClearSelection"},
      {B::ShowPreview, L"Nbt_ShowPreview", L"SHOWPREVIEW", true, L"BtnShowPreviewShow"},
      {B::ShowFooter, L"Nbt_ShowFooter", L"SHOWFOOTER", true, L"BtnShowFooterShow"},
      {B::NoSumGroup, L"Nbt_NoSumGroup", L"NOSUMGROUP", true, L"BtnNoSumGroupShow"},
      {B::ShowFooterRow, L"Nbt_ShowFooterRow", L"SHOWFOOTERROW", true, L"BtnShowFooterRowShow"},
      {B::AutoWidth, L"Nbt_AutoWidth", L"AUTOWIDTH", true, L"BtnAutoWidthShow"},
      {B::AutoHeight, L"Nbt_AutoHeight", L"AUTOHEIGHT", true, L"BtnAutoHeightShow"},
      {B::Excel, L"Nbt_Excel", L"EXCEL", true, L"BtnExcelShow"},
      {B::Print, L"Nbt_Print", L"PRINT", true, L"BtnPrintShow"},
      {B::GroupDetail, L"Nbt_GroupDetail", L"GROUPDETAIL", false, L"BtnGroupDetail"},
  }};
  return buttons;
}

// No range check: the value must be one of PanelButton's members.
const PanelButtonInfo& InfoOf(PanelButton button) { return PanelButtons()[static_cast<std::size_t>(button)]; }

const std::array<std::wstring_view, 26>& DispatchOrder() {
  static const std::array<std::wstring_view, 26> order{
      L"SOVECMZ",     L"CMZ",       L"AUTOWIDTH",     L"DESELNODE",     L"DESELDETAILOFGROUP", L"SELDETAILOFGROUP",
      L"SELNODE",     L"SELECTALL", L"NOSUMGROUP",    L"SHOWFOOTERROW", L"SHOWFOOTER",         L"SHOWPREVIEW",
      L"EXPANDLEVEL", L"EXPAND",    L"COLLAPSELEVEL", L"COLLAPSE",      L"LOADCUSTOMCONFIG",   L"CLEARFILTER",
      L"GROUPPANEL",  L"EXCEL",     L"UNDO",          L"AUTOHEIGHT",    L"CLEARSELECTION",     L"GROUPDETAIL",
      L"REFRESH",     L"PRINT"};
  return order;
}

// Matching ignores case, because the name is upper-cased one character at a time with towupper. It
// finds substrings rather than whole words, so any prefix such as "Nbt_" is ignored.
std::wstring_view ActionOfButton(std::wstring_view buttonName) {
  std::wstring upper(buttonName);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  // Order decides between overlapping names: "NBT_EXPANDLEVEL" also contains "EXPAND", but
  // EXPANDLEVEL comes first in the order, so it wins.
  for (std::wstring_view action : DispatchOrder())
    if (upper.find(action) != std::wstring::npos) return action;
  return {};
}

// Each visible button takes the next 26-pixel slot, starting 2 pixels in, and the panel gets a
// 2-pixel margin on the right. With Refresh and two other buttons visible, the buttons sit at 2,
// 28 and 54, and the width is 82. With none visible, the width is 4.
PanelPlacement PlaceButtons(const std::array<bool, kPanelButtonCount>& visible) {
  PanelPlacement p;
  const std::size_t refresh = static_cast<std::size_t>(PanelButton::Refresh);
  int x = 2;
  if (visible[refresh]) {
    p.x[refresh] = 2;
    x = 2 + kPanelButtonSize;
  } else {
    p.x[refresh] = kPanelHiddenX;
  }
  // Refresh is index 0, so this loop covers every other button in layout order.
  for (std::size_t i = refresh + 1; i < kPanelButtonCount; ++i) {
    if (visible[i]) {
      p.x[i] = x;
      x += kPanelButtonSize;
    } else {
      p.x[i] = kPanelHiddenX;
    }
  }
  p.width = x + 2;
  return p;
}

PanelStates ButtonStates(const PanelFacts& f) {
  using B = PanelButton;
  // Starts all false; the steps below set every button exactly once.
  PanelStates s{};
  auto set = [&s](B b, bool on) { s[static_cast<std::size_t>(b)] = on; };
  // Refresh has no rule: it stays as the panel has it, enabled.
  set(B::Refresh, true);
  for (B b : {B::Print, B::Excel, B::ShowPreview, B::AutoWidth, B::AutoHeight, B::ShowFooter, B::NoSumGroup,
              B::ShowFooterRow, B::Cmz, B::Undo, B::SoveCmz, B::LoadCustomConfig})
    set(b, f.ready);
  const bool multi = f.ready && f.multiSelect;
  const bool anySelected = f.selectedCount > 0;
  set(B::ClearSelection, multi && anySelected);
  set(B::SelectAll, multi && (!f.usesBookmarks || f.lastRowIndex < 1000 || (f.hasGroups && !f.nodeSelectionCheck)));
  set(B::ClearFilter, !f.filterTextBlank);
  // Both group-detail buttons need multi-select and both F3 options.
  const bool f3Family = multi && f.selectDetailNodesOnCtrlF3 && f.selectNodeOnF3;
  set(B::DeselDetailOfGroup, f3Family && anySelected);
  set(B::SelDetailOfGroup, f3Family);
  switch (f.focus) {
    case FocusKind::Data:
      set(B::Expand, f.hasGroups);
      set(B::Collapse, f.hasGroups);
      set(B::CollapseLevel, f.hasGroups);
      set(B::ExpandLevel, false);
      set(B::GroupDetail, false);
      set(B::SelNode, f.selectNodeOnF3 && f.multiSelect && !f.focusedSelected);
      // The action works in multi-select mode only: no live button outside it.
      set(B::DeselNode, f.multiSelect && f.focusedSelected);
      break;
    case FocusKind::Group:
      set(B::Expand, f.hasGroups);
      set(B::Collapse, f.hasGroups);
      set(B::ExpandLevel, true);
      set(B::CollapseLevel, f.focusedLevel > 0);
      set(B::GroupDetail, f.groupHasSummary && f.summaryGroupOnTop);
      set(B::SelNode, false);
      set(B::DeselNode, false);
      break;
    case FocusKind::None:
      // With nothing focused, every button that depends on focus is off.
      for (B b : {B::Expand, B::ExpandLevel, B::CollapseLevel, B::Collapse, B::GroupDetail, B::SelNode, B::DeselNode})
        set(b, false);
      break;
  }
  return s;
}

}  // namespace vexa::grid

namespace vexa::grid {

std::wstring DefaultLayoutsFolder(std::wstring_view exeFileName) {
  // Keeps only the file name: everything up to the last backslash or slash is dropped, so
  // "C:\App\qv.exe" becomes "qv.exe".
  const std::size_t slash = exeFileName.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) exeFileName.remove_prefix(slash + 1);
  // The dialog name is joined straight to "DEF" with no backslash between them.
  return L"\\" + std::wstring(exeFileName) + L"\\DEVEXPRESS\\DBG\\DEF" + L"Frm_SoveDbg";
}

std::wstring CustomLayoutKey(std::wstring_view folder, std::wstring_view name) {
  return std::wstring(folder) + L"\\CUSTOM\\" + std::wstring(name);
}

std::wstring DeleteLayoutQuestion(std::wstring_view hint, std::wstring_view name) {
  std::wstring q(hint);
  while (!q.empty() && q.back() == L' ') q.pop_back();
  // The grid's own text already ends with its colon.
  q += (!q.empty() && q.back() == L':') ? L" " : L" : ";
  q += name;
  q += L"  ";
  return q;
}

}  // namespace vexa::grid
