// The grid's painting: fonts per DPI, the style of each cell through the
// cell rules, and the whole client drawn into a back buffer.
#include <algorithm>
#include <climits>

#include "core/TextTools.h"
#include "grid/GridPainting.h"
#include "grid/PanBtnDbgQV.h"
#include "grid/dxDBGridQV.h"
#include "toolkit/ResStrings.h"
#include "win/Dpi.h"

namespace vexa {

using grid::CellKind;
using grid::NodeKind;
using namespace gridpaint;

// Point sizes of 0 or less, or equal to the base size, reuse the base fonts. Other sizes are
// searched linearly in the extra list and created on first use. The height in pixels is the
// negated point size scaled by dpi_/72, so 9 points at 144 DPI gives -18. Fonts are only ever
// appended to the list here.
HFONT TdxDBGridQV::FontFor(int points, bool bold) const {
  if (points <= 0 || points == fontPoints_) return bold ? fonts_->bold.get() : fonts_->normal.get();
  for (const auto& [key, font] : fonts_->extra)
    if (key.first == points && key.second == bold) return font.get();
  LOGFONTW lf{};
  lf.lfHeight = -::MulDiv(points, dpi_, 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  wcsncpy_s(lf.lfFaceName, LF_FACESIZE, fontFace_.c_str(), _TRUNCATE);
  fonts_->extra.emplace_back(std::make_pair(points, bold), win::UniqueFont(::CreateFontIndirectW(&lf)));
  return fonts_->extra.back().second.get();
}

// ------------------------------------------------------------------- styles

COLORREF TdxDBGridQV::Resolved(COLORREF c, int sysIndex) const {
  // kSystem is the marker for "follow the system": it is replaced by the system colour of the
  // given index at each call.
  return c == kSystem ? ::GetSysColor(sysIndex) : c;
}

// Fills in the facts shared by every cell kind before the caller sets the kind. Node -1 stands for
// the footer and column -1 for a whole group line. Each part is skipped when its index is out of
// range.
grid::CellFacts TdxDBGridQV::BaseFacts(int node, int column) const {
  grid::CellFacts f;
  const grid::GridLayout& l = tree_->Layout();
  const bool multi = l.Options.MultiSelect;
  f.row = node;
  f.column = column;
  f.groupCount = tree_->GroupCount();
  f.gridColor = Resolved(GridColor, COLOR_WINDOW);
  f.columnColor = f.gridColor;
  f.textColor = kNavy;
  f.highlightColor = kHighlight;
  f.highlightTextColor = kNavy;
  f.groupColor = Resolved(GroupColor, COLOR_BTNFACE);
  f.footerColor = Resolved(FooterColor, COLOR_BTNFACE);
  f.multiSelect = multi;
  f.tableEditing = table_ && (table_->State() == TableState::Edit || table_->State() == TableState::Insert);
  const int focused = tree_->FocusedIndex();
  f.focusedRow = node >= 0 && node == focused;
  f.focusedCell = f.focusedRow && column == focusedColumn_;
  // One line is highlighted by the grid without multi-select: the focused one.
  f.selected = node >= 0 && (multi ? tree_->IsSelected(node) : f.focusedRow);
  if (column >= 0 && static_cast<size_t>(column) < l.Columns.size()) {
    const auto& col = l.Columns[static_cast<size_t>(column)];
    f.fieldName = col.FieldName;
    f.align = AlignOf(col.Alignment);
    const auto order = std::find(displayOrder_.begin(), displayOrder_.end(), column);
    // The rank in display order. A column that is not displayed gets displayOrder_.size().
    f.position = static_cast<int>(order - displayOrder_.begin());
    // Without a table, or when the field is not found, the numeric and date flags keep their
    // defaults.
    const int field = table_ ? table_->FieldIndex(col.FieldName) : -1;
    if (field >= 0) {
      const FieldKind kind = table_->Field(field).Kind;
      f.numericField = IsNumericKind(kind);
      f.dateField = kind == FieldKind::DateTime;
    }
  }
  if (node >= 0) {
    const grid::VisibleRow e = tree_->Entry(node);
    f.level = e.Level;
    f.record = tree_->RecordRow(node);
    f.siblingIndex = tree_->SiblingIndex(node);
    f.groupSize = tree_->SiblingCount(node);
  }
  return f;
}

void TdxDBGridQV::CellStyleOf(int node, int column, grid::CellStyle& style) const {
  grid::CellFacts f = BaseFacts(node, column);
  const grid::VisibleRow e = tree_->Entry(node);
  if (e.Kind == NodeKind::Group) {
    f.kind = CellKind::Group;
    // A group line takes the column its level is grouped by, so the rules see that column's
    // caption and field.
    const int groupColumn = tree_->GroupColumn(e.Level);
    f.column = groupColumn;
    f.groupCaption = Layout().Columns[static_cast<size_t>(groupColumn)].Caption;
    tree_->GroupValueText(node, scratchText_);
    f.text = scratchText_;
  } else {
    f.kind = CellKind::Data;
    scratchText_.clear();
    const int field = table_->FieldIndex(std::wstring(f.fieldName));
    // Text stays empty when the column's field is not in the table or the line has no record.
    if (field >= 0 && f.record >= 0) table_->CellText(f.record, field, scratchText_);
    f.text = scratchText_;
  }
  // DrawCellRules has the last word: it sets style, including its text, from the facts it is
  // given.
  grid::DrawCellRules(QVAddOn, resolved_, Hooks, f, style);
}

std::wstring TdxDBGridQV::FormatSummary(std::optional<double> value, const std::wstring& format) const {
  if (!value) return {};
  // No value gives empty text. An empty column format falls back to the default calculation
  // format.
  return grid::FormatFloat(format.empty() ? QVAddOn.Advanced.CalcDefaultFormat : format, *value);
}

void TdxDBGridQV::FooterStyleOf(int column, grid::CellStyle& style) const {
  grid::CellFacts f = BaseFacts(-1, column);
  f.kind = CellKind::Footer;
  // The footer is never drawn as selected or focused.
  f.selected = f.focusedRow = f.focusedCell = false;
  const auto& col = Layout().Columns[static_cast<size_t>(column)];
  const std::optional<double> v =
      col.FooterKind == grid::SummaryKind::None ? std::nullopt : tree_->FooterSummary(column);
  scratchText_ = FormatSummary(v, col.FooterFormat);
  f.text = scratchText_;
  f.isSum = col.FooterKind == grid::SummaryKind::Sum;
  // A missing summary reaches the rules as 0, with empty text.
  f.value = v.value_or(0);
  grid::DrawCellRules(QVAddOn, resolved_, Hooks, f, style);
}

// A group footer's cell, or a sum drawn on a group line: the first summary
// item of a summary group under that column.
void TdxDBGridQV::GroupSumStyleOf(int node, int column, grid::CellStyle& style) const {
  grid::CellFacts f = BaseFacts(node, column);
  const grid::VisibleRow e = tree_->Entry(node);
  f.kind = e.Kind == NodeKind::GroupFooter ? CellKind::GroupFooter : CellKind::GroupSum;
  if (f.kind == CellKind::GroupFooter) f.selected = f.focusedRow = f.focusedCell = false;
  scratchText_.clear();
  const auto& groups = Layout().SummaryGroups;
  // The loop stops at the first group that produced text. A matched item whose value is missing
  // leaves the text empty, so later groups are still tried and overwrite summaryGroup, isSum and
  // value.
  for (size_t g = 0; g < groups.size() && scratchText_.empty(); ++g) {
    const bool shown = f.kind == CellKind::GroupFooter
                           ? grid::SumOnGroupFooter(resolved_, static_cast<int>(g))
                           : grid::SumOnGroupLine(QVAddOn, resolved_, static_cast<int>(g), column, ShowRowFooter());
    if (!shown) continue;
    for (size_t i = 0; i < groups[g].Items.size(); ++i) {
      const auto& item = groups[g].Items[i];
      // Only the first item of a group on this column is used, because break leaves the item loop.
      if (Layout().ColumnOfField(item.FieldName) != column) continue;
      const std::optional<double> v = tree_->Summary(node, static_cast<int>(g), static_cast<int>(i));
      scratchText_ = FormatSummary(v, item.Format);
      f.summaryGroup = static_cast<int>(g);
      f.isSum = item.Kind == grid::SummaryKind::Sum;
      f.value = v.value_or(0);
      break;
    }
  }
  f.text = scratchText_;
  grid::DrawCellRules(QVAddOn, resolved_, Hooks, f, style);
}

// Returns the text exactly as the paint would show it, because it goes through the same style and
// rule path. Group footers use the group-sum path, and group and record lines use CellStyleOf.
std::wstring TdxDBGridQV::CellText(int node, int column) const {
  if (!tree_ || node < 0 || node >= VisibleRowCount()) return {};
  grid::CellStyle style;
  const NodeKind kind = tree_->Entry(node).Kind;
  if (kind == NodeKind::GroupFooter)
    GroupSumStyleOf(node, column, style);
  else
    CellStyleOf(node, column, style);
  return style.text;
}

std::wstring TdxDBGridQV::FooterText(int column) const {
  // Empty outside the column range or without a tree.
  if (!tree_ || column < 0 || static_cast<size_t>(column) >= Layout().Columns.size()) return {};
  grid::CellStyle style;
  FooterStyleOf(column, style);
  return style.text;
}

UINT TdxDBGridQV::ContentsMessage() {
  // Registered once per process. The same string yields the same message id in every process that
  // registers it, so another program can ask for ContentsText by this id.
  static const UINT msg = ::RegisterWindowMessageW(L"TdxDBGridQV.Contents");
  return msg;
}

// Builds a tab-separated dump of the grid. The header line has each displayed caption with its
// sort mark and header rectangle, for example "Name [asc]@0,20,120,40". Next comes one line per
// visible row, then the footer line when the footer is shown. Each line ends with CR LF.
std::wstring TdxDBGridQV::ContentsText() const {
  std::wstring out;
  const grid::GridLayout& l = Layout();
  for (int c : displayOrder_) {
    const auto& col = l.Columns[static_cast<size_t>(c)];
    const RECT r = HeaderRect(c);
    if (!out.empty()) out += L'\t';
    out += col.Caption;
    if (col.Sort != grid::SortOrder::None) out += col.Sort == grid::SortOrder::Ascending ? L" [asc]" : L" [desc]";
    out += L"@" + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
  }
  out += L"\r\n";
  auto cells = [&](auto&& cellText) {
    bool first = true;
    for (int c : displayOrder_) {
      if (!first) out += L'\t';
      first = false;
      out += cellText(c);
    }
    out += L"\r\n";
  };
  for (int i = 0; i < VisibleRowCount(); ++i) {
    const grid::VisibleRow e = tree_->Entry(i);
    if (e.Kind == NodeKind::Group) {
      // Group lines are indented by one tab per level and give only their group text. A level-0
      // group gets no tab.
      out.append(e.Level, L'\t');
      out += CellText(i, -1) + L"\r\n";
    } else {
      // The Σ and the tab mark a group footer line before its cells.
      if (e.Kind == NodeKind::GroupFooter) out += L"\u03A3\t";
      cells([&](int c) { return CellText(i, c); });
    }
  }
  if (footerH_ && tree_) {
    out += L"\u03A3\t";
    cells([&](int c) { return FooterText(c); });
  }
  return out;
}

// ----------------------------------------------------------------- painting

void TdxDBGridQV::Paint(HDC target) {
  // Times the whole paint so that lastPaintMs_ can report it.
  LARGE_INTEGER f{}, t0{}, t1{};
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&t0);
  const Areas a = ClientAreas();
  // The back buffer only grows, recreated when the client outgrows it, and is kept at least 1×1.
  // The bitmap is made compatible with the target rather than with the new memory DC, whose
  // default bitmap is monochrome.
  if (!backDC_ || backSize_.cx < a.right || backSize_.cy < a.bottom) {
    backSize_ = {std::max<LONG>(a.right, 1), std::max<LONG>(a.bottom, 1)};
    backDC_.reset(::CreateCompatibleDC(target));
    backBitmap_.reset(::CreateCompatibleBitmap(target, backSize_.cx, backSize_.cy));
  }
  HDC dc = backDC_.get();
  win::SelectObjectScope bitmap(dc, backBitmap_.get());
  win::SelectObjectScope font(dc, fonts_->normal.get());
  // The stock DC brush and DC pen let fill and line change colour with SetDCBrushColor and
  // SetDCPenColor, without creating a GDI object for each colour.
  win::SelectObjectScope brush(dc, ::GetStockObject(DC_BRUSH));
  win::SelectObjectScope pen(dc, ::GetStockObject(DC_PEN));
  ::SetBkMode(dc, TRANSPARENT);
  const COLORREF gridColor = Resolved(GridColor, COLOR_WINDOW), face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF headerColor = Resolved(HeaderColor, COLOR_BTNFACE);
  const int pad = win::ScaleToDpi(3, dpi_);

  auto fill = [dc](const RECT& r, COLORREF c) {
    ::SetDCBrushColor(dc, c);
    ::PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  };
  auto text = [&](const RECT& r, const std::wstring& s, COLORREF color, bool bold, grid::CellAlign align,
                  int points = 0) {
    // Empty text is skipped; a points value of 0 means the base font. The text is inset by pad on
    // both sides.
    if (s.empty()) return;
    ::SelectObject(dc, FontFor(points, bold));
    ::SetTextColor(dc, color);
    RECT tr{r.left + pad, r.top, r.right - pad, r.bottom};
    ::DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &tr, DrawTextFormat(align));
  };
  auto line = [dc](int x0, int y0, int x1, int y1, COLORREF c) {
    ::SetDCPenColor(dc, c);
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
  };
  auto raised = [&](const RECT& r) {
    // Light on the top and left, shadow on the bottom and right. The last line runs to r.left - 1
    // because LineTo leaves out its end point, so the corner pixel at r.left is still drawn.
    line(r.left, r.bottom - 1, r.left, r.top, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    line(r.left, r.top, r.right - 1, r.top, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    line(r.right - 1, r.top, r.right - 1, r.bottom - 1, ::GetSysColor(COLOR_BTNSHADOW));
    line(r.right - 1, r.bottom - 1, r.left - 1, r.bottom - 1, ::GetSysColor(COLOR_BTNSHADOW));
  };

  // Clears the whole client to the grid colour before the areas are drawn over it.
  fill(RECT{0, 0, a.right, a.bottom}, gridColor);

  // Group panel: the grouping columns as buttons, or its text when empty.
  if (groupPanelH_) {
    const RECT panel = GroupPanelRect();
    fill(panel, ::GetSysColor(COLOR_BTNSHADOW));
    const std::vector<int> groups = Layout().GroupColumns();
    if (groups.empty()) {
      text(RECT{panel.left + pad, panel.top, panel.right, panel.bottom}, QVAddOn.Groupes.TextGrouPanel, face, false,
           grid::CellAlign::Left);
    } else {
      // Grouping buttons are staggered: each is 8 scaled pixels right of the previous one and 5
      // scaled pixels lower. Each is its caption's width plus 16 scaled pixels wide.
      int left = win::ScaleToDpi(6, dpi_), top = win::ScaleToDpi(4, dpi_);
      ::SelectObject(dc, fonts_->normal.get());
      for (int g : groups) {
        const std::wstring& caption = Layout().Columns[static_cast<size_t>(g)].Caption;
        SIZE sz{};
        ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &sz);
        const RECT b{left, top, left + sz.cx + win::ScaleToDpi(16, dpi_), top + headerH_};
        fill(b, headerColor);
        raised(b);
        text(b, caption, kNavy, false, grid::CellAlign::Left);
        left = b.right + win::ScaleToDpi(8, dpi_);
        top += win::ScaleToDpi(5, dpi_);
      }
    }
  }

  const grid::GridLayout& l = Layout();
  // Everything that scrolls horizontally is drawn shifted left by the scroll position.
  const int x0 = -hscroll_;
  // Bands and column headers.
  if (bandH_) {
    fill(RECT{0, a.bandTop, a.right, a.headerTop}, headerColor);
    for (size_t b = 0; b < l.Bands.size(); ++b) {
      if (!l.Bands[b].Visible) continue;
      // A band spans its displayed columns from the leftmost left edge to the rightmost right
      // edge. A band with no displayed column keeps left = INT_MAX > right and is skipped.
      int left = INT_MAX, right = INT_MIN;
      for (int c : displayOrder_)
        if (l.Columns[static_cast<size_t>(c)].Band == static_cast<int>(b)) {
          left = std::min(left, ColumnLeft(c));
          right = std::max(right, ColumnLeft(c) + ColumnWidth(c));
        }
      if (left > right) continue;
      const RECT r{x0 + left, a.bandTop, x0 + right, a.headerTop};
      raised(r);
      text(r, l.Bands[b].Caption, kNavy, false, grid::CellAlign::Center);
    }
  }
  fill(RECT{0, a.headerTop, a.right, a.dataTop}, headerColor);
  if (DataLeft() > 0) raised(RECT{x0, a.headerTop, x0 + DataLeft(), a.dataTop});
  for (int c : displayOrder_) {
    const RECT r = HeaderRect(c);
    // Headers wholly outside the client are not drawn.
    if (r.right < 0 || r.left > a.right) continue;
    const bool focusedColumn = c == focusedColumn_;
    const COLORREF back = grid::HeaderColor(QVAddOn, resolved_,
                                            table_ && (table_->State() == TableState::Edit ||
                                                       table_->State() == TableState::Insert),
                                            focusedColumn, headerColor);
    fill(r, back);
    raised(r);
    const auto& col = l.Columns[static_cast<size_t>(c)];
    RECT tr = r;
    // Grouping columns get no sort mark. The triangle points up when ascending and down when
    // descending. It is 2·s wide, with s being 4 pixels scaled to the DPI.
    if (col.Sort != grid::SortOrder::None && col.GroupIndex < 0) {
      // The sort mark: a small triangle at the right.
      const int s = win::ScaleToDpi(4, dpi_), cx = r.right - pad - s * 2, cy = (r.top + r.bottom) / 2;
      POINT tri[3];
      if (col.Sort == grid::SortOrder::Ascending)
        tri[0] = {cx - s, cy + s / 2}, tri[1] = {cx + s, cy + s / 2}, tri[2] = {cx, cy - s / 2 - 1};
      else
        tri[0] = {cx - s, cy - s / 2}, tri[1] = {cx + s, cy - s / 2}, tri[2] = {cx, cy + s / 2 + 1};
      ::SetDCBrushColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
      ::SetDCPenColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
      ::Polygon(dc, tri, 3);
      // Narrows the caption's box so that its text stops short of the mark.
      tr.right = cx - s - pad;
    }
    text(tr, col.Caption, kNavy, false, AlignOf(col.Alignment));
  }

  // The lines of the tree.
  grid::CellStyle& style = scratchStyle_;
  const COLORREF groupFill = Resolved(GroupColor, COLOR_BTNFACE);
  int y = a.dataTop;
  const int count = VisibleRowCount();
  const int focused = tree_ ? tree_->FocusedIndex() : -1;
  const bool hasFocus = ::GetFocus() == Hwnd();
  // Draws from the first visible line, top_, until the lines run out or the next one would start
  // below the data area.
  for (int i = top_; i < count && y < a.dataBottom; ++i) {
    const grid::VisibleRow e = tree_->Entry(i);
    // h can be taller than rowH_, by the preview. Row covers only the main line, which is what the
    // focus rectangle frames.
    const int h = RowHeight(i);
    const RECT row{0, y, a.right, y + rowH_};
    // The indent of the levels above: the group colour of each level.
    const int levels = e.Kind == NodeKind::Record ? tree_->GroupCount() : e.Level + (e.Kind == NodeKind::GroupFooter);
    for (int lv = 0; lv < levels; ++lv)
      fill(RECT{x0 + lv * indent_, y, x0 + (lv + 1) * indent_, y + h},
           grid::GroupLevelColor(QVAddOn, resolved_, groupFill, lv, tree_->GroupCount()));
    if (e.Kind == NodeKind::Group) {
      CellStyleOf(i, -1, style);
      const int left = x0 + e.Level * indent_;
      fill(RECT{left, y, a.right, y + h}, style.back);
      if (QVAddOn.Advanced.ShowExpandButton) {
        // The expand box always shows the minus stroke; the vertical stroke that makes it a plus
        // is added only when the group is collapsed.
        const int s = win::ScaleToDpi(9, dpi_), bx = left + (indent_ - s) / 2, by = y + (rowH_ - s) / 2;
        ::SetDCBrushColor(dc, gridColor);
        ::SetDCPenColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
        ::Rectangle(dc, bx, by, bx + s, by + s);
        line(bx + 2, by + s / 2, bx + s - 2, by + s / 2, kNavy);
        if (!tree_->IsExpanded(i)) line(bx + s / 2, by + 2, bx + s / 2, by + s - 2, kNavy);
      }
      text(RECT{left + indent_, y, a.right, y + rowH_}, style.text, style.fore, style.bold, grid::CellAlign::Left);
      // Summaries on the group line itself are drawn right-aligned in each column's cell, and only
      // for columns that have summary text.
      if (QVAddOn.Groupes.SummaryGroupOnTop && ShowRowFooter()) {
        for (int c : displayOrder_) {
          GroupSumStyleOf(i, c, style);
          if (style.text.empty()) continue;
          const RECT r = CellRect(i, c);
          fill(r, style.back);
          text(r, style.text, style.fore, style.bold, grid::CellAlign::Right);
        }
      }
    } else if (e.Kind == NodeKind::GroupFooter) {
      const int left = x0 + (e.Level + 1) * indent_;
      fill(RECT{left, y, a.right, y + h}, Resolved(FooterColor, COLOR_BTNFACE));
      for (int c : displayOrder_) {
        const RECT r = CellRect(i, c);
        if (r.right < 0 || r.left > a.right) continue;
        GroupSumStyleOf(i, c, style);
        fill(r, style.back);
        text(r, style.text, style.fore, style.bold, grid::CellAlign::Right);
      }
      line(left, y, a.right, y, ::GetSysColor(COLOR_BTNSHADOW));
    } else {
      for (int c : displayOrder_) {
        const RECT r = CellRect(i, c);
        if (r.right < 0 || r.left > a.right) continue;
        CellStyleOf(i, c, style);
        fill(r, style.back);
        text(r, style.text, style.fore, style.bold, style.align, style.points);
        line(r.right - 1, r.top, r.right - 1, r.bottom, kLines);
      }
      if (previewH_) {
        const int field = table_->FieldIndex(l.Options.PreviewField);
        scratchText_.clear();
        if (field >= 0) table_->CellText(tree_->RecordRow(i), field, scratchText_);
        // The preview fills the space below the main line, from rowH_ to h. It is at least as wide
        // as the content, even when the client is narrower.
        const RECT pr{x0 + DataLeft(), y + rowH_, std::max<int>(a.right, x0 + contentW_), y + h};
        fill(pr, gridColor);
        RECT tr{pr.left + indent_, pr.top, pr.right, pr.bottom};
        ::SelectObject(dc, fonts_->normal.get());  // the preview differs by its colour
        ::SetTextColor(dc, kPreviewText);
        ::DrawTextW(dc, scratchText_.c_str(), static_cast<int>(scratchText_.size()), &tr,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
      line(x0 + DataLeft(), y + h - 1, x0 + contentW_, y + h - 1, kLines);
    }
    // The focus frame is drawn only while the grid's window has the keyboard focus. It starts at
    // the data area for records and at the level's indent for other lines. DrawFocusRect draws by
    // XOR, so the text and background colours are set to black and white first.
    if (i == focused && hasFocus) {
      RECT fr{x0 + (e.Kind == NodeKind::Record ? DataLeft() : e.Level * indent_), row.top,
              std::min<int>(a.right, x0 + std::max(contentW_, static_cast<int>(a.right) + hscroll_)), row.bottom};
      ::SetTextColor(dc, 0);
      ::SetBkColor(dc, 0xFFFFFF);
      ::DrawFocusRect(dc, &fr);
    }
    y += h;
  }

  // The filter in force, with its box to clear it.
  if (a.footerTop > a.filterTop) {
    const RECT bar = FilterBarRect();
    fill(bar, ::GetSysColor(COLOR_INFOBK));
    line(0, bar.top, a.right, bar.top, ::GetSysColor(COLOR_BTNSHADOW));
    // The clear box is a square rowH_ - 2·pad pixels on a side, crossed by two diagonal lines.
    const int s = rowH_ - 2 * pad, bx = pad, by = bar.top + pad;
    ::SetDCBrushColor(dc, gridColor);
    ::SetDCPenColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
    ::Rectangle(dc, bx, by, bx + s, by + s);
    line(bx + 3, by + 3, bx + s - 3, by + s - 3, kNavy);
    line(bx + s - 4, by + 3, bx + 2, by + s - 3, kNavy);
    // Shows the stored filter text, or text built from the layout when that is empty.
    const std::wstring& shown = l.Filter.Text.empty() ? grid::FilterDisplayText(l) : l.Filter.Text;
    text(RECT{bx + s + pad, bar.top, a.right, bar.bottom},
         FillPlaceholders(LoadResString(IDS_GRID_FILTER_BAR), shown), ::GetSysColor(COLOR_INFOTEXT), false,
         grid::CellAlign::Left);
  }

  // Footer of the whole list.
  if (footerH_ && tree_) {
    fill(RECT{0, a.footerTop, a.right, a.bottom}, Resolved(FooterColor, COLOR_BTNFACE));
    line(0, a.footerTop, a.right, a.footerTop, ::GetSysColor(COLOR_BTNSHADOW));
    const int inset = win::ScaleToDpi(2, dpi_);
    for (int c : displayOrder_) {
      // Footer cells are drawn only for columns that have a footer summary.
      if (l.Columns[static_cast<size_t>(c)].FooterKind == grid::SummaryKind::None) continue;
      RECT r = FooterRect(c);
      InflateRect(&r, -inset, -inset);
      FooterStyleOf(c, style);
      fill(r, style.back);
      // Sunken, as a total stands apart from the lines.
      line(r.left, r.bottom - 1, r.left, r.top, ::GetSysColor(COLOR_BTNSHADOW));
      line(r.left, r.top, r.right - 1, r.top, ::GetSysColor(COLOR_BTNSHADOW));
      line(r.right - 1, r.top, r.right - 1, r.bottom - 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      line(r.right - 1, r.bottom - 1, r.left, r.bottom - 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      text(r, style.text, style.fore, style.bold, style.align);
    }
  }
  ::BitBlt(target, 0, 0, a.right, a.bottom, dc, 0, 0, SRCCOPY);
  ::QueryPerformanceCounter(&t1);
  // Converts counter ticks to milliseconds: 30,000 ticks at a frequency of 10,000,000 per second
  // give 3 ms.
  lastPaintMs_ = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
  // Button states are refreshed after each paint, so they follow what was just drawn.
  if (ButtonsPanel) ButtonsPanel->RefreshStates();
}

}  // namespace vexa
