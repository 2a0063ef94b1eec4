// The grid's button panel as plain rules: its buttons in layout order with
// their actions and default visibility, which action a button's name
// triggers, where the visible buttons sit, and which buttons the grid's
// state enables.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vexa::grid {

enum class PanelButton {
  Refresh,
  Cmz,
  Undo,
  SoveCmz,
  LoadCustomConfig,
  Expand,
  Collapse,
  ExpandLevel,
  CollapseLevel,
  ClearFilter,
  SelNode,
  DeselNode,
  SelDetailOfGroup,
  DeselDetailOfGroup,
  SelectAll,
  ClearSelection,
  ShowPreview,
  ShowFooter,
  NoSumGroup,
  ShowFooterRow,
  AutoWidth,
  AutoHeight,
  Excel,
  Print,
  GroupDetail,
};
constexpr std::size_t kPanelButtonCount = static_cast<std::size_t>(PanelButton::GroupDetail) + 1;

struct PanelButtonInfo {
  PanelButton button;
  std::wstring_view name;    // "Nbt_SoveCmz"
  std::wstring_view action;  // "SOVECMZ"
  bool shownByDefault;
  std::wstring_view property;  // the visibility property, "BtnSoveShow"
};

// In layout order (the order of PanelButton).
const std::array<PanelButtonInfo, kPanelButtonCount>& PanelButtons();
const PanelButtonInfo& InfoOf(PanelButton button);

// The action names in the order the dispatcher tries them: a longer name
// comes before the shorter names it contains.
const std::array<std::wstring_view, 26>& DispatchOrder();
// The first action of DispatchOrder contained in the upper-cased button
// name; empty when none ("Nbt_Sovecmz" gives "SOVECMZ", not "CMZ").
std::wstring_view ActionOfButton(std::wstring_view buttonName);

// Design pixels of the strip.
constexpr int kPanelButtonSize = 26;
constexpr int kPanelHeight = 30;
constexpr int kPanelHiddenX = -30;
struct PanelPlacement {
  std::array<int, kPanelButtonCount> x{};  // kPanelHiddenX for a hidden button
  int width = 0;                           // what AutosizePanel gives the panel
};
PanelPlacement PlaceButtons(const std::array<bool, kPanelButtonCount>& visible);

// What the button states depend on, gathered once after a paint.
enum class FocusKind { None, Data, Group };
struct PanelFacts {
  bool ready = false;
  bool multiSelect = false;
  bool hasGroups = false;
  bool filterTextBlank = true;
  int selectedCount = 0;
  FocusKind focus = FocusKind::None;
  bool focusedSelected = false;
  int focusedLevel = 0;
  bool groupHasSummary = false;  // the focused group has summary values
  bool summaryGroupOnTop = false;
  bool selectNodeOnF3 = false;
  bool selectDetailNodesOnCtrlF3 = false;
  bool usesBookmarks = false;
  int lastRowIndex = 0;
  bool nodeSelectionCheck = false;
};
using PanelStates = std::array<bool, kPanelButtonCount>;
PanelStates ButtonStates(const PanelFacts& facts);

}  // namespace vexa::grid

namespace vexa::grid {

// The layouts folder key when PathForDesignConfiguration is blank:
// "\" + the executable's file name with its extension + "\DEVEXPRESS\DBG\DEF"
// + the layouts dialog's name.
std::wstring DefaultLayoutsFolder(std::wstring_view exeFileName);
// folder + "\CUSTOM\" + name.
std::wstring CustomLayoutKey(std::wstring_view folder, std::wstring_view name);
// The delete question: the hint, " : " (unless the hint already ends with a
// colon), the layout name and two spaces.
std::wstring DeleteLayoutQuestion(std::wstring_view hint, std::wstring_view name);

}  // namespace vexa::grid
