/*
 * Turns a MemTable plus a GridLayout into the grid's display tree, in stages. Key values are
 * extracted once into integer or double arrays per key column, with texts stored as collation
 * ranks. Row indexes are sorted on those keys, filtered into order_, cut into nested group ranges
 * per group level, summed per summary slot, and flattened into visible_ according to each group's
 * expanded bit. SetLayout and the table notifications pick the least work through the Change bits,
 * and BeginUpdate/EndUpdate defer that work. Expansion, focus and group selection survive rebuilds
 * through group paths (the folded key text of a group's first record) saved before the keys
 * change; a focused record survives through its record id. Without group columns visible_ stays
 * empty, and a visible index is simply an order position.
 */
#include "core/grid/GridTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/TextTools.h"

namespace vexa::grid {

namespace {
// Sentinels for null keys. The smallest int64 and minus infinity place nulls before every real
// value in ascending order and after them in descending order.
constexpr std::int64_t NullInt = std::numeric_limits<std::int64_t>::min();
constexpr double NullNum = -std::numeric_limits<double>::infinity();

// Every kind except Text, so Boolean and DateTime filter conditions compare as numbers.
bool IsNumeric(FieldKind k) { return k != FieldKind::Text; }

// Only `text` is folded here. The prefix must already be folded with Fold, which the callers do
// once before their loops.
bool StartsWithFolded(std::wstring_view text, std::wstring_view foldedPrefix) {
  if (text.size() < foldedPrefix.size()) return false;
  for (std::size_t i = 0; i < foldedPrefix.size(); ++i)
    if (LowerChar(text[i]) != foldedPrefix[i]) return false;
  return true;
}

// An empty needle matches every text, including an empty one. Otherwise each start position up to
// text length minus needle length is tried.
bool ContainsFolded(std::wstring_view text, std::wstring_view foldedNeedle) {
  if (foldedNeedle.empty()) return true;
  for (std::size_t i = 0; i + foldedNeedle.size() <= text.size(); ++i)
    if (StartsWithFolded(text.substr(i), foldedNeedle)) return true;
  return false;
}

// Uses the same LowerChar folding that StartsWithFolded applies to the other side, so the two
// sides always agree.
std::wstring Fold(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = LowerChar(c);
  return out;
}
}  // namespace

// Compares character by character after LowerChar. When one text is a prefix of the other, the
// shorter comes first, so "ab" < "abc" and "AB" equals "ab". This is fold_, the collator used
// whenever none is given.
int CaseFoldCollator::Compare(std::wstring_view a, std::wstring_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t x = LowerChar(a[i]), y = LowerChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The distinct texts of a field, one per class the collator calls equal,
// in collation order; a text's rank is its place + 1 (0 is empty).
struct GridTree::TextRanks {
  // Kept sorted by the current collator. ExtractAll fills it in order and RankOf inserts into it,
  // so lower_bound can search it.
  std::vector<std::wstring> Reps;
};

// Min and Max start at +inf and -inf, so the first value always replaces them. A group with no
// numbers is recognised by Numbers being 0.
void GridTree::Totals::Resize(std::size_t n) {
  Count.assign(n, 0);
  Numbers.assign(n, 0);
  Sum.assign(n, 0);
  Min.assign(n, std::numeric_limits<double>::infinity());
  Max.assign(n, -std::numeric_limits<double>::infinity());
}

// A null collator means fold_. The table subscription is taken before the first build, which goes
// straight through Apply because no update can be open yet.
GridTree::GridTree(const MemTable& table, GridLayout layout, const Collator* collator)
    : table_(table), layout_(std::move(layout)), collator_(collator ? collator : &fold_) {
  subscription_ = table_.Subscribe(*this);
  Apply(ChangeRebuild);
}

GridTree::~GridTree() = default;

// Text ranks and group boundaries depend on the collator, so a change needs a full rebuild, or a
// pending one inside an update.
void GridTree::SetCollator(const Collator* collator) {
  collator_ = collator ? collator : &fold_;
  Request(ChangeRebuild);
}

// ------------------------------------------------------------------ changes

unsigned GridTree::SetLayout(const GridLayout& layout) {
  // A layout's ordering reduces to the field, direction and day flag of each group column, then of
  // each sort column. The -2 entry separates the two parts, so moving a column from grouping to
  // sorting still counts as a sort change.
  struct KeySig {
    int Field;
    bool Desc, Day;
    bool operator==(const KeySig&) const = default;
  };
  auto signature = [&](const GridLayout& l) {
    std::vector<KeySig> sig;
    for (int c : l.GroupColumns()) {
      const GridColumn& col = l.Columns[static_cast<std::size_t>(c)];
      sig.push_back({table_.FieldIndex(col.FieldName), col.Sort == SortOrder::Descending, col.GroupByDay});
    }
    sig.push_back({-2, false, false});
    for (int c : l.SortColumns()) {
      const GridColumn& col = l.Columns[static_cast<std::size_t>(c)];
      sig.push_back({table_.FieldIndex(col.FieldName), col.Sort == SortOrder::Descending, false});
    }
    return sig;
  };
  auto footers = [](const GridLayout& l) {
    std::vector<std::pair<std::wstring, SummaryKind>> out;
    // Field names are compared case-folded, so a name that differs only in case is no aggregate
    // change.
    for (const GridColumn& c : l.Columns) out.emplace_back(Fold(c.FieldName), c.FooterKind);
    return out;
  };
  // The bits add up: a new sort and a new filter give ChangeSort | ChangeFilter. ChangeGeometry is
  // used only when nothing else differs but the layouts still do. Request does no work for it, and
  // the returned bits tell the caller what changed.
  unsigned change = ChangeNone;
  if (signature(layout) != signature(layout_)) change |= ChangeSort;
  if (layout.Filter.Conditions != layout_.Filter.Conditions || layout.Filter.Active != layout_.Filter.Active)
    change |= ChangeFilter;
  if (layout.SummaryGroups != layout_.SummaryGroups || footers(layout) != footers(layout_)) change |= ChangeAggregates;
  if (layout.Options.ShowRowFooter != layout_.Options.ShowRowFooter) change |= ChangeVisibleRows;
  if (change == ChangeNone && !(layout == layout_)) change |= ChangeGeometry;
  // layout_ is replaced before Request because Apply reads the new layout.
  layout_ = layout;
  Request(change);
  return change;
}

void GridTree::Request(unsigned change) {
  // Geometry alone needs no tree work.
  if (change == ChangeNone || change == ChangeGeometry) return;
  // Inside BeginUpdate/EndUpdate, changes are OR-ed together and applied once at the outermost
  // EndUpdate.
  if (updateDepth_ > 0) {
    pending_ |= change;
    return;
  }
  Apply(change);
}

void GridTree::BeginUpdate() { ++updateDepth_; }

void GridTree::EndUpdate() {
  // An unmatched EndUpdate at depth 0 does nothing, and an inner one only decrements the depth.
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  const unsigned change = pending_;
  pending_ = ChangeNone;
  if (change != ChangeNone) Apply(change);
}

void GridTree::Rebuild() { Request(ChangeRebuild); }

// A rebuild, sort or filter change reruns the pipeline from the affected stage and returns,
// because Regroup already covers aggregates and visible rows. Otherwise only the slots and totals,
// and/or only visible_ and the focus, are redone.
void GridTree::Apply(unsigned change) {
  if (change & (ChangeRebuild | ChangeSort | ChangeFilter)) {
    // Must run while keys_, groups_ and order_ still describe the old tree, because group paths
    // are read from them.
    SaveState();
    if (change & ChangeRebuild) {
      const std::size_t n = static_cast<std::size_t>(table_.RecordCount());
      // Grows or shrinks the selection bits to the record count and keeps existing bits. The count
      // is redone because shrinking may drop selected rows.
      selected_.resize(n, false);
      selectedRows_ = static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
    }
    // Keys and sort order are redone only for data, grouping or sorting changes; a filter-only
    // change reuses sorted_.
    if (change & (ChangeRebuild | ChangeSort)) {
      CompileKeys();
      ExtractAll();
      SortAll();
    }
    CompileFilter();
    ComputePasses();
    CompileSlots();
    Regroup();
    return;
  }
  if (change & ChangeAggregates) {
    CompileSlots();
    BuildAggregates();
  }
  if (change & ChangeVisibleRows) {
    BuildVisible();
    ResolveFocus();
  }
}

void GridTree::Regroup() {
  // An old group index means nothing after regrouping. Clearing it makes ResolveFocus look the
  // focused group up by its path.
  focusGroupIndex_ = -1;
  // The order matters: groups need order_, expansion and selection need the new groups, aggregates
  // need the groups, and visible_ needs the expanded bits.
  BuildOrder();
  BuildGroups();
  RestoreExpand();
  RefreshGroupSelection();
  BuildAggregates();
  BuildVisible();
  ResolveFocus();
}

// --------------------------------------------------------------------- keys

void GridTree::CompileKeys() {
  // Group columns come first in keys_, one per group level, so keys_[level] is that level's key;
  // SameKey, AppendKeyText and GroupValueText rely on this. A column whose field is missing is
  // skipped in both lists, so the alignment holds.
  groupFields_.clear();
  groupColumns_.clear();
  keys_.clear();
  auto add = [&](int column, bool group) {
    const GridColumn& col = layout_.Columns[static_cast<std::size_t>(column)];
    const int field = table_.FieldIndex(col.FieldName);
    if (field < 0) return;
    KeyColumn k;
    k.Field = field;
    const FieldKind kind = table_.Field(field).Kind;
    k.Text = kind == FieldKind::Text;
    // Texts are stored as integer ranks. Every kind other than Text, Integer and Boolean, DateTime
    // included, uses the double array D.
    k.Integral = kind == FieldKind::Text || kind == FieldKind::Integer || kind == FieldKind::Boolean;
    k.Desc = col.Sort == SortOrder::Descending;
    // Day grouping applies only to group columns on DateTime fields. Their key then holds the
    // truncated date.
    k.Day = group && col.GroupByDay && kind == FieldKind::DateTime;
    if (group) {
      groupFields_.push_back(field);
      groupColumns_.push_back(column);
    }
    keys_.push_back(std::move(k));
  };
  const std::vector<int> groups = layout_.GroupColumns();
  for (int c : groups) add(c, true);
  for (int c : layout_.SortColumns()) add(c, false);
  // Inside a day, records follow the time, after the explicit sorts.
  const std::size_t levels = groupFields_.size();
  // Example: group by a DateTime column by day and sort by amount. The keys become [day, amount,
  // full time], so records of one day are ordered by amount, and by time only among equal amounts.
  for (std::size_t k = 0; k < levels; ++k)
    if (keys_[k].Day) {
      KeyColumn time = keys_[k];
      time.Day = false;
      keys_.push_back(std::move(time));
    }
}

// ranks_ is indexed by field and grows to the field count on demand. Its entries are created on
// first use and all dropped by ExtractAll.
GridTree::TextRanks& GridTree::RanksFor(int field) {
  if (ranks_.size() < static_cast<std::size_t>(table_.FieldCount()))
    ranks_.resize(static_cast<std::size_t>(table_.FieldCount()));
  auto& slot = ranks_[static_cast<std::size_t>(field)];
  if (!slot) slot = std::make_unique<TextRanks>();
  return *slot;
}

// The rank of a text, adding its class when new: ranks above it move up,
// in every key column of the field.
std::int64_t GridTree::RankOf(int field, std::wstring_view text) {
  TextRanks& r = RanksFor(field);
  // Binary search over the representatives with the collator. If an equal class already exists,
  // its rank is returned and nothing changes.
  auto it = std::lower_bound(r.Reps.begin(), r.Reps.end(), text, [&](const std::wstring& rep, std::wstring_view t) {
    return collator_->Compare(rep, t) < 0;
  });
  const std::int64_t rank = static_cast<std::int64_t>(it - r.Reps.begin()) + 1;
  if (it != r.Reps.end() && collator_->Compare(*it, text) == 0) return rank;
  // Example: Reps {apple, cherry} and a new "banana" at rank 2. Every stored rank >= 2 in this
  // field's text keys becomes rank + 1, so cherry rows go from 2 to 3 and the sort order stays
  // valid without re-sorting.
  r.Reps.insert(it, std::wstring(text));
  for (KeyColumn& k : keys_)
    if (k.Text && k.Field == field)
      for (std::int64_t& v : k.I)
        if (v >= rank) ++v;
  return rank;
}

void GridTree::ExtractKeys(int row) {
  const std::size_t r = static_cast<std::size_t>(row);
  for (KeyColumn& k : keys_) {
    const bool null = table_.IsNullAt(row, k.Field);
    if (k.Text) {
      k.I[r] = 0;  // so a renumbering by RankOf leaves this row alone
      k.I[r] = null ? 0 : RankOf(k.Field, table_.TextView(row, k.Field));
    } else if (k.Integral) {
      // Integer and Boolean values are read through Number and cast back to int64.
      k.I[r] = null ? NullInt : static_cast<std::int64_t>(table_.Number(row, k.Field));
    } else {
      const double v = table_.Number(row, k.Field);
      k.D[r] = null ? NullNum : k.Day ? std::trunc(v) : v;
    }
  }
}

void GridTree::ExtractAll() {
  const int n = table_.RecordCount();
  const std::size_t count = static_cast<std::size_t>(n);
  // Ranks for every field are rebuilt from scratch on a full extraction.
  ranks_.clear();
  for (KeyColumn& k : keys_) {
    k.I.assign(k.Integral ? count : 0, 0);
    k.D.assign(k.Integral ? 0 : count, 0);
  }
  for (KeyColumn& k : keys_) {
    if (k.Text) {
      // Distinct texts gathered first, collated once, then each row looks
      // its own up: the collator never runs inside the sort.
      TextRanks& ranks = RanksFor(k.Field);
      if (!ranks.Reps.empty()) continue;  // another column of the same field did it
      // Maps each distinct exact text to an id in first-seen order. rowId stays -1 for null cells,
      // which later get rank 0.
      std::unordered_map<std::wstring_view, std::int32_t> ids;
      std::vector<std::wstring_view> distinct;
      std::vector<std::int32_t> rowId(count, -1);
      for (int row = 0; row < n; ++row) {
        if (table_.IsNullAt(row, k.Field)) continue;
        const std::wstring_view t = table_.TextView(row, k.Field);
        auto [it, fresh] = ids.emplace(t, static_cast<std::int32_t>(distinct.size()));
        if (fresh) distinct.push_back(t);
        rowId[static_cast<std::size_t>(row)] = it->second;
      }
      std::vector<std::int32_t> byOrder(distinct.size());
      for (std::size_t i = 0; i < byOrder.size(); ++i) byOrder[i] = static_cast<std::int32_t>(i);
      // Ties under the collator are broken by exact text. This keeps the sort a strict weak order
      // and puts texts of one class next to each other.
      std::sort(byOrder.begin(), byOrder.end(), [&](std::int32_t a, std::int32_t b) {
        const int c = collator_->Compare(distinct[static_cast<std::size_t>(a)], distinct[static_cast<std::size_t>(b)]);
        return c != 0 ? c < 0 : distinct[static_cast<std::size_t>(a)] < distinct[static_cast<std::size_t>(b)];
      });
      std::vector<std::int64_t> rankOfId(distinct.size(), 0);
      for (std::size_t i = 0; i < byOrder.size(); ++i) {
        const std::wstring_view t = distinct[static_cast<std::size_t>(byOrder[i])];
        // Neighbouring texts that collate equal share one representative and one rank. With the
        // fold collator, "Paris" and "PARIS" get the same rank.
        if (ranks.Reps.empty() || collator_->Compare(ranks.Reps.back(), t) != 0) ranks.Reps.emplace_back(t);
        rankOfId[static_cast<std::size_t>(byOrder[i])] = static_cast<std::int64_t>(ranks.Reps.size());
      }
      for (std::size_t row = 0; row < count; ++row)
        k.I[row] = rowId[row] < 0 ? 0 : rankOfId[static_cast<std::size_t>(rowId[row])];
      // Other key columns of the same field share the ranks.
      for (KeyColumn& other : keys_)
        if (&other != &k && other.Text && other.Field == k.Field && other.I.size() == count) other.I = k.I;
    } else {
      for (int row = 0; row < n; ++row) {
        const std::size_t r = static_cast<std::size_t>(row);
        const bool null = table_.IsNullAt(row, k.Field);
        if (k.Integral)
          k.I[r] = null ? NullInt : static_cast<std::int64_t>(table_.Number(row, k.Field));
        else {
          const double v = table_.Number(row, k.Field);
          k.D[r] = null ? NullNum : k.Day ? std::trunc(v) : v;
        }
      }
    }
  }
}

// Exact equality of the extracted values. For text keys, equal ranks mean the collator calls the
// texts equal.
bool GridTree::SameKey(int k, int a, int b) const {
  const KeyColumn& key = keys_[static_cast<std::size_t>(k)];
  return key.Integral ? key.I[static_cast<std::size_t>(a)] == key.I[static_cast<std::size_t>(b)]
                      : key.D[static_cast<std::size_t>(a)] == key.D[static_cast<std::size_t>(b)];
}

// Compares key by key in keys_ order, then falls back to the row index, even for descending keys.
// No two rows ever compare equal, so the order is total.
bool GridTree::KeyLess(int a, int b) const {
  const std::size_t x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
  for (const KeyColumn& k : keys_) {
    if (k.Integral) {
      const std::int64_t p = k.I[x], q = k.I[y];
      if (p != q) return k.Desc ? q < p : p < q;
    } else {
      const double p = k.D[x], q = k.D[y];
      if (p != q) return k.Desc ? q < p : p < q;
    }
  }
  return a < b;
}

void GridTree::SortAll() {
  const int n = table_.RecordCount();
  sorted_.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) sorted_[static_cast<std::size_t>(i)] = i;
  // Without keys the order is table order.
  if (keys_.empty()) return;
  // Rows are the last key, so a plain sort is stable.
  if (keys_.size() == 1) {
    // The common single-key case sorts through a raw pointer into the key array, avoiding
    // KeyLess's loop over keys. Its row-index tie-break gives the same order as KeyLess.
    const KeyColumn& k = keys_[0];
    if (k.Integral) {
      const std::int64_t* v = k.I.data();
      if (k.Desc)
        std::sort(sorted_.begin(), sorted_.end(),
                  [v](std::int32_t a, std::int32_t b) { return v[a] != v[b] ? v[b] < v[a] : a < b; });
      else
        std::sort(sorted_.begin(), sorted_.end(),
                  [v](std::int32_t a, std::int32_t b) { return v[a] != v[b] ? v[a] < v[b] : a < b; });
    } else {
      const double* v = k.D.data();
      if (k.Desc)
        std::sort(sorted_.begin(), sorted_.end(),
                  [v](std::int32_t a, std::int32_t b) { return v[a] != v[b] ? v[b] < v[a] : a < b; });
      else
        std::sort(sorted_.begin(), sorted_.end(),
                  [v](std::int32_t a, std::int32_t b) { return v[a] != v[b] ? v[a] < v[b] : a < b; });
    }
    return;
  }
  std::sort(sorted_.begin(), sorted_.end(), [this](std::int32_t a, std::int32_t b) { return KeyLess(a, b); });
}

// Expects sorted_ to still be ordered by KeyLess over the current keys. Because KeyLess is total,
// lower_bound then lands on the row itself, and the linear find only runs when that does not hold.
int GridTree::SortedPosition(int row) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), row,
                             [this](std::int32_t a, std::int32_t b) { return KeyLess(a, b); });
  if (it != sorted_.end() && *it == row) return static_cast<int>(it - sorted_.begin());
  auto found = std::find(sorted_.begin(), sorted_.end(), row);  // never expected
  return found == sorted_.end() ? -1 : static_cast<int>(found - sorted_.begin());
}

