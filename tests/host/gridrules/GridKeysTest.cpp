/*
 * Checks the keyboard rules. TranslateKeyDown turns a key stroke, the KeyFacts about the grid's
 * state and the QVAdvanced settings into a KeyResult: the stroke to pass on to the grid (an empty
 * stroke means the key was swallowed), the actions the caller should perform, whether the
 * selection rule must run, and the details for the F4 event. AfterLastColumn, ShowEditorOnChar and
 * ApplySelectionRule are checked the same way, as plain functions of their inputs. Each case
 * builds fresh facts and settings, so anything a case does not set keeps its default.
 */
#include "core/grid/GridKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vexa::grid;

namespace {
// Builds a stroke. Modifiers left out default to off.
KeyStroke Key(std::uint16_t code, bool ctrl = false, bool shift = false, bool alt = false) {
  return {code, ctrl, shift, alt};
}
// A default stroke, which the result holds when the key is swallowed.
const KeyStroke kSwallowed{};
// Ctrl+Down, the stroke the F3 keys are turned into in multi-select.
const KeyStroke kCtrlDown = Key(vk::Down, true);
using Actions = std::vector<KeyAction>;
}  // namespace

TEST(GridKeys, EnterInEditingMode) {
  struct Case {
    bool enterToTab, stay, last, showEditor, shift;
    KeyStroke out;
    Actions actions;
  } cases[] = {
      {true, false, false, false, false, Key(vk::Tab), {}},
      {true, false, true, false, false, Key(vk::Tab), {KeyAction::PostAfterLastColumn}},
      {true, false, false, true, false, Key(vk::Tab), {KeyAction::ShowEditor}},
      {true, true, false, false, false, Key(vk::Tab), {}},
      {true, true, true, false, false, kSwallowed, {KeyAction::FocusFirstTabStopColumn}},
      {true, true, true, false, true, Key(vk::Tab, false, true), {}},  // backwards never leaves the row's end
      {false, false, true, false, false, Key(vk::Return), {}},
  };
  // In editing mode with EnterToTab, Enter becomes Tab, and on the last tab stop it also posts.
  // With StaySameLine it is swallowed instead and focus moves to the first tab-stop column.
  // Shift+Enter only becomes Shift+Tab, and with EnterToTab off Return passes unchanged.
  for (const Case& c : cases) {
    QVAdvanced adv;
    adv.EnterToTab = c.enterToTab;
    adv.EnterThroughStaySameLine = c.stay;
    KeyFacts f;
    f.editingMode = true;
    f.focusedOnLastTabStop = c.last;
    f.enterShowEditor = c.showEditor;
    const KeyResult r = TranslateKeyDown(Key(vk::Return, false, c.shift), f, adv);
    EXPECT_EQ(r.stroke, c.out) << c.enterToTab << c.stay << c.last << c.showEditor;
    EXPECT_EQ(r.actions, c.actions) << c.enterToTab << c.stay << c.last << c.showEditor;
  }
}

TEST(GridKeys, EnterOutsideEditingMode) {
  struct Case {
    bool showEditor, through, last;
    KeyStroke out;
    Actions actions;
  } cases[] = {
      {false, true, false, Key(vk::Tab), {}},
      {false, true, true, Key(vk::Tab), {KeyAction::PostAfterLastColumn}},
      {true, true, true, Key(vk::Return), {}},
      {false, false, true, Key(vk::Return), {}},
  };
  for (const Case& c : cases) {
    QVAdvanced adv;
    // This setting applies only in editing mode. Here the last-column case posts as it would
    // without it.
    adv.EnterThroughStaySameLine = true;  // an editing-mode setting
    KeyFacts f;
    f.enterShowEditor = c.showEditor;
    f.enterThrough = c.through;
    f.focusedOnLastTabStop = c.last;
    const KeyResult r = TranslateKeyDown(Key(vk::Return), f, adv);
    EXPECT_EQ(r.stroke, c.out);
    EXPECT_EQ(r.actions, c.actions);
  }
  KeyFacts f;
  f.enterThrough = true;
  // Ctrl+Enter passes unchanged even when enterThrough is set.
  EXPECT_EQ(TranslateKeyDown(Key(vk::Return, true), f, {}).stroke, Key(vk::Return, true));
}

