/*
 * Describes every built-in control kind as one KindInfo entry. Each entry holds a window-class
 * function, style functions, hooks run at set-up, layout and DPI changes, a table from
 * notification codes to Control events, and ItemOps or ValueOps that read and set items and values
 * through window messages. KindTable::Info finds an entry by the kind's numeric value, checks that
 * the table is in order, and looks up kinds after ListView in the Late() slots that RegisterKind
 * fills. Panels, tab sheets and radio groups share ContainerWindow, which forwards their
 * children's notifications to the root form. Page controls keep pages_, pageVisible_ and
 * activePage_ in step, and RebuildTabs turns them into tab items.
 */
#include "win/ControlKinds.h"

#include <array>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "win/CommandBar.h"
#include "win/Dpi.h"
#include "win/Form.h"
#include "win/ImageView.h"
#include "win/ThumbStrip.h"

namespace vexa::win {

namespace {

// The class that ContainerWindow::ClassName registers and returns, shared by panels, tab sheets
// and radio groups.
constexpr wchar_t kContainerClass[] = L"TVexaContainer";

// Climbs to the top-level window and maps it back to its Window object. The result is nullptr when
// that root has no Window or is not a Form.
Form* FormOf(HWND hwnd) { return dynamic_cast<Form*>(Window::FromHwnd(::GetAncestor(hwnd, GA_ROOT))); }

// WS_TABSTOP unless the design sets kfNoTab.
DWORD Tab(unsigned flags) { return (flags & kfNoTab) ? 0 : WS_TABSTOP; }
// Extended-style functions with the signature of KindInfo::exStyle, so that a table entry can
// point at them.
DWORD NoEx(unsigned) { return 0; }
DWORD ClientEdge(unsigned) { return WS_EX_CLIENTEDGE; }
DWORD EdgeUnlessNoBorder(unsigned flags) { return (flags & kfNoBorder) ? 0 : WS_EX_CLIENTEDGE; }

// Turns a constant string into a function with the signature of KindInfo::windowClass, with one
// instantiation per string.
template <const wchar_t* Name>
const wchar_t* ClassOf() {
  return Name;
}
// These arrays have static storage so that they can be template arguments of ClassOf.
constexpr wchar_t kButton[] = L"BUTTON", kStatic[] = L"STATIC", kEdit[] = L"EDIT";

// Creates a custom kind through its own Create. If Create fails, the unique_ptr destroys the
// object and nullptr is returned.
template <typename T>
std::unique_ptr<Window> Make(HWND parent, int x, int y, int w, int h, int id) {
  auto control = std::make_unique<T>();
  if (!control->Create(parent, x, y, w, h, id)) return nullptr;
  return control;
}

// The messages that read and set the items of a combo box or a list box.
struct ListMessages {
  // Fields in the order of the aggregate initialisers below: count, current selection, set
  // selection, clear, add, text length, text.
  UINT count, getSel, setSel, reset, add, textLen, text;
};
// Used as template arguments, so that one set of Msg* bodies in KindTable serves both combo boxes
// and list boxes.
constexpr ListMessages kComboMessages{CB_GETCOUNT,  CB_GETCURSEL,    CB_SETCURSEL, CB_RESETCONTENT,
                                      CB_ADDSTRING, CB_GETLBTEXTLEN, CB_GETLBTEXT};
constexpr ListMessages kListBoxMessages{LB_GETCOUNT,  LB_GETCURSEL,  LB_SETCURSEL, LB_RESETCONTENT,
                                        LB_ADDSTRING, LB_GETTEXTLEN, LB_GETTEXT};

// Each entry pairs a WM_COMMAND notification code with the Control event it raises.
const CommandEvent kButtonCommands[] = {
    {BN_CLICKED, &Control::OnClick}, {BN_SETFOCUS, &Control::OnEnter}, {BN_KILLFOCUS, &Control::OnExit}};
// BN_CLICKED appears in two entries, one for OnClick and one for OnChange.
const CommandEvent kRadioCommands[] = {{BN_CLICKED, &Control::OnClick}, {BN_CLICKED, &Control::OnChange}};
const CommandEvent kLabelCommands[] = {{STN_CLICKED, &Control::OnClick}, {STN_DBLCLK, &Control::OnDblClick}};
const CommandEvent kEditCommands[] = {
    {EN_CHANGE, &Control::OnChange}, {EN_SETFOCUS, &Control::OnEnter}, {EN_KILLFOCUS, &Control::OnExit}};
const CommandEvent kComboCommands[] = {{CBN_SELCHANGE, &Control::OnChange},
                                       {CBN_EDITCHANGE, &Control::OnChange},
                                       {CBN_SETFOCUS, &Control::OnEnter},
                                       {CBN_KILLFOCUS, &Control::OnExit}};
const CommandEvent kListBoxCommands[] = {{LBN_SELCHANGE, &Control::OnChange},
                                         {LBN_DBLCLK, &Control::OnDblClick},
                                         {LBN_SETFOCUS, &Control::OnEnter},
                                         {LBN_KILLFOCUS, &Control::OnExit}};

}  // namespace

// Panels, tab sheets and radio groups: they paint their background and hand
// every notification of their children to the form.
class ContainerWindow {
 public:
  // Registers the class on the first call only. The static flag is set after RegisterClassExW, so
  // later calls just return the name.
  static const wchar_t* ClassName() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      // CS_DBLCLKS lets the container receive double-click messages.
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = &Proc;
      wc.hInstance = AppInstance();
      wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = kContainerClass;
      ::RegisterClassExW(&wc);
      registered = true;
    }
    return kContainerClass;
  }

 private:
  // The procedure is noexcept. Handle runs inside Firewall, which is given 0 as its LRESULT
  // default.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return Firewall<LRESULT>(0, [&]() -> LRESULT { return Handle(hwnd, msg, wp, lp); });
  }

  static LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // With no form at the root, every message gets default handling.
    Form* form = FormOf(hwnd);
    if (!form) return ::DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_COMMAND:
      case WM_NOTIFY:
      case WM_DRAWITEM:
      case WM_HSCROLL:
      case WM_VSCROLL:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      // Child notifications and colour requests are passed on to the form's window. The form thus
      // handles controls inside panels like its own, and its reply (a brush, for example) goes
      // back to the child.
      case WM_CTLCOLORBTN: return ::SendMessageW(form->Hwnd(), msg, wp, lp);
      // A resized container has the form lay out the children it holds.
      case WM_SIZE: form->LayoutChildren(hwnd); return 0;
      case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        Control* self = form->ControlOf(hwnd);
        // Brush order: the container's own colour, then the form's colour, then the system button
        // face.
        HBRUSH brush = self && self->hasColor_ ? self->brush_.get()
                       : form->hasColor_       ? form->brush_.get()
                                               : ::GetSysColorBrush(COLOR_BTNFACE);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
        // Panels with kfBevel get a raised inner edge drawn over the filled background.
        if (self && (self->flags_ & kfBevel)) ::DrawEdge(reinterpret_cast<HDC>(wp), &rc, BDR_RAISEDINNER, BF_RECT);
        // Returning 1 tells Windows that the background is already erased.
        return 1;
      }
      case WM_LBUTTONUP: {
        Control* self = form->ControlOf(hwnd);
        // A click on the container's own background, not on a child, raises OnClick.
        if (self && self->OnClick) self->OnClick();
        return 0;
      }
      default: return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
  }
};