// ------------------------------------------------------------------- filter

void GridTree::CompileFilter() {
  // Conditions on a missing field are dropped. Conditions on the same field share an Alternative
  // number, numbered in order of first appearance.
  filter_.clear();
  if (layout_.Filter.Empty()) return;
  std::vector<int> fields;
  for (const FilterCondition& c : layout_.Filter.Conditions) {
    const int field = table_.FieldIndex(c.FieldName);
    if (field < 0) continue;
    CompiledCondition cc;
    cc.Field = field;
    // Example: conditions on City, Amount, City get Alternatives 0, 1, 0. Passes ORs the two City
    // conditions and ANDs the result with the Amount condition.
    auto seen = std::find(fields.begin(), fields.end(), field);
    cc.Alternative = static_cast<int>(seen - fields.begin());
    if (seen == fields.end()) fields.push_back(field);
    cc.Op = c.Op;
    const FieldKind kind = table_.Field(field).Kind;
    // Contains and StartsWith on a numeric field match the cell text instead of the number.
    cc.Numeric = IsNumeric(kind) && c.Op != FilterOp::Contains && c.Op != FilterOp::StartsWith;
    if (cc.Numeric) {
      FieldValue v;
      // A value that does not parse, or parses to null, leaves NumberOk false.
      if (table_.TextToValue(field, c.Value, v) && !std::holds_alternative<std::monostate>(v)) {
        cc.NumberOk = true;
        if (auto i = std::get_if<std::int64_t>(&v)) cc.Number = static_cast<double>(*i);
        if (auto d = std::get_if<double>(&v)) cc.Number = *d;
        if (auto b = std::get_if<bool>(&v)) cc.Number = *b ? 1 : 0;
      }
    } else {
      // Text conditions keep a folded value for the equality and prefix tests. Ordered comparisons
      // keep the raw value instead and go through the collator.
      cc.Value = Fold(c.Value);
      if (c.Op != FilterOp::Contains && c.Op != FilterOp::StartsWith && c.Op != FilterOp::Equals &&
          c.Op != FilterOp::NotEquals)
        cc.Value = c.Value;  // compared through the collator
    }
    filter_.push_back(std::move(cc));
  }
}

