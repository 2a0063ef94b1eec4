/*
 * Checks the cell-drawing rules. DrawCellRules takes the add-on settings, those settings resolved
 * against the grid's field names, optional hooks, and the facts about one cell, and it fills a
 * CellStyle with a background, a text colour, bold and the text to show. The Grid helper resolves
 * the settings again on every Draw, so a test can change a.Advanced, a.Columns or a.Groupes
 * between calls. The cases cover alternating line and column tints, selection and focus, blanking
 * of empty dates and near-zero values, the order of the formula, currency and owner hooks, and
 * group and footer rows. Separate tests cover the header colour, selection highlight and near-zero
 * text helpers.
 */
#include "core/grid/CellRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ColorTools.h"

using namespace vexa::grid;

namespace {
// Each colour is distinct, so the background in each expectation shows which rule won. kGrid is
// also the default column colour in Data.
constexpr Color kGrid = 0xFFFFFF;
constexpr Color kBiline = 0xE0F0E0;
constexpr Color kBiColor = 0xF0E0E0;
constexpr Color kOwn = 0x80C0FF;
constexpr Color kHighlight = 0x303030;
constexpr Color kHighlightText = 0xFFFFFF;
constexpr Color kFont = 0x800000;
constexpr Color kGroup = 0xC0C0C0;
constexpr Color kFooter = 0xD0D0D0;

// A grid with columns Pref, Qte, Date, Montant and the tints switched on.
struct Grid {
  QVAddOn a;
  CellHooks hooks;
  std::vector<std::wstring> fields{L"Pref", L"Qte", L"Date", L"Montant"};

  // The line tint is switched on. The column tint has a colour, but its switch stays off until a
  // test turns it on.
  Grid() {
    a.Advanced.BilineColor = kBiline;
    a.Advanced.BilineColorActive = true;
    a.Columns.BiColor = kBiColor;
  }
  // Resolving on every call lets settings changed inside a test take effect at the next Draw.
  CellStyle Draw(const CellFacts& f) const {
    const ResolvedAddOn r = ResolveAddOn(a, fields, {});
    CellStyle s;
    DrawCellRules(a, r, hooks, f, s);
    return s;
  }
};

// Builds a data cell whose column and drawing position are the same, with every colour taken from
// the constants above and a non-numeric text.
CellFacts Data(int sibling, int groupSize, int column = 0) {
  CellFacts f;
  f.kind = CellKind::Data;
  f.siblingIndex = sibling;
  f.groupSize = groupSize;
  f.column = column;
  f.position = column;
  f.gridColor = kGrid;
  f.columnColor = kGrid;
  f.textColor = kFont;
  f.highlightColor = kHighlight;
  f.highlightTextColor = kHighlightText;
  f.groupColor = kGroup;
  f.footerColor = kFooter;
  f.text = L"abc";
  return f;
}
}  // namespace

TEST(CellRules, AlternatingLineColourWithinEachGroup) {
  Grid g;
  struct Case {
    int sibling, groupSize;
    Color back;
  } cases[] = {{0, 3, kBiline}, {1, 3, kGrid}, {2, 3, kBiline}, {0, 1, kGrid}, {0, 2, kBiline}, {1, 2, kGrid}};
  for (const Case& c : cases)
    EXPECT_EQ(g.Draw(Data(c.sibling, c.groupSize, 1)).back, c.back) << c.sibling << " of " << c.groupSize;

  g.a.Advanced.BilineColorActive = false;
  EXPECT_EQ(g.Draw(Data(0, 3)).back, kGrid);
  g.a.Advanced.BilineColorActive = true;
  // A tint equal to the grid colour gives the same result as the tint being off.
  g.a.Advanced.BilineColor = kGrid;  // the same as the grid: nothing to show
  EXPECT_EQ(g.Draw(Data(0, 3)).back, kGrid);
}

