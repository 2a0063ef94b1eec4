// The nodes a list grid shows, in tree order, over a table and a layout:
// sort keys pulled out of the table once, the sorted permutation and the
// subsequence the filter lets pass, group levels, summaries per group, the
// expanded groups, focus and selection. A painter asks only for the rows on
// screen; every query below is O(1) or O(log n) unless it says otherwise.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/MemTable.h"
#include "core/grid/GridLayout.h"

namespace vexa::grid {

// The order of texts for sorting, grouping and the filter's comparisons.
// Texts that compare equal fall in the same group.
class Collator {
 public:
  virtual ~Collator() = default;
  virtual int Compare(std::wstring_view a, std::wstring_view b) const = 0;  // <0, 0, >0
};

// Ordinal order of the case-folded texts (LowerChar).
class CaseFoldCollator final : public Collator {
 public:
  int Compare(std::wstring_view a, std::wstring_view b) const override;
};

enum class NodeKind : std::uint8_t { Group, Record, GroupFooter };

// One line of the grid. For a record, Index is its place in the sorted,
// filtered order (RecordRow gives the table row); for a group or a group
// footer, its index among the groups of its level.
struct VisibleRow {
  NodeKind Kind = NodeKind::Record;
  std::uint8_t Level = 0;  // records sit at the group count
  std::uint16_t Spare = 0;
  std::int32_t Index = 0;
  bool operator==(const VisibleRow&) const = default;
};
static_assert(sizeof(VisibleRow) == 8);

struct GroupNode {
  std::int32_t Begin = 0, End = 0;  // its records: order positions [Begin, End)
  std::int32_t Parent = -1;         // index in the level above; -1 at level 0
  std::int32_t FirstChild = 0;      // index in the level below (unused at the last level)
  std::int32_t ChildCount = 0;      // groups below, or records at the last level
};

// What needs doing after a change; the weakest flag that covers it (see
// SetLayout). Geometry is the control's own business.
enum GridChange : unsigned {
  ChangeNone = 0,
  ChangeGeometry = 1,     // widths, visibility, order of columns: nothing here
  ChangeVisibleRows = 2,  // group footers shown or hidden
  ChangeAggregates = 4,   // summary items
  ChangeFilter = 8,       // passing subsequence, groups, aggregates, rows
  ChangeSort = 16,        // keys and sort, then as filter
  ChangeRebuild = 32,     // everything, the table included
};

class GridTree final : private TableListener {
 public:
  // The table must outlive the tree. A null collator means case folding;
  // the tree keeps the pointer, the caller keeps the object alive.
  GridTree(const MemTable& table, GridLayout layout, const Collator* collator = nullptr);
  ~GridTree() override;
  GridTree(const GridTree&) = delete;
  GridTree& operator=(const GridTree&) = delete;

  const GridLayout& Layout() const { return layout_; }
  const MemTable& Table() const { return table_; }
  // Diffs against the current layout and does only what the difference
  // needs (now, or at EndUpdate); returns the GridChange flags raised.
  unsigned SetLayout(const GridLayout& layout);
  void SetCollator(const Collator* collator);  // ranks texts again

  // Changes inside an update (layout, table notifications) are done once at
  // the last EndUpdate. Queries inside an update see the state before it.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateDepth_ > 0; }
  class UpdateScope {
   public:
    explicit UpdateScope(GridTree& tree) : tree_(tree) { tree_.BeginUpdate(); }
    ~UpdateScope() { tree_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

   private:
    GridTree& tree_;
  };
  void Rebuild();  // everything from the table, keeping expand, focus and selection