// For each alternative (one per field) at least one of its conditions must hold, and every
// alternative must hold. Once one condition of an alternative holds, the rest of that alternative
// is skipped.
bool GridTree::Passes(int row) const {
  if (filter_.empty()) return true;
  // Recounted on each call from the compiled list. Since alternatives are numbered consecutively,
  // the highest one plus one is the number of distinct fields.
  int alternatives = 0;
  for (const CompiledCondition& c : filter_) alternatives = std::max(alternatives, c.Alternative + 1);
  std::wstring cell;
  for (int a = 0; a < alternatives; ++a) {
    bool any = false;
    for (const CompiledCondition& c : filter_) {
      if (c.Alternative != a || any) continue;
      const bool null = table_.IsNullAt(row, c.Field);
      switch (c.Op) {
        case FilterOp::IsBlank: any = null; continue;
        case FilterOp::IsNotBlank: any = !null; continue;
        default: break;
      }
      if (c.Numeric) {
        // A null cell or an unparsed value fails every numeric test except NotEquals, which it
        // passes.
        if (!c.NumberOk || null) {
          any = c.Op == FilterOp::NotEquals;
          continue;
        }
        const double v = table_.Number(row, c.Field);
        switch (c.Op) {
          case FilterOp::Equals: any = v == c.Number; break;
          case FilterOp::NotEquals: any = v != c.Number; break;
          case FilterOp::Less: any = v < c.Number; break;
          case FilterOp::LessOrEqual: any = v <= c.Number; break;
          case FilterOp::Greater: any = v > c.Number; break;
          case FilterOp::GreaterOrEqual: any = v >= c.Number; break;
          default: break;
        }
        continue;
      }
      // Text tests read the formatted cell text. For Equals and NotEquals, equal length plus a
      // folded prefix match amounts to a whole-text, case-insensitive match; the ordered tests
      // reject null cells outright.
      table_.CellText(row, c.Field, cell);
      switch (c.Op) {
        case FilterOp::Equals: any = cell.size() == c.Value.size() && StartsWithFolded(cell, c.Value); break;
        case FilterOp::NotEquals: any = !(cell.size() == c.Value.size() && StartsWithFolded(cell, c.Value)); break;
        case FilterOp::Contains: any = ContainsFolded(cell, c.Value); break;
        case FilterOp::StartsWith: any = StartsWithFolded(cell, c.Value); break;
        case FilterOp::Less: any = !null && collator_->Compare(cell, c.Value) < 0; break;
        case FilterOp::LessOrEqual: any = !null && collator_->Compare(cell, c.Value) <= 0; break;
        case FilterOp::Greater: any = !null && collator_->Compare(cell, c.Value) > 0; break;
        case FilterOp::GreaterOrEqual: any = !null && collator_->Compare(cell, c.Value) >= 0; break;
        default: break;
      }
    }
    if (!any) return false;
  }
  return true;
}

// With no filter every row passes, so the loop is skipped.
void GridTree::ComputePasses() {
  const int n = table_.RecordCount();
  passes_.assign(static_cast<std::size_t>(n), 1);
  if (filter_.empty()) return;
  for (int row = 0; row < n; ++row) passes_[static_cast<std::size_t>(row)] = Passes(row) ? 1 : 0;
}

