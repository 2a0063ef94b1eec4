/*
 * A toolbar of small drawn buttons tied to one TdxDBGridQV. The constructor chooses which buttons
 * are visible, and grid::PlaceButtons lays them out in unscaled units that ButtonRect scales by
 * dpi_. Mouse messages track a hot and a pressed button index, and releasing the mouse over the
 * same enabled button calls Click. Dispatch turns a button name into an action string for Perform,
 * which acts on the grid. RefreshStates derives the enabled flags from a Facts snapshot through
 * grid::ButtonStates. A static list of live panels lets a panel that is being destroyed clear the
 * master_ pointers of the others, and Connect keeps the grid's ButtonsPanel pointing at a single
 * panel.
 */
#include "grid/PanBtnDbgQV.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "grid/SoveDbg_Frm.h"
#include "grid/dxDBGridQV.h"
#include "win/ControlKinds.h"
#include "win/Dpi.h"
#include "win/Form.h"
#include "win/HintWindow.h"

namespace vexa {

using grid::PanelButton;

namespace {

constexpr wchar_t kClassName[] = L"TPanelDbg";

// The Form of the top-level ancestor window, or null when that window is not a win::Form.
win::Form* FormOf(HWND hwnd) { return dynamic_cast<win::Form*>(win::Window::FromHwnd(::GetAncestor(hwnd, GA_ROOT))); }
constexpr int kGlyph = 16;

// Every live panel, so that one whose master goes forgets it.
std::vector<TPanelDbg*>& LivePanels() {
  // A function-local static, built on the first call, so it already exists when the first panel's
  // constructor registers in it.
  static std::vector<TPanelDbg*> panels;
  return panels;
}

// Strokes and fills on a 16-unit square, scaled to the button's pixels.
class GlyphPen {
 public:
  GlyphPen(HDC dc, int x, int y, int size, bool enabled) : dc_(dc), x_(x), y_(y), size_(size), enabled_(enabled) {}
  // Maps glyph units to pixels. With size 24, u = 8 gives x_ + 12 and u = 0.5 gives x_ +
  // lround(0.75) = x_ + 1.
  int X(double u) const { return x_ + static_cast<int>(std::lround(u * size_ / kGlyph)); }
  int Y(double u) const { return y_ + static_cast<int>(std::lround(u * size_ / kGlyph)); }
  // A disabled glyph draws every stroke and fill in the system gray-text colour.
  COLORREF C(COLORREF c) const { return enabled_ ? c : ::GetSysColor(COLOR_GRAYTEXT); }
  // Pen widths never go below one pixel: width 2 at size 24 gives 3 pixels, and width 1 at size 8
  // gives 1.
  int W(double units) const { return std::max(1, static_cast<int>(std::lround(units * size_ / kGlyph))); }

  void Line(double x1, double y1, double x2, double y2, COLORREF c, double width = 1) const {
    win::UniquePen pen(::CreatePen(PS_SOLID, W(width), C(c)));
    // The scope is declared after the pen, so it ends first, while the pen still exists.
    win::SelectObjectScope sel(dc_, pen.get());
    ::MoveToEx(dc_, X(x1), Y(y1), nullptr);
    ::LineTo(dc_, X(x2), Y(y2));
  }
  void Fill(double l, double t, double r, double b, COLORREF c) const {
    RECT rc{X(l), Y(t), X(r), Y(b)};
    win::UniqueBrush brush(::CreateSolidBrush(C(c)));
    ::FillRect(dc_, &rc, brush.get());
  }
  // The fill is drawn first so the four outline strokes lie on top of it. The CLR_INVALID default
  // draws the outline only.
  void Frame(double l, double t, double r, double b, COLORREF c, COLORREF inside = CLR_INVALID) const {
    if (inside != CLR_INVALID) Fill(l, t, r, b, inside);
    Line(l, t, r, t, c);
    Line(r, t, r, b, c);
    Line(r, b, l, b, c);
    Line(l, b, l, t, c);
  }
  // The outline pen is one pixel wide and not scaled, and it has the fill's colour, so the edge
  // matches the body.
  void Poly(std::initializer_list<std::pair<double, double>> pts, COLORREF c) const {
    std::vector<POINT> p;
    for (const auto& [u, v] : pts) p.push_back({X(u), Y(v)});
    win::UniqueBrush brush(::CreateSolidBrush(C(c)));
    win::UniquePen pen(::CreatePen(PS_SOLID, 1, C(c)));
    win::SelectObjectScope sb(dc_, brush.get());
    win::SelectObjectScope sp(dc_, pen.get());
    ::Polygon(dc_, p.data(), static_cast<int>(p.size()));
  }
  // GDI draws arcs counter-clockwise by default, from the radial through (x1,y1) to the radial
  // through (x2,y2).
  void Arc(double l, double t, double r, double b, double x1, double y1, double x2, double y2, COLORREF c,
           double width = 1.5) const {
    win::UniquePen pen(::CreatePen(PS_SOLID, W(width), C(c)));
    win::SelectObjectScope sel(dc_, pen.get());
    ::Arc(dc_, X(l), Y(t), X(r), Y(b), X(x1), Y(y1), X(x2), Y(y2));
  }