TEST(CellRules, OwnColouredColumnTakesALighterLineTint) {
  Grid g;
  CellFacts f = Data(0, 3, 1);
  f.columnColor = kOwn;
  // On a column with its own colour, a tinted row shows the tint blended towards white by 3/12. An
  // untinted row shows the column colour.
  EXPECT_EQ(g.Draw(f).back, vexa::BlendColor(kBiline, 0xFFFFFF, 3, 12));
  f.siblingIndex = 1;
  EXPECT_EQ(g.Draw(f).back, kOwn);
}

TEST(CellRules, AlternatingColumnsThenLines) {
  Grid g;
  // With column tints on, even positions are tinted. Date is excluded from the column tint and
  // Montant from the line tint. The lists are matched against the field names regardless of case.
  g.a.Columns.BiColorActive = true;
  g.a.Columns.BiColumnColorDisabled.push_back(L"DATE");
  g.a.Columns.BilineColorDisabled.push_back(L"montant");
  struct Case {
    int column, sibling;
    Color back;
  } cases[] = {
      {1, 1, kGrid},                                       // odd position, odd row
      {0, 1, kBiColor},                                    // even position
      {2, 1, kGrid},                                       // even position but listed
      {2, 0, kBiline},                                     // listed for columns only
      {0, 0, vexa::BlendColor(kBiline, 0xFFFFFF, 3, 12)},  // both tints meet
      {3, 0, kGrid},                                       // odd position, listed for lines
  };
  // Columns are Pref 0, Qte 1, Date 2, Montant 3, and sibling 0 is a tinted row. Where both tints
  // fall on one cell, the blend is used.
  for (const Case& c : cases) EXPECT_EQ(g.Draw(Data(c.sibling, 3, c.column)).back, c.back) << c.column;
}

TEST(CellRules, SelectionAndFocusBeatAlternation) {
  Grid g;
  CellFacts f = Data(0, 3, 1);
  f.selected = true;
  // Without multi-select, a selected cell takes the highlight colours from the cell facts.
  EXPECT_EQ(g.Draw(f).back, kHighlight);
  EXPECT_EQ(g.Draw(f).fore, kHighlightText);

  f.multiSelect = true;
  g.a.Advanced.SelectedColorActive = true;
  const CellStyle s = g.Draw(f);
  // With multi-select and SelectedColorActive, the add-on's own selection colours replace the
  // cell's.
  EXPECT_EQ(s.back, 16305854u);
  EXPECT_EQ(s.fore, clNavy);

  f = Data(0, 3, 1);
  f.focusedCell = true;
  // A focused cell shows the grid colour, even on a row that would otherwise carry the line tint.
  EXPECT_EQ(g.Draw(f).back, kGrid);
}

TEST(CellRules, FocusedRowTextColourAndBold) {
  Grid g;
  CellFacts f = Data(1, 3);
  f.focusedRow = true;
  EXPECT_EQ(g.Draw(f).fore, kFont);
  EXPECT_FALSE(g.Draw(f).bold);

  g.a.Advanced.FocusedLineBold = true;
  // Turning the switch on while the colour is still clNone leaves the font colour unchanged.
  g.a.Advanced.FocusedLineTextColorActive = true;  // still clNone: no change
  EXPECT_EQ(g.Draw(f).fore, kFont);
  EXPECT_TRUE(g.Draw(f).bold);
  g.a.Advanced.FocusedLineTextColor = 0x0000FF;
  EXPECT_EQ(g.Draw(f).fore, 0x0000FFu);
  f.focusedRow = false;
  // Both bold and the focused colour apply only to the focused row.
  EXPECT_EQ(g.Draw(f).fore, kFont);
  EXPECT_FALSE(g.Draw(f).bold);
}

TEST(CellRules, SelectedBoldOnTheFocusedSelectedRowInMultiSelect) {
  Grid g;
  g.a.Advanced.SelectedBoldActive = true;
  struct Case {
    bool multi, selected, focused, bold;
  } cases[] = {
      {true, true, true, true}, {true, true, false, false}, {true, false, true, false}, {false, true, true, false}};
  for (const Case& c : cases) {
    CellFacts f = Data(1, 3);
    f.multiSelect = c.multi;
    f.selected = c.selected;
    f.focusedRow = c.focused;
    EXPECT_EQ(g.Draw(f).bold, c.bold) << c.multi << c.selected << c.focused;
  }
}