// order_ keeps the sorted order of the passing rows. pos_ maps a table row back to its place in
// order_, or -1 when the row is filtered out.
void GridTree::BuildOrder() {
  order_.clear();
  order_.reserve(sorted_.size());
  for (std::int32_t row : sorted_)
    if (passes_[static_cast<std::size_t>(row)]) order_.push_back(row);
  pos_.assign(passes_.size(), -1);
  for (std::size_t p = 0; p < order_.size(); ++p)
    pos_[static_cast<std::size_t>(order_[p])] = static_cast<std::int32_t>(p);
}

// ------------------------------------------------------------------- groups

void GridTree::BuildGroups() {
  // One pass over order_. For each position, `from` is the first level whose key differs from the
  // previous record; groups from that level down close at p and new ones open. Example: keys
  // (A,x),(A,x),(A,y),(B,y) give level-0 groups [0,3) [3,4) and level-1 groups [0,2) [2,3) [3,4).
  const int levels = GroupCount();
  groups_.assign(static_cast<std::size_t>(levels), {});
  const int n = static_cast<int>(order_.size());
  for (int p = 0; p < n && levels > 0; ++p) {
    int from = 0;
    if (p > 0)
      while (from < levels &&
             SameKey(from, order_[static_cast<std::size_t>(p - 1)], order_[static_cast<std::size_t>(p)]))
        ++from;
    for (int level = from; level < levels; ++level) {
      auto& here = groups_[static_cast<std::size_t>(level)];
      if (!here.empty() && p > 0 && level >= from) here.back().End = p;
      GroupNode g;
      g.Begin = p;
      // End starts at n and is cut when the next group of the same level opens, so the last group
      // keeps n.
      g.End = n;
      if (level > 0) {
        auto& up = groups_[static_cast<std::size_t>(level - 1)];
        // The parent is the group most recently opened one level up. A group's children therefore
        // have consecutive indices starting at its FirstChild.
        g.Parent = static_cast<std::int32_t>(up.size()) - 1;
        ++up.back().ChildCount;
      }
      if (level + 1 < levels)
        g.FirstChild = static_cast<std::int32_t>(groups_[static_cast<std::size_t>(level + 1)].size());
      here.push_back(g);
    }
  }
  // Leaf groups have records as children, so their ChildCount becomes their record count.
  if (levels > 0)
    for (GroupNode& g : groups_[static_cast<std::size_t>(levels - 1)]) g.ChildCount = g.End - g.Begin;
  // Fresh expansion and selection bits, all zero. RestoreExpand and RefreshGroupSelection then set
  // them from the saved paths.
  expanded_.assign(static_cast<std::size_t>(levels), {});
  groupSelected_.assign(static_cast<std::size_t>(levels), {});
  for (int level = 0; level < levels; ++level) {
    expanded_[static_cast<std::size_t>(level)].assign(groups_[static_cast<std::size_t>(level)].size(), 0);
    groupSelected_[static_cast<std::size_t>(level)].assign(groups_[static_cast<std::size_t>(level)].size(), 0);
  }
}

// Writes "field:value" followed by a unit separator. Text keys use the folded representative, so
// the path survives rank renumbering. Nulls are written as a control character that no number text
// contains, and doubles as their exact bit pattern.
void GridTree::AppendKeyText(int k, int row, std::wstring& out) const {
  const KeyColumn& key = keys_[static_cast<std::size_t>(k)];
  out += std::to_wstring(key.Field);
  out += L':';
  const std::size_t r = static_cast<std::size_t>(row);
  if (key.Text) {
    const std::int64_t rank = key.I[r];
    if (rank > 0)
      out += Fold(ranks_[static_cast<std::size_t>(key.Field)]->Reps[static_cast<std::size_t>(rank - 1)]);
    else
      out += L"\x1";
  } else if (key.Integral) {
    out += key.I[r] == NullInt ? std::wstring(L"\x1") : std::to_wstring(key.I[r]);
  } else {
    const double v = key.D[r] == 0 ? 0.0 : key.D[r];  // -0 groups with 0
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    out += std::to_wstring(bits);
  }
  out += L'\x1f';
}

// The group's values from the top down: what finds it again after a rebuild.
std::wstring GridTree::GroupPath(int level, int index) const {
  // Every record of the group shares keys 0..level, so its first record's keys identify the group.
  const int row =
      order_[static_cast<std::size_t>(groups_[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)].Begin)];
  std::wstring path;
  for (int l = 0; l <= level; ++l) AppendKeyText(l, row, path);
  return path;
}

void GridTree::SaveState() {
  const int levels = static_cast<int>(groups_.size());
  // Keys of the current state must still be there: called before any change.
  if (levels > static_cast<int>(keys_.size())) return;
  expandedPaths_.clear();
  allExpanded_.assign(static_cast<std::size_t>(levels), 0);
  for (int level = 0; level < levels; ++level) {
    const auto& bits = expanded_[static_cast<std::size_t>(level)];
    // A level whose groups are all open is saved as one flag instead of a path per group, so
    // groups that appear after the rebuild open too. An empty level never counts as all open.
    const bool all = !bits.empty() && std::all_of(bits.begin(), bits.end(), [](std::uint8_t b) { return b != 0; });
    allExpanded_[static_cast<std::size_t>(level)] = all ? 1 : 0;
    if (all) continue;
    for (std::size_t g = 0; g < bits.size(); ++g)
      if (bits[g]) expandedPaths_.insert(GroupPath(level, static_cast<int>(g)));
  }
  // The focused group too, by its path.
  if (focusKind_ == FocusKind::Group && focus_ >= 0 && focus_ < VisibleCount()) {
    // Refreshes focusPath_ from the old tree before the keys change. A focused record needs
    // nothing here because it is held by record id.
    const VisibleRow e = Entry(focus_);
    if (e.Kind != NodeKind::Record) focusPath_ = GroupPath(e.Level, e.Index);
  }
}

// New groups are matched to saved paths level by level, so a group whose values vanished stays
// closed.
void GridTree::RestoreExpand() {
  for (std::size_t level = 0; level < groups_.size(); ++level) {
    auto& bits = expanded_[level];
    if (level < allExpanded_.size() && allExpanded_[level]) {
      std::fill(bits.begin(), bits.end(), 1);
      continue;
    }
    if (expandedPaths_.empty()) continue;
    for (std::size_t g = 0; g < bits.size(); ++g)
      if (expandedPaths_.count(GroupPath(static_cast<int>(level), static_cast<int>(g)))) bits[g] = 1;
  }
}

// selectedGroups_ holds paths, which carries group selection over to the regrouped tree. When it
// is empty, BuildGroups has already zeroed the bits.
void GridTree::RefreshGroupSelection() {
  if (selectedGroups_.empty()) return;
  for (std::size_t level = 0; level < groups_.size(); ++level)
    for (std::size_t g = 0; g < groups_[level].size(); ++g)
      groupSelected_[level][g] = selectedGroups_.count(GroupPath(static_cast<int>(level), static_cast<int>(g))) ? 1 : 0;
}

// --------------------------------------------------------------- summaries

void GridTree::CompileSlots() {
  // Slots are laid out as all items of summary group 0, then those of group 1, and so on, then one
  // slot per column with a footer kind. Example: groups with 2 and 1 items plus one footer column
  // give slots 0-1, 2 and 3. A missing field leaves slot field -1.
  slotField_.clear();
  slotKind_.clear();
  firstSlotOfGroup_.clear();
  slotOfColumn_.assign(layout_.Columns.size(), -1);
  for (const SummaryGroup& sg : layout_.SummaryGroups) {
    firstSlotOfGroup_.push_back(static_cast<int>(slotField_.size()));
    for (const SummaryItem& item : sg.Items) {
      slotField_.push_back(table_.FieldIndex(item.FieldName));
      slotKind_.push_back(item.Kind);
    }
  }
  for (std::size_t c = 0; c < layout_.Columns.size(); ++c) {
    if (layout_.Columns[c].FooterKind == SummaryKind::None) continue;
    slotOfColumn_[c] = static_cast<int>(slotField_.size());
    slotField_.push_back(table_.FieldIndex(layout_.Columns[c].FieldName));
    slotKind_.push_back(layout_.Columns[c].FooterKind);
  }
}

