/*
 * Turns a key-down, described by KeyFacts and the QVAdvanced settings, into the stroke the grid's
 * own navigation should get plus a list of actions for the control. TranslateKeyDown runs its
 * rules in a fixed order on one KeyResult: Enter first, then Ctrl added to navigation keys, then
 * F3, F4 and F11. Each rule sees the stroke as the earlier ones left it, so a stroke swallowed to
 * vk 0 triggers nothing later. The after-last-column plan, the character check and the selection
 * rule are separate pure functions.
 */
#include "core/grid/GridKeys.h"

#include "core/TextTools.h"

namespace vexa::grid {

namespace {
bool IsNavigation(std::uint16_t key) {
  return key == vk::Prior || key == vk::Next || key == vk::End || key == vk::Home || key == vk::Up || key == vk::Down;
}

// Enter as Tab; on the last tab-stop column it either stays on the row or
// announces the end of the row to the control.
void EnterRules(KeyResult& res, const KeyFacts& f, const QVAdvanced& adv) {
  KeyStroke& k = res.stroke;
  if (k.vk != vk::Return || k.ctrl || k.alt) return;
  // In editing mode only EnterToTab decides; outside it, Enter acts as Tab only with enterThrough
  // and without enterShowEditor.
  const bool asTab = f.editingMode ? adv.EnterToTab : (!f.enterShowEditor && f.enterThrough);
  if (!asTab) return;
  const bool forward = !k.shift;
  // Staying on the same line swallows the stroke, so the grid does not move to the next row.
  if (f.editingMode && adv.EnterThroughStaySameLine && forward && f.focusedOnLastTabStop) {
    res.stroke = KeyStroke{};
    res.actions.push_back(KeyAction::FocusFirstTabStopColumn);
    return;
  }
  // The modifiers are kept, so Shift+Enter becomes Shift+Tab and moves backwards without posting
  // the after-last-column message.
  k.vk = vk::Tab;
  if (forward && f.focusedOnLastTabStop) res.actions.push_back(KeyAction::PostAfterLastColumn);
  if (f.editingMode && f.enterShowEditor) res.actions.push_back(KeyAction::ShowEditor);
}

// Ctrl is set on the Down so that the move keeps the current selection.
void DownKeepingSelection(KeyResult& res) { res.stroke = KeyStroke{vk::Down, true, false, false}; }

void F3Rules(KeyResult& res, const KeyFacts& f, const QVAdvanced& adv) {
  // A copy, because the branches below overwrite res.stroke while still testing the original
  // modifiers.
  const KeyStroke k = res.stroke;
  if (k.vk != vk::F3 || !f.ready || !adv.SelectNodeOnF3) return;
  if (f.multiSelect) {
    // Every multi-select F3 branch sets this, even the ones that only move down.
    res.holdSelectionRule = true;
    if (k.NoModifier()) {
      if (!f.focusedSelected) res.actions.push_back(KeyAction::SelectFocused);
      DownKeepingSelection(res);
    } else if (k.shift && !k.ctrl && !k.alt) {
      if (f.focusedIsData) res.actions.push_back(KeyAction::DeselectFocused);
      DownKeepingSelection(res);
    } else if (k.ctrl && !k.shift && !k.alt && adv.SelectDetailNodesOnCTRLF3) {
      res.actions.push_back(KeyAction::SelectGroupDetail);
      res.stroke = KeyStroke{};
    } else if (k.alt && !k.ctrl && !k.shift && adv.SelectDetailNodesOnCTRLF3) {
      if (f.selectedCount > 0) res.actions.push_back(KeyAction::DeselectGroupDetail);
      res.stroke = KeyStroke{};
    } else {
      DownKeepingSelection(res);
    }
    return;
  }
  // Outside multi-select mode, F3 acts only under dynamic selection, and Alt+F3 or Ctrl+Shift+F3
  // change nothing.
  if (!adv.SelectionModeDyna) return;
  if (k.ctrl && !k.shift && !k.alt) {
    if (adv.SelectDetailNodesOnCTRLF3) {
      res.actions.push_back(KeyAction::SelectGroupDetail);
      res.stroke = KeyStroke{};
    }
  } else if (!k.ctrl && !k.alt) {
    // Plain F3 and Shift+F3 both become a plain Down, with Shift dropped.
    res.stroke = KeyStroke{vk::Down, false, false, false};
  }
}
}  // namespace

KeyResult TranslateKeyDown(KeyStroke stroke, const KeyFacts& f, const QVAdvanced& adv) {
  KeyResult res;
  res.stroke = stroke;
  EnterRules(res, f, adv);

  KeyStroke& k = res.stroke;
  // This runs before F3Rules, so the Down that F3 produces is not touched here and keeps the
  // modifiers F3Rules gives it.
  if (IsNavigation(k.vk) && f.ready && f.otherRowSelected &&
      (adv.SelectionModeDyna || (adv.SelectNodeOnF3 && f.multiSelect)))
    k.ctrl = true;

  F3Rules(res, f, adv);

  if (k.vk == vk::F4 && k.NoModifier() && f.ready && f.hasOnPressKeyF4) {
    res.actions.push_back(KeyAction::RaiseOnPressKeyF4);
    res.f4Column = f.focusedColumn;
    res.f4FieldName = UpperCase(std::wstring(f.focusedFieldName));
  }

  if (k.vk == vk::F11 && k.NoModifier() && f.ready && adv.ClearFilterOnF11 && !f.tableEditing && f.filterActive &&
      !IsBlank(std::wstring(f.filterText)))
    res.actions.push_back(KeyAction::ClearFilter);
  return res;
}

bool ShowEditorOnChar(wchar_t ch, const KeyFacts& f, const QVAdvanced& adv) {
  return ch == L'\r' && f.editingMode && f.enterShowEditor && adv.EnterToTab;
}

AfterLastColumnPlan AfterLastColumn(const AfterLastColumnFacts& f, const QVAdvanced& adv) {
  AfterLastColumnPlan plan;
  plan.goFirstRow = adv.AfterLastColumnGoToTop;
  plan.focusControl = f.hasControl && f.controlVisibleEnabled;
  // Posting the record needs a table in edit or insert, no AfterLastColumnControl and
  // AfterLastColumnGoToTop off; focusControl does not depend on goFirstRow, so both can be set.
  plan.postRecord = !adv.AfterLastColumnGoToTop && !f.hasControl && f.tableEditing;
  return plan;
}

SelectionRuleResult ApplySelectionRule(std::span<const bool> selectedIsGroup, bool multiSelect, const QVAdvanced& adv) {
  SelectionRuleResult res;
  res.counted = selectedIsGroup.size();
  // With fewer than two selected, group nodes stay; for example {true} keeps its group node with
  // counted 1, while {true,false,true} deselects indexes 0 and 2 and leaves counted 1.
  if (!multiSelect || adv.SelectGroupNodesActive || selectedIsGroup.size() < 2) return res;
  for (std::size_t i = 0; i < selectedIsGroup.size(); ++i)
    if (selectedIsGroup[i]) res.deselect.push_back(i);
  res.counted -= res.deselect.size();
  return res;
}

}  // namespace vexa::grid