  // ---------------------------------------------------------------- nodes
  int VisibleCount() const;
  VisibleRow Entry(int i) const;
  int GroupCount() const { return static_cast<int>(groupFields_.size()); }
  int PassingCount() const { return static_cast<int>(order_.size()); }  // records the filter lets through
  int OrderRow(int position) const { return order_[static_cast<std::size_t>(position)]; }
  // Table row of a record entry; -1 for a group or footer.
  int RecordRow(int i) const;
  const GroupNode& Group(int level, int index) const;
  int GroupCountAt(int level) const;
  // Group and footer entries: the value the group stands for, as the cell
  // of its first record reads (a day when grouped by day: the date only).
  void GroupValueText(int i, std::wstring& out) const;
  int GroupField(int level) const { return groupFields_[static_cast<std::size_t>(level)]; }    // table field
  int GroupColumn(int level) const { return groupColumns_[static_cast<std::size_t>(level)]; }  // layout column
  int ChildCount(int i) const;   // groups or records right below a group entry
  int RecordCount(int i) const;  // records under a group entry; 1 for a record
  // Sibling place and count, for alternating line colours: a record among
  // the records of its group (or of the list), a group among its parent's.
  int SiblingIndex(int i) const;
  int SiblingCount(int i) const;
  int ParentIndex(int i) const;  // visible index of the parent group; -1 at the top
  bool IsExpanded(int i) const;  // group entries; false otherwise

  // ------------------------------------------------------------ summaries
  // `i` a group or group footer entry, or -1 for the whole list. Count
  // counts records; Sum, Min, Max and Avg the non-empty numbers (Min, Max
  // and Avg have no value without one). Text fields give only Count.
  std::optional<double> Summary(int i, int summaryGroup, int item) const;
  // The whole-list footer of a column (its FooterKind).
  std::optional<double> FooterSummary(int column) const;

  // ----------------------------------------------------------- navigation
  int FirstDataRow() const;              // visible index; -1 when none is visible
  int NextDataRow(int i) const;          // next visible record after i; -1
  int PreviousDataRow(int i) const;      // last visible record before i; -1
  int VisibleIndexOfRow(int row) const;  // -1 when filtered out or inside a collapsed group; O(n) when grouped
  // Expands the groups above a passing record; its visible index, or -1.
  int ShowRow(int row);
  // The first record in tree order (from order position `from`) whose text
  // in `field` starts with `prefix` ignoring case; shown and its visible
  // index returned, or -1. O(n).
  int SearchPrefix(int field, std::wstring_view prefix, int from = 0);
  // The first table record whose field reads as `value` ignoring case and
  // that the filter lets pass; shown and its visible index, or -1.
  int Locate(int field, std::wstring_view value);

  // ------------------------------------------------------------- expand
  void Expand(int i, bool recursive = false);
  void Collapse(int i, bool recursive = false);
  void ExpandAll();
  void CollapseAll();
  // Groups above `level` open, the others closed; GroupCount() opens all.
  void ExpandToLevel(int level);

  // --------------------------------------------------------------- focus
  // Kept as the record's RecId or the group's key path, found again after
  // each change; a focused record that goes away leaves the focus on the
  // line that took its place. -1 when nothing is visible.
  int FocusedIndex() const;
  void SetFocusedIndex(int i);
  int FocusedRow() const;  // table row of the focused record; -1 for a group or nothing

  // ----------------------------------------------------------- selection
  // A bit per table row and the key paths of selected groups: it survives
  // sorting, filtering and grouping.
  bool IsSelected(int i) const;
  void Select(int i, bool on);
  void SelectRange(int from, int to, bool on);  // visible entries, both ends included
  void SelectGroupRecords(int i, bool on);      // every record under a group entry, hidden ones too
  void ClearSelection();
  bool IsRowSelected(int row) const;
  int SelectedRowCount() const { return selectedRows_; }
  int SelectedGroupCount() const { return static_cast<int>(selectedGroups_.size()); }
  std::vector<int> SelectedRows() const;  // table rows in tree order

  // Order position of a passing table row; -1 when filtered out.
  int OrderPosition(int row) const;

 private:
  void Reset() override;
  void Inserted(int row) override;
  void Updated(int row) override;
  void Deleted(int row) override;

  struct KeyColumn {
    int Field = -1;
    bool Text = false, Integral = false, Desc = false, Day = false;
    std::vector<std::int64_t> I;  // ranks of texts, integers, booleans
    std::vector<double> D;        // floats and date-times (days when by day)
  };
  struct TextRanks;
  struct CompiledCondition {
    int Field = -1;
    int Alternative = 0;  // conditions with the same number are alternatives
    FilterOp Op = FilterOp::Equals;
    std::wstring Value;  // folded for texts
    double Number = 0;
    bool NumberOk = false;
    bool Numeric = false;
  };
  enum class FocusKind { None, Record, Group };