// Only leaf groups read records. Each upper level is summed from its children through Parent, and
// the footer from level 0, so each record is read once per slot.
void GridTree::BuildAggregates() {
  const std::size_t slots = slotField_.size();
  const int levels = GroupCount();
  totals_.assign(static_cast<std::size_t>(levels), std::vector<Totals>(slots));
  // One footer entry per slot. Without group levels it is filled straight from order_.
  footer_.assign(slots, Totals{});
  for (Totals& t : footer_) t.Resize(1);
  if (slots == 0) return;
  for (int level = 0; level < levels; ++level)
    for (Totals& t : totals_[static_cast<std::size_t>(level)])
      t.Resize(groups_[static_cast<std::size_t>(level)].size());
  auto addRecords = [&](Totals& t, std::size_t at, int field, int begin, int end) {
    // Count includes every record in the range, null or text alike. Numbers counts only non-null
    // values of numeric fields, and Avg divides by it.
    t.Count[at] += end - begin;
    if (field < 0 || table_.Field(field).Kind == FieldKind::Text) return;
    for (int p = begin; p < end; ++p) {
      const int row = order_[static_cast<std::size_t>(p)];
      if (table_.IsNullAt(row, field)) continue;
      const double v = table_.Number(row, field);
      t.Numbers[at] += 1;
      t.Sum[at] += v;
      t.Min[at] = std::min(t.Min[at], v);
      t.Max[at] = std::max(t.Max[at], v);
    }
  };
  auto rollUp = [](Totals& to, std::size_t at, const Totals& from, std::size_t g) {
    to.Count[at] += from.Count[g];
    to.Numbers[at] += from.Numbers[g];
    to.Sum[at] += from.Sum[g];
    to.Min[at] = std::min(to.Min[at], from.Min[g]);
    to.Max[at] = std::max(to.Max[at], from.Max[g]);
  };
  for (std::size_t s = 0; s < slots; ++s) {
    const int field = slotField_[s];
    if (levels == 0) {
      addRecords(footer_[s], 0, field, 0, static_cast<int>(order_.size()));
      continue;
    }
    const auto& leaves = groups_[static_cast<std::size_t>(levels - 1)];
    Totals& leafTotals = totals_[static_cast<std::size_t>(levels - 1)][s];
    for (std::size_t g = 0; g < leaves.size(); ++g) addRecords(leafTotals, g, field, leaves[g].Begin, leaves[g].End);
    for (int level = levels - 1; level > 0; --level) {
      const auto& here = groups_[static_cast<std::size_t>(level)];
      for (std::size_t g = 0; g < here.size(); ++g)
        rollUp(totals_[static_cast<std::size_t>(level - 1)][s], static_cast<std::size_t>(here[g].Parent),
               totals_[static_cast<std::size_t>(level)][s], g);
    }
    for (std::size_t g = 0; g < groups_[0].size(); ++g) rollUp(footer_[s], 0, totals_[0][s], g);
  }
}

namespace {
// Count is given for any field. Text or missing fields give no Sum, Min, Max or Avg. Min, Max and
// Avg are empty when no non-null number was seen, while Sum is then 0. Example: values 4, null, 8
// give Count 3, Sum 12, Avg 6.
std::optional<double> Value(SummaryKind kind, const std::vector<double>& count, const std::vector<double>& numbers,
                            const std::vector<double>& sum, const std::vector<double>& min,
                            const std::vector<double>& max, std::size_t at, bool text) {
  switch (kind) {
    case SummaryKind::None: return std::nullopt;
    case SummaryKind::Count: return count[at];
    default: break;
  }
  if (text) return std::nullopt;
  switch (kind) {
    case SummaryKind::Sum: return sum[at];
    case SummaryKind::Min: return numbers[at] > 0 ? std::optional<double>(min[at]) : std::nullopt;
    case SummaryKind::Max: return numbers[at] > 0 ? std::optional<double>(max[at]) : std::nullopt;
    case SummaryKind::Avg: return numbers[at] > 0 ? std::optional<double>(sum[at] / numbers[at]) : std::nullopt;
    default: return std::nullopt;
  }
}
}  // namespace

// A negative i asks for the grand total of the item. A record line or an out-of-range index has no
// summary.
std::optional<double> GridTree::Summary(int i, int summaryGroup, int item) const {
  if (summaryGroup < 0 || summaryGroup >= static_cast<int>(firstSlotOfGroup_.size()) || item < 0 ||
      item >= static_cast<int>(layout_.SummaryGroups[static_cast<std::size_t>(summaryGroup)].Items.size()))
    return std::nullopt;
  const std::size_t s = static_cast<std::size_t>(firstSlotOfGroup_[static_cast<std::size_t>(summaryGroup)] + item);
  const int field = slotField_[s];
  const bool text = field < 0 || table_.Field(field).Kind == FieldKind::Text;
  if (i < 0) {
    const Totals& t = footer_[s];
    return Value(slotKind_[s], t.Count, t.Numbers, t.Sum, t.Min, t.Max, 0, text);
  }
  if (i >= VisibleCount()) return std::nullopt;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::Record) return std::nullopt;
  const Totals& t = totals_[e.Level][s];
  return Value(slotKind_[s], t.Count, t.Numbers, t.Sum, t.Min, t.Max, static_cast<std::size_t>(e.Index), text);
}

// Only columns with a footer kind own a slot; every other column gives no value.
std::optional<double> GridTree::FooterSummary(int column) const {
  if (column < 0 || column >= static_cast<int>(slotOfColumn_.size()) ||
      slotOfColumn_[static_cast<std::size_t>(column)] < 0)
    return std::nullopt;
  const std::size_t s = static_cast<std::size_t>(slotOfColumn_[static_cast<std::size_t>(column)]);
  const int field = slotField_[s];
  const Totals& t = footer_[s];
  return Value(slotKind_[s], t.Count, t.Numbers, t.Sum, t.Min, t.Max, 0,
               field < 0 || table_.Field(field).Kind == FieldKind::Text);
}

// ------------------------------------------------------------ visible rows

void GridTree::AppendContents(std::vector<VisibleRow>& out, int level, int index) const {
  // Appends what an open group shows. That is its child group lines, recursing into open ones, or
  // at the last level its records, followed by its footer line when ShowRowFooter is on. Record
  // entries hold order positions, not table rows, and their Level is GroupCount().
  const GroupNode& g = groups_[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
  const int levels = GroupCount();
  if (level + 1 < levels) {
    for (int c = g.FirstChild; c < g.FirstChild + g.ChildCount; ++c) {
      out.push_back({NodeKind::Group, static_cast<std::uint8_t>(level + 1), 0, c});
      if (expanded_[static_cast<std::size_t>(level + 1)][static_cast<std::size_t>(c)])
        AppendContents(out, level + 1, c);
    }
  } else {
    for (int p = g.Begin; p < g.End; ++p) out.push_back({NodeKind::Record, static_cast<std::uint8_t>(levels), 0, p});
  }
  if (layout_.Options.ShowRowFooter) out.push_back({NodeKind::GroupFooter, static_cast<std::uint8_t>(level), 0, index});
}

// Without groups visible_ stays empty, and Entry builds each line from its order position instead.
void GridTree::BuildVisible() {
  visible_.clear();
  if (GroupCount() == 0) return;
  for (int g = 0; g < static_cast<int>(groups_[0].size()); ++g) {
    visible_.push_back({NodeKind::Group, 0, 0, g});
    if (expanded_[0][static_cast<std::size_t>(g)]) AppendContents(visible_, 0, g);
  }
}

int GridTree::VisibleCount() const {
  return GroupCount() == 0 ? static_cast<int>(order_.size()) : static_cast<int>(visible_.size());
}

// Without groups the line is built on the fly: its visible index is its order position.
VisibleRow GridTree::Entry(int i) const {
  if (GroupCount() == 0) return {NodeKind::Record, 0, 0, i};
  return visible_[static_cast<std::size_t>(i)];
}

// Gives a table row, or -1 for a group or footer line or an index out of range.
int GridTree::RecordRow(int i) const {
  if (i < 0 || i >= VisibleCount()) return -1;
  const VisibleRow e = Entry(i);
  return e.Kind == NodeKind::Record ? order_[static_cast<std::size_t>(e.Index)] : -1;
}

int GridTree::OrderPosition(int row) const {
  return row < 0 || row >= static_cast<int>(pos_.size()) ? -1 : pos_[static_cast<std::size_t>(row)];
}

const GroupNode& GridTree::Group(int level, int index) const {
  return groups_[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
}

int GridTree::GroupCountAt(int level) const {
  return level < 0 || level >= GroupCount() ? 0 : static_cast<int>(groups_[static_cast<std::size_t>(level)].size());
}

const GroupNode* GridTree::GroupOf(int i) const {
  if (i < 0 || i >= VisibleCount()) return nullptr;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::Record) return nullptr;
  return &groups_[e.Level][static_cast<std::size_t>(e.Index)];
}

void GridTree::GroupValueText(int i, std::wstring& out) const {
  out.clear();
  const GroupNode* g = GroupOf(i);
  if (!g || g->Begin >= g->End) return;
  const VisibleRow e = Entry(i);
  const int row = order_[static_cast<std::size_t>(g->Begin)];
  const KeyColumn& k = keys_[e.Level];
  if (k.Day) {
    if (!table_.IsNullAt(row, k.Field)) out = DateTimeToText(k.D[static_cast<std::size_t>(row)], table_.DateFormat);
    return;
  }
  table_.CellText(row, k.Field, out);
}

int GridTree::ChildCount(int i) const {
  const GroupNode* g = GroupOf(i);
  return g ? g->ChildCount : 0;
}

int GridTree::RecordCount(int i) const {
  const GroupNode* g = GroupOf(i);
  if (g) return g->End - g->Begin;
  return i >= 0 && i < VisibleCount() ? 1 : 0;
}

// Leaf groups tile order_ in ascending Begin, so the last one starting at or before `position`
// contains it. At least one group level must exist.
int GridTree::LeafGroupOf(int position) const {
  const auto& leaves = groups_.back();
  auto it =
      std::upper_bound(leaves.begin(), leaves.end(), position, [](int p, const GroupNode& g) { return p < g.Begin; });
  return static_cast<int>(it - leaves.begin()) - 1;
}

// Climbs from the leaf group through Parent; `level` must be below GroupCount().
int GridTree::AncestorAt(int level, int position) const {
  int g = LeafGroupOf(position);
  for (int l = GroupCount() - 1; l > level; --l)
    g = groups_[static_cast<std::size_t>(l)][static_cast<std::size_t>(g)].Parent;
  return g;
}

// A footer line counts as index 0. A record is counted inside its leaf group, and a group inside
// its parent's children.
int GridTree::SiblingIndex(int i) const {
  if (i < 0 || i >= VisibleCount()) return 0;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::GroupFooter) return 0;
  if (e.Kind == NodeKind::Record) {
    if (GroupCount() == 0) return e.Index;
    return e.Index - groups_.back()[static_cast<std::size_t>(LeafGroupOf(e.Index))].Begin;
  }
  if (e.Level == 0) return e.Index;
  const GroupNode& g = groups_[e.Level][static_cast<std::size_t>(e.Index)];
  return e.Index - groups_[e.Level - 1u][static_cast<std::size_t>(g.Parent)].FirstChild;
}