 private:
  HDC dc_;
  int x_, y_, size_;
  bool enabled_;
};

constexpr COLORREF kInk = RGB(40, 40, 40), kBlue = RGB(30, 90, 180), kGreen = RGB(20, 130, 60), kRed = RGB(200, 30, 30),
                   kPaper = RGB(255, 255, 255), kGold = RGB(220, 170, 40), kGrey = RGB(150, 150, 150),
                   kSelect = RGB(255, 220, 120);

// A small list: a frame and three lines of text.
void Sheet(const GlyphPen& g, double l, double t, double r, double b) {
  g.Frame(l, t, r, b, kInk, kPaper);
  // Rules are drawn every 3 units from t + 3 while they stay above b - 1. Sheet(1,1,11,13) gets
  // rules at 4, 7 and 10, while Sheet(1,1,15,15) also gets one at 13.
  for (double y = t + 3; y < b - 1; y += 3) g.Line(l + 2, y, r - 2, y, kGrey);
}
void Plus(const GlyphPen& g, double cx, double cy, COLORREF c) {
  g.Line(cx - 3, cy, cx + 4, cy, c, 2);
  g.Line(cx, cy - 3, cx, cy + 4, c, 2);
}
void Minus(const GlyphPen& g, double cx, double cy, COLORREF c) { g.Line(cx - 3, cy, cx + 4, cy, c, 2); }
void Check(const GlyphPen& g, double x, double y, COLORREF c) {
  g.Line(x, y + 3, x + 2, y + 5, c, 2);
  g.Line(x + 2, y + 5, x + 7, y, c, 2);
}
void Cross(const GlyphPen& g, double x, double y, double s, COLORREF c) {
  g.Line(x, y, x + s, y + s, c, 2);
  g.Line(x + s, y, x, y + s, c, 2);
}
void Sigma(const GlyphPen& g, double l, double t, double s, COLORREF c) {
  g.Line(l + s, t, l, t, c, 1.5);
  g.Line(l, t, l + s * 0.55, t + s / 2, c, 1.5);
  g.Line(l + s * 0.55, t + s / 2, l, t + s, c, 1.5);
  g.Line(l, t + s, l + s, t + s, c, 1.5);
}
// A tree: a root box and two branches.
void Tree(const GlyphPen& g) {
  g.Line(4, 4, 4, 13, kGrey);
  g.Line(4, 8, 9, 8, kGrey);
  g.Line(4, 13, 9, 13, kGrey);
  g.Fill(9, 7, 15, 10, kBlue);
  g.Fill(9, 12, 15, 15, kBlue);
}

}  // namespace

// Draws button b's picture in a size-by-size square at (x, y), with coordinates in sixteenths of
// size. A button value that has no case here draws nothing.
void DrawPanelGlyph(HDC dc, PanelButton b, int x, int y, int size, bool enabled) {
  const GlyphPen g(dc, x, y, size, enabled);
  switch (b) {
    case PanelButton::Refresh:
      g.Arc(2, 2, 14, 14, 14, 5, 8, 2, kGreen, 2);
      g.Poly({{10, 1}, {15, 5}, {10, 8}}, kGreen);
      break;
    case PanelButton::Cmz:
      Sheet(g, 1, 1, 11, 13);
      g.Line(8, 14, 14, 8, kGold, 3);
      g.Line(14, 8, 15, 7, kInk, 2);
      break;
    case PanelButton::Undo:
      // A turn back to the left: the right half of a loop and its head.
      g.Arc(4, 2.5, 14, 13.5, 9, 13.5, 9, 2.5, kBlue, 2);
      g.Line(9, 13.5, 4, 13.5, kBlue, 2);
      g.Poly({{1, 2.5}, {6, 0}, {6, 5.5}}, kBlue);
      break;
    case PanelButton::SoveCmz:
      g.Frame(1, 1, 15, 15, kInk, kBlue);
      g.Fill(4, 2, 12, 7, kPaper);
      g.Fill(4, 10, 12, 15, RGB(200, 200, 200));
      g.Fill(9, 3, 11, 6, kInk);
      break;
    case PanelButton::LoadCustomConfig:
      g.Poly({{1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 14}, {1, 14}}, kGold);
      g.Poly({{3, 8}, {16, 8}, {13, 14}, {1, 14}}, RGB(245, 210, 90));
      g.Line(1, 14, 14, 14, kInk);
      break;
    case PanelButton::Expand:
      Tree(g);
      g.Frame(0, 0, 8, 8, kInk, kPaper);
      g.Line(2, 4, 7, 4, kInk);
      g.Line(4, 2, 4, 7, kInk);
      break;
    case PanelButton::Collapse:
      Tree(g);
      g.Frame(0, 0, 8, 8, kInk, kPaper);
      g.Line(2, 4, 7, 4, kInk);
      break;
    case PanelButton::ExpandLevel:
      Plus(g, 5, 5, kBlue);
      g.Line(11, 2, 11, 13, kGreen, 2);
      g.Poly({{8, 10}, {14, 10}, {11, 15}}, kGreen);
      break;
    case PanelButton::CollapseLevel:
      Minus(g, 5, 11, kBlue);
      g.Line(11, 4, 11, 14, kGreen, 2);
      g.Poly({{8, 6}, {14, 6}, {11, 1}}, kGreen);
      break;
    case PanelButton::ClearFilter:
      g.Poly({{1, 2}, {12, 2}, {8, 7}, {8, 13}, {5, 14}, {5, 7}}, kBlue);
      Cross(g, 10, 9, 5, kRed);
      break;
    case PanelButton::SelNode:
      g.Frame(1, 4, 15, 12, kInk, kSelect);
      Check(g, 4, 5, kGreen);
      break;
    case PanelButton::DeselNode:
      g.Frame(1, 4, 15, 12, kInk, kPaper);
      Cross(g, 5, 5, 6, kRed);
      break;
    case PanelButton::SelDetailOfGroup:
      g.Fill(1, 1, 15, 4, kBlue);
      g.Frame(3, 6, 15, 10, kInk, kSelect);
      g.Frame(3, 11, 15, 15, kInk, kSelect);
      Check(g, 6, 6, kGreen);
      break;
    case PanelButton::DeselDetailOfGroup:
      g.Fill(1, 1, 15, 4, kBlue);
      g.Frame(3, 6, 15, 10, kInk, kPaper);
      g.Frame(3, 11, 15, 15, kInk, kPaper);
      Cross(g, 7, 7, 6, kRed);
      break;
    case PanelButton::SelectAll:
      for (double t : {1.0, 6.0, 11.0}) {
        g.Frame(1, t, 15, t + 4, kInk, kSelect);
        g.Line(3, t + 2, 13, t + 2, kGreen);
      }
      break;
    case PanelButton::ClearSelection:
      for (double t : {1.0, 6.0, 11.0}) g.Frame(1, t, 15, t + 4, kInk, kPaper);
      Cross(g, 8, 8, 7, kRed);
      break;
    case PanelButton::ShowPreview:
      Sheet(g, 1, 1, 15, 15);
      g.Line(4, 10, 13, 10, kBlue);
      g.Line(4, 12, 10, 12, kBlue);
      break;
    case PanelButton::ShowFooter:
      Sheet(g, 1, 1, 15, 15);
      g.Fill(1, 11, 15, 15, kBlue);
      g.Line(3, 13, 13, 13, kPaper);
      break;
    case PanelButton::NoSumGroup:
      g.Fill(1, 1, 15, 6, kBlue);
      Sigma(g, 9, 1.5, 4, kPaper);
      g.Frame(1, 7, 15, 15, kInk, kPaper);
      g.Line(3, 10, 13, 10, kGrey);
      g.Line(3, 13, 13, 13, kGrey);
      break;
    case PanelButton::ShowFooterRow:
      g.Frame(1, 1, 15, 15, kInk, kPaper);
      g.Line(3, 4, 13, 4, kGrey);
      Sigma(g, 4, 7, 6, kBlue);
      g.Line(11, 13, 13, 13, kGrey);
      break;
    case PanelButton::AutoWidth:
      g.Line(1, 2, 1, 14, kInk);
      g.Line(15, 2, 15, 14, kInk);
      g.Line(3, 8, 13, 8, kBlue, 2);
      g.Poly({{3, 8}, {6, 5}, {6, 11}}, kBlue);
      g.Poly({{13, 8}, {10, 5}, {10, 11}}, kBlue);
      break;
    case PanelButton::AutoHeight:
      g.Line(2, 1, 14, 1, kInk);
      g.Line(2, 15, 14, 15, kInk);
      g.Line(8, 3, 8, 13, kBlue, 2);
      g.Poly({{8, 3}, {5, 6}, {11, 6}}, kBlue);
      g.Poly({{8, 13}, {5, 10}, {11, 10}}, kBlue);
      break;
    case PanelButton::Excel:
      g.Frame(4, 1, 15, 15, kInk, kPaper);
      for (double y : {5.0, 9.0, 13.0}) g.Line(6, y, 13, y, kGreen);
      g.Fill(0, 4, 9, 12, kGreen);
      Cross(g, 2.5, 5.5, 4, kPaper);
      break;
    case PanelButton::Print:
      g.Frame(4, 1, 12, 6, kInk, kPaper);
      g.Frame(1, 6, 15, 12, kInk, RGB(200, 200, 200));
      g.Frame(4, 10, 12, 15, kInk, kPaper);
      g.Fill(12, 7, 14, 9, kGreen);
      break;
    case PanelButton::GroupDetail:
      g.Line(1, 15, 15, 15, kInk);
      g.Fill(2, 9, 5, 15, kBlue);
      g.Fill(6, 4, 9, 15, kGreen);
      g.Fill(10, 7, 13, 15, kGold);
      break;
  }
}

TPanelDbg::TPanelDbg() {
  // Each button starts from its default visibility; then the buttons listed below are forced off.
  for (const grid::PanelButtonInfo& b : grid::PanelButtons()) visible_[Index(b.button)] = b.shownByDefault;
  // No window behind these actions yet: a shown button would do nothing.
  for (PanelButton b :
       {PanelButton::Cmz, PanelButton::AutoHeight, PanelButton::Excel, PanelButton::Print, PanelButton::GroupDetail})
    visible_[Index(b)] = false;
  // The layout is computed before any window exists, so ButtonRect and HitButton already work.
  placement_ = grid::PlaceButtons(visible_);
  LivePanels().push_back(this);
}

TPanelDbg::~TPanelDbg() {
  auto& live = LivePanels();
  // Removes this panel from the live list, then clears master_ in every panel that used it as its
  // hint master.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  for (TPanelDbg* p : live)
    if (p->master_ == this) p->master_ = nullptr;
  // The grid is only touched when it still points at this panel; Connect may have moved it to
  // another panel.
  if (grid_ && grid_->ButtonsPanel == this) grid_->ButtonsPanel = nullptr;
}

bool TPanelDbg::Create(HWND parent, int x, int y, int w, int h, int id) {
  if (!CreateWnd(kClassName, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, L"", x, y, w, h, parent,
                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW))
    return false;
  // The DPI is read once the window exists; later changes arrive through DpiChanged.
  dpi_ = win::WindowDpi(Hwnd());
  Place();
  return true;
}

void TPanelDbg::DpiChanged(int newDpi) {
  dpi_ = newDpi;
  Place();
}

void TPanelDbg::SetButtonVisible(PanelButton b, bool on) {
  // An unchanged flag returns early, with no relayout or repaint.
  if (visible_[Index(b)] == on) return;
  visible_[Index(b)] = on;
  Place();
}

// Panels that use this one as master copied its hints when SetMasterHintPanel ran, so they do not
// see this change.
void TPanelDbg::SetButtonHint(PanelButton b, const std::wstring& hint) { hints_[Index(b)] = hint; }

void TPanelDbg::SetAutosizePanel(bool on) {
  autosize_ = on;
  Place();
}

void TPanelDbg::SetMasterHintPanel(TPanelDbg* master) {
  // A panel named as its own master counts as having none. A real master's hints are copied once,
  // at this call.
  master_ = master == this ? nullptr : master;
  if (!master_) return;
  hints_ = master_->hints_;
}

RECT TPanelDbg::ButtonRect(PanelButton b) const {
  const int x = placement_.x[Index(b)];
  // Hidden buttons get an empty rectangle.
  if (x == grid::kPanelHiddenX) return RECT{};
  // Centres the button vertically: half the spare panel height, scaled to the DPI.
  const int top = win::ScaleToDpi((grid::kPanelHeight - grid::kPanelButtonSize) / 2, dpi_);
  const int left = win::ScaleToDpi(x, dpi_);
  return RECT{left, top, left + win::ScaleToDpi(grid::kPanelButtonSize, dpi_),
              top + win::ScaleToDpi(grid::kPanelButtonSize, dpi_)};
}

void TPanelDbg::Place() {
  placement_ = grid::PlaceButtons(visible_);
  if (!Hwnd()) return;
  // Autosize sets only the width to the scaled layout width, keeping the current height.
  if (autosize_) {
    RECT r{};
    ::GetWindowRect(Hwnd(), &r);
    ::SetWindowPos(Hwnd(), nullptr, 0, 0, win::ScaleToDpi(placement_.width, dpi_), r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

// An index of -1 means the mouse is over no button.
void TPanelDbg::SetHot(int index) {
  if (index == hot_) return;
  hot_ = index;
  ::InvalidateRect(Hwnd(), nullptr, FALSE);
  // A pointer into hints_. The tracking lambda reads through it, so it shows the text as it is
  // when the hint is displayed.
  const std::wstring* hint = index >= 0 ? &hints_[static_cast<std::size_t>(index)] : nullptr;
  // The form's status line, then the program's hint window, button by button.
  if (win::Form* form = FormOf(Hwnd()); form && hint) form->ShowHint(*hint);
  // With ActiveShowHint off, hints always show. Otherwise the grid's ButtonsShowHint decides, and
  // with no grid connected no hint window appears.
  const bool shown = !ActiveShowHint || (grid_ && grid_->QVAddOn.Advanced.ButtonsShowHint);
  // A blank hint, or leaving all buttons, dismisses the hint window.
  if (hint && shown && !IsBlank(*hint))
    win::TrackHint(Hwnd(), hint, [hint] { return *hint; });
  else
    win::LeaveHint(Hwnd());
}

void TPanelDbg::Connect(TdxDBGridQV* grid) {
  // Detaches from the previous grid before taking the new one.
  if (grid_ && grid_->ButtonsPanel == this) grid_->ButtonsPanel = nullptr;
  grid_ = grid;
  // Every button stays disabled until RefreshStates runs against the new grid.
  enabled_.fill(false);
  if (grid_) {
    // The grid's previous panel loses its grid, so only one panel stays connected to a grid.
    if (grid_->ButtonsPanel && grid_->ButtonsPanel != this) grid_->ButtonsPanel->grid_ = nullptr;
    grid_->ButtonsPanel = this;
    LocalizeGridTexts(grid_->QVAddOn.TextesEtMessages);
    const grid::QVTextes& texts = grid_->QVAddOn.TextesEtMessages;
    for (const grid::PanelButtonInfo& b : grid::PanelButtons()) {
      std::wstring& hint = hints_[Index(b.button)];
      // Only empty hints get the grid's default text, so hints set with SetButtonHint or copied
      // from a master are kept. Doubled quotes are then collapsed: "it''s" becomes "it's".
      if (hint.empty()) hint = texts.HintOfAction(b.action);
      hint = ReplaceAllOf(hint, L"''", L"'", false);
    }
  }
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

// Gathers what ButtonStates needs. Without a grid every field keeps its default, and without a
// tree only the layout and option fields are filled.
grid::PanelFacts TPanelDbg::Facts() const {
  grid::PanelFacts f;
  if (!grid_) return f;
  const grid::GridTree* tree = grid_->Tree();
  const grid::GridLayout& l = grid_->Layout();
  const grid::QVAdvanced& adv = grid_->QVAddOn.Advanced;
  f.ready = grid_->Ready();
  f.multiSelect = l.Options.MultiSelect;
  // True only when the filter text is blank and the filter itself is empty.
  f.filterTextBlank = IsBlank(l.Filter.Text) && l.Filter.Empty();
  f.summaryGroupOnTop = grid_->QVAddOn.Groupes.SummaryGroupOnTop;
  f.selectNodeOnF3 = adv.SelectNodeOnF3;
  f.selectDetailNodesOnCtrlF3 = adv.SelectDetailNodesOnCTRLF3;
  if (!tree) return f;
  f.hasGroups = tree->GroupCount() > 0;
  f.selectedCount = tree->SelectedRowCount() + tree->SelectedGroupCount();
  // Becomes -1 when no rows are visible.
  f.lastRowIndex = tree->VisibleCount() - 1;
  const int focused = grid_->FocusedNode();
  // A focus index outside the visible rows leaves the focus fields at their defaults.
  if (focused >= 0 && focused < tree->VisibleCount()) {
    const grid::VisibleRow e = tree->Entry(focused);
    f.focusedSelected = tree->IsSelected(focused);
    f.focusedLevel = e.Level;
    if (e.Kind == grid::NodeKind::Record) {
      f.focus = grid::FocusKind::Data;
    } else if (e.Kind == grid::NodeKind::Group) {
      f.focus = grid::FocusKind::Group;
      // Stops at the first summary found: the break ends the inner loop, and the outer condition
      // checks groupHasSummary.
      for (int s = 0; s < static_cast<int>(l.SummaryGroups.size()) && !f.groupHasSummary; ++s)
        for (int item = 0; item < static_cast<int>(l.SummaryGroups[static_cast<size_t>(s)].Items.size()); ++item)
          if (tree->Summary(focused, s, item)) {
            f.groupHasSummary = true;
            break;
          }
    }
  }
  return f;
}

void TPanelDbg::RefreshStates() {
  if (!grid_) return;
  // A button repaints only when its state changed, it is visible and the window exists. enabled_
  // is still updated for hidden buttons.
  const grid::PanelStates states = grid::ButtonStates(Facts());
  for (std::size_t i = 0; i < grid::kPanelButtonCount; ++i) {
    if (enabled_[i] == states[i]) continue;
    enabled_[i] = states[i];
    if (!visible_[i] || !Hwnd()) continue;
    const RECT r = ButtonRect(static_cast<PanelButton>(i));
    ::InvalidateRect(Hwnd(), &r, TRUE);
  }
}

int TPanelDbg::HitButton(int x, int y) const {
  const POINT pt{x, y};
  for (std::size_t i = 0; i < grid::kPanelButtonCount; ++i) {
    if (!visible_[i]) continue;
    const RECT r = ButtonRect(static_cast<PanelButton>(i));
    if (::PtInRect(&r, pt)) return static_cast<int>(i);
  }
  return -1;
}

void TPanelDbg::PaintButton(HDC dc, std::size_t i) {
  const RECT r = ButtonRect(static_cast<PanelButton>(i));
  const bool on = enabled_[i];
  // Only an enabled hot button gets an edge, drawn sunken while it is also pressed.
  if (on && static_cast<int>(i) == hot_) {
    RECT edge = r;
    ::DrawEdge(dc, &edge, static_cast<int>(i) == pressed_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
  const int glyph = win::ScaleToDpi(kGlyph, dpi_);
  // While the button is pressed and the mouse is still over it, the glyph moves one pixel right
  // and down.
  const int shift = on && static_cast<int>(i) == pressed_ && pressed_ == hot_ ? 1 : 0;
  // Centres the glyph: a 22-pixel button with a 16-pixel glyph gives an offset of 3.
  const int x = r.left + (r.right - r.left - glyph) / 2 + shift, y = r.top + (r.bottom - r.top - glyph) / 2 + shift;
  DrawPanelGlyph(dc, static_cast<PanelButton>(i), x, y, glyph, on);
}

void TPanelDbg::Paint(HDC dc) {
  RECT client{};
  ::GetClientRect(Hwnd(), &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  RECT edge = client;
  ::DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  for (std::size_t i = 0; i < grid::kPanelButtonCount; ++i)
    if (visible_[i]) PaintButton(dc, i);
}

// The hooks receive the upper-case name, while ActionOfButton gets the name as passed.
bool TPanelDbg::Dispatch(const std::wstring& buttonName) {
  std::wstring upper = buttonName;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(::towupper(c)); });
  if (grid_ && grid_->ButtonGestionBeforeAction) {
    bool allow = true;
    grid_->ButtonGestionBeforeAction(upper, allow);
    // A veto returns false without performing the action and without calling the after-hook.
    if (!allow) return false;
  }
  const bool done = Perform(grid::ActionOfButton(buttonName));
  // The after-hook runs whether or not Perform succeeded.
  if (grid_ && grid_->ButtonGestionAfterAction) grid_->ButtonGestionAfterAction(upper);
  return done;
}

namespace {

// What a layout change, an undo or a load leaves open.
void ApplyLevelRule(TdxDBGridQV& g, grid::TStateClearFilter rule) {
  grid::GridTree* t = g.Tree();
  if (!t || !g.Ready() || t->GroupCount() == 0) return;
  switch (rule) {
    case grid::TStateClearFilter::ToutExpand: g.ExpandToLevel(t->GroupCount()); break;
    case grid::TStateClearFilter::ToutCollapse: g.ExpandToLevel(0); break;
    case grid::TStateClearFilter::DernierGroupe: g.ExpandToLevel(std::max(0, t->GroupCount() - 1)); break;
    case grid::TStateClearFilter::NeRienFaire: {
      const int focused = g.FocusedNode();
      if (focused < 0) return;
      if (t->Entry(focused).Kind != grid::NodeKind::Group) return;
      t->Expand(focused, true);
      g.TreeChanged();
      const int first = t->NextDataRow(focused);
      if (first >= 0) g.SetFocusedNode(first);
      break;
    }
  }
}

}  // namespace

// Actions are compared exactly and case-sensitively against upper-case names, and an unknown
// action returns false. The return value tells whether the action ran.
bool TPanelDbg::Perform(std::wstring_view action) {
  if (!grid_ || action.empty()) return false;
  TdxDBGridQV& g = *grid_;
  grid::GridTree* tree = g.Tree();
  const grid::QVAdvanced& adv = g.QVAddOn.Advanced;
  const bool multi = g.Layout().Options.MultiSelect;
  win::Form* owner = FormOf(Hwnd());
  // Copies the layout, flips one option through the pointer to a member, and applies the whole
  // layout again.
  auto toggle = [&g](bool grid::GridOptions::*option) {
    grid::GridLayout l = g.Layout();
    l.Options.*option = !(l.Options.*option);
    g.ApplyLayout(l);
    return true;
  };
  // Presses F3 with the given modifiers and lets the grid's key handling change the selection. It
  // always returns true, so it can be the last term of an && chain.
  auto key = [&g](bool ctrl, bool shift, bool alt) {
    g.PressKey({grid::vk::F3, ctrl, shift, alt});
    return true;
  };
  if (action == L"SOVECMZ") return owner && SaveCustomLayout(*owner, g);
  if (action == L"CMZ") return false;  // the configuration expert has no window yet
  if (action == L"AUTOWIDTH") {
    g.FitColumnWidths();
    return true;
  }
  // Each selection action needs multi-select and a focused node, and && sends the key only when
  // the earlier tests pass. The keys are Shift+F3 to deselect a node, F3 to select one, Ctrl+F3 to
  // select a group's details and Alt+F3 to deselect them.
  if (action == L"DESELNODE")
    return multi && g.IsDataRowFocused() && tree->IsSelected(g.FocusedNode()) && key(false, true, false);
  if (action == L"DESELDETAILOFGROUP") return multi && g.FocusedNode() >= 0 && key(false, false, true);
  if (action == L"SELDETAILOFGROUP") return multi && g.FocusedNode() >= 0 && key(true, false, false);
  if (action == L"SELNODE")
    return multi && g.IsDataRowFocused() && !tree->IsSelected(g.FocusedNode()) && key(false, false, false);
  if (action == L"SELECTALL") {
    if (!g.Ready() || !multi) return false;
    g.BeginUpdate();
    {
      // EndUpdate runs at the end of the block on every exit path.
      const auto end = ScopeExit([&g] { g.EndUpdate(); });
      for (int i = 0; i < tree->VisibleCount(); ++i) {
        const grid::VisibleRow e = tree->Entry(i);
        // Data rows are selected directly and top-level groups through SelectGroupRecords; group
        // rows below level 0 are left alone.
        if (e.Kind == grid::NodeKind::Record)
          tree->Select(i, true);
        else if (e.Kind == grid::NodeKind::Group && e.Level == 0)
          tree->SelectGroupRecords(i, true);
      }
    }
    // The grid is told about the change only after EndUpdate.
    g.TreeChanged();
    if (g.OnSelectionChanged) g.OnSelectionChanged();
    return true;
  }
  if (action == L"NOSUMGROUP") {
    g.QVAddOn.Groupes.SummaryGroupOnTop = !g.QVAddOn.Groupes.SummaryGroupOnTop;
    g.AddOnChanged();
    return true;
  }
  if (action == L"SHOWFOOTERROW") {
    g.SetShowRowFooter(!g.ShowRowFooter());
    return true;
  }
  if (action == L"SHOWFOOTER") return toggle(&grid::GridOptions::ShowFooter);
  if (action == L"SHOWPREVIEW") return toggle(&grid::GridOptions::ShowPreview);
  if (action == L"GROUPPANEL") return toggle(&grid::GridOptions::ShowGroupPanel);
  if (action == L"EXPANDLEVEL") {
    g.ExpandOneLevel();
    return true;
  }
  if (action == L"COLLAPSELEVEL") {
    g.CollapseOneLevel();
    return true;
  }
  if (action == L"EXPAND" || action == L"COLLAPSE") {
    if (!tree || tree->GroupCount() == 0) return false;
    g.ExpandToLevel(action == L"EXPAND" ? tree->GroupCount() : 0);
    return true;
  }
  if (action == L"LOADCUSTOMCONFIG") {
    if (!owner || !LoadCustomLayout(*owner, g)) return false;
    ApplyLevelRule(g, adv.LoadCustomExitLevel);
    return true;
  }
  if (action == L"CLEARFILTER") {
    if (IsBlank(g.Layout().Filter.Text) && g.Layout().Filter.Empty()) return false;
    g.ClearFilter();
    return true;
  }
  if (action == L"UNDO") {
    if (!tree) return false;
    // The wait cursor is restored by the scope guard on every return path.
    const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    const auto cursor = ScopeExit([previous] { ::SetCursor(previous); });
    g.BeginUpdate();
    {
      const auto end = ScopeExit([&g] { g.EndUpdate(); });
      // Reapplies the design layout inside one update.
      g.ApplyLayout(g.DesignLayout());
    }
    ApplyLevelRule(g, adv.UndoExitLevel);
    return true;
  }
  if (action == L"CLEARSELECTION") {
    if (!tree) return false;
    tree->ClearSelection();
    g.TreeChanged();
    if (g.OnSelectionChanged) g.OnSelectionChanged();
    return true;
  }
  if (action == L"REFRESH") {
    if (!tree) return false;
    g.BeginUpdate();
    {
      const auto end = ScopeExit([&g] { g.EndUpdate(); });
      // The selection is cleared before the rebuild.
      tree->ClearSelection();
      // The table lives in memory: reading it again is the tree's rebuild.
      tree->Rebuild();
    }
    g.TreeChanged();
    ApplyLevelRule(g, adv.CmzExitLevel);
    if (adv.AfterLastColumnGoToTop) g.GoFirstRow();
    return true;
  }
  // EXCEL, PRINT, GROUPDETAIL and AUTOHEIGHT: their windows and the grid's
  // automatic row height are not there yet; their buttons stay hidden.
  return false;
}

LRESULT TPanelDbg::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Painting goes entirely to a memory bitmap and is copied to the screen in one BitBlt, so the
    // background is never erased separately.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      win::PaintDC pdc(Hwnd());
      RECT client{};
      ::GetClientRect(Hwnd(), &client);
      win::UniqueMemoryDC mem(::CreateCompatibleDC(pdc.get()));
      // The bitmap is at least 1 by 1, so a zero-sized client area still gets a bitmap.
      win::UniqueBitmap bmp(
          ::CreateCompatibleBitmap(pdc.get(), std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)));
      {
        win::SelectObjectScope sel(mem.get(), bmp.get());
        Paint(mem.get());
        ::BitBlt(pdc.get(), 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      const int hit = HitButton(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // Leave tracking is requested once each time the mouse enters; WM_MOUSELEAVE clears
      // tracking_ so the next move requests it again.
      if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, Hwnd(), 0};
        tracking_ = ::TrackMouseEvent(&tme) != FALSE;
      }
      SetHot(hit);
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking_ = false;
      SetHot(-1);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int hit = HitButton(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      // Clicks on empty space or on a disabled button are ignored. A double-click counts as a
      // press, so quick repeated clicks still act.
      if (hit < 0 || !enabled_[static_cast<std::size_t>(hit)]) return 0;
      // Hot is set along with pressed so the sunken look shows at once.
      pressed_ = hot_ = hit;
      ::SetCapture(Hwnd());
      ::InvalidateRect(Hwnd(), nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      const int pressed = pressed_;
      pressed_ = -1;
      if (::GetCapture() == Hwnd()) ::ReleaseCapture();
      ::InvalidateRect(Hwnd(), nullptr, FALSE);
      // Click fires only when the release lands on the pressed button and that button is still
      // enabled.
      if (pressed >= 0 && HitButton(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) == pressed &&
          enabled_[static_cast<std::size_t>(pressed)])
        Click(static_cast<PanelButton>(pressed));
      return 0;
    }
    // Losing the capture cancels the press, and the message still reaches DefaultProc.
    case WM_CAPTURECHANGED: pressed_ = -1; break;
    // Drops the hints tied to this window before it is destroyed.
    case WM_DESTROY: win::DropHintsWithin(Hwnd()); break;
    default: break;
  }
  (void)wp;
  return DefaultProc(msg, wp, lp);
}

// ------------------------------------------------------------- kind entry

namespace {

std::unique_ptr<win::Window> MakePanel(HWND parent, int x, int y, int w, int h, int id) {
  auto panel = std::make_unique<TPanelDbg>();
  // A failed Create returns null, and the unique_ptr frees the panel.
  if (!panel->Create(parent, x, y, w, h, id)) return nullptr;
  return panel;
}

}  // namespace

void RegisterButtonPanelKind() {
  // The function-local static runs its initializer only once, so repeated calls register the kind
  // a single time.
  static const bool once = [] {
    win::KindInfo k{};
    k.kind = win::Kind::ButtonPanel;
    k.make = &MakePanel;
    win::RegisterKind(k);
    return true;
  }();
  (void)once;
}

}  // namespace vexa
