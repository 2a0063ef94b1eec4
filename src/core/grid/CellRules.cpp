#include "core/grid/CellRules.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/ColorTools.h"
#include "core/TextTools.h"

namespace vexa::grid {

Color HeaderColor(const QVAddOn& a, const ResolvedAddOn& r, bool tableEditing, bool focusedColumn,
                  Color normalHeaderColor) {
  if (tableEditing && a.Advanced.HeaderEditingColorActive) return r.HeaderEditingColor;
  if (focusedColumn && a.Advanced.HeaderCursorActive) return r.HeaderCursorColor;
  return normalHeaderColor;
}

HighlightColors SelectionHighlight(const QVAddOn& a, const ResolvedAddOn& r, bool multiSelect,
                                   HighlightColors gridOwn) {
  if (multiSelect && a.Advanced.SelectedColorActive) return {r.SelectedColor, r.SelectedTextColor};
  return gridOwn;
}

Color GroupLevelColor(const QVAddOn& a, const ResolvedAddOn& r, Color groupColor, int level, int groupCount) {
  if (!a.Groupes.GroupNodeDegrade || groupCount <= 0) return groupColor;
  if (level < 0) level = 0;
  if (level > groupCount) level = groupCount;
  return BlendColor(groupColor, r.GroupNodeFinalColor, level, groupCount);
}

void BuildGroupText(const QVAddOn& a, std::wstring_view caption, std::wstring_view value, std::wstring& out) {
  out.clear();
  const bool name = a.Groupes.AffGroupFieldName && !caption.empty();
  if (name) out.append(caption);
  if (a.Groupes.AffGroupCaption) {
    if (name) out.append(L" : ");
    out.append(value);
  }
}

bool SumOnGroupLine(const QVAddOn& a, const ResolvedAddOn& r, int summaryGroup, int column, bool footersShown) {
  return a.Groupes.SummaryGroupOnTop && footersShown && !r.NeverOnTop(summaryGroup) && !r.Has(column, kNotOnSGTop);
}

bool SumOnGroupFooter(const ResolvedAddOn& r, int summaryGroup) { return !r.NeverOnDown(summaryGroup); }

bool TextIsNearZero(std::wstring_view text, wchar_t thousands) {
  // Narrowed without the grouping characters; anything but a plain number
  // ("12 Préfixes", "n/a") does not read.
  char buf[64];
  std::size_t n = 0;
  for (wchar_t c : text) {
    if (c == L' ' || c == L'\u00A0' || c == L'\t' || (thousands != L'\0' && c == thousands)) continue;
    if (c > 0x7F || n + 1 >= sizeof buf) return false;
    buf[n++] = static_cast<char>(c);
  }
  const char* first = buf;
  const char* last = buf + n;
  if (first != last && *first == '+' && first + 1 != last && first[1] != '-') ++first;
  if (first == last) return false;
  double v = 0;
  const auto res = std::from_chars(first, last, v);
  if (res.ec != std::errc() || res.ptr != last) return false;
  return std::fabs(v) < 0.01;
}

namespace {
bool IsRowCell(CellKind k) { return k == CellKind::Data || k == CellKind::Group || k == CellKind::GroupSum; }

void BaseStyle(const QVAddOn& a, const ResolvedAddOn& r, const CellFacts& f, CellStyle& s) {
  s.text.assign(f.text);
  s.fore = f.textColor;
  s.bold = f.bold;
  s.align = f.align;
  s.formulaApplied = false;
  s.points = 0;
  switch (f.kind) {
    case CellKind::Data: s.back = f.columnColor; break;
    case CellKind::Group:
      s.back = f.groupColor;
      BuildGroupText(a, f.groupCaption, f.text, s.text);
      break;
    case CellKind::GroupSum: s.back = f.groupColor; break;
    case CellKind::GroupFooter:
      s.back = a.Groupes.GroupNodeDegrade ? GroupLevelColor(a, r, f.groupColor, f.level, f.groupCount) : f.footerColor;
      if (a.Groupes.FooterRowCellColorActive) s.back = r.FooterRowCellColor;
      break;
    case CellKind::Footer: s.back = f.footerColor; break;
  }
  // The grid's own highlight of selected rows, as the handler receives it.
  if (IsRowCell(f.kind) && f.selected) {
    const HighlightColors h = SelectionHighlight(a, r, f.multiSelect, {f.highlightColor, f.highlightTextColor});
    s.back = h.back;
    s.fore = h.fore;
  }
}

void FocusedAndSelected(const QVAddOn& a, const ResolvedAddOn& r, const CellFacts& f, CellStyle& s) {
  const QVAdvanced& adv = a.Advanced;
  if (f.focusedRow) {
    if (adv.FocusedLineTextColorActive && r.FocusedLineTextColor != clNone) s.fore = r.FocusedLineTextColor;
    if (adv.FocusedLineBold) s.bold = true;
  }
  if (f.multiSelect && f.selected) {
    if (adv.SelectedColorActive) {
      s.back = r.SelectedColor;
      s.fore = r.SelectedTextColor;
    }
    if (adv.SelectedBoldActive && f.focusedRow) s.bold = true;
  }
}

void Alternating(const QVAddOn& a, const ResolvedAddOn& r, const CellFacts& f, CellStyle& s) {
  if (f.selected || f.focusedCell) return;
  if (a.Columns.BiColorActive && r.BiColor != f.gridColor && f.columnColor == f.gridColor && f.position % 2 == 0 &&
      !r.Has(f.column, kBiColumnColorDisabled))
    s.back = r.BiColor;
  if (a.Advanced.BilineColorActive && r.BilineColor != f.gridColor && f.siblingIndex % 2 == 0 && f.groupSize > 1 &&
      !r.Has(f.column, kBilineColorDisabled))
    // A cell already coloured (its column's own colour, or the column tint)
    // takes a lighter line tint so that both stay visible.
    s.back = s.back == f.gridColor ? r.BilineColor : r.BilineOwnColumnColor;
}

void Conversions(const ResolvedAddOn& r, const CellHooks& h, const CellFacts& f, CellStyle& s) {
  if (h.DoConvertDevise && r.Has(f.column, kDeviseConverted) && !IsBlank(s.text))
    h.DoConvertDevise(f, r.UpperFieldName(f.column), s.text);
  if (f.dateField && s.text.find(L"1899") != std::wstring::npos) s.text.clear();
}

bool Formula(const CellHooks& h, const CellFacts& f, CellStyle& s) {
  if (h.ApplyFormula && h.ApplyFormula(f, s.text)) s.formulaApplied = true;
  return s.formulaApplied;
}
}  // namespace

void DrawCellRules(const QVAddOn& a, const ResolvedAddOn& r, const CellHooks& h, const CellFacts& f, CellStyle& s) {
  BaseStyle(a, r, f, s);
  if (f.designing) {
    if (h.OwnerDraw) h.OwnerDraw(f, s);
    return;
  }
  if (IsRowCell(f.kind)) FocusedAndSelected(a, r, f, s);

  switch (f.kind) {
    case CellKind::Data:
      Formula(h, f, s);
      Alternating(a, r, f, s);
      // Selected cells were coloured above and skipped by the alternation.
      Conversions(r, h, f, s);
      if (h.OwnerDraw) h.OwnerDraw(f, s);
      if (!s.formulaApplied && f.numericField && a.Advanced.ClearZeroCells && TextIsNearZero(s.text)) s.text.clear();
      break;

    case CellKind::Group:
      if (a.Groupes.GroupTextBoldActive && !r.Has(f.column, kGroupNotBold)) s.bold = true;
      if (!f.selected && !f.focusedRow) s.back = GroupLevelColor(a, r, f.groupColor, f.level, f.groupCount);
      if (h.OwnerDraw) h.OwnerDraw(f, s);
      break;

    case CellKind::GroupSum:
      if (!f.selected && !f.focusedRow) {
        s.back = GroupLevelColor(a, r, f.groupColor, f.level, f.groupCount);
        if (a.Groupes.FooterRowCellColorActive && a.Groupes.FooterRowCellColorOnGroup) s.back = r.FooterRowCellColor;
      }
      Formula(h, f, s);
      Conversions(r, h, f, s);
      if (h.OnCustomDrawSGOnGroupLine) h.OnCustomDrawSGOnGroupLine(f, f.fieldName, f.value, s.text);
      if (!s.formulaApplied && f.isSum && a.Advanced.ClearZeroCumuls && std::fabs(f.value) < 0.01) s.text.clear();
      break;

    case CellKind::GroupFooter:
    case CellKind::Footer:
      Formula(h, f, s);
      Conversions(r, h, f, s);
      if (h.OwnerDraw) h.OwnerDraw(f, s);
      if (!s.formulaApplied && f.isSum && a.Advanced.ClearZeroCumuls && std::fabs(f.value) < 0.01) s.text.clear();
      break;
  }
}

}  // namespace vexa::grid