TEST(CellRules, EmptyDateIsBlank) {
  Grid g;
  CellFacts f = Data(1, 3, 2);
  f.dateField = true;
  // In a date field this date text is shown blank, while any other date is kept. Outside a date
  // field the same digits are not touched.
  f.text = L"30/12/1899";
  EXPECT_EQ(g.Draw(f).text, L"");
  f.text = L"01/02/2024";
  EXPECT_EQ(g.Draw(f).text, L"01/02/2024");
  f.dateField = false;
  f.text = L"1899";
  EXPECT_EQ(g.Draw(f).text, L"1899");
}

TEST(CellRules, ZeroCellsBlankUnlessAFormulaApplied) {
  struct Case {
    const wchar_t* text;
    bool numeric, clearZeroCells, formula;
    const wchar_t* shown;
  } cases[] = {
      {L"0.00", true, true, false, L""},
      {L"0.004", true, true, false, L""},
      {L"-0.009", true, true, false, L""},
      {L"0.01", true, true, false, L"0.01"},
      {L"0", true, false, false, L"0"},
      {L"0.00", false, true, false, L"0.00"},
      {L"0.00", true, true, true, L"0.00"},
      {L"0 Préfixes", true, true, false, L"0 Préfixes"},
      {L"1\u00A0000.00", true, true, false, L"1\u00A0000.00"},
  };
  for (const Case& c : cases) {
    Grid g;
    g.a.Advanced.ClearZeroCells = c.clearZeroCells;
    if (c.formula) g.hooks.ApplyFormula = [](const CellFacts&, std::wstring&) { return true; };
    CellFacts f = Data(1, 3, 1);
    f.numericField = c.numeric;
    f.text = c.text;
    EXPECT_EQ(g.Draw(f).text, c.shown) << c.text;
  }
}

TEST(CellRules, HooksRunInOrder) {
  Grid g;
  // Montant is listed for currency conversion. Blanking is on, to show that a formula result is
  // not blanked.
  g.a.Columns.DeviseConverted.push_back(L"Montant");
  g.a.Advanced.ClearZeroCells = true;
  std::vector<std::wstring> trace;
  // The formula hook sees the original text. It rewrites only column 3, and it reports a change
  // only there.
  g.hooks.ApplyFormula = [&](const CellFacts& f, std::wstring& text) {
    trace.push_back(L"formula " + text);
    if (f.column != 3) return false;
    text = L"12.00";
    return true;
  };
  // The conversion hook receives the field name upper-cased and the text as the formula left it.
  g.hooks.DoConvertDevise = [&](const CellFacts&, std::wstring_view field, std::wstring& text) {
    trace.push_back(L"devise " + std::wstring(field) + L" " + text);
    text += L" €";
  };
  g.hooks.OwnerDraw = [&](const CellFacts&, CellStyle& s) {
    trace.push_back(L"owner " + s.text);
    s.back = 0x0000FF;
  };
  CellFacts f = Data(0, 3, 3);
  f.numericField = true;
  f.text = L"0.00";
  const CellStyle s = g.Draw(f);
  // The order is formula, then conversion, then owner. The owner sees the converted text.
  EXPECT_EQ(trace, (std::vector<std::wstring>{L"formula 0.00", L"devise MONTANT 12.00", L"owner 12.00 €"}));
  EXPECT_EQ(s.text, L"12.00 €");
  EXPECT_EQ(s.back, 0x0000FFu);  // the owner has the last word on colours
  EXPECT_TRUE(s.formulaApplied);

  // Not a converted column, no formula: the owner's zero is still blanked.
  trace.clear();
  // The owner writes a zero after the other steps and the text is still blanked, so blanking runs
  // after the owner hook when no formula applied.
  g.hooks.OwnerDraw = [&](const CellFacts&, CellStyle& s) { s.text = L"0.00"; };
  f = Data(0, 3, 1);
  f.numericField = true;
  EXPECT_EQ(g.Draw(f).text, L"");
  // Column 1 is not listed for conversion, so only the formula hook ran.
  EXPECT_EQ(trace, (std::vector<std::wstring>{L"formula abc"}));

  // A blank text is not converted.
  f.text = L" ";
  f.column = 3;
  g.hooks.ApplyFormula = nullptr;
  g.hooks.OwnerDraw = nullptr;
  // A blank text in the converted column skips the conversion hook even though it is still set.
  // The trace stays at one entry.
  EXPECT_EQ(g.Draw(f).text, L" ");
  EXPECT_EQ(trace.size(), 1u);
}