// What the kinds do with a control's and its form's own state.
struct KindTable {
  // Kinds after the built-in ones, in the order of Kind.
  static std::array<std::optional<KindInfo>, 2>& Late() {
    // One slot per kind after ListView, in enum order: Grid in slot 0, ButtonPanel in slot 1.
    // Empty until RegisterKind fills it.
    static std::array<std::optional<KindInfo>, 2> late;
    return late;
  }
  // ------------------------------------------------ combo and list boxes
  template <const ListMessages& M>
  static int MsgCount(const Control& c) {
    // Item count through the kind's count message (CB_GETCOUNT or LB_GETCOUNT).
    return static_cast<int>(::SendMessageW(c.hwnd_, M.count, 0, 0));
  }
  template <const ListMessages& M>
  static int MsgIndex(const Control& c) {
    // Returns -1 when nothing is selected, since the GETCURSEL messages then return CB_ERR or
    // LB_ERR.
    return static_cast<int>(::SendMessageW(c.hwnd_, M.getSel, 0, 0));
  }
  // An index of -1 clears the selection.
  template <const ListMessages& M>
  static void MsgSetIndex(Control& c, int index) {
    ::SendMessageW(c.hwnd_, M.setSel, static_cast<WPARAM>(index), 0);
  }
  // Clears all items, then adds them one by one in the given order.
  template <const ListMessages& M>
  static void MsgSetItems(Control& c, const std::vector<std::wstring>& items) {
    ::SendMessageW(c.hwnd_, M.reset, 0, 0);
    for (auto& s : items) ::SendMessageW(c.hwnd_, M.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
  template <const ListMessages& M>
  static std::vector<std::wstring> MsgItems(const Control& c) {
    std::vector<std::wstring> out;
    // Reads every item by index, from 0 to the count.
    const int n = MsgCount<M>(c);
    for (int i = 0; i < n; ++i) {
      const int len = static_cast<int>(::SendMessageW(c.hwnd_, M.textLen, static_cast<WPARAM>(i), 0));
      // One extra character holds the terminator, and an error length (negative) counts as 0.
      // Example: len 5 gives a 6-character buffer, which the resize below trims back to 5.
      std::wstring s(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
      ::SendMessageW(c.hwnd_, M.text, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
      s.resize(static_cast<size_t>(len > 0 ? len : 0));
      out.push_back(s);
    }
    return out;
  }
  template <const ListMessages& M>
  static constexpr ItemOps kMsgItems{&MsgCount<M>, &MsgIndex<M>, &MsgSetIndex<M>, &MsgSetItems<M>, &MsgItems<M>};

  // ------------------------------------------------ list views
  static int ListCount(const Control& c) { return ListView_GetItemCount(c.hwnd_); }
  // Searches from -1, so the first selected row is found; -1 when there is none.
  static int ListIndex(const Control& c) { return ListView_GetNextItem(c.hwnd_, -1, LVNI_SELECTED); }
  static void ListSetIndex(Control& c, int index) {
    // Clears selection and focus on every row (-1) first. An index outside 0..count-1 therefore
    // leaves the list with no selected row.
    ListView_SetItemState(c.hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (index >= 0 && index < ListView_GetItemCount(c.hwnd_)) {
      ListView_SetItemState(c.hwnd_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      ListView_EnsureVisible(c.hwnd_, index, FALSE);
    }
  }
  static void ListSetItems(Control& c, const std::vector<std::wstring>& items) {
    // A list without columns gets one as wide as itself.
    if (!ListView_GetColumnWidth(c.hwnd_, 0)) {
      RECT client{};
      ::GetClientRect(c.hwnd_, &client);
      LVCOLUMNW col{};
      col.mask = LVCF_WIDTH;
      // Leaves room for a vertical scroll bar at the form's DPI. Example: a 300-pixel client area
      // with a 17-pixel scroll bar gives a 283-pixel column.
      col.cx = client.right - SystemMetricForDpi(SM_CXVSCROLL, c.form_->Dpi());
      ListView_InsertColumn(c.hwnd_, 0, &col);
    }
    // Each item becomes a one-cell row for SetRows.
    std::vector<std::vector<std::wstring>> rows;
    for (const auto& item : items) rows.push_back({item});
    c.SetRows(rows);
  }
  static std::vector<std::wstring> ListItems(const Control& c) {
    std::vector<std::wstring> out;
    // Only the first column's text counts as the item.
    for (int i = 0, n = ListCount(c); i < n; ++i) out.push_back(c.CellText(i, 0));
    return out;
  }
  static constexpr ItemOps kListViewItems{&ListCount, &ListIndex, &ListSetIndex, &ListSetItems, &ListItems};

  static void ListViewSetUp(Form&, Control& c, const ControlDesign& d) {
    // Whole-row selection, double buffering, and a check box per row when the design sets
    // kfCheckBoxes.
    ListView_SetExtendedListViewStyle(
        c.hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | ((d.flags & kfCheckBoxes) ? LVS_EX_CHECKBOXES : 0));
  }

  // Rescales every column width by newDpi/oldDpi with MulDiv rounding. Example: 100 pixels moving
  // from 96 to 144 DPI becomes 150.
  static void ListViewDpiChanged(Form& form, Control& c, int oldDpi) {
    const int columns = Header_GetItemCount(ListView_GetHeader(c.hwnd_));
    for (int i = 0; i < columns; ++i)
      ListView_SetColumnWidth(c.hwnd_, i, ::MulDiv(ListView_GetColumnWidth(c.hwnd_, i), form.Dpi(), oldDpi));
  }

  static LRESULT ListViewNotify(Form& form, Control& c, const NMHDR& nm) {
    if (nm.code == LVN_ITEMCHANGED) {
      const auto& lv = reinterpret_cast<const NMLISTVIEW&>(nm);
      // The state bits that this change flipped.
      const UINT changed = lv.uNewState ^ lv.uOldState;
      // A new current row or a check box. A row left behind says nothing by
      // itself: once the change is over, a list left with no row reports it.
      const bool userChange = (lv.uChanged & LVIF_STATE) && !c.inOwnChange_;
      // The row gained the selection; on the next line, the row lost it.
      const bool selected = (changed & LVIS_SELECTED) && (lv.uNewState & LVIS_SELECTED);
      const bool left = (changed & LVIS_SELECTED) && !(lv.uNewState & LVIS_SELECTED);
      // A check-box toggle shows up as a change in the state-image bits.
      if (userChange && (selected || (changed & LVIS_STATEIMAGEMASK)) && c.OnChange) c.OnChange();
      // Posted rather than sent, so it runs after the current burst of LVN_ITEMCHANGED. Example:
      // moving from row 2 to row 5 first deselects row 2, but by the time the message is handled
      // row 5 is selected, and ListLeft stays silent.
      if (userChange && left) ::PostMessageW(form.Hwnd(), ListLeftMessage(), 0, reinterpret_cast<LPARAM>(c.hwnd_));
    } else if (nm.code == NM_DBLCLK) {
      // iItem is negative for a double-click on empty space, which raises nothing.
      if (c.OnDblClick && reinterpret_cast<const NMITEMACTIVATE&>(nm).iItem >= 0) c.OnDblClick();
    } else if (nm.code == NM_CUSTOMDRAW && (c.flags_ & kfBoldSelection)) {
      const auto& cd = reinterpret_cast<const NMLVCUSTOMDRAW&>(nm);
      // Asks for one notification per item.
      if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
          ListView_GetItemState(c.hwnd_, static_cast<int>(cd.nmcd.dwItemSpec), LVIS_SELECTED)) {
        ::SelectObject(cd.nmcd.hdc, form.boldFont_.get());
        return CDRF_NEWFONT;
      }
      return CDRF_DODEFAULT;
    }
    return 0;
  }

  // Reached through ListRowLeft. Raises OnChange only if no row is selected when it runs.
  static void ListLeft(Control& c) {
    if (ListView_GetSelectedCount(c.hwnd_) == 0 && c.OnChange) c.OnChange();
  }

  // ------------------------------------------------ radio groups
  static int RadioCount(const Control& c) { return static_cast<int>(c.radios_.size()); }
  // The first checked radio's index, or -1 when none is checked.
  static int RadioIndex(const Control& c) {
    for (size_t i = 0; i < c.radios_.size(); ++i)
      if (::SendMessageW(c.radios_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
    return -1;
  }
  static void RadioSetIndex(Control& c, int index) {
    // Checks only the radio at index. Any index outside the range unchecks them all.
    for (size_t i = 0; i < c.radios_.size(); ++i)
      ::SendMessageW(c.radios_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  static void RadioSetItems(Control& c, const std::vector<std::wstring>& items) {
    Form& form = *c.form_;
    // Each old radio leaves the form's map before it is destroyed, so no handle lookup finds a
    // dead window.
    for (HWND r : c.radios_) {
      form.byHwnd_.erase(r);
      ::DestroyWindow(r);
    }
    c.radios_.clear();
    const int n = static_cast<int>(items.size());
    RECT client{};
    ::GetClientRect(c.hwnd_, &client);
    // The scaled top margin leaves room for the group box caption. Example at 96 DPI: a client
    // height of 100 with 3 items gives step (100-16-6)/3 = 26 and radios at y 16, 42 and 68. With
    // no items, step is 0.
    const int top = form.Scale(16), bottom = form.Scale(6);
    const int step = n ? (client.bottom - top - bottom) / n : 0;
    for (int i = 0; i < n; ++i) {
      // Only the first radio starts a group and takes a tab stop, so Tab enters the group once and
      // the arrow keys move within it.
      const DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
      // Control ids run from 1 to n. A step of 0 or less falls back to a scaled height of 18.
      HWND r = ::CreateWindowExW(0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style, form.Scale(8),
                                 top + i * step, client.right - form.Scale(16), step > 0 ? step : form.Scale(18),
                                 c.hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)), AppInstance(), nullptr);
      ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(c.font_ ? c.font_.get() : form.FormFont()), FALSE);
      // New radios follow the group's disabled state.
      if (!::IsWindowEnabled(c.hwnd_)) ::EnableWindow(r, FALSE);
      c.radios_.push_back(r);
      // Each radio maps to the group control, so the form can find the group from a radio's
      // handle.
      form.byHwnd_[r] = &c;
    }
  }
  static std::vector<std::wstring> RadioItems(const Control& c) {
    std::vector<std::wstring> out;
    for (HWND r : c.radios_) {
      // Each item's text is cut to at most 255 characters.
      wchar_t buf[256];
      ::GetWindowTextW(r, buf, 256);
      out.emplace_back(buf);
    }
    return out;
  }
  static constexpr ItemOps kRadioItems{&RadioCount, &RadioIndex, &RadioSetIndex, &RadioSetItems, &RadioItems};

  static void RadioSetUp(Form& form, Control& c, const ControlDesign& d) {
    // The group box frame covers the whole control, using the size in placed_, and is placed at
    // the container's origin.
    const RECT r = c.placed_;
    HWND frame = ::CreateWindowExW(0, L"BUTTON", d.caption ? d.caption : L"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0,
                                   r.right - r.left, r.bottom - r.top, c.hwnd_, nullptr, AppInstance(), nullptr);
    ::SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(form.font_.get()), FALSE);
    // The frame is also mapped to the group control and kept as its textHwnd_.
    form.byHwnd_[frame] = &c;
    c.textHwnd_ = frame;
  }

  // ------------------------------------------------ values
  static int SpinGet(const Control& c) {
    BOOL failed = FALSE;
    return static_cast<int>(::SendMessageW(c.buddy_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
  }
  // The value goes through the up-down control in buddy_; with UDS_SETBUDDYINT it writes the
  // number into the edit.
  static void SpinSet(Control& c, int v) { ::SendMessageW(c.buddy_, UDM_SETPOS32, 0, v); }
  static void SpinRange(Control& c, int low, int high) {
    ::SendMessageW(c.buddy_, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
  }
  static constexpr ValueOps kSpinValue{&SpinGet, &SpinSet, &SpinRange};

  // The up-down control is a sibling of the edit, under the edit's parent. It stays hidden when
  // the design sets kfHidden and starts with a range of 0 to 100.
  static void SpinSetUp(Form& form, Control& c, const ControlDesign& d) {
    HWND parent = ::GetParent(c.hwnd_);
    c.buddy_ = ::CreateWindowExW(0, UPDOWN_CLASSW, L"",
                                 WS_CHILD | ((d.flags & kfHidden) ? 0 : WS_VISIBLE) | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                     UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                 0, 0, 0, 0, parent, nullptr, AppInstance(), nullptr);
    ::SendMessageW(c.buddy_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(c.hwnd_), 0);
    ::SendMessageW(c.buddy_, UDM_SETRANGE32, 0, 100);
    // The arrows map to the same control as the edit.
    form.byHwnd_[c.buddy_] = &c;
  }
  static void SpinLaidOut(Form&, Control& c) {
    // The arrows stick to the edit's new place.
    ::SendMessageW(c.buddy_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(c.hwnd_), 0);
  }

  static int TrackGet(const Control& c) { return static_cast<int>(::SendMessageW(c.hwnd_, TBM_GETPOS, 0, 0)); }
  // TRUE redraws the bar at its new position.
  static void TrackSet(Control& c, int v) { ::SendMessageW(c.hwnd_, TBM_SETPOS, TRUE, v); }
  // Sets the minimum without a redraw, then the maximum with one, so the bar repaints once.
  static void TrackRange(Control& c, int low, int high) {
    ::SendMessageW(c.hwnd_, TBM_SETRANGEMIN, FALSE, low);
    ::SendMessageW(c.hwnd_, TBM_SETRANGEMAX, TRUE, high);
  }
  static constexpr ValueOps kTrackValue{&TrackGet, &TrackSet, &TrackRange};

  static int ProgressGet(const Control& c) { return static_cast<int>(::SendMessageW(c.hwnd_, PBM_GETPOS, 0, 0)); }
  static void ProgressSet(Control& c, int v) { ::SendMessageW(c.hwnd_, PBM_SETPOS, static_cast<WPARAM>(v), 0); }
  static void ProgressRange(Control& c, int low, int high) {
    ::SendMessageW(c.hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(low), high);
  }
  static constexpr ValueOps kProgressValue{&ProgressGet, &ProgressSet, &ProgressRange};

  // ------------------------------------------------ pages
  static void SizeTabs(Form& form, Control& c) {
    ::SendMessageW(c.hwnd_, TCM_SETITEMSIZE, 0, MAKELPARAM(form.Scale(c.designSize_.cx > 0 ? 100 : 0), form.Scale(30)));
    ::SendMessageW(c.hwnd_, TCM_SETPADDING, 0, MAKELPARAM(form.Scale(12), form.Scale(4)));
  }
  // Sets the tab size and padding at the form's scale. The tab width is scaled 100 only when
  // designSize_ has a positive width.
  static void PageControlSetUp(Form& form, Control& c, const ControlDesign&) { SizeTabs(form, c); }
  // After a DPI change, the tab size is set again and the tabs are rebuilt, which also lays out
  // the pages.
  static void PageControlDpiChanged(Form& form, Control& c, int) {
    SizeTabs(form, c);
    RebuildTabs(form, c);
  }
  // Adds the sheet to its page control's pages as visible, and makes the first sheet the active
  // page. A sheet whose parent is not a page control is left alone.
  static void TabSheetSetUp(Form&, Control& c, const ControlDesign&) {
    Control* pc = c.parent_;
    if (!pc || pc->kind_ != Kind::PageControl) return;
    pc->pages_.push_back(&c);
    pc->pageVisible_.push_back(true);
    if (!pc->activePage_) pc->activePage_ = &c;
  }
  // TabCtrl_AdjustRect with FALSE shrinks the client rectangle to the display area below the tabs.
  // Every page gets that same rectangle.
  static void LayoutPages(Form&, Control& pc) {
    RECT rc;
    ::GetClientRect(pc.hwnd_, &rc);
    TabCtrl_AdjustRect(pc.hwnd_, FALSE, &rc);
    for (Control* p : pc.pages_)
      ::SetWindowPos(p->hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Tab positions differ from page positions because hidden pages get no tab. Example: pages A, B,
  // C with B hidden give tabs A at 0 and C at 1; if C is active, tab 1 is selected.
  static void RebuildTabs(Form& form, Control& pc) {
    TabCtrl_DeleteAllItems(pc.hwnd_);
    int index = 0, active = -1;
    for (size_t i = 0; i < pc.pages_.size(); ++i) {
      Control* p = pc.pages_[i];
      if (!pc.pageVisible_[i]) {
        ::ShowWindow(p->hwnd_, SW_HIDE);
        continue;
      }
      std::wstring text = p->Text();
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text.data();
      // The tab carries its page, so PageControlNotify can map a selection back to a Control.
      item.lParam = reinterpret_cast<LPARAM>(p);
      TabCtrl_InsertItem(pc.hwnd_, index, &item);
      if (p == pc.activePage_) active = index;
      ++index;
    }
    // When the active page is hidden, no tab is selected and the loop below shows no page.
    if (active >= 0) TabCtrl_SetCurSel(pc.hwnd_, active);
    LayoutPages(form, pc);
    for (size_t i = 0; i < pc.pages_.size(); ++i)
      ::ShowWindow(pc.pages_[i]->hwnd_, pc.pages_[i] == pc.activePage_ && pc.pageVisible_[i] ? SW_SHOWNA : SW_HIDE);
    ::InvalidateRect(pc.hwnd_, nullptr, TRUE);
  }
  // Only TCN_SELCHANGE matters. The page stored in the new tab becomes active, and only that page
  // is shown.
  static LRESULT PageControlNotify(Form&, Control& c, const NMHDR& nm) {
    if (nm.code != TCN_SELCHANGE) return 0;
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    if (TabCtrl_GetItem(c.hwnd_, TabCtrl_GetCurSel(c.hwnd_), &item)) {
      c.activePage_ = reinterpret_cast<Control*>(item.lParam);
      for (Control* p : c.pages_) ::ShowWindow(p->hwnd_, p == c.activePage_ ? SW_SHOWNA : SW_HIDE);
    }
    // OnChange is raised on every TCN_SELCHANGE.
    if (c.OnChange) c.OnChange();
    return 0;
  }
  // Draws one tab, since PageControlStyle sets TCS_OWNERDRAWFIXED. The selected tab gets the
  // form's colour when it has one, and the bold font.
  static void DrawTab(Form& form, Control& pc, const DRAWITEMSTRUCT& dis) {
    TCITEMW item{};
    wchar_t text[256] = L"";
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 256;
    // Text is read into a 256-character buffer.
    TabCtrl_GetItem(pc.hwnd_, dis.itemID, &item);
    const bool selected = (dis.itemState & ODS_SELECTED) != 0;
    RECT rc = dis.rcItem;
    ::FillRect(dis.hDC, &rc, form.hasColor_ && selected ? form.brush_.get() : ::GetSysColorBrush(COLOR_BTNFACE));
    ::SetBkMode(dis.hDC, TRANSPARENT);
    ::SetTextColor(dis.hDC, ::GetSysColor(COLOR_BTNTEXT));
    SelectObjectScope font(dis.hDC, selected ? form.boldFont_.get() : form.font_.get());
    ::DrawTextW(dis.hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

  // ------------------------------------------------ the rest
  static void StatusBarSetUp(Form&, Control& c, const ControlDesign&) {
    // A single part; -1 extends it to the right edge.
    int parts[1] = {-1};
    ::SendMessageW(c.hwnd_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
    ::SendMessageW(c.hwnd_, SB_SETTEXTW, SBT_OWNERDRAW, 0);
  }
  // The owner-drawn status part always shows the form's current hint.
  static void DrawStatus(Form& form, Control&, const DRAWITEMSTRUCT& dis) {
    form.PaintStatusText(dis, form.CurrentHint());
  }
  // A new tree selection raises OnChange.
  static LRESULT TreeNotify(Form&, Control& c, const NMHDR& nm) {
    if (nm.code == TVN_SELCHANGEDW && c.OnChange) c.OnChange();
    return 0;
  }

  // ------------------------------------------------ styles
  static DWORD ButtonStyle(DWORD s, unsigned f) {
    // kfDefault makes the button the default push button.
    return s | Tab(f) | ((f & kfDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  }
  static DWORD LabelStyle(DWORD s, unsigned f) {
    // Alignment order: right, then centre, then word wrap, else a single line with no wrap.
    // SS_NOTIFY lets the static send STN_CLICKED and STN_DBLCLK.
    return s | SS_NOTIFY |
           ((f & kfRightAlign) ? SS_RIGHT
            : (f & kfCentre)   ? SS_CENTER
            : (f & kfWordWrap) ? SS_LEFT
                               : SS_LEFTNOWORDWRAP);
  }
  static DWORD EditStyle(DWORD s, unsigned f) {
    // The edit scrolls sideways and may combine read-only with right or centred alignment.
    return s | Tab(f) | ES_AUTOHSCROLL | ((f & kfReadOnly) ? ES_READONLY : 0) | ((f & kfRightAlign) ? ES_RIGHT : 0) |
           ((f & kfCentre) ? ES_CENTER : 0);
  }
  static DWORD MemoStyle(DWORD s, unsigned f) {
    // ES_WANTRETURN keeps Enter in the memo. kfNoBorder also drops the vertical scroll bar.
    return s | Tab(f) | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ((f & kfNoBorder) ? 0 : WS_VSCROLL) |
           ((f & kfReadOnly) ? ES_READONLY : 0) | ((f & kfCentre) ? ES_CENTER : 0);
  }
  static DWORD CheckBoxStyle(DWORD s, unsigned f) { return s | Tab(f) | BS_AUTOCHECKBOX; }
  static DWORD GroupBoxStyle(DWORD s, unsigned) { return s | BS_GROUPBOX; }
  // WS_CLIPCHILDREN stops the container's background fill from painting over its children.
  static DWORD ContainerStyle(DWORD s, unsigned) { return s | WS_CLIPCHILDREN; }
  // WS_EX_CONTROLPARENT lets Tab navigation go into the container's children.
  static DWORD ContainerEx(unsigned) { return WS_EX_CONTROLPARENT; }
  static DWORD ComboStyle(DWORD s, unsigned f) {
    // kfEditable gives a typed drop-down; otherwise it is a pick-only list.
    return s | Tab(f) | WS_VSCROLL | ((f & kfEditable) ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST);
  }
  // LBS_NOTIFY is needed for the LBN_ codes in kListBoxCommands. LBS_NOINTEGRALHEIGHT keeps the
  // designed height.
  static DWORD ListBoxStyle(DWORD s, unsigned f) { return s | Tab(f) | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT; }
  // ES_NUMBER limits typing to digits.
  static DWORD SpinStyle(DWORD s, unsigned f) { return s | Tab(f) | ES_NUMBER | ES_AUTOHSCROLL; }
  static DWORD TabStopStyle(DWORD s, unsigned f) { return s | Tab(f); }
  static DWORD PageControlStyle(DWORD s, unsigned f) {
    return s | Tab(f) | WS_CLIPCHILDREN | TCS_OWNERDRAWFIXED | ((f & kfTabsBottom) ? TCS_BOTTOM : 0);
  }
  // The size grip is added and WS_CLIPSIBLINGS is removed from the common style.
  static DWORD StatusBarStyle(DWORD s, unsigned) { return (s | SBARS_SIZEGRIP) & ~WS_CLIPSIBLINGS; }
  static DWORD TrackBarStyle(DWORD s, unsigned f) { return s | Tab(f) | TBS_HORZ | TBS_AUTOTICKS; }
  static DWORD PlainStyle(DWORD s, unsigned) { return s; }
  static DWORD ListViewStyle(DWORD s, unsigned f) {
    // Report view with one selected row at most, which stays shown when the list loses focus.
    // kfNoHeader hides the header.
    return s | Tab(f) | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | ((f & kfNoHeader) ? LVS_NOCOLUMNHEADER : 0);
  }
  static DWORD TreeViewStyle(DWORD s, unsigned f) {
    return s | Tab(f) | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
  }

  // Class names are wrapped in functions because KindInfo::windowClass is a function pointer.
  static const wchar_t* Combo() { return WC_COMBOBOXW; }
  static const wchar_t* ListBox() { return WC_LISTBOXW; }
  static const wchar_t* HotKey() { return HOTKEY_CLASSW; }
  static const wchar_t* Tabs() { return WC_TABCONTROLW; }
  static const wchar_t* Status() { return STATUSCLASSNAMEW; }
  static const wchar_t* Track() { return TRACKBAR_CLASSW; }
  static const wchar_t* Progress() { return PROGRESS_CLASSW; }
  static const wchar_t* List() { return WC_LISTVIEWW; }
  static const wchar_t* Tree() { return WC_TREEVIEWW; }

  // Returns the entry for a kind: built-in kinds from a static table, later kinds from Late().
  static const KindInfo& Info(Kind kind) {
    using P = KindInfo::Placement;
    // A system control: its class, styles and set-up.
    auto system = [](Kind kind, const wchar_t* (*cls)(), DWORD (*style)(DWORD, unsigned), DWORD (*ex)(unsigned)) {
      KindInfo k{};
      k.kind = kind;
      k.windowClass = cls;
      k.style = style;
      k.exStyle = ex;
      return k;
    };
    // A custom kind has no window class; make creates its window.
    auto custom = [](Kind kind, std::unique_ptr<Window> (*make)(HWND, int, int, int, int, int)) {
      KindInfo k{};
      k.kind = kind;
      k.make = make;
      return k;
    };
    // Takes a copy of the entry, applies the change and returns it, so the table can be
    // initialised as constants.
    auto with = [](KindInfo k, auto&& change) {
      change(k);
      return k;
    };
    // In the order of Kind, which each entry repeats.
    static const KindInfo table[] = {
        with(system(Kind::Button, &ClassOf<kButton>, &ButtonStyle, &NoEx),
             [](KindInfo& k) { k.commands = kButtonCommands; }),
        with(system(Kind::Label, &ClassOf<kStatic>, &LabelStyle, &NoEx),
             [](KindInfo& k) {
               k.commands = kLabelCommands;
               k.repaintOnText = true;
             }),
        with(system(Kind::Edit, &ClassOf<kEdit>, &EditStyle, &EdgeUnlessNoBorder),
             [](KindInfo& k) {
               k.commands = kEditCommands;
               k.fieldColours = true;
             }),
        with(system(Kind::Memo, &ClassOf<kEdit>, &MemoStyle, &EdgeUnlessNoBorder),
             [](KindInfo& k) {
               k.commands = kEditCommands;
               k.fieldColours = true;
             }),
        with(system(Kind::CheckBox, &ClassOf<kButton>, &CheckBoxStyle, &NoEx),
             [](KindInfo& k) { k.commands = kButtonCommands; }),
        with(system(Kind::RadioGroup, &ContainerWindow::ClassName, &ContainerStyle, &ContainerEx),
             [](KindInfo& k) {
               k.setUp = &RadioSetUp;
               k.commands = kRadioCommands;
               k.items = &kRadioItems;
               k.container = true;
             }),
        with(system(Kind::ComboBox, &Combo, &ComboStyle, &NoEx),
             [](KindInfo& k) {
               k.commands = kComboCommands;
               k.items = &kMsgItems<kComboMessages>;
               k.fieldColours = true;
             }),
        with(system(Kind::ListBox, &ListBox, &ListBoxStyle, &ClientEdge),
             [](KindInfo& k) {
               k.commands = kListBoxCommands;
               k.items = &kMsgItems<kListBoxMessages>;
               k.fieldColours = true;
             }),
        with(system(Kind::SpinEdit, &ClassOf<kEdit>, &SpinStyle, &ClientEdge),
             [](KindInfo& k) {
               k.setUp = &SpinSetUp;
               k.laidOut = &SpinLaidOut;
               k.commands = kEditCommands;  // the edit's EN_CHANGE reports a new value
               k.value = &kSpinValue;
               k.fieldColours = true;
             }),
        with(system(Kind::HotKey, &HotKey, &TabStopStyle, &ClientEdge),
             [](KindInfo& k) { k.commands = kEditCommands; }),
        with(system(Kind::Panel, &ContainerWindow::ClassName, &ContainerStyle, &ContainerEx),
             [](KindInfo& k) { k.container = true; }),
        with(system(Kind::PageControl, &Tabs, &PageControlStyle, &NoEx),
             [](KindInfo& k) {
               k.setUp = &PageControlSetUp;
               k.dpiChanged = &PageControlDpiChanged;
               k.built = &RebuildTabs;
               k.laidOut = &LayoutPages;
               k.notify = &PageControlNotify;
               k.drawItem = &DrawTab;
               k.boldFont = true;
             }),
        with(system(Kind::TabSheet, &ContainerWindow::ClassName, &ContainerStyle, &ContainerEx),
             [](KindInfo& k) {
               k.setUp = &TabSheetSetUp;
               k.placement = P::ByParent;
               k.container = true;
             }),
        with(system(Kind::StatusBar, &Status, &StatusBarStyle, &NoEx),
             [](KindInfo& k) {
               k.setUp = &StatusBarSetUp;
               k.drawItem = &DrawStatus;
               k.placement = P::SizesItself;
             }),
        with(system(Kind::TrackBar, &Track, &TrackBarStyle, &NoEx),
             [](KindInfo& k) {
               k.value = &kTrackValue;
               // WM_HSCROLL and WM_VSCROLL count as value changes.
               k.changeOnScroll = true;
             }),
        with(system(Kind::ProgressBar, &Progress, &PlainStyle, &NoEx), [](KindInfo& k) { k.value = &kProgressValue; }),
        with(system(Kind::TreeView, &Tree, &TreeViewStyle, &ClientEdge), [](KindInfo& k) { k.notify = &TreeNotify; }),
        system(Kind::GroupBox, &ClassOf<kButton>, &GroupBoxStyle, &NoEx),
        custom(Kind::ImageView, &Make<ImageView>),
        custom(Kind::ThumbStrip, &Make<ThumbStrip>),
        custom(Kind::CommandBar, &Make<CommandBar>),
        with(system(Kind::ListView, &List, &ListViewStyle, &ClientEdge),
             [](KindInfo& k) {
               k.setUp = &ListViewSetUp;
               k.dpiChanged = &ListViewDpiChanged;
               k.notify = &ListViewNotify;
               k.items = &kListViewItems;
             }),
    };
    // The entry count must equal the number of kinds up to ListView; the build fails otherwise.
    static_assert(std::size(table) == static_cast<size_t>(Kind::ListView) + 1, "one entry for each built-in kind");
    if (kind > Kind::ListView) {
      const auto& late = Late();
      // Grid maps to slot 0 and ButtonPanel to slot 1.
      const auto& info = late[static_cast<size_t>(kind) - std::size(table)];
      // A kind whose slot RegisterKind never filled.
      if (!info) throw std::logic_error("a control kind whose library did not register it");
      return *info;
    }
    const KindInfo& info = table[static_cast<size_t>(kind)];
    // Each entry names its own kind, so an entry out of place throws here rather than returning
    // the wrong kind.
    if (info.kind != kind) throw std::logic_error("the table of kinds is out of the order of Kind");
    return info;
  }
};

// The lookup that Form and Control use.
const KindInfo& InfoOf(Kind kind) { return KindTable::Info(kind); }

void RegisterKind(const KindInfo& info) {
  // Only kinds after ListView can be registered.
  if (info.kind <= Kind::ListView) throw std::logic_error("a built-in kind cannot be registered again");
  // Stores a copy in the kind's slot. A second registration of the same kind replaces the first.
  KindTable::Late()[static_cast<size_t>(info.kind) - static_cast<size_t>(Kind::ListView) - 1] = info;
}

UINT ListLeftMessage() {
  // Registered on the first call and kept. The same name always yields the same message id within
  // the session.
  static const UINT msg = ::RegisterWindowMessageW(L"VexaForm.ListRowLeft");
  return msg;
}

// Hands the list to ListLeft, which raises OnChange only if no row is still selected.
void ListRowLeft(Control& list) { KindTable::ListLeft(list); }

// Rebuilds the tabs from the pages' visibility and the active page, using the page control's
// owning form.
void ShowPages(Control& pageControl) { KindTable::RebuildTabs(pageControl.Owner(), pageControl); }

}  // namespace vexa::win
