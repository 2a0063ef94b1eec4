/*
 * Queries and edits a GridLayout: case-ignoring lookups by field or component name, the ordered
 * lists of grouping and sorted columns, the display order, header-click sorting, grouping changes
 * and the filter bar text. The ordering queries stable-sort column indexes, so ties keep column
 * order. ClickSort, GroupBy and Ungroup change a column and then call Normalize. Normalize
 * renumbers GroupIndex 0..n-1 and SortIndex 0..m-1, the latter only on sorted columns that are not
 * grouped, and Position 0..k-1 within each band.
 */
#include "core/grid/GridLayout.h"

#include <algorithm>
#include <numeric>

#include "core/TextTools.h"

namespace vexa::grid {

namespace {
// Strings of different lengths never match; otherwise the characters are compared one by one
// through LowerChar.
bool SameI(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// Columns whose `key` is set, ordered by it, then by column index.
template <class Key>
std::vector<int> OrderedBy(const std::vector<GridColumn>& columns, Key key) {
  std::vector<int> out;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (key(columns[i]) >= 0) out.push_back(static_cast<int>(i));
  std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
    return key(columns[static_cast<std::size_t>(a)]) < key(columns[static_cast<std::size_t>(b)]);
  });
  return out;
}
}  // namespace

int GridLayout::ColumnOfField(std::wstring_view field) const {
  for (std::size_t i = 0; i < Columns.size(); ++i)
    if (SameI(Columns[i].FieldName, field)) return static_cast<int>(i);
  return -1;
}

int GridLayout::ColumnNamed(std::wstring_view name) const {
  for (std::size_t i = 0; i < Columns.size(); ++i)
    if (SameI(Columns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

std::vector<int> GridLayout::GroupColumns() const {
  return OrderedBy(Columns, [](const GridColumn& c) { return c.GroupIndex; });
}

std::vector<int> GridLayout::SortColumns() const {
  return OrderedBy(Columns, [](const GridColumn& c) {
    // Grouped and unsorted columns give -1 and are left out. A sorted column without an index gets
    // 1 << 20, which puts it after the indexed ones: with A at SortIndex 1, B sorted with -1 and C
    // at 0, the order is C, A, B.
    return c.GroupIndex < 0 && c.Sort != SortOrder::None ? (c.SortIndex < 0 ? 1 << 20 : c.SortIndex) : -1;
  });
}

std::vector<int> GridLayout::DisplayOrder() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const GridColumn& c = Columns[i];
    // A column with no bands defined, or with a band index outside Bands, is treated as if its
    // band were shown.
    const bool bandShown = Bands.empty() || c.Band < 0 || c.Band >= static_cast<int>(Bands.size()) ||
                           Bands[static_cast<std::size_t>(c.Band)].Visible;
    if (c.Visible && bandShown) out.push_back(static_cast<int>(i));
  }
  std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
    const GridColumn& x = Columns[static_cast<std::size_t>(a)];
    const GridColumn& y = Columns[static_cast<std::size_t>(b)];
    // The order is band first, then Position; equal positions keep column order through the stable
    // sort.
    return x.Band != y.Band ? x.Band < y.Band : x.Position < y.Position;
  });
  return out;
}

void GridLayout::ClickSort(int column, bool add) {
  if (column < 0 || column >= static_cast<int>(Columns.size())) return;
  GridColumn& c = Columns[static_cast<std::size_t>(column)];
  // This is computed before any clearing, so clicking a column that already sorts ascending still
  // turns it to descending.
  const SortOrder next = c.Sort == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
  // A click on a grouping column, or with add set, keeps the other sorts. A plain click also
  // clears this column's index, so below it is appended as SortIndex 0.
  if (!add && c.GroupIndex < 0) {
    for (GridColumn& other : Columns)
      if (other.GroupIndex < 0) {
        other.Sort = SortOrder::None;
        other.SortIndex = -1;
      }
  }
  const bool wasSorted = c.Sort != SortOrder::None && c.SortIndex >= 0;
  c.Sort = next;
  // Only a newly sorted column gets an index, one past the highest among sorted non-grouped
  // columns: with indexes 0 and 1 in use it gets 2.
  if (c.GroupIndex < 0 && !wasSorted) {
    int last = -1;
    for (const GridColumn& other : Columns)
      if (other.GroupIndex < 0 && other.Sort != SortOrder::None) last = std::max(last, other.SortIndex);
    c.SortIndex = last + 1;
  }
  Normalize();
}

void GridLayout::GroupBy(int column, int level) {
  if (column < 0 || column >= static_cast<int>(Columns.size())) return;
  std::vector<int> groups = GroupColumns();
  // Removing the column first means that regrouping an already grouped column moves it: with
  // groups [3,5], GroupBy(5,0) gives [5,3].
  std::erase(groups, column);
  // Any level below 0 or beyond the current count appends the column as the innermost level.
  if (level < 0 || level > static_cast<int>(groups.size())) level = static_cast<int>(groups.size());
  groups.insert(groups.begin() + level, column);
  for (std::size_t i = 0; i < groups.size(); ++i)
    Columns[static_cast<std::size_t>(groups[i])].GroupIndex = static_cast<int>(i);
  GridColumn& c = Columns[static_cast<std::size_t>(column)];
  // A grouping column always has a direction; an unsorted one becomes ascending.
  if (c.Sort == SortOrder::None) c.Sort = SortOrder::Ascending;
  Normalize();
}