int GridTree::SiblingCount(int i) const {
  if (i < 0 || i >= VisibleCount()) return 0;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::GroupFooter) return 1;
  if (e.Kind == NodeKind::Record) {
    if (GroupCount() == 0) return static_cast<int>(order_.size());
    const GroupNode& g = groups_.back()[static_cast<std::size_t>(LeafGroupOf(e.Index))];
    return g.End - g.Begin;
  }
  if (e.Level == 0) return static_cast<int>(groups_[0].size());
  const GroupNode& g = groups_[e.Level][static_cast<std::size_t>(e.Index)];
  return groups_[e.Level - 1u][static_cast<std::size_t>(g.Parent)].ChildCount;
}

// A footer's parent line is its own group's line. A record's parent is its leaf group at level
// GroupCount() - 1, and a level-0 group has no parent.
int GridTree::ParentIndex(int i) const {
  if (i < 0 || i >= VisibleCount() || GroupCount() == 0) return -1;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::GroupFooter) return VisibleIndexOfGroup(e.Level, e.Index);
  if (e.Level == 0) return -1;
  int g;
  if (e.Kind == NodeKind::Record) {
    g = LeafGroupOf(e.Index);
  } else {
    g = groups_[e.Level][static_cast<std::size_t>(e.Index)].Parent;
  }
  return VisibleIndexOfGroup(e.Kind == NodeKind::Record ? GroupCount() - 1 : e.Level - 1, g);
}

bool GridTree::IsExpanded(int i) const {
  if (i < 0 || i >= VisibleCount()) return false;
  const VisibleRow e = Entry(i);
  return e.Kind == NodeKind::Group && expanded_[e.Level][static_cast<std::size_t>(e.Index)] != 0;
}

// Entries carry non-decreasing keys in tree order: a group its first
// record's position, a record its own, a footer its last record's; so an
// entry is found by binary search.
std::int64_t GridTree::EntryKey(const VisibleRow& e) const {
  // Example: an open group covering positions 3..5, with a footer, gives group key 3, record keys
  // 3, 4, 5 and footer key 5.
  if (e.Kind == NodeKind::Record) return e.Index;
  const GroupNode& g = groups_[e.Level][static_cast<std::size_t>(e.Index)];
  return e.Kind == NodeKind::Group ? g.Begin : g.End - 1;
}

// Gives the first line whose key is at least `key`. Several lines can share a key (a group, its
// first child group and its first record), so callers scan forward from here.
int GridTree::LowerEntry(std::int64_t key) const {
  auto it = std::lower_bound(visible_.begin(), visible_.end(), key,
                             [this](const VisibleRow& e, std::int64_t k) { return EntryKey(e) < k; });
  return static_cast<int>(it - visible_.begin());
}