TEST(GridKeys, EnterCharacterShowsTheEditor) {
  QVAdvanced adv;
  KeyFacts f;
  f.editingMode = true;
  f.enterShowEditor = true;
  // The first check relies on EnterToTab being on by default. A carriage return opens the editor
  // only together with enterShowEditor.
  EXPECT_TRUE(ShowEditorOnChar(L'\r', f, adv));
  EXPECT_FALSE(ShowEditorOnChar(L'a', f, adv));
  adv.EnterToTab = false;
  EXPECT_FALSE(ShowEditorOnChar(L'\r', f, adv));
}

TEST(GridKeys, AfterTheLastColumn) {
  struct Case {
    bool goTop, hasControl, visible, editing;
    AfterLastColumnPlan plan;
  } cases[] = {
      {true, false, false, true, {true, false, false}},  {false, true, true, true, {false, true, false}},
      {true, true, true, false, {true, true, false}},    {false, true, false, true, {false, false, false}},
      {false, false, false, true, {false, false, true}}, {false, false, false, false, {false, false, false}},
  };
  // goFirstRow follows the setting. focusControl needs a control that is also visible. postRecord
  // comes only when not going to the top, no control exists and a record is being edited, so a
  // hidden control blocks every step.
  for (const Case& c : cases) {
    QVAdvanced adv;
    adv.AfterLastColumnGoToTop = c.goTop;
    const AfterLastColumnPlan p = AfterLastColumn({c.hasControl, c.visible, c.editing}, adv);
    EXPECT_EQ(p.goFirstRow, c.plan.goFirstRow);
    EXPECT_EQ(p.focusControl, c.plan.focusControl);
    EXPECT_EQ(p.postRecord, c.plan.postRecord);
  }
}

TEST(GridKeys, CtrlKeepsTheSelectionWhileMoving) {
  struct Case {
    bool dyna, f3, multi, other, ready;
    bool ctrl;
  } cases[] = {
      {true, false, false, true, true, true},  {true, false, false, false, true, false},
      {false, true, true, true, true, true},   {false, true, false, true, true, false},
      {false, false, true, true, true, false}, {true, false, false, true, false, false},
  };
  // Shift with a navigation key gains Ctrl, keeping the selection, only when ready and another row
  // is selected, and either dynamic selection mode is on or SelectNodeOnF3 is on with
  // multi-select.
  for (std::uint16_t code : {vk::Prior, vk::Next, vk::End, vk::Home, vk::Up, vk::Down})
    for (const Case& c : cases) {
      QVAdvanced adv;
      adv.SelectionModeDyna = c.dyna;
      adv.SelectNodeOnF3 = c.f3;
      KeyFacts f;
      f.multiSelect = c.multi;
      f.otherRowSelected = c.other;
      f.ready = c.ready;
      const KeyResult r = TranslateKeyDown(Key(code, false, true), f, adv);
      EXPECT_EQ(r.stroke, Key(code, c.ctrl, true)) << code;
    }
  QVAdvanced adv;
  adv.SelectionModeDyna = true;
  KeyFacts f;
  f.otherRowSelected = true;
  // Left is not among the keys that gain Ctrl.
  EXPECT_EQ(TranslateKeyDown(Key(vk::Left), f, adv).stroke, Key(vk::Left));
}