void GridLayout::Ungroup(int column) {
  if (column < 0 || column >= static_cast<int>(Columns.size())) return;
  Columns[static_cast<std::size_t>(column)].GroupIndex = -1;
  // Ungrouping also drops the column's sort, so it does not come back as a sorted column.
  Columns[static_cast<std::size_t>(column)].Sort = SortOrder::None;
  Columns[static_cast<std::size_t>(column)].SortIndex = -1;
  Normalize();
}

void GridLayout::Normalize() {
  const std::vector<int> groups = GroupColumns();
  for (std::size_t i = 0; i < groups.size(); ++i)
    Columns[static_cast<std::size_t>(groups[i])].GroupIndex = static_cast<int>(i);
  for (GridColumn& c : Columns)
    if (c.Sort == SortOrder::None) c.SortIndex = -1;
  const std::vector<int> sorts = SortColumns();
  for (std::size_t i = 0; i < sorts.size(); ++i)
    Columns[static_cast<std::size_t>(sorts[i])].SortIndex = static_cast<int>(i);
  // SortColumns left grouped columns out, so their indexes are cleared here to keep SortIndex for
  // sorted, non-grouped columns only.
  for (GridColumn& c : Columns)
    if (c.GroupIndex >= 0) c.SortIndex = -1;
  // With no bands, every column counts as band 0.
  const int bands = std::max<int>(1, static_cast<int>(Bands.size()));
  for (GridColumn& c : Columns)
    if (c.Band < 0 || c.Band >= bands) c.Band = 0;
  for (int b = 0; b < bands; ++b) {
    std::vector<int> in;
    for (std::size_t i = 0; i < Columns.size(); ++i)
      if (Columns[i].Band == b) in.push_back(static_cast<int>(i));
    std::stable_sort(in.begin(), in.end(), [&](int x, int y) {
      return Columns[static_cast<std::size_t>(x)].Position < Columns[static_cast<std::size_t>(y)].Position;
    });
    // Positions are renumbered per band in their old order, with ties by column index, so gaps and
    // duplicates disappear.
    for (std::size_t i = 0; i < in.size(); ++i) Columns[static_cast<std::size_t>(in[i])].Position = static_cast<int>(i);
  }
}

std::wstring FilterDisplayText(const GridLayout& layout) {
  // An inactive filter or one without conditions gives an empty text.
  if (layout.Filter.Empty()) return std::wstring();
  // Conditions on one field are alternatives: gathered, in first-seen order.
  std::vector<std::wstring> fields;
  for (const FilterCondition& c : layout.Filter.Conditions) {
    bool seen = false;
    for (const std::wstring& f : fields) seen = seen || SameI(f, c.FieldName);
    if (!seen) fields.push_back(c.FieldName);
  }
  std::wstring out;
  for (const std::wstring& field : fields) {
    const int col = layout.ColumnOfField(field);
    // The column caption is used when the field has a column with a non-empty caption; otherwise
    // the field name as written in the condition.
    const std::wstring name = L"[" +
                              (col >= 0 && !layout.Columns[static_cast<std::size_t>(col)].Caption.empty()
                                   ? layout.Columns[static_cast<std::size_t>(col)].Caption
                                   : field) +
                              L"]";
    std::wstring part;
    int alternatives = 0;
    for (const FilterCondition& c : layout.Filter.Conditions) {
      if (!SameI(c.FieldName, field)) continue;
      if (alternatives++ > 0) part += L" or ";
      const std::wstring quoted = L"'" + c.Value + L"'";
      switch (c.Op) {
        case FilterOp::Equals: part += name + L" = " + quoted; break;
        case FilterOp::NotEquals: part += name + L" <> " + quoted; break;
        case FilterOp::Contains: part += name + L" like '%" + c.Value + L"%'"; break;
        case FilterOp::StartsWith: part += name + L" like '" + c.Value + L"%'"; break;
        case FilterOp::Less: part += name + L" < " + quoted; break;
        case FilterOp::LessOrEqual: part += name + L" <= " + quoted; break;
        case FilterOp::Greater: part += name + L" > " + quoted; break;
        case FilterOp::GreaterOrEqual: part += name + L" >= " + quoted; break;
        case FilterOp::IsBlank: part += name + L" is blank"; break;
        case FilterOp::IsNotBlank: part += name + L" is not blank"; break;
      }
    }
    if (!out.empty()) out += L" and ";
    // Parentheses are added only with two or more alternatives: Pref = 'a', Pref = 'b' and Count >
    // 5 give "([Pref] = 'a' or [Pref] = 'b') and [Count] > '5'".
    out += alternatives > 1 ? L"(" + part + L")" : part;
  }
  return out;
}

}  // namespace vexa::grid