// Scans the lines that share the group's Begin key for that exact group. Gives -1 when the group
// is hidden because an ancestor is closed.
int GridTree::VisibleIndexOfGroup(int level, int index) const {
  const GroupNode& g = groups_[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
  for (int j = LowerEntry(g.Begin); j < static_cast<int>(visible_.size()); ++j) {
    const VisibleRow& e = visible_[static_cast<std::size_t>(j)];
    if (EntryKey(e) != g.Begin) break;
    if (e.Kind == NodeKind::Group && e.Level == level && e.Index == index) return j;
  }
  return -1;
}

// `position` a record's, with level/index unused (level = GroupCount()), or a
// group's: its own line when every group above is open, otherwise the line of
// the outermost closed one.
int GridTree::ShownIndexOf(int level, int index, int position) const {
  const int levels = GroupCount();
  if (levels == 0) return position;
  for (int l = 0; l < level; ++l) {
    const int a = AncestorAt(l, position);
    if (!expanded_[static_cast<std::size_t>(l)][static_cast<std::size_t>(a)]) return VisibleIndexOfGroup(l, a);
  }
  if (level < levels) return VisibleIndexOfGroup(level, index);
  // Every ancestor is open here, so the first record line at or after the position's key must be
  // the record itself.
  for (int j = LowerEntry(position); j < static_cast<int>(visible_.size()); ++j) {
    const VisibleRow& e = visible_[static_cast<std::size_t>(j)];
    if (e.Kind == NodeKind::Record) return e.Index == position ? j : -1;
  }
  return -1;
}

// Gives -1 when the row is filtered out or under a closed group. Unlike ShownIndexOf, it never
// answers with an ancestor's line.
int GridTree::VisibleIndexOfRow(int row) const {
  const int p = OrderPosition(row);
  if (p < 0) return -1;
  if (GroupCount() == 0) return p;
  for (int l = 0; l < GroupCount(); ++l)
    if (!expanded_[static_cast<std::size_t>(l)][static_cast<std::size_t>(AncestorAt(l, p))]) return -1;
  return ShownIndexOf(GroupCount(), 0, p);
}

int GridTree::FirstDataRow() const { return NextDataRow(-1); }

// Skips group and footer lines. i = -1 starts from the top.
int GridTree::NextDataRow(int i) const {
  const int n = VisibleCount();
  if (GroupCount() == 0) return i + 1 < n ? std::max(i + 1, 0) : -1;
  for (int j = std::max(i + 1, 0); j < n; ++j)
    if (visible_[static_cast<std::size_t>(j)].Kind == NodeKind::Record) return j;
  return -1;
}

int GridTree::PreviousDataRow(int i) const {
  if (GroupCount() == 0) return i - 1 >= 0 && i - 1 < VisibleCount() ? i - 1 : -1;
  for (int j = std::min(i - 1, VisibleCount() - 1); j >= 0; --j)
    if (visible_[static_cast<std::size_t>(j)].Kind == NodeKind::Record) return j;
  return -1;
}

// Opens closed ancestors from the top down. Each Expand rewrites visible_, so each ancestor's line
// is looked up again just before opening it.
int GridTree::ShowRow(int row) {
  const int p = OrderPosition(row);
  if (p < 0) return -1;
  for (int l = 0; l < GroupCount(); ++l) {
    const int a = AncestorAt(l, p);
    if (!expanded_[static_cast<std::size_t>(l)][static_cast<std::size_t>(a)]) Expand(VisibleIndexOfGroup(l, a));
  }
  return VisibleIndexOfRow(row);
}

// Searches in display order from order position `from`, case-insensitively. Text fields are
// matched by raw text and other fields by formatted cell text; the first match is revealed and its
// visible index returned.
int GridTree::SearchPrefix(int field, std::wstring_view prefix, int from) {
  if (field < 0 || field >= table_.FieldCount()) return -1;
  const std::wstring folded = Fold(prefix);
  std::wstring cell;
  for (int p = std::max(from, 0); p < static_cast<int>(order_.size()); ++p) {
    const int row = order_[static_cast<std::size_t>(p)];
    std::wstring_view text;
    if (table_.Field(field).Kind == FieldKind::Text) {
      text = table_.TextView(row, field);
    } else {
      table_.CellText(row, field, cell);
      text = cell;
    }
    if (StartsWithFolded(text, folded)) return ShowRow(row);
  }
  return -1;
}

// Searches table row order, not display order, for a whole-text, case-insensitive match among the
// rows that pass the filter, then reveals it.
int GridTree::Locate(int field, std::wstring_view value) {
  if (field < 0 || field >= table_.FieldCount()) return -1;
  const std::wstring folded = Fold(value);
  std::wstring cell;
  for (int row = 0; row < table_.RecordCount() && row < static_cast<int>(passes_.size()); ++row) {
    if (!passes_[static_cast<std::size_t>(row)]) continue;
    table_.CellText(row, field, cell);
    if (cell.size() == folded.size() && StartsWithFolded(cell, folded)) return ShowRow(row);
  }
  return -1;
}

// ------------------------------------------------------------------ expand

int GridTree::SubtreeEnd(int i) const {
  // Counts the lines that belong to the group line: deeper levels, records (whose Level is
  // GroupCount()) and its own footer. It stops at the next line of the same level or above.
  const VisibleRow e = visible_[static_cast<std::size_t>(i)];
  int j = i + 1;
  const int n = static_cast<int>(visible_.size());
  while (j < n) {
    const VisibleRow& x = visible_[static_cast<std::size_t>(j)];
    const bool own = x.Level > e.Level || (x.Kind == NodeKind::GroupFooter && x.Level == e.Level && x.Index == e.Index);
    if (!own) break;
    ++j;
  }
  return j;
}

// Expanding an already open group non-recursively does nothing. Otherwise the group's lines are
// regenerated from the bits and replace whatever was there, so a recursive expand of an open group
// also refreshes its descendants.
void GridTree::Expand(int i, bool recursive) {
  if (i < 0 || i >= VisibleCount() || GroupCount() == 0) return;
  const VisibleRow e = visible_[static_cast<std::size_t>(i)];
  if (e.Kind != NodeKind::Group) return;
  auto& bit = expanded_[e.Level][static_cast<std::size_t>(e.Index)];
  if (bit && !recursive) return;
  if (recursive) {
    // Every group under it, level by level: their indices form one range.
    int first = e.Index, last = e.Index + 1;
    for (int l = e.Level; l < GroupCount(); ++l) {
      auto& bits = expanded_[static_cast<std::size_t>(l)];
      std::fill(bits.begin() + first, bits.begin() + last, 1);
      // Stops at the last level, whose ChildCount counts records, not groups.
      if (l + 1 >= GroupCount() || first >= last) break;
      const auto& here = groups_[static_cast<std::size_t>(l)];
      const int nextFirst = here[static_cast<std::size_t>(first)].FirstChild;
      const GroupNode& tail = here[static_cast<std::size_t>(last - 1)];
      // Example: level-0 groups 2..3 with children 5..6 and 7..9 give the range 5..10 on level 1.
      last = tail.FirstChild + tail.ChildCount;
      first = nextFirst;
    }
  }
  bit = 1;
  std::vector<VisibleRow> contents;
  AppendContents(contents, e.Level, e.Index);
  const int end = SubtreeEnd(i);
  // Erasing first removes any stale lines left from an earlier open subtree.
  visible_.erase(visible_.begin() + i + 1, visible_.begin() + end);
  visible_.insert(visible_.begin() + i + 1, contents.begin(), contents.end());
  ResolveFocus();
}

// A recursive collapse also clears every descendant's bit, so they show closed when reopened. The
// group's lines up to SubtreeEnd are removed.
void GridTree::Collapse(int i, bool recursive) {
  if (i < 0 || i >= VisibleCount() || GroupCount() == 0) return;
  const VisibleRow e = visible_[static_cast<std::size_t>(i)];
  if (e.Kind != NodeKind::Group) return;
  if (recursive) {
    int first = e.Index, last = e.Index + 1;
    for (int l = e.Level; l < GroupCount() && first < last; ++l) {
      auto& bits = expanded_[static_cast<std::size_t>(l)];
      std::fill(bits.begin() + first, bits.begin() + last, 0);
      if (l + 1 >= GroupCount()) break;
      const auto& here = groups_[static_cast<std::size_t>(l)];
      const int nextFirst = here[static_cast<std::size_t>(first)].FirstChild;
      const GroupNode& tail = here[static_cast<std::size_t>(last - 1)];
      last = tail.FirstChild + tail.ChildCount;
      first = nextFirst;
    }
  }
  expanded_[e.Level][static_cast<std::size_t>(e.Index)] = 0;
  visible_.erase(visible_.begin() + i + 1, visible_.begin() + SubtreeEnd(i));
  ResolveFocus();
}

// Opens the levels below `level` and closes the rest. ExpandAll opens every level and CollapseAll
// none.
void GridTree::ExpandToLevel(int level) {
  for (int l = 0; l < GroupCount(); ++l) {
    auto& bits = expanded_[static_cast<std::size_t>(l)];
    std::fill(bits.begin(), bits.end(), l < level ? 1 : 0);
  }
  BuildVisible();
  ResolveFocus();
}

void GridTree::ExpandAll() { ExpandToLevel(GroupCount()); }
void GridTree::CollapseAll() { ExpandToLevel(0); }

// -------------------------------------------------------------------- focus

int GridTree::RowOfRecId(std::int64_t id) const {
  // Record ids grow with the rows: appended in order, deletions keep it.
  int lo = 0, hi = table_.RecordCount();
  // Binary search for the first row whose id is not below `id`. Gives -1 when no row has exactly
  // that id.
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (table_.RecIdAt(mid) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < table_.RecordCount() && table_.RecIdAt(lo) == id ? lo : -1;
}

// Records the focus by what survives a rebuild: a record by its id, a group by its level, path and
// index. Focus on a footer line moves to its group's line.
void GridTree::SetFocusIdentity(int i) {
  focus_ = i;
  focusKind_ = FocusKind::None;
  if (i < 0 || i >= VisibleCount()) return;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::Record) {
    focusKind_ = FocusKind::Record;
    focusRecId_ = table_.RecIdAt(order_[static_cast<std::size_t>(e.Index)]);
  } else {
    focusKind_ = FocusKind::Group;
    focusLevel_ = e.Level;
    focusPath_ = GroupPath(e.Level, e.Index);
    focusGroupIndex_ = e.Index;
    if (e.Kind == NodeKind::GroupFooter) focus_ = VisibleIndexOfGroup(e.Level, e.Index);
  }
}

// Runs after every change to visible_ and finds the saved record or group again. A record under a
// closed group resolves, through ShownIndexOf, to the line of its outermost closed ancestor.
void GridTree::ResolveFocus() {
  const int n = VisibleCount();
  int found = -1;
  if (focusKind_ == FocusKind::Record) {
    const int row = RowOfRecId(focusRecId_);
    const int p = OrderPosition(row);
    if (p >= 0) found = ShownIndexOf(GroupCount(), 0, p);
  } else if (focusKind_ == FocusKind::Group && focusLevel_ < GroupCount()) {
    const auto& here = groups_[static_cast<std::size_t>(focusLevel_)];
    // A set focusGroupIndex_ is used as it stands; Regroup resets it to -1 so it cannot go stale.
    // Otherwise the level is scanned for the saved path.
    for (std::size_t g = 0; g < here.size() && focusGroupIndex_ < 0; ++g)
      if (GroupPath(focusLevel_, static_cast<int>(g)) == focusPath_) focusGroupIndex_ = static_cast<int>(g);
    if (focusGroupIndex_ >= 0)
      found = ShownIndexOf(focusLevel_, focusGroupIndex_, here[static_cast<std::size_t>(focusGroupIndex_)].Begin);
  }
  if (found >= 0) {
    focus_ = found;
    return;
  }
  // Gone: the line now in its place.
  const int fallback = n == 0 ? -1 : std::clamp(focus_, 0, n - 1);
  const bool hadFocus = focusKind_ != FocusKind::None;
  SetFocusIdentity(fallback);
  if (!hadFocus) focusKind_ = FocusKind::None;  // no choice made yet: follow the top
}

// After a change focus_ can be -1 or past the end; both read as no focus.
int GridTree::FocusedIndex() const { return focus_ < VisibleCount() ? focus_ : -1; }

void GridTree::SetFocusedIndex(int i) {
  if (i < 0 || i >= VisibleCount()) return;
  SetFocusIdentity(i);
}

int GridTree::FocusedRow() const { return RecordRow(FocusedIndex()); }

// ---------------------------------------------------------------- selection

bool GridTree::IsRowSelected(int row) const {
  return row >= 0 && row < static_cast<int>(selected_.size()) && selected_[static_cast<std::size_t>(row)];
}

// Record lines read the per-row bits. Group and footer lines read the group's bit, which does not
// reflect its records.
bool GridTree::IsSelected(int i) const {
  if (i < 0 || i >= VisibleCount()) return false;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::Record) return IsRowSelected(order_[static_cast<std::size_t>(e.Index)]);
  return groupSelected_[e.Level][static_cast<std::size_t>(e.Index)] != 0;
}