TEST(GridKeys, F3FamilyInMultiSelect) {
  struct Case {
    KeyStroke in;
    bool data, selected, detail;
    int count;
    KeyStroke out;
    Actions actions;
  } cases[] = {
      {Key(vk::F3), true, false, false, 0, kCtrlDown, {KeyAction::SelectFocused}},
      {Key(vk::F3), true, true, false, 1, kCtrlDown, {}},
      {Key(vk::F3), false, false, false, 0, kCtrlDown, {KeyAction::SelectFocused}},
      {Key(vk::F3, false, true), true, true, false, 1, kCtrlDown, {KeyAction::DeselectFocused}},
      {Key(vk::F3, false, true), false, true, false, 1, kCtrlDown, {}},
      {Key(vk::F3, true), true, false, true, 0, kSwallowed, {KeyAction::SelectGroupDetail}},
      {Key(vk::F3, true), true, false, false, 0, kCtrlDown, {}},
      {Key(vk::F3, false, false, true), true, false, true, 2, kSwallowed, {KeyAction::DeselectGroupDetail}},
      {Key(vk::F3, false, false, true), true, false, true, 0, kSwallowed, {}},
      {Key(vk::F3, true, true), true, false, true, 0, kCtrlDown, {}},
  };
  // Plain F3 becomes Ctrl+Down and selects the focused row when it is unselected, data or not.
  // Shift+F3 deselects only a selected data row. Ctrl+F3 is swallowed and selects the group detail
  // when SelectDetailNodesOnCTRLF3 is on, and otherwise just moves down. Alt+F3 is always
  // swallowed and deselects the detail only when rows are selected. Ctrl+Shift+F3 only moves down.
  // Every case asks for the selection rule.
  for (const Case& c : cases) {
    QVAdvanced adv;
    adv.SelectNodeOnF3 = true;
    adv.SelectDetailNodesOnCTRLF3 = c.detail;
    KeyFacts f;
    f.multiSelect = true;
    f.focusedIsData = c.data;
    f.focusedSelected = c.selected;
    f.selectedCount = c.count;
    f.otherRowSelected = c.count > 1;
    const KeyResult r = TranslateKeyDown(c.in, f, adv);
    EXPECT_EQ(r.stroke, c.out) << c.in.ctrl << c.in.shift << c.in.alt;
    EXPECT_EQ(r.actions, c.actions) << c.in.ctrl << c.in.shift << c.in.alt;
    EXPECT_TRUE(r.holdSelectionRule);
  }
}

TEST(GridKeys, F3OutsideMultiSelectOrNotReady) {
  QVAdvanced adv;
  adv.SelectNodeOnF3 = true;
  adv.SelectDetailNodesOnCTRLF3 = true;
  KeyFacts f;
  // Without dynamic mode or multi-select, F3 is left to the grid.
  EXPECT_EQ(TranslateKeyDown(Key(vk::F3), f, adv).stroke, Key(vk::F3));  // no dynamic mode: the grid's own
  adv.SelectionModeDyna = true;
  // In dynamic mode F3 and Shift+F3 both become a plain Down. Ctrl+F3 still selects the group
  // detail but does not ask for the selection rule.
  EXPECT_EQ(TranslateKeyDown(Key(vk::F3), f, adv).stroke, Key(vk::Down));
  EXPECT_EQ(TranslateKeyDown(Key(vk::F3, false, true), f, adv).stroke, Key(vk::Down));
  const KeyResult ctrl = TranslateKeyDown(Key(vk::F3, true), f, adv);
  EXPECT_EQ(ctrl.stroke, kSwallowed);
  EXPECT_EQ(ctrl.actions, Actions{KeyAction::SelectGroupDetail});
  EXPECT_FALSE(ctrl.holdSelectionRule);

  f.multiSelect = true;
  // In multi-select but not ready, F3 passes unchanged with no action.
  f.ready = false;
  const KeyResult idle = TranslateKeyDown(Key(vk::F3), f, adv);
  EXPECT_EQ(idle.stroke, Key(vk::F3));
  EXPECT_TRUE(idle.actions.empty());
}

