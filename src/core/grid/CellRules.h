// The one drawing pipeline of a grid cell, for the screen, the printer and
// the export alike: the painter gathers facts, the rules give the style.
// Rules run in their fixed order; owner hooks run at their step and never
// remove the framework's rules.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/grid/GridModel.h"

namespace vexa::grid {

enum class CellKind : std::uint8_t {
  Data,         // a record row
  Group,        // the group row's text cell
  GroupSum,     // a summary-group value drawn on a group line, under its column
  GroupFooter,  // a cell of a group footer row
  Footer        // a cell of the summary footer
};
enum class DrawTarget : std::uint8_t { Screen, Print, Export };
enum class CellAlign : std::uint8_t { Left, Right, Center };

// What the painter knows of one cell. Colours are resolved (no system tag).
struct CellFacts {
  CellKind kind = CellKind::Data;
  DrawTarget target = DrawTarget::Screen;
  bool designing = false;  // only the owner's hook runs

  int row = -1;     // visible row index, for the hooks
  int record = -1;  // table row of a data row, else -1
  int level = 0;    // node level; a group footer's is its group's
  int groupCount = 0;
  int siblingIndex = 0;  // among the rows of its group (the whole list without grouping)
  int groupSize = 0;     // rows in that group

  int column = -1;   // grid column index; a group text: its grouping column
  int position = 0;  // visible position of the column
  std::wstring_view fieldName;

  Color gridColor = clWhite;
  Color columnColor = clWhite;  // equals gridColor unless the column has its own
  Color textColor = clNavy;     // the column's font colour
  Color highlightColor = 16305854;
  Color highlightTextColor = clNavy;
  Color groupColor = 0;   // the grid's group row colour
  Color footerColor = 0;  // the grid's footer colour
  bool bold = false;      // the column's font
  CellAlign align = CellAlign::Left;

  bool numericField = false;  // integer, float, currency, fixed-point, auto-increment
  bool dateField = false;     // date or date-time

  bool selected = false;     // the row is selected (highlighted by the grid)
  bool focusedRow = false;   // the row is the focused node
  bool focusedCell = false;  // the cell is the focused cell
  bool multiSelect = false;
  bool tableEditing = false;  // edit or insert, or the data source edits automatically

  std::wstring_view text;  // the displayed text before the rules

  // Group text cell: the grouping column's caption; `text` holds the group's value.
  std::wstring_view groupCaption;
  // Sums (footers, group sums): the summary group and its value; isSum
  // tells a sum from a count or other kind.
  int summaryGroup = -1;
  bool isSum = false;
  double value = 0;
};

struct CellStyle {
  std::wstring text;
  Color back = clWhite;
  Color fore = 0;
  bool bold = false;
  CellAlign align = CellAlign::Left;
  bool formulaApplied = false;
  int points = 0;  // font size an owner hook asks for; 0: the grid's own
};

// Owner hooks, called at their step. Each may be empty.
struct CellHooks {
  // The formula engine (cells "N", footer "F", group sums "S"): replaces the
  // text and returns true when a block for the cell exists.
  std::function<bool(const CellFacts&, std::wstring& text)> ApplyFormula;
  // Currency conversion of the columns in DeviseConverted; the field name is
  // upper-cased.
  std::function<void(const CellFacts&, std::wstring_view upperFieldName, std::wstring& text)> DoConvertDevise;
  // The owner's drawing handler (cell, footer or footer node, by kind): it
  // sees the final text and colours and may change them.
  std::function<void(const CellFacts&, CellStyle& style)> OwnerDraw;
  // The text of a summary-group value drawn on a group line.
  std::function<void(const CellFacts&, std::wstring_view fieldName, double value, std::wstring& text)>
      OnCustomDrawSGOnGroupLine;
};

// The header colour: HeaderEditingColor while the table is edited (when
// active), the focused column's HeaderCursorColor (when active), else the
// normal header colour.
Color HeaderColor(const QVAddOn& addOn, const ResolvedAddOn& r, bool tableEditing, bool focusedColumn,
                  Color normalHeaderColor);

// The grid's highlight colours: SelectedColor and SelectedTextColor in
// multi-select mode when active, else the grid's own.
struct HighlightColors {
  Color back;
  Color fore;
};
HighlightColors SelectionHighlight(const QVAddOn& addOn, const ResolvedAddOn& r, bool multiSelect,
                                   HighlightColors gridOwn);

// The group row colour of a level: with GroupNodeDegrade, `level` of
// `groupCount` of the way from the grid's group colour to GroupNodeFinalColor.
Color GroupLevelColor(const QVAddOn& addOn, const ResolvedAddOn& r, Color groupColor, int level, int groupCount);

// The group row's text: the caption (AffGroupFieldName) and the value
// (AffGroupCaption) as "Caption : value"; either alone without the colon.
void BuildGroupText(const QVAddOn& addOn, std::wstring_view caption, std::wstring_view value, std::wstring& out);

// Whether a summary group's value of a column is drawn on a group line.
bool SumOnGroupLine(const QVAddOn& addOn, const ResolvedAddOn& r, int summaryGroup, int column, bool footersShown);
// Whether a summary group's value is drawn in the group footer.
bool SumOnGroupFooter(const ResolvedAddOn& r, int summaryGroup);

// A displayed number below 0.01 in magnitude ("0.00", "-0,004" with the
// separators of the grid: "." decimal, no-break space or `thousands`
// grouping). False when the text does not read as a number.
bool TextIsNearZero(std::wstring_view text, wchar_t thousands = L'\u00A0');

// The whole pipeline for one cell. `style` is reused by the painter (its
// text keeps its capacity).
void DrawCellRules(const QVAddOn& addOn, const ResolvedAddOn& r, const CellHooks& hooks, const CellFacts& f,
                   CellStyle& style);

}  // namespace vexa::grid
