/*
 * Checks a tree view that groups, sorts, filters and sums a MemTable. It compares the tree with a
 * brute-force model and with a second tree of the same kind. The helpers build a five-field table,
 * write rows whose negative or NaN values mean empty, and make a base layout with one column per
 * field. The naive model filters rows, stable-sorts them by group keys, then sort keys, then
 * time-of-day keys, and cuts each group level into [begin, end) runs of that order. Picture
 * flattens all that a painter can read from a tree into text lines, so two trees can be compared
 * whole. The random test feeds table changes to one tree as they happen and rebuilds the other
 * from scratch. The fixed tests pin down day grouping, sibling counts, focus, search, collation
 * and deferred updates.
 */
#include "core/grid/GridTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/TextTools.h"

using namespace vexa;
using namespace vexa::grid;

namespace {

// The integer part is the day and the fraction is the hour over 24, so trunc gives the day. For
// example, Day(2, 10) is 44002.4166… and Day(1, 23) is 44001.958…, which truncate to 44002 and
// 44001.
double Day(int d, int hour = 0) { return 44000 + d + hour / 24.0; }

// Name text, Kind text, When date-time, Size integer, Price float.
void Define(MemTable& t) {
  // The field order fixes the indices used by the model and checks below: 0 Name, 1 Kind, 2 When,
  // 3 Size, 4 Price.
  t.AddField(L"Name", FieldKind::Text, 8);
  t.AddField(L"Kind", FieldKind::Text);
  t.AddField(L"When", FieldKind::DateTime);
  t.AddField(L"Size", FieldKind::Integer);
  t.AddField(L"Price", FieldKind::Float);
  t.Open();
}

// Test record in plain values; the markers below stand for a null field, so one struct can
// describe both filled and empty records.
struct Row {
  std::wstring Name, Kind;
  double When = -1;  // <0 empty
  int Size = -1;     // <0 empty
  // NaN marks an empty price, since any number could be a real price.
  double Price = NAN;
};

// Fills all five fields of the current record, so the table must be in append or edit state and
// the caller posts afterwards. Each empty marker becomes an explicit null instead of a stored
// value.
void Write(MemTable& t, const Row& r) {
  t.SetString(L"Name", r.Name);
  t.SetString(L"Kind", r.Kind);
  if (r.When >= 0)
    t.SetDateTime(L"When", r.When);
  else
    t.SetNull(L"When");
  if (r.Size >= 0)
    t.SetInteger(L"Size", r.Size);
  else
    t.SetNull(L"Size");
  if (!std::isnan(r.Price))
    t.SetFloat(L"Price", r.Price);
  else
    t.SetNull(L"Price");
}

// Appends one record, fills it and posts it, which lets a listening tree see a single insertion.
void Add(MemTable& t, const Row& r) {
  t.Append();
  Write(t, r);
  t.Post();
}

// One visible band and five columns named Dbg_1 plus the field, with positions 0–4 in field order.
// There is no grouping, sorting or filter, and Name is the key field.
GridLayout BaseLayout() {
  GridLayout l;
  l.Bands.push_back({L"", 0, true});
  const wchar_t* fields[] = {L"Name", L"Kind", L"When", L"Size", L"Price"};
  for (int i = 0; i < 5; ++i) {
    GridColumn c;
    c.Name = std::wstring(L"Dbg_1") + fields[i];
    c.FieldName = fields[i];
    c.Caption = fields[i];
    c.Position = i;
    l.Columns.push_back(c);
  }
  l.KeyField = L"Name";
  return l;
}

// ------------------------------------------------------------ naive model

std::wstring Folded(const MemTable& t, int row, int f) { return LowerCase(t.TextAt(row, f)); }

// <0, 0, >0 of one key, empty first.
int CompareKey(const MemTable& t, int f, bool day, int a, int b) {
  // Two nulls tie, and a null sorts before any value. Under a descending key the caller flips the
  // sign, so nulls then come last.
  const bool na = t.IsNullAt(a, f), nb = t.IsNullAt(b, f);
  if (na || nb) return na == nb ? 0 : na ? -1 : 1;
  // Texts compare after LowerCase, so "Apple" and "apple" tie and fall back to the next key or to
  // table order.
  if (t.Field(f).Kind == FieldKind::Text) {
    const std::wstring x = Folded(t, a, f), y = Folded(t, b, f);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  double x = t.Number(a, f), y = t.Number(b, f);
  // Day keys drop the time: Day(1, 0) and Day(1, 23) both truncate to 44001 and compare equal.
  if (day) {
    x = std::trunc(x);
    y = std::trunc(y);
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

// One sort key: table field index, descending flag, and whether only the day part counts.
struct NaiveKey {
  int Field;
  bool Desc, Day;
};

// Builds the group keys in group order, then the sort keys, then one full-time copy of each
// day-grouped key. For a layout grouped by When per day and sorted by Name, the keys are [When
// day, Name, When full], so rows in a day order by name and then by time. The groups output is the
// count of leading keys that define group levels.
std::vector<NaiveKey> NaiveKeys(const MemTable& t, const GridLayout& l, int& groups) {
  std::vector<NaiveKey> keys;
  for (int c : l.GroupColumns()) {
    const GridColumn& col = l.Columns[static_cast<std::size_t>(c)];
    keys.push_back({t.FieldIndex(col.FieldName), col.Sort == SortOrder::Descending, col.GroupByDay});
  }
  groups = static_cast<int>(keys.size());
  for (int c : l.SortColumns()) {
    const GridColumn& col = l.Columns[static_cast<std::size_t>(c)];
    keys.push_back({t.FieldIndex(col.FieldName), col.Sort == SortOrder::Descending, false});
  }
  for (int k = 0; k < groups; ++k)  // the time inside a day
    if (keys[static_cast<std::size_t>(k)].Day)
      keys.push_back({keys[static_cast<std::size_t>(k)].Field, keys[static_cast<std::size_t>(k)].Desc, false});
  return keys;
}

// Conditions on the same field, matched ignoring case, are ORed, and different fields are ANDed.
// For example, "Name contains e or Name is blank" and "Size > 2". An empty filter passes every
// row.
bool NaivePasses(const MemTable& t, const GridLayout& l, int row) {
  if (l.Filter.Empty()) return true;
  // Distinct lowercased field names, in the order they first appear.
  std::vector<std::wstring> fields;
  for (const auto& c : l.Filter.Conditions)
    if (std::find(fields.begin(), fields.end(), LowerCase(c.FieldName)) == fields.end())
      fields.push_back(LowerCase(c.FieldName));
  for (const auto& field : fields) {
    bool any = false;
    for (const auto& c : l.Filter.Conditions) {
      if (LowerCase(c.FieldName) != field) continue;
      const int f = t.FieldIndex(c.FieldName);
      const std::wstring text = Folded(t, row, f), value = LowerCase(c.Value);
      const bool numeric = t.Field(f).Kind != FieldKind::Text;
      switch (c.Op) {
        case FilterOp::Equals:
          // On numeric fields Equals compares with the value parsed by stod, and a null never
          // matches. On text fields it compares lowercased strings.
          any = any || (numeric ? !t.IsNullAt(row, f) && t.Number(row, f) == std::stod(c.Value) : text == value);
          break;
        case FilterOp::Contains: any = any || text.find(value) != std::wstring::npos; break;
        // rfind at position 0 is true only when the text starts with the value.
        case FilterOp::StartsWith: any = any || text.rfind(value, 0) == 0; break;
        case FilterOp::Greater:
          // Greater compares numbers on numeric fields and lowercased strings on text fields; in
          // both cases a null never passes.
          any = any || (numeric ? !t.IsNullAt(row, f) && t.Number(row, f) > std::stod(c.Value)
                                : !t.IsNullAt(row, f) && text > value);
          break;
        case FilterOp::IsBlank: any = any || t.IsNullAt(row, f); break;
        // Fails the test if a layout uses an operator the model cannot judge.
        default: ADD_FAILURE() << "operator not modelled";
      }
    }
    if (!any) return false;
  }
  return true;
}

// Order holds the passing table rows in display order. Groups holds, per level, [begin, end)
// positions into Order.
struct Naive {
  std::vector<int> Order;
  std::vector<std::vector<std::pair<int, int>>> Groups;  // per level, [begin, end)
};

// Filters, then stable-sorts, so rows with equal keys keep table order, then finds the group runs
// of each level.
Naive Model(const MemTable& t, const GridLayout& l) {
  Naive n;
  int groups = 0;
  const auto keys = NaiveKeys(t, l, groups);
  for (int row = 0; row < t.RecordCount(); ++row)
    if (NaivePasses(t, l, row)) n.Order.push_back(row);
  std::stable_sort(n.Order.begin(), n.Order.end(), [&](int a, int b) {
    for (const auto& k : keys) {
      const int c = CompareKey(t, k.Field, k.Day, a, b);
      if (c != 0) return k.Desc ? c > 0 : c < 0;
    }
    return false;
  });
  n.Groups.resize(static_cast<std::size_t>(groups));
  for (int level = 0; level < groups; ++level)
    for (int p = 0; p < static_cast<int>(n.Order.size()); ++p) {
      // Position p opens a group at a level when it differs from p-1 on any key up to that level,
      // so a new outer group always opens a new inner one too.
      bool fresh = p == 0;
      for (int k = 0; k <= level && !fresh; ++k)
        fresh = CompareKey(t, keys[static_cast<std::size_t>(k)].Field, keys[static_cast<std::size_t>(k)].Day,
                           n.Order[static_cast<std::size_t>(p - 1)], n.Order[static_cast<std::size_t>(p)]) != 0;
      auto& lv = n.Groups[static_cast<std::size_t>(level)];
      if (fresh) {
        // Closes the previous run at p. The new run's end starts as the total count, which stays
        // correct for the last run. For example, kinds x, x, y at level 0 give [0,2) and [2,3).
        if (!lv.empty()) lv.back().second = p;
        lv.push_back({p, static_cast<int>(n.Order.size())});
      }
    }
  return n;
}

// Everything a painter can ask, as one text per line.
std::vector<std::wstring> Picture(const GridTree& tree) {
  std::vector<std::wstring> out;
  std::wstring text;
  for (int i = 0; i < tree.VisibleCount(); ++i) {
    const VisibleRow e = tree.Entry(i);
    // One line per visible entry: kind/level/index, record row, sibling index/count, parent, and
    // open and selected flags.
    std::wstring line = std::to_wstring(static_cast<int>(e.Kind)) + L"/" + std::to_wstring(e.Level) + L"/" +
                        std::to_wstring(e.Index) + L" row " + std::to_wstring(tree.RecordRow(i)) + L" sib " +
                        std::to_wstring(tree.SiblingIndex(i)) + L"/" + std::to_wstring(tree.SiblingCount(i)) +
                        L" parent " + std::to_wstring(tree.ParentIndex(i)) + (tree.IsExpanded(i) ? L" open" : L"") +
                        (tree.IsSelected(i) ? L" sel" : L"");
    if (e.Kind != NodeKind::Record) {
      tree.GroupValueText(i, text);
      line += L" [" + text + L"] " + std::to_wstring(tree.RecordCount(i)) + L"/" + std::to_wstring(tree.ChildCount(i));
      // Reads the five items of summary group 0. The values are multiplied by 1000 and rounded so
      // float noise cannot split equal trees, and "-" means no value.
      for (int item = 0; item < 5; ++item) {
        const auto v = tree.Summary(i, 0, item);
        line += L" " + (v ? std::to_wstring(std::llround(*v * 1000)) : std::wstring(L"-"));
      }
    }
    out.push_back(line);
  }
  // Adds the five column footers, the focus and the selection count, so state outside the visible
  // lines is compared too.
  for (int c = 0; c < 5; ++c) {
    const auto v = tree.FooterSummary(c);
    out.push_back(L"footer " + (v ? std::to_wstring(std::llround(*v * 1000)) : std::wstring(L"-")));
  }
  out.push_back(L"focus " + std::to_wstring(tree.FocusedIndex()) + L" row " + std::to_wstring(tree.FocusedRow()));
  out.push_back(L"selected " + std::to_wstring(tree.SelectedRowCount()));
  return out;
}

// Checks the passing count, the exact display order and every group's bounds against the model. It
// then checks the footer sum of column 4 against a direct sum over the passing rows. A footer
// value is required even when no row passes, which gives a sum of 0.
void CheckAgainstModel(const GridTree& tree, const MemTable& t) {
  const Naive n = Model(t, tree.Layout());
  ASSERT_EQ(tree.PassingCount(), static_cast<int>(n.Order.size()));
  for (int p = 0; p < tree.PassingCount(); ++p) ASSERT_EQ(tree.OrderRow(p), n.Order[static_cast<std::size_t>(p)]) << p;
  ASSERT_EQ(tree.GroupCount(), static_cast<int>(n.Groups.size()));
  for (int level = 0; level < tree.GroupCount(); ++level) {
    const auto& lv = n.Groups[static_cast<std::size_t>(level)];
    ASSERT_EQ(tree.GroupCountAt(level), static_cast<int>(lv.size()));
    for (int g = 0; g < tree.GroupCountAt(level); ++g) {
      EXPECT_EQ(tree.Group(level, g).Begin, lv[static_cast<std::size_t>(g)].first);
      EXPECT_EQ(tree.Group(level, g).End, lv[static_cast<std::size_t>(g)].second);
    }
  }
  // The whole footer's sum of prices, from the records themselves.
  double sum = 0;
  for (int row : n.Order)
    if (!t.IsNullAt(row, 4)) sum += t.Number(row, 4);
  const auto footer = tree.FooterSummary(4);
  ASSERT_TRUE(footer.has_value());
  EXPECT_NEAR(*footer, sum, 1e-6);
}

Row RandomRow(std::mt19937& rng) {
  // Case variants, an accented pair and an empty name make ties under case folding, so the stable
  // order and the group merging get tested.
  static const wchar_t* names[] = {L"apple", L"Apple", L"berry",  L"BERRY", L"cherry",
                                   L"",      L"date",  L"Éclair", L"éclair"};
  static const wchar_t* kinds[] = {L"x", L"y", L"Y", L"", L"z"};
  Row r;
  r.Name = names[rng() % 9];
  r.Kind = kinds[rng() % 5];
  // When is filled 5 times in 6, across five days with random hours, so many records share a day.
  // Size is filled 4 times in 5 with values 0–5. Price is filled 3 times in 4 with values
  // 0.00–19.99 in hundredths.
  if (rng() % 6) r.When = Day(static_cast<int>(rng() % 5), static_cast<int>(rng() % 24));
  if (rng() % 5) r.Size = static_cast<int>(rng() % 6);
  if (rng() % 4) r.Price = static_cast<int>(rng() % 2000) / 100.0;
  return r;
}

GridLayout RandomLayout(std::mt19937& rng) {
  GridLayout l = BaseLayout();
  // Five items in summary group 0, one for each item that Picture reads.
  l.SummaryGroups.push_back({L"SG",
                             {{L"Name", SummaryKind::Count, L""},
                              {L"Price", SummaryKind::Sum, L""},
                              {L"Size", SummaryKind::Min, L""},
                              {L"Size", SummaryKind::Max, L""},
                              {L"Price", SummaryKind::Avg, L""}}});
  // Column 4's Sum footer is the one CheckAgainstModel checks.
  l.Columns[4].FooterKind = SummaryKind::Sum;
  l.Columns[3].FooterKind = SummaryKind::Max;
  l.Columns[0].FooterKind = SummaryKind::Count;
  // Price is never grouped; up to two distinct columns from this pool become group levels, in
  // shuffled order.
  const int groupable[] = {1, 2, 3, 0};
  const int groups = static_cast<int>(rng() % 3);
  std::vector<int> pool(groupable, groupable + 4);
  std::shuffle(pool.begin(), pool.end(), rng);
  for (int g = 0; g < groups; ++g) {
    GridColumn& c = l.Columns[static_cast<std::size_t>(pool[static_cast<std::size_t>(g)])];
    c.GroupIndex = g;
    c.Sort = rng() % 3 ? SortOrder::Ascending : SortOrder::Descending;
    // Only When can group by day, in 2 of 3 cases.
    c.GroupByDay = c.FieldName == L"When" && rng() % 3 != 0;
  }
  for (int k = 0; k < 2; ++k) {
    // The same column may be drawn twice. Grouped columns are skipped, and a second draw
    // overwrites the first sort index.
    GridColumn& c = l.Columns[rng() % 5];
    if (c.GroupIndex >= 0 || rng() % 2) continue;
    c.Sort = rng() % 2 ? SortOrder::Ascending : SortOrder::Descending;
    c.SortIndex = k;
  }
  switch (rng() % 6) {
    // Six cases: four filters and two with none. Case 0 names the field in lowercase, case 1 ORs
    // two conditions on Name, and case 2 ANDs two fields.
    case 0: l.Filter.Conditions = {{L"kind", FilterOp::Equals, L"y"}}; break;
    case 1: l.Filter.Conditions = {{L"Name", FilterOp::Contains, L"E"}, {L"Name", FilterOp::IsBlank, L""}}; break;
    case 2: l.Filter.Conditions = {{L"Size", FilterOp::Greater, L"2"}, {L"Kind", FilterOp::StartsWith, L"X"}}; break;
    case 3: l.Filter.Conditions = {{L"Name", FilterOp::Greater, L"c"}}; break;
    default: break;
  }
  l.Options.ShowRowFooter = rng() % 2;
  l.Normalize();
  return l;
}

}  // namespace

// Random table changes, layouts and clicks on one tree that follows the
// table step by step, and on one built again from scratch after each step:
// both must show the same lines, and both must match a plain model.
TEST(GridTreeRandom, IncrementalEqualsRebuildAndModel) {
  // 12 seeds, each with 25 starting rows and 250 random steps.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    MemTable t;
    Define(t);
    for (int i = 0; i < 25; ++i) Add(t, RandomRow(rng));
    const GridLayout first = RandomLayout(rng);
    GridTree live(t, first), fresh(t, first);
    for (int step = 0; step < 250; ++step) {
      // op 0–2 adds a row, which is also forced when the table is empty. 3–4 edits, 5–6 deletes
      // and 7 swaps the layout. 8–11 act on one random visible line.
      const int op = static_cast<int>(rng() % 12);
      // fresh holds back table notifications while the change happens and then rebuilds. live
      // takes each change as it arrives.
      fresh.BeginUpdate();
      if (op <= 2 || t.RecordCount() == 0) {
        Add(t, RandomRow(rng));
      } else if (op <= 4) {
        t.MoveTo(static_cast<int>(rng() % static_cast<unsigned>(t.RecordCount())));
        t.Edit();
        const Row r = RandomRow(rng);
        if (rng() % 2)
          Write(t, r);
        else
          t.SetString(L"Price", L"3");
        t.Post();
      } else if (op <= 6) {
        t.MoveTo(static_cast<int>(rng() % static_cast<unsigned>(t.RecordCount())));
        t.Delete();
      } else if (op == 7) {
        const GridLayout l = RandomLayout(rng);
        live.SetLayout(l);
        fresh.SetLayout(l);
      }
      fresh.EndUpdate();
      // Rebuilds before a line is picked, so both trees show the current table when the click
      // lands.
      fresh.Rebuild();
      const int n = live.VisibleCount();
      if (n > 0 && op >= 8) {
        // The line index comes from live; the Picture check below catches any difference in line
        // counts between the trees.
        const int i = static_cast<int>(rng() % static_cast<unsigned>(n));
        switch (op) {
          case 8: {
            const bool all = rng() % 2;
            live.Expand(i, all);
            fresh.Expand(i, all);
            break;
          }
          case 9: {
            const bool all = rng() % 2;
            live.Collapse(i, all);
            fresh.Collapse(i, all);
            break;
          }
          case 10: {
            const int level = static_cast<int>(rng() % 3);
            live.ExpandToLevel(level);
            fresh.ExpandToLevel(level);
            break;
          }
          case 11:
            live.Select(i, true);
            fresh.Select(i, true);
            live.SetFocusedIndex(i);
            fresh.SetFocusedIndex(i);
            break;
        }
      }
      // Rebuilds again so fresh's picture is recomputed after the click, with expansion, selection
      // and focus carried through.
      fresh.Rebuild();
      // ASSERT_NO_FATAL_FAILURE stops at the first mismatch and reports the seed and step.
      ASSERT_NO_FATAL_FAILURE(CheckAgainstModel(live, t)) << "seed " << seed << " step " << step;
      ASSERT_EQ(Picture(live), Picture(fresh)) << "seed " << seed << " step " << step << " op " << op;
    }
  }
}

// Day 1 holds d (00:00, no size or price) and b (23:00, size 2, price 1.5). Day 2 holds a and c,
// priced 5 and 2.
TEST(GridTree, GroupsByDayWithCountAndSum) {
  MemTable t;
  Define(t);
  Add(t, {L"a", L"x", Day(2, 10), 1, 5.0});
  Add(t, {L"b", L"x", Day(1, 23), 2, 1.5});
  Add(t, {L"c", L"y", Day(2, 1), 3, 2.0});
  Add(t, {L"d", L"y", Day(1, 0), -1, NAN});
  GridLayout l = BaseLayout();
  l.Columns[2].GroupByDay = true;
  l.GroupBy(2, 0);
  l.SummaryGroups.push_back({L"",
                             {{L"Name", SummaryKind::Count, L""},
                              {L"Price", SummaryKind::Sum, L""},
                              {L"Size", SummaryKind::Avg, L""},
                              {L"Kind", SummaryKind::Max, L""}}});
  l.Options.ShowRowFooter = true;
  GridTree tree(t, l);
  ASSERT_EQ(tree.VisibleCount(), 2);
  std::wstring text;
  tree.GroupValueText(0, text);
  EXPECT_EQ(text, DateTimeToText(Day(1), t.DateFormat));
  EXPECT_EQ(text.find(L':'), std::wstring::npos);  // the day only
  EXPECT_EQ(tree.RecordCount(0), 2);
  // Arguments are visible index, summary group, item. Group 0, item 0 is the Name count, which is
  // 2.
  EXPECT_EQ(tree.Summary(0, 0, 0), 2.0);
  EXPECT_EQ(tree.Summary(0, 0, 1), 1.5);
  EXPECT_EQ(tree.Summary(0, 0, 2), 2.0);           // the empty size does not count
  EXPECT_EQ(tree.Summary(0, 0, 3), std::nullopt);  // texts only count
  EXPECT_EQ(tree.Summary(1, 0, 1), 7.0);
  // Index -1 reads whole-list totals: 5 + 1.5 + 2 = 8.5.
  EXPECT_EQ(tree.Summary(-1, 0, 1), 8.5);
  tree.ExpandAll();
  // Group, its two records, its footer; twice.
  ASSERT_EQ(tree.VisibleCount(), 8);
  EXPECT_EQ(tree.Entry(3).Kind, NodeKind::GroupFooter);
  EXPECT_EQ(tree.RecordRow(1), 3);  // 00:00 before 23:00 on day 1
  EXPECT_EQ(tree.RecordRow(2), 1);
  EXPECT_EQ(tree.Summary(3, 0, 0), 2.0);  // the footer line reads its group's totals
  EXPECT_EQ(tree.ParentIndex(6), 4);
  EXPECT_EQ(tree.FirstDataRow(), 1);
  // Data-row stepping skips the footer at 3 and the group at 4.
  EXPECT_EQ(tree.NextDataRow(2), 5);
  EXPECT_EQ(tree.PreviousDataRow(5), 2);
}

// Sibling position and count are taken within the parent. Records x1, x2, x3 are 0/3, 1/3 and 2/3,
// and the two groups are 0/2 and 1/2.
TEST(GridTree, AlternatingRowsCountInsideEachGroup) {
  MemTable t;
  Define(t);
  for (const wchar_t* k : {L"x", L"x", L"x", L"y"}) Add(t, {L"n", k, -1, -1, NAN});
  GridLayout l = BaseLayout();
  l.GroupBy(1, 0);
  GridTree tree(t, l);
  tree.ExpandAll();
  // x, 3 records, y, 1 record.
  const int expected[][2] = {{0, 2}, {0, 3}, {1, 3}, {2, 3}, {1, 2}, {0, 1}};
  ASSERT_EQ(tree.VisibleCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tree.SiblingIndex(i), expected[i][0]) << i;
    EXPECT_EQ(tree.SiblingCount(i), expected[i][1]) << i;
  }
}

TEST(GridTree, SelectionAndFocusSurviveSortingAndRebuilds) {
  MemTable t;
  Define(t);
  // Table rows 0–3 hold d, b, a, c.
  for (const wchar_t* n : {L"d", L"b", L"a", L"c"}) Add(t, {n, L"k", -1, -1, NAN});
  GridLayout l = BaseLayout();
  GridTree tree(t, l);
  tree.Select(1, true);     // "b", row 1
  tree.SetFocusedIndex(3);  // "c", row 3
  l.ClickSort(0, false);    // by name
  EXPECT_EQ(tree.SetLayout(l), unsigned(ChangeSort));
  EXPECT_EQ(tree.RecordRow(1), 1);  // a b c d
  EXPECT_TRUE(tree.IsSelected(1));
  EXPECT_FALSE(tree.IsSelected(0));
  EXPECT_EQ(tree.FocusedRow(), 3);
  EXPECT_EQ(tree.FocusedIndex(), 2);
  l.ClickSort(0, false);  // descending now: d c b a
  tree.SetLayout(l);
  EXPECT_EQ(tree.FocusedIndex(), 1);
  EXPECT_TRUE(tree.IsSelected(2));
  // A record inserted above the focus moves the line, not the focus.
  Add(t, {L"e", L"k", -1, -1, NAN});
  EXPECT_EQ(tree.FocusedIndex(), 2);
  EXPECT_EQ(tree.FocusedRow(), 3);
  // Grouped and collapsed: the focus shows on the record's group.
  l.GroupBy(1, 0);
  tree.SetLayout(l);
  // All records share kind "k", so there is one closed group. The focus lands on it, and
  // FocusedRow is -1 because a group line has no record.
  EXPECT_EQ(tree.FocusedIndex(), 0);
  EXPECT_EQ(tree.FocusedRow(), -1);
  tree.ExpandAll();
  EXPECT_EQ(tree.FocusedRow(), 3);
  EXPECT_EQ(tree.SelectedRows(), std::vector<int>{1});
  // Deleting the focused record leaves the focus on the line in its place.
  t.MoveTo(3);
  t.Delete();
  EXPECT_EQ(tree.FocusedIndex(), 3);
  EXPECT_EQ(t.TextAt(tree.FocusedRow(), 0), L"b");
  EXPECT_EQ(tree.SelectedRowCount(), 1);
  EXPECT_TRUE(tree.IsRowSelected(1));
}

TEST(GridTree, LocateAndSearchOpenTheGroupsOfTheRecord) {
  MemTable t;
  Define(t);
  // Rows: Zeta 0 (o), alpha 1 (o), Beta 2 (b), ABC 3 (b), beta2 4 (b).
  for (const wchar_t* n : {L"Zeta", L"alpha", L"Beta", L"ABC", L"beta2"})
    Add(t, {n, n[0] == L'b' || n[0] == L'B' ? L"b" : L"o", -1, -1, NAN});
  GridLayout l = BaseLayout();
  l.GroupBy(1, 0);
  l.ClickSort(0, false);
  GridTree tree(t, l);
  ASSERT_EQ(tree.VisibleCount(), 2);  // groups "b" and "o", closed
  // Locate matches the whole text ignoring case: "abc" finds ABC, while "ab" matches no name.
  const int i = tree.Locate(0, L"abc");
  ASSERT_GE(i, 0);
  EXPECT_EQ(tree.RecordRow(i), 3);
  EXPECT_TRUE(tree.IsExpanded(tree.ParentIndex(i)));
  EXPECT_EQ(tree.Locate(0, L"ab"), -1);
  const int j = tree.SearchPrefix(0, L"BET");
  ASSERT_GE(j, 0);
  EXPECT_EQ(tree.RecordRow(j), 2);
  // The third argument is an order position to start from. Starting past Beta's position skips it
  // and finds beta2, row 4.
  EXPECT_EQ(tree.SearchPrefix(0, L"bet", tree.OrderPosition(2) + 1), tree.VisibleIndexOfRow(4));
  EXPECT_EQ(tree.SearchPrefix(0, L"q"), -1);
  EXPECT_EQ(tree.ShowRow(0), tree.VisibleIndexOfRow(0));
}

TEST(GridTree, TextsRankThroughTheGivenCollator) {
  // Reversed order, to see that the tree does not compare texts itself.
  struct Reverse : Collator {
    // Reverses the case-fold order, so ascending by name shows c, b, then the tie A/a.
    int Compare(std::wstring_view a, std::wstring_view b) const override { return CaseFoldCollator().Compare(b, a); }
  } reverse;
  MemTable t;
  Define(t);
  for (const wchar_t* n : {L"b", L"A", L"a", L"c"}) Add(t, {n, L"", -1, -1, NAN});
  GridLayout l = BaseLayout();
  l.ClickSort(0, false);
  GridTree tree(t, l, &reverse);
  std::vector<int> rows;
  for (int i = 0; i < tree.VisibleCount(); ++i) rows.push_back(tree.RecordRow(i));
  EXPECT_EQ(rows, (std::vector<int>{3, 0, 1, 2}));  // c b A a: equal texts keep table order
}

TEST(GridTree, UpdatesInsideAnUpdateAreDoneOnceAtTheEnd) {
  MemTable t;
  Define(t);
  // Records hold sizes 0–49, with odd sizes of kind "odd" and even sizes of kind "even".
  for (int i = 0; i < 50; ++i) Add(t, {L"n" + std::to_wstring(i), i % 2 ? L"odd" : L"even", -1, i, NAN});
  GridLayout l = BaseLayout();
  l.GroupBy(1, 0);
  GridTree tree(t, l);
  tree.Select(0, true);
  {
    GridTree::UpdateScope hold(tree);
    t.First();
    // First plus ten deletes removes the first ten records, so sizes 10–49 remain.
    for (int i = 0; i < 10; ++i) t.Delete();
    l.Filter.Conditions = {{L"Size", FilterOp::Greater, L"40"}};
    tree.SetLayout(l);
    EXPECT_EQ(tree.VisibleCount(), 2);  // the old picture until the end
  }
  tree.ExpandAll();
  // Sizes 41–49 pass the filter: nine records. Odd holds 5 and even holds 4, plus two group lines,
  // makes 11.
  EXPECT_EQ(tree.PassingCount(), 9);
  EXPECT_EQ(tree.VisibleCount(), 11);
}

TEST(GridLayout, HeaderClicksAndGrouping) {
  GridLayout l = BaseLayout();
  // With false a click replaces the sort columns, and with true it adds one. Clicking a sorted
  // column again flips it to descending.
  l.ClickSort(1, false);
  l.ClickSort(3, true);
  EXPECT_EQ(l.SortColumns(), (std::vector<int>{1, 3}));
  l.ClickSort(3, true);
  EXPECT_EQ(l.Columns[3].Sort, SortOrder::Descending);
  l.ClickSort(4, false);
  EXPECT_EQ(l.SortColumns(), std::vector<int>{4});
  // A group index inserts at that level, so grouping column 0 at 0 pushes column 2 down to level
  // 1.
  l.GroupBy(2, 0);
  l.GroupBy(0, 0);
  EXPECT_EQ(l.GroupColumns(), (std::vector<int>{0, 2}));
  l.Ungroup(0);
  EXPECT_EQ(l.GroupColumns(), std::vector<int>{2});
  // Field and column name lookups ignore case.
  EXPECT_EQ(l.ColumnOfField(L"PRICE"), 4);
  EXPECT_EQ(l.ColumnNamed(L"dbg_1size"), 3);
  l.Filter.Conditions = {
      {L"Name", FilterOp::Contains, L"ab"}, {L"Name", FilterOp::IsBlank, L""}, {L"Size", FilterOp::Greater, L"5"}};
  // Same-field conditions are ORed inside parentheses; different fields are joined with and.
  EXPECT_EQ(FilterDisplayText(l), L"([Name] like '%ab%' or [Name] is blank) and [Size] > '5'");
}