TEST(GridKeys, F4RaisesTheEventWithTheUpperCasedField) {
  KeyFacts f;
  f.hasOnPressKeyF4 = true;
  f.focusedColumn = 2;
  f.focusedFieldName = L"Préfixe";
  // With a handler set and the grid ready, plain F4 raises the event with the focused column and
  // the field name upper-cased, accented letters included, and still passes the key on.
  const KeyResult r = TranslateKeyDown(Key(vk::F4), f, {});
  EXPECT_EQ(r.actions, Actions{KeyAction::RaiseOnPressKeyF4});
  EXPECT_EQ(r.f4Column, 2);
  EXPECT_EQ(r.f4FieldName, L"PRÉFIXE");
  EXPECT_EQ(r.stroke, Key(vk::F4));

  // Shift+F4, a grid that is not ready or a missing handler each give no action.
  EXPECT_TRUE(TranslateKeyDown(Key(vk::F4, false, true), f, {}).actions.empty());
  f.ready = false;
  EXPECT_TRUE(TranslateKeyDown(Key(vk::F4), f, {}).actions.empty());
  f.ready = true;
  f.hasOnPressKeyF4 = false;
  EXPECT_TRUE(TranslateKeyDown(Key(vk::F4), f, {}).actions.empty());
}

TEST(GridKeys, F11ClearsAnActiveFilter) {
  struct Case {
    bool setting, editing, active;
    const wchar_t* text;
    KeyStroke key;
    bool clears;
  } cases[] = {
      {true, false, true, L"Pref LIKE 'a%'", Key(vk::F11), true},
      {false, false, true, L"Pref LIKE 'a%'", Key(vk::F11), false},
      {true, true, true, L"Pref LIKE 'a%'", Key(vk::F11), false},
      {true, false, false, L"Pref LIKE 'a%'", Key(vk::F11), false},
      {true, false, true, L"  ", Key(vk::F11), false},
      {true, false, true, L"Pref LIKE 'a%'", Key(vk::F11, true), false},
  };
  // F11 clears only when the setting is on, the table is not being edited, a filter is active, the
  // filter text is not blank (spaces alone count as blank) and Ctrl is not held.
  for (const Case& c : cases) {
    QVAdvanced adv;
    adv.ClearFilterOnF11 = c.setting;
    KeyFacts f;
    f.tableEditing = c.editing;
    f.filterActive = c.active;
    f.filterText = c.text;
    const KeyResult r = TranslateKeyDown(c.key, f, adv);
    EXPECT_EQ(r.actions == Actions{KeyAction::ClearFilter}, c.clears) << c.setting << c.editing << c.active;
  }
}

TEST(GridKeys, SelectionRuleDropsGroupNodes) {
  struct Case {
    std::vector<bool> groups;  // the selected nodes
    bool multi, keepGroups;
    std::vector<std::size_t> deselect;
    std::size_t counted;
  } cases[] = {
      {{true}, true, false, {}, 1},
      {{false, false}, true, false, {}, 2},
      {{true, false, true, false}, true, false, {0, 2}, 2},
      {{true, true}, true, false, {0, 1}, 0},
      {{true, false}, true, true, {}, 2},
      {{true, false}, false, false, {}, 2},
      {{}, true, false, {}, 0},
  };
  // In multi-select without SelectGroupNodesActive, every selected group node is deselected by its
  // index and left out of the count when two or more nodes are selected. A single selected node is
  // kept even if it is a group.
  for (const Case& c : cases) {
    QVAdvanced adv;
    adv.SelectGroupNodesActive = c.keepGroups;
    // A plain bool array gives the span contiguous storage, which std::vector<bool> cannot
    // provide. The cases use at most four entries.
    bool flags[8] = {};
    for (std::size_t i = 0; i < c.groups.size(); ++i) flags[i] = c.groups[i];
    const SelectionRuleResult r = ApplySelectionRule(std::span<const bool>(flags, c.groups.size()), c.multi, adv);
    EXPECT_EQ(r.deselect, c.deselect);
    EXPECT_EQ(r.counted, c.counted);
  }
}