TEST(CellRules, DesigningOnlyCallsTheOwner) {
  Grid g;
  g.a.Advanced.ClearZeroCells = true;
  int owner = 0;
  g.hooks.OwnerDraw = [&](const CellFacts&, CellStyle&) { ++owner; };
  g.hooks.ApplyFormula = [](const CellFacts&, std::wstring& t) {
    t = L"x";
    return true;
  };
  CellFacts f = Data(0, 3);
  f.designing = true;
  f.numericField = true;
  f.text = L"0";
  // While designing, the formula and the blanking are skipped and no line tint is applied. Only
  // the owner hook runs, exactly once.
  const CellStyle s = g.Draw(f);
  EXPECT_EQ(s.text, L"0");
  EXPECT_EQ(s.back, kGrid);
  EXPECT_EQ(owner, 1);
}

TEST(CellRules, GroupRowGradientByLevel) {
  Grid g;
  g.a.Groupes.GroupNodeDegrade = true;
  g.a.Groupes.GroupNodeFinalColor = 0x404040;
  // With the gradient on, a group row blends the group colour towards the final colour by level
  // out of groupCount.
  for (int level = 0; level < 3; ++level) {
    CellFacts f = Data(0, 1);
    f.kind = CellKind::Group;
    f.level = level;
    f.groupCount = 3;
    EXPECT_EQ(g.Draw(f).back, vexa::BlendColor(kGroup, 0x404040, level, 3)) << level;
  }
  CellFacts f = Data(0, 1);
  f.kind = CellKind::Group;
  f.level = 2;
  f.groupCount = 3;
  // Per channel: 0xC0 is 192 and 0x40 is 64, so 192 + (64 − 192) × 2/3 = 106.67, which rounds to
  // 107 = 0x6B.
  EXPECT_EQ(g.Draw(f).back, 0x6B6B6Bu);  // 0xC0 + (0x40 - 0xC0) * 2/3, rounded
  f.focusedRow = true;
  // The focused group row drops the gradient for the plain group colour. A selected row shows the
  // highlight, and with the gradient off the plain group colour returns.
  EXPECT_EQ(g.Draw(f).back, kGroup);
  f.focusedRow = false;
  f.selected = true;
  EXPECT_EQ(g.Draw(f).back, kHighlight);
  f.selected = false;
  g.a.Groupes.GroupNodeDegrade = false;
  EXPECT_EQ(g.Draw(f).back, kGroup);
}

TEST(CellRules, GroupTextAndBold) {
  struct Case {
    bool fieldName, caption;
    const wchar_t* text;
  } cases[] = {{true, true, L"Préfixe : ABC"}, {false, true, L"ABC"}, {true, false, L"Préfixe"}, {false, false, L""}};
  for (const Case& c : cases) {
    Grid g;
    g.a.Groupes.AffGroupFieldName = c.fieldName;
    g.a.Groupes.AffGroupCaption = c.caption;
    CellFacts f = Data(0, 1, 0);
    f.kind = CellKind::Group;
    f.groupCount = 1;
    f.groupCaption = L"Préfixe";
    f.text = L"ABC";
    EXPECT_EQ(g.Draw(f).text, c.text);
  }
  Grid g;
  g.a.Groupes.GroupTextBoldActive = true;
  // Group text is bold except in columns listed in GroupNotBold. Date is column 2.
  g.a.Groupes.GroupNotBold.push_back(L"DATE");
  CellFacts f = Data(0, 1, 0);
  f.kind = CellKind::Group;
  EXPECT_TRUE(g.Draw(f).bold);
  f.column = 2;
  EXPECT_FALSE(g.Draw(f).bold);
}

