// What a list grid shows, as a plain value: bands, columns bound to fields
// by name, summary groups, the filter and the display flags. The control
// and the expert edit copies of it; GridTree and the codec read it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vexa::grid {

enum class SortOrder : unsigned char { None, Ascending, Descending };
enum class SummaryKind : unsigned char { None, Count, Sum, Min, Max, Avg };
enum class CellAlignment : unsigned char { Left, Right, Center };

struct GridBand {
  std::wstring Caption;
  int Width = 0;  // design pixels; 0 lets the columns decide
  bool Visible = true;
  bool operator==(const GridBand&) const = default;
};

struct GridColumn {
  std::wstring Name;       // component name, "Dbg_1Pref": the key of stored layouts
  std::wstring FieldName;  // matched ignoring case
  std::wstring Caption;
  int Band = 0;
  int Position = 0;  // order inside its band
  int Width = 64;    // design pixels (96 DPI)
  int MinWidth = 16;
  bool Visible = true;
  CellAlignment Alignment = CellAlignment::Left;
  SortOrder Sort = SortOrder::None;
  int SortIndex = -1;   // among sorted columns, lower first; -1 with no sort
  int GroupIndex = -1;  // grouping level, 0 outermost; -1 not grouped
  // Whole-list footer under this column, over its own field.
  SummaryKind FooterKind = SummaryKind::None;
  std::wstring FooterFormat;  // display format (NumberFormat syntax); the painter applies it
  bool GroupByDay = false;    // a date-time groups by its day rather than its value
  bool operator==(const GridColumn&) const = default;
};

struct SummaryItem {
  std::wstring FieldName;  // drawn under the column bound to this field
  SummaryKind Kind = SummaryKind::Sum;
  std::wstring Format;
  bool operator==(const SummaryItem&) const = default;
};

// One set of sub-totals for the group footers (and group lines).
struct SummaryGroup {
  std::wstring Name;
  std::vector<SummaryItem> Items;
  bool operator==(const SummaryGroup&) const = default;
};

enum class FilterOp : unsigned char {
  Equals,  // ignoring case for texts; by value for numbers and dates
  NotEquals,
  Contains,    // texts of any kind, ignoring case
  StartsWith,  // likewise
  Less,        // numbers and dates by value, texts by the collation
  LessOrEqual,
  Greater,
  GreaterOrEqual,
  IsBlank,  // Value unused
  IsNotBlank,
};

struct FilterCondition {
  std::wstring FieldName;
  FilterOp Op = FilterOp::Equals;
  std::wstring Value;  // the editing text of the field's kind
  bool operator==(const FilterCondition&) const = default;
};

// Conditions on one field are alternatives; different fields must all pass.
struct GridFilter {
  std::vector<FilterCondition> Conditions;
  bool Active = true;
  std::wstring Text;  // what the filter bar shows; see FilterDisplayText
  bool Empty() const { return !Active || Conditions.empty(); }
  bool operator==(const GridFilter&) const = default;
};

struct GridOptions {
  bool ShowGroupPanel = false;
  bool ShowFooter = false;     // whole-list summary footer
  bool ShowRowFooter = false;  // group footers (sub-totals)
  bool ShowPreview = false;
  std::wstring PreviewField;  // the preview line's text, under each record
  bool AutoWidth = false;
  bool MultiSelect = false;
  bool ReadOnly = false;
  bool RowSelect = false;  // the whole row shows as selected
  bool operator==(const GridOptions&) const = default;
};

struct GridLayout {
  std::vector<GridBand> Bands;
  std::vector<GridColumn> Columns;
  std::vector<SummaryGroup> SummaryGroups;
  std::wstring KeyField;
  GridFilter Filter;
  GridOptions Options;

  // Ignoring case; -1 when none.
  int ColumnOfField(std::wstring_view field) const;
  int ColumnNamed(std::wstring_view name) const;
  // Grouping columns by GroupIndex; sorted columns not grouped by SortIndex
  // (then column index).
  std::vector<int> GroupColumns() const;
  std::vector<int> SortColumns() const;
  int GroupCount() const { return static_cast<int>(GroupColumns().size()); }
  // Visible columns of visible bands, band by band in Position order.
  std::vector<int> DisplayOrder() const;

  // A header click: the column sorts ascending, or turns around when it
  // already sorts; other non-grouping sorts are dropped unless `add` (Shift).
  void ClickSort(int column, bool add);
  // Puts the column in the grouping at `level` (clamped; -1 for last), or
  // takes it out; levels stay 0..n-1.
  void GroupBy(int column, int level);
  void Ungroup(int column);
  // Numbers GroupIndex, SortIndex and Position without gaps, keeping order;
  // bands out of range go to band 0.
  void Normalize();

  bool operator==(const GridLayout&) const = default;
};

// "Pref contains 'ab' and Count > 5", with captions for field names.
std::wstring FilterDisplayText(const GridLayout& layout);

}  // namespace vexa::grid
