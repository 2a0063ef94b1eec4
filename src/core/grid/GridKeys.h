// The grid's keyboard rules and its selection rule, as pure functions: the
// control describes its state, the rules give back the key the grid's own
// navigation should see and the actions the control performs.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid/GridModel.h"

namespace vexa::grid {

// Windows virtual-key numbers.
namespace vk {
constexpr std::uint16_t Tab = 0x09;
constexpr std::uint16_t Return = 0x0D;
constexpr std::uint16_t Prior = 0x21;  // Page Up
constexpr std::uint16_t Next = 0x22;   // Page Down
constexpr std::uint16_t End = 0x23;
constexpr std::uint16_t Home = 0x24;
constexpr std::uint16_t Left = 0x25;
constexpr std::uint16_t Up = 0x26;
constexpr std::uint16_t Right = 0x27;
constexpr std::uint16_t Down = 0x28;
constexpr std::uint16_t F3 = 0x72;
constexpr std::uint16_t F4 = 0x73;
constexpr std::uint16_t F11 = 0x7A;
}  // namespace vk

struct KeyStroke {
  std::uint16_t vk = 0;  // 0: swallowed, the grid's navigation sees nothing
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const KeyStroke&) const = default;
  bool NoModifier() const { return !ctrl && !shift && !alt; }
};

// The grid's state as far as the keys care.
struct KeyFacts {
  bool ready = true;             // data source and open, idle table, a node focused
  bool editingMode = false;      // edgoEditing
  bool enterShowEditor = false;  // edgoEnterShowEditor
  bool enterThrough = false;     // edgoEnterThrough
  bool multiSelect = false;
  bool focusedOnLastTabStop = false;  // the focused column is the last tab-stop column
  bool focusedIsData = false;         // the focused node is a data row
  bool focusedSelected = false;
  bool otherRowSelected = false;  // a row other than the focused one is selected
  int selectedCount = 0;
  bool hasOnPressKeyF4 = false;
  int focusedColumn = -1;
  std::wstring_view focusedFieldName;
  bool tableEditing = false;  // edit or insert
  bool filterActive = false;
  std::wstring_view filterText;
};

enum class KeyAction : std::uint8_t {
  PostAfterLastColumn,      // post the after-last-column message to itself
  FocusFirstTabStopColumn,  // same row
  ShowEditor,               // once the move is done
  SelectFocused,            // ask OnCanNodeSelected first, when set
  DeselectFocused,
  SelectGroupDetail,    // every data row of the focused group
  DeselectGroupDetail,  // the rows of the focused group
  RaiseOnPressKeyF4,    // with KeyResult::f4Column and f4FieldName
  ClearFilter,          // in one update: clear, re-apply the selection rule, refresh
};

struct KeyResult {
  KeyStroke stroke;  // what the grid's own key handling gets next
  std::vector<KeyAction> actions;
  bool holdSelectionRule = false;  // the selection rule is not re-applied for this key
  int f4Column = -1;
  std::wstring f4FieldName;  // upper-cased
};

// The key-down rules in order: Enter (as Tab, after the last column, same
// line), Ctrl added to navigation under dynamic selection, the F3 family,
// F4, F11.
KeyResult TranslateKeyDown(KeyStroke stroke, const KeyFacts& facts, const QVAdvanced& adv);

// The character handler: Enter in editing mode with edgoEnterShowEditor and
// EnterToTab shows the editor.
bool ShowEditorOnChar(wchar_t ch, const KeyFacts& facts, const QVAdvanced& adv);

// What the after-last-column message does.
struct AfterLastColumnFacts {
  bool hasControl = false;             // AfterLastColumnControl is set
  bool controlVisibleEnabled = false;  // and can take the focus
  bool tableEditing = false;           // edit or insert
};
struct AfterLastColumnPlan {
  bool goFirstRow = false;
  bool focusControl = false;
  bool postRecord = false;
};
AfterLastColumnPlan AfterLastColumn(const AfterLastColumnFacts& facts, const QVAdvanced& adv);

// The selection rule over the selected nodes (true: a group node): with two
// or more selected, the group nodes are deselected unless
// SelectGroupNodesActive. Outside multi-select mode nothing changes.
struct SelectionRuleResult {
  std::vector<std::size_t> deselect;  // indexes into the input
  std::size_t counted = 0;            // nodes that count as selected
};
SelectionRuleResult ApplySelectionRule(std::span<const bool> selectedIsGroup, bool multiSelect, const QVAdvanced& adv);

}  // namespace vexa::grid