  void Request(unsigned change);
  void Apply(unsigned change);
  void CompileKeys();
  void CompileSlots();
  void ExtractKeys(int row);  // one row, every key column
  void ExtractAll();
  std::int64_t RankOf(int field, std::wstring_view text);
  TextRanks& RanksFor(int field);
  void SortAll();
  void CompileFilter();
  bool Passes(int row) const;
  void ComputePasses();
  void BuildOrder();
  void BuildGroups();
  void BuildAggregates();
  void BuildVisible();
  void Regroup();                    // order, groups, expand state, aggregates, rows, focus
  bool KeyLess(int a, int b) const;  // the full sort order, rows as last key
  bool SameKey(int k, int a, int b) const;
  int SortedPosition(int row) const;  // in sorted_, by binary search
  void AppendKeyText(int k, int row, std::wstring& out) const;
  std::wstring GroupPath(int level, int index) const;
  void SaveState();
  void RestoreExpand();
  void ResolveFocus();
  void RefreshGroupSelection();
  int LeafGroupOf(int position) const;
  int AncestorAt(int level, int position) const;  // group at `level` holding a record position
  int VisibleIndexOfGroup(int level, int index) const;
  int ShownIndexOf(int level, int index, int position) const;  // the entry or its outermost collapsed ancestor
  int LowerEntry(std::int64_t key) const;
  std::int64_t EntryKey(const VisibleRow& e) const;
  void AppendContents(std::vector<VisibleRow>& out, int level, int index) const;
  int SubtreeEnd(int i) const;  // one past the lines under entry i
  const GroupNode* GroupOf(int i) const;
  int RowOfRecId(std::int64_t id) const;
  void SetFocusIdentity(int i);

  const MemTable& table_;
  GridLayout layout_;
  CaseFoldCollator fold_;
  const Collator* collator_;
  TableSubscription subscription_;
  int updateDepth_ = 0;
  unsigned pending_ = ChangeNone;

  // Keys: group levels first, then sort columns.
  std::vector<int> groupFields_, groupColumns_;
  std::vector<KeyColumn> keys_;
  std::vector<std::unique_ptr<TextRanks>> ranks_;  // per table field, built on demand
  std::vector<CompiledCondition> filter_;
  std::vector<std::uint8_t> passes_;  // per table row
  std::vector<std::int32_t> sorted_;  // every table row, sorted
  std::vector<std::int32_t> order_;   // the passing subsequence of sorted_
  std::vector<std::int32_t> pos_;     // per table row, its place in order_ or -1

  std::vector<std::vector<GroupNode>> groups_;       // per level
  std::vector<std::vector<std::uint8_t>> expanded_;  // per level, per group
  std::vector<std::vector<std::uint8_t>> groupSelected_;
  // Per level, per summary slot (summary group items, then footers), per
  // group: records, non-empty numbers, sum, min, max.
  struct Totals {
    std::vector<double> Count, Numbers, Sum, Min, Max;
    void Resize(std::size_t n);
  };
  std::vector<std::vector<Totals>> totals_;
  std::vector<Totals> footer_;  // per slot, one value each
  std::vector<int> slotField_;  // table field per slot; -1 none
  std::vector<SummaryKind> slotKind_;
  std::vector<int> firstSlotOfGroup_;  // per summary group
  std::vector<int> slotOfColumn_;      // per layout column; -1 without footer

  std::vector<VisibleRow> visible_;  // only with grouping

  // Kept across rebuilds.
  std::unordered_set<std::wstring> expandedPaths_;
  std::vector<std::uint8_t> allExpanded_;  // per level, when every group was open
  FocusKind focusKind_ = FocusKind::None;
  std::int64_t focusRecId_ = 0;
  std::wstring focusPath_;
  int focusLevel_ = 0;
  int focusGroupIndex_ = -1;  // the focused group's index until the groups change
  int focus_ = -1;
  std::vector<bool> selected_;  // per table row
  int selectedRows_ = 0;
  std::unordered_set<std::wstring> selectedGroups_;
};

}  // namespace vexa::grid