TEST(CellRules, FooterColours) {
  struct Case {
    CellKind kind;
    bool active, degrade;
    int level;
    Color back;
  } cases[] = {
      {CellKind::GroupFooter, false, false, 1, kFooter},
      {CellKind::GroupFooter, true, false, 1, 0x00FFFF},
      {CellKind::GroupFooter, false, true, 0, kGroup},
      {CellKind::GroupFooter, false, true, 1, vexa::BlendColor(kGroup, 0x404040, 1, 2)},
      {CellKind::GroupFooter, true, true, 1, 0x00FFFF},
      {CellKind::Footer, true, true, 0, kFooter},
  };
  // An active footer colour wins over the gradient. Without it, a group footer with the gradient
  // follows the group blend by level (level 0 gives the plain group colour), while the grand
  // footer keeps its own colour in every case.
  for (const Case& c : cases) {
    Grid g;
    g.a.Groupes.FooterRowCellColor = 0x00FFFF;
    g.a.Groupes.FooterRowCellColorActive = c.active;
    g.a.Groupes.GroupNodeDegrade = c.degrade;
    g.a.Groupes.GroupNodeFinalColor = 0x404040;
    CellFacts f = Data(0, 1);
    f.kind = c.kind;
    f.level = c.level;
    f.groupCount = 2;
    EXPECT_EQ(g.Draw(f).back, c.back) << static_cast<int>(c.kind) << c.active << c.degrade << c.level;
  }
}

TEST(CellRules, ZeroSumsBlankWithClearZeroCumuls) {
  struct Case {
    CellKind kind;
    bool isSum, clear, formula;
    double value;
    bool blank;
  } cases[] = {
      {CellKind::Footer, true, true, false, 0.004, true},       {CellKind::Footer, true, true, false, 0.01, false},
      {CellKind::Footer, true, false, false, 0, false},         {CellKind::Footer, false, true, false, 0, false},
      {CellKind::GroupFooter, true, true, false, -0.001, true}, {CellKind::GroupFooter, true, true, true, 0, false},
      {CellKind::GroupSum, true, true, false, 0, true},
  };
  // All texts are "0.00", so ClearZeroCumuls decides on the value alone: sum cells within 0.01 of
  // zero are blanked in every footer and group sum kind. Non-sum cells and formula-applied cells
  // keep their text.
  for (const Case& c : cases) {
    Grid g;
    g.a.Advanced.ClearZeroCumuls = c.clear;
    if (c.formula) g.hooks.ApplyFormula = [](const CellFacts&, std::wstring&) { return true; };
    CellFacts f = Data(0, 1);
    f.kind = c.kind;
    f.isSum = c.isSum;
    f.value = c.value;
    f.text = L"0.00";
    EXPECT_EQ(g.Draw(f).text.empty(), c.blank) << static_cast<int>(c.kind) << " " << c.value;
  }
}