// selectedRows_ changes only when a bit actually flips, so selecting twice counts once. Group
// lines are also remembered by path, so the selection survives regrouping; footer lines are
// ignored.
void GridTree::Select(int i, bool on) {
  if (i < 0 || i >= VisibleCount()) return;
  const VisibleRow e = Entry(i);
  if (e.Kind == NodeKind::Record) {
    const std::size_t row = static_cast<std::size_t>(order_[static_cast<std::size_t>(e.Index)]);
    if (selected_[row] != on) selectedRows_ += on ? 1 : -1;
    selected_[row] = on;
    return;
  }
  if (e.Kind != NodeKind::Group) return;
  groupSelected_[e.Level][static_cast<std::size_t>(e.Index)] = on ? 1 : 0;
  if (on)
    selectedGroups_.insert(GroupPath(e.Level, e.Index));
  else
    selectedGroups_.erase(GroupPath(e.Level, e.Index));
}

void GridTree::SelectRange(int from, int to, bool on) {
  if (from > to) std::swap(from, to);
  for (int i = std::max(from, 0); i <= to && i < VisibleCount(); ++i) Select(i, on);
}

// On a group or footer line, selects every record of the group, shown or not, without marking the
// group line itself. On a record line it is a plain Select.
void GridTree::SelectGroupRecords(int i, bool on) {
  const GroupNode* g = GroupOf(i);
  if (!g) {
    Select(i, on);
    return;
  }
  for (int p = g->Begin; p < g->End; ++p) {
    const std::size_t row = static_cast<std::size_t>(order_[static_cast<std::size_t>(p)]);
    if (selected_[row] != on) selectedRows_ += on ? 1 : -1;
    selected_[row] = on;
  }
}

void GridTree::ClearSelection() {
  std::fill(selected_.begin(), selected_.end(), false);
  selectedRows_ = 0;
  selectedGroups_.clear();
  for (auto& bits : groupSelected_) std::fill(bits.begin(), bits.end(), 0);
}

// Gives table rows in display order. Selected rows that the filter hides are left out.
std::vector<int> GridTree::SelectedRows() const {
  std::vector<int> out;
  for (std::int32_t row : order_)
    if (selected_[static_cast<std::size_t>(row)]) out.push_back(row);
  return out;
}

// ---------------------------------------------------- table notifications

// The table was read again or emptied: its rows are other records now.
void GridTree::Reset() {
  // Row numbers now stand for other records, so the selection is cleared and then sized to the new
  // record count.
  ClearSelection();
  selected_.assign(static_cast<std::size_t>(table_.RecordCount()), false);
  Request(ChangeRebuild);
}

// Inside an update only the selection bits are shifted, and everything else waits for the pending
// rebuild. Otherwise the new row is merged in place: row numbers at or above it shift up, empty
// key slots are opened, its keys are extracted, and it is placed into sorted_ by binary search
// before regrouping.
void GridTree::Inserted(int row) {
  if (updateDepth_ > 0) {
    // Selection bits follow their rows even when the rest waits.
    selected_.insert(selected_.begin() + std::min<std::size_t>(static_cast<std::size_t>(row), selected_.size()), false);
    pending_ |= ChangeRebuild;
    return;
  }
  SaveState();
  const std::size_t r = static_cast<std::size_t>(row);
  // A row appended at the end moves no existing row number.
  if (row + 1 < table_.RecordCount())
    for (std::int32_t& x : sorted_)
      if (x >= row) ++x;
  for (KeyColumn& k : keys_) {
    if (k.Integral)
      k.I.insert(k.I.begin() + row, 0);
    else
      k.D.insert(k.D.begin() + row, 0);
  }
  passes_.insert(passes_.begin() + row, 0);
  selected_.insert(selected_.begin() + row, false);
  // Extraction may call RankOf, which renumbers other rows' ranks. That keeps their relative
  // order, so sorted_ stays ordered for the upper_bound below.
  ExtractKeys(row);
  passes_[r] = Passes(row) ? 1 : 0;
  sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), row,
                                  [this](std::int32_t a, std::int32_t b) { return KeyLess(a, b); }),
                 row);
  Regroup();
}

// The row's sorted position is found before its keys change, because SortedPosition searches with
// the old keys.
void GridTree::Updated(int row) {
  if (updateDepth_ > 0) {
    pending_ |= ChangeRebuild;
    return;
  }
  const std::size_t r = static_cast<std::size_t>(row);
  const int at = SortedPosition(row);
  std::vector<std::int64_t> oldI;
  std::vector<double> oldD;
  for (const KeyColumn& k : keys_) {
    if (k.Integral)
      oldI.push_back(k.I[r]);
    else
      oldD.push_back(k.D[r]);
  }
  SaveState();
  // Counting representatives before and after extraction tells whether the row's text created a
  // new class; any nonzero difference means it did.
  std::size_t classes = 0;
  for (const auto& rk : ranks_) classes += rk ? rk->Reps.size() : 0;
  ExtractKeys(row);
  for (const auto& rk : ranks_) classes -= rk ? rk->Reps.size() : 0;
  const std::uint8_t pass = Passes(row) ? 1 : 0;
  // A new text class renumbers ranks, so only then are ranks not comparable.
  bool same = pass == passes_[r] && classes == 0;
  std::size_t ii = 0, di = 0;
  for (const KeyColumn& k : keys_) {
    if (k.Integral) {
      same = same && k.I[r] == oldI[ii++];
    } else {
      same = same && k.D[r] == oldD[di++];
    }
  }
  // If neither the keys nor the filter result changed, order and groups stay as they are, and only
  // the totals can differ.
  if (same) {
    BuildAggregates();
    return;
  }
  passes_[r] = pass;
  // Removing the row and reinserting it with upper_bound moves it to its new place while the rest
  // of sorted_ stays valid.
  if (at >= 0) sorted_.erase(sorted_.begin() + at);
  sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), row,
                                  [this](std::int32_t a, std::int32_t b) { return KeyLess(a, b); }),
                 row);
  Regroup();
}

// The sorted position is found before the row's key slots are erased. Afterwards every row number
// above the deleted one shifts down by one in sorted_.
void GridTree::Deleted(int row) {
  if (updateDepth_ > 0) {
    if (static_cast<std::size_t>(row) < selected_.size()) {
      if (selected_[static_cast<std::size_t>(row)]) --selectedRows_;
      selected_.erase(selected_.begin() + row);
    }
    pending_ |= ChangeRebuild;
    return;
  }
  SaveState();
  const int at = SortedPosition(row);
  if (at >= 0) sorted_.erase(sorted_.begin() + at);
  for (KeyColumn& k : keys_) {
    if (k.Integral)
      k.I.erase(k.I.begin() + row);
    else
      k.D.erase(k.D.begin() + row);
  }
  passes_.erase(passes_.begin() + row);
  if (selected_[static_cast<std::size_t>(row)]) --selectedRows_;
  selected_.erase(selected_.begin() + row);
  for (std::int32_t& x : sorted_)
    if (x > row) --x;
  Regroup();
}

}  // namespace vexa::grid