TEST(CellRules, SumsOnGroupLines) {
  Grid g;
  g.a.Groupes.SummaryGroupOnTop = true;
  // The never-on-top and never-on-down lists hold summary group numbers as text. Qte, column 1, is
  // excluded from the top.
  g.a.Groupes.SummaryGroupNeverOnTop.push_back(L"1");
  g.a.Groupes.SummaryGroupNeverOnDown.push_back(L"0");
  g.a.Groupes.ColulnsNotOnSGTop.push_back(L"Qte");
  const ResolvedAddOn r = ResolveAddOn(g.a, g.fields, {});
  // Summary group 0 at column 3 is shown. A false last argument, group 1 (listed never on top) and
  // column 1 (Qte) each refuse.
  EXPECT_TRUE(SumOnGroupLine(g.a, r, 0, 3, true));
  EXPECT_FALSE(SumOnGroupLine(g.a, r, 0, 3, false));  // group footers hidden
  EXPECT_FALSE(SumOnGroupLine(g.a, r, 1, 3, true));
  EXPECT_FALSE(SumOnGroupLine(g.a, r, 0, 1, true));
  // Group 0 is listed as never on down, so it has no sum in its group footer. Group 1 does.
  EXPECT_FALSE(SumOnGroupFooter(r, 0));
  EXPECT_TRUE(SumOnGroupFooter(r, 1));
  g.a.Groupes.SummaryGroupOnTop = false;
  EXPECT_FALSE(SumOnGroupLine(g.a, r, 0, 3, true));

  g.a.Groupes.FooterRowCellColorActive = true;
  g.a.Groupes.FooterRowCellColorOnGroup = true;
  g.a.Groupes.FooterRowCellColor = 0x00FFFF;
  // The hook gets the field name and the value and rewrites the text. Here it also reports
  // summaryGroup, to show that the cell facts reach it.
  g.hooks.OnCustomDrawSGOnGroupLine = [](const CellFacts& f, std::wstring_view field, double value,
                                         std::wstring& text) {
    text =
        std::wstring(field) + L"=" + std::to_wstring(static_cast<int>(value)) + L"/" + std::to_wstring(f.summaryGroup);
  };
  CellFacts f = Data(0, 1, 3);
  f.kind = CellKind::GroupSum;
  f.fieldName = L"Montant";
  f.summaryGroup = 2;
  f.isSum = true;
  f.value = 42;
  const CellStyle s = g.Draw(f);
  EXPECT_EQ(s.text, L"Montant=42/2");
  // FooterRowCellColorOnGroup carries the footer colour onto sum cells in group lines.
  EXPECT_EQ(s.back, 0x00FFFFu);
}

TEST(CellRules, HeaderAndHighlightColours) {
  QVAddOn a;
  a.Advanced.HeaderEditingColor = 0x0000FF;
  a.Advanced.HeaderCursorColor = 0x00FF00;
  const ResolvedAddOn off = ResolveAddOn(a, {}, {});
  // Colours set but switched off leave the colour passed in.
  EXPECT_EQ(HeaderColor(a, off, true, true, 0x111111), 0x111111u);
  a.Advanced.HeaderEditingColorActive = true;
  a.Advanced.HeaderCursorActive = true;
  const ResolvedAddOn r = ResolveAddOn(a, {}, {});
  // With both flags true the editing colour wins. The cursor colour needs only the second flag,
  // and with neither flag set the colour passed in is returned.
  EXPECT_EQ(HeaderColor(a, r, true, true, 0x111111), 0x0000FFu);
  EXPECT_EQ(HeaderColor(a, r, false, true, 0x111111), 0x00FF00u);
  EXPECT_EQ(HeaderColor(a, r, false, false, 0x111111), 0x111111u);

  const HighlightColors own{1, 2};
  // With the add-on's selection colours off, the passed own colours are returned. With them on,
  // the third argument picks the add-on colour (true) or the own colours (false).
  EXPECT_EQ(SelectionHighlight(a, r, true, own).back, 1u);
  a.Advanced.SelectedColorActive = true;
  const ResolvedAddOn sel = ResolveAddOn(a, {}, {});
  EXPECT_EQ(SelectionHighlight(a, sel, true, own).back, 16305854u);
  EXPECT_EQ(SelectionHighlight(a, sel, false, own).back, 1u);
}

TEST(CellRules, NearZeroText) {
  struct Case {
    const wchar_t* text;
    bool zero;
  } cases[] = {{L"0", true},
               {L"0.00", true},
               {L"-0.0099", true},
               {L"+0.001", true},
               {L" 0.00 ", true},
               {L"0.01", false},
               {L"", false},
               {L"-", false},
               {L"0,00", false},
               {L"abc", false},
               {L"nan", false},
               {L"1\u00A0000", false},
               {L"0\u00A0000.001", true},
               {L"+-0", false},
               {L"1e-5", true}};
  // Near zero means a dot decimal within 0.01 of zero. Surrounding spaces are trimmed, one sign
  // and an exponent are accepted, and a non-breaking space inside the number is skipped. A comma,
  // a double sign, "nan", an empty text or a lone sign are rejected.
  for (const Case& c : cases) EXPECT_EQ(TextIsNearZero(c.text), c.zero) << c.text;
}
