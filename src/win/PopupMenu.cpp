/*
 * Rebuilds a Win32 pop-up menu from the stored MenuItem list on each Popup, tracks it with
 * TrackPopupMenuEx and runs the chosen item's OnClick only after the menu has closed. While the
 * menu is open, the owner window is subclassed. Its WM_MENUSELECT drives OnHighlight, and with a
 * gradient look its WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR are answered here, using fonts and
 * a pattern brush made by PrepareLook. A thread message-filter hook reaches the menu through
 * g_tracking to flip KeepOpen items in place and to pass other menu-loop messages to
 * OnMenuMessage. Each inserted item carries its MenuItem's address as item data and its index plus
 * one as command id.
 */
#include "win/PopupMenu.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/ScopeGuard.h"
#include "win/Window.h"

namespace vexa::win {

namespace {

constexpr int kTextPadY = 4;    // above and below the text
constexpr int kShortCutGap = 24;
constexpr int kRightPad = 8;
constexpr int kSeparatorHeight = 7;

// The sizes below are 96-DPI units, scaled to the owner window's DPI.
int CheckGutter(int dpi) { return SystemMetricForDpi(SM_CXMENUCHECK, dpi) + ScaleToDpi(8, dpi); }

std::wstring ItemText(const MenuItem& item) {
  // The tab lets the system's own drawing right-align the shortcut; owner drawing uses Caption and
  // ShortCut separately instead.
  return item.ShortCut.empty() ? item.Caption : item.Caption + L"\t" + item.ShortCut;
}

// The access key of a caption: the character after a single "&".
wchar_t AccessKey(const std::wstring& caption) {
  // "&&" is a literal ampersand, skipped by the extra ++i: "Save && &Quit" yields 'Q', while "A&"
  // yields 0 because a trailing "&" has nothing after it.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    ++i;
  }
  return 0;
}

wchar_t Upper(wchar_t c) {
  // CharUpperW given a value whose high word is zero treats it as one character and returns that
  // character uppercased, hence the casts both ways.
  return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(c))));
}

UniqueFont MenuFont(bool bold, int dpi) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    // Older size of the structure, as Windows before Vista expects it.
    ncm.cbSize = offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0);
  }
  // For example, an lfHeight of -12 at the system's 96 DPI becomes -12 * 144 / 96 = -18 for an
  // owner at 144 DPI.
  LOGFONTW lf = ncm.lfMenuFont;
  // The system's metrics are at its own DPI; the menu is at its owner's.
  lf.lfHeight = ::MulDiv(lf.lfHeight, dpi, WindowDpi(nullptr));
  if (bold) lf.lfWeight = FW_BOLD;
  return UniqueFont(::CreateFontIndirectW(&lf));
}

// A one-row pattern brush: the gradient, then the end colour.
UniqueBrush GradientBrush(ColorRef from, ColorRef to, int gradientWidth, int totalWidth) {
  // A packed DIB is a header followed directly by the pixels, one DWORD per pixel for a single
  // row, which is the layout CreateDIBPatternBrushPt reads.
  std::vector<BYTE> buf(sizeof(BITMAPINFOHEADER) + sizeof(DWORD) * static_cast<std::size_t>(totalWidth));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(buf.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = totalWidth;
  h->biHeight = 1;
  h->biPlanes = 1;
  h->biBitCount = 32;
  h->biCompression = BI_RGB;
  auto* px = reinterpret_cast<DWORD*>(buf.data() + sizeof(BITMAPINFOHEADER));
  for (int x = 0; x < totalWidth; ++x) {
    // Pixels at or past gradientWidth take the end colour; std::max keeps the blend's denominator
    // at least 1 when gradientWidth is 1 or less.
    const ColorRef c = x >= gradientWidth ? to : BlendColor(from, to, x, std::max(gradientWidth - 1, 1));
    // 32-bit BI_RGB pixels are stored blue, green, red, spare, so red goes in bits 16 to 23.
    px[x] = static_cast<DWORD>(RedOf(c) << 16 | GreenOf(c) << 8 | BlueOf(c));
  }
  return UniqueBrush(::CreateDIBPatternBrushPt(buf.data(), DIB_RGB_COLORS));
}

}  // namespace

MenuItem& PopupMenu::Add(const std::wstring& name, const std::wstring& caption, std::function<void()> onClick) {
  // Only non-empty names must be unique, so unnamed items and separators can be added any number
  // of times.
  if (!name.empty() && Find(name)) throw std::invalid_argument("menu item name already used");
  auto item = std::make_unique<MenuItem>();
  item->Name = name;
  item->Caption = caption;
  item->OnClick = std::move(onClick);
  items_.push_back(std::move(item));
  // Items live behind unique_ptr, so the returned reference and the addresses stored as menu item
  // data stay valid when more items are appended.
  return *items_.back();
}

MenuItem& PopupMenu::AddSeparator(const std::wstring& name) {
  MenuItem& item = Add(name, L"");
  item.Separator = true;
  return item;
}

MenuItem* PopupMenu::Find(const std::wstring& name) const {
  for (const auto& item : items_)
    if (item->Name == name) return item.get();
  return nullptr;
}

MenuItem& PopupMenu::operator[](const std::wstring& name) const {
  MenuItem* item = Find(name);
  if (!item) throw std::out_of_range("no menu item of that name");
  return *item;
}

// Separators are deferred: one is inserted only just before the next visible ordinary item, and
// only once an item has already gone in. The first of a run is kept, so the visible items [sep, A,
// sep, sep, B, sep] come out as A, sep, B.
UniqueMenu PopupMenu::BuildMenu(bool drawn) const {
  UniqueMenu menu(::CreatePopupMenu());
  if (!menu) return menu;
  const UINT ownerDraw = drawn ? MFT_OWNERDRAW : 0;
  const MenuItem* pendingSeparator = nullptr;
  bool any = false;
  // pos counts what was actually inserted and so can lag behind i, since hidden items and dropped
  // separators are skipped; the command id keeps the index instead.
  UINT pos = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const MenuItem& item = *items_[i];
    if (!item.Visible) continue;
    if (item.Separator) {
      if (any && !pendingSeparator) pendingSeparator = &item;
      continue;
    }
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    if (pendingSeparator) {
      mii.fMask = MIIM_FTYPE | MIIM_DATA;
      mii.fType = MFT_SEPARATOR | ownerDraw;
      mii.dwItemData = reinterpret_cast<ULONG_PTR>(pendingSeparator);
      ::InsertMenuItemW(menu.get(), pos++, TRUE, &mii);
      pendingSeparator = nullptr;
    }
    std::wstring text = ItemText(item);
    mii.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_DATA;
    mii.fType = ownerDraw;
    mii.fState = (item.Enabled ? MFS_ENABLED : MFS_DISABLED) | (item.Checked ? MFS_CHECKED : 0u) |
                 (item.Default ? MFS_DEFAULT : 0u);
    // Ids are index plus one because TrackPopupMenuEx returns 0 for no choice; the third item
    // (index 2) gets id 3, and Popup maps it back with chosen - 1.
    mii.wID = static_cast<UINT>(i + 1);
    mii.dwItemData = reinterpret_cast<ULONG_PTR>(&item);
    // text is a local that outlives the InsertMenuItemW call it is read by.
    mii.dwTypeData = text.data();
    ::InsertMenuItemW(menu.get(), pos++, TRUE, &mii);
    any = true;
  }
  return menu;
}

namespace {
// The menu being tracked on this thread, for the message filter.
PopupMenu* g_tracking = nullptr;
}  // namespace

MenuItem* PopupMenu::Popup(HWND owner, POINT screen) {
  // A second Popup while this menu is open, or one without an owner, returns nullptr and changes
  // nothing.
  if (open_ || !owner) return nullptr;
  // The owner's messages carry the drawn look and the highlight; without
  // the subclass the system draws the menu.
  const bool subclassed = ownerHook_.Attach(
      owner, [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return OwnerMessage(hwnd, msg, wp, lp); });
  // Owner-drawn items are requested only when the subclass is in place, since their measuring and
  // painting depend on the owner's messages reaching HandleOwnerDraw.
  const bool drawn = subclassed && look_;
  UniqueMenu menu = BuildMenu(drawn);
  // The subclass is undone here by hand because the scope guard below is not yet set up.
  if (!menu) {
    ownerHook_.Detach();
    return nullptr;
  }
  UINT chosen = 0;
  {
    FlagScope open(open_);
    // Leaving the block by any path clears the open-time state and detaches the subclass, all
    // before OnHighlight and OnClick run below.
    ScopeExit closed([&] {
      shown_ = nullptr;
      menu.reset();
      background_.reset();
      font_.reset();
      boldFont_.reset();
      ownerHook_.Detach();
    });
    shown_ = menu.get();
    // Set before PrepareLook because Px, MenuFont and CheckGutter all read dpi_.
    dpi_ = WindowDpi(owner);
    // PrepareLook installs its background on shown_, so shown_ must be assigned first.
    if (drawn) PrepareLook();
    // A menu opened for a window that is not in the foreground would stay
    // open when the user clicks elsewhere.
    ::SetForegroundWindow(::GetAncestor(owner, GA_ROOT));
    // Two-state items are flipped by the filter without closing the menu.
    PopupMenu* const outer = std::exchange(g_tracking, this);
    // The hook covers only this thread; the previous g_tracking, restored below, lets a menu
    // tracked inside another's handler hand the filter back when it closes.
    HHOOK filter = ::SetWindowsHookExW(WH_MSGFILTER, &PopupMenu::MenuFilter, nullptr, ::GetCurrentThreadId());
    // TPM_RETURNCMD returns the chosen command id, or 0 when dismissed, instead of posting
    // WM_COMMAND to the owner.
    chosen = static_cast<UINT>(
        ::TrackPopupMenuEx(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, owner, nullptr));
    if (filter) ::UnhookWindowsHookEx(filter);
    g_tracking = outer;
    // Lets the owner's thread see a message of its own, which the system needs
    // to close the menu properly the next time.
    ::PostMessageW(owner, WM_NULL, 0, 0);
  }
  // Tells the hint listener that nothing is highlighted any more.
  if (OnHighlight) OnHighlight(nullptr);

  // The range check keeps chosen - 1 a valid index into items_.
  if (chosen == 0 || chosen > items_.size()) return nullptr;
  MenuItem* item = items_[chosen - 1].get();
  // Disabled items and separators report no choice. A KeepOpen item that still ends the menu also
  // reports none and does not run OnClick.
  if (!item->Enabled || item->Separator || item->KeepOpen) return nullptr;
  // A copy, so that a handler that replaces its own OnClick runs to its end.
  const std::function<void()> onClick = item->OnClick;
  if (onClick) onClick();
  return item;
}

void PopupMenu::ToggleItem(MenuItem& item, UINT pos) {
  // Checked is flipped before OnClick runs, so the handler sees the new state.
  item.Checked = !item.Checked;
  // The handler may set the state it finds true, so the menu shows it afterwards.
  const std::function<void()> onClick = item.OnClick;
  if (onClick) onClick();
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_STATE;
  // pos is the position in the shown menu, which differs from the index into items_ when items are
  // hidden.
  if (::GetMenuItemInfoW(shown_, pos, TRUE, &mii)) {
    mii.fState = item.Checked ? (mii.fState | MFS_CHECKED) : (mii.fState & ~MFS_CHECKED);
    ::SetMenuItemInfoW(shown_, pos, TRUE, &mii);
  }
  // Repaints each top-level window that reports shown_ through MN_GETHMENU, so the tick change
  // appears while the menu stays open.
  for (HWND w = ::FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w;
       w = ::FindWindowExW(nullptr, w, L"#32768", nullptr))
    if (reinterpret_cast<HMENU>(::SendMessageW(w, MN_GETHMENU, 0, 0)) == shown_) ::InvalidateRect(w, nullptr, TRUE);
}

bool PopupMenu::ToggleKeptOpen(const MSG& msg) {
  if (!shown_) return false;
  int pos = -1;
  if (msg.message == WM_LBUTTONUP) {
    // MenuItemFromPoint takes msg.pt as a screen point and gives -1 when no item is under it.
    pos = ::MenuItemFromPoint(nullptr, shown_, msg.pt);
  } else if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_SPACE)) {
    // For Enter or Space, the first position with MF_HILITE set is the item to toggle.
    const int count = ::GetMenuItemCount(shown_);
    for (int i = 0; i < count && pos < 0; ++i)
      if (::GetMenuState(shown_, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) pos = i;
  } else {
    return false;
  }
  if (pos < 0) return false;
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_DATA | MIIM_STATE;
  // Ours is checked before the item data is cast back to a MenuItem.
  if (!::GetMenuItemInfoW(shown_, static_cast<UINT>(pos), TRUE, &mii) || !Ours(mii.dwItemData)) return false;
  auto& item = *reinterpret_cast<MenuItem*>(mii.dwItemData);
  // Both the MenuItem and the live menu state must allow the toggle.
  if (!item.KeepOpen || !item.Enabled || (mii.fState & MFS_DISABLED)) return false;
  ToggleItem(item, static_cast<UINT>(pos));
  return true;
}

LRESULT CALLBACK PopupMenu::MenuFilter(int code, WPARAM wp, LPARAM lp) noexcept {
  if (code == MSGF_MENU && g_tracking && lp) {
    const MSG& msg = *reinterpret_cast<const MSG*>(lp);
    PopupMenu& menu = *g_tracking;
    // Returning TRUE withholds the message from the menu, so a toggle click neither chooses an
    // item nor closes the menu.
    if (Firewall(false, [&] { return menu.ToggleKeptOpen(msg) || (menu.OnMenuMessage && menu.OnMenuMessage(msg)); }))
      return TRUE;
  }
  // Messages outside a menu loop, or with no menu of ours tracked, pass on unchanged.
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

void PopupMenu::PrepareLook() {
  // Both fonts are needed before MeasureItem is called in the loop below.
  font_ = MenuFont(false, dpi_);
  boldFont_ = MenuFont(true, dpi_);
  int width = 0;
  for (const auto& item : items_)
    if (item->Visible && !item->Separator) width = std::max<int>(width, MeasureItem(*item).cx);
  // The system adds room for a sub-menu arrow and a border; the gradient
  // spans the items and a little more, the pattern is wide enough never to repeat.
  const int gradient = width + SystemMetricForDpi(SM_CXMENUCHECK, dpi_) + Px(4);
  // For example, a widest item of 180 px with a 15-px check metric gives 180 + 15 + 4 = 199 px of
  // gradient in a 263-px pattern.
  background_ = GradientBrush(look_->GradientFrom, look_->GradientTo, gradient, gradient + 64);
  MENUINFO mi{};
  mi.cbSize = sizeof mi;
  mi.fMask = MIM_BACKGROUND;
  mi.hbrBack = background_.get();
  ::SetMenuInfo(shown_, &mi);
}

// A linear search over items_, so item data from another menu or a stale pointer is never cast
// back.
bool PopupMenu::Ours(ULONG_PTR itemData) const {
  for (const auto& item : items_)
    if (reinterpret_cast<ULONG_PTR>(item.get()) == itemData) return true;
  return false;
}

SIZE PopupMenu::MeasureItem(const MenuItem& item) const {
  if (item.Separator) return {0, Px(kSeparatorHeight)};
  WindowDC dc(nullptr);
  // The bold font for Default items makes the width fit the text DrawItem paints.
  SelectObjectScope font(dc.get(), item.Default ? boldFont_.get() : font_.get());
  RECT cap{0, 0, 0, 0}, sc{0, 0, 0, 0};
  ::DrawTextW(dc.get(), item.Caption.c_str(), -1, &cap, DT_SINGLELINE | DT_CALCRECT);
  // The caption is measured with prefix processing, so its "&" takes no width. The shortcut is
  // measured with DT_NOPREFIX, as it is drawn.
  int w = CheckGutter(dpi_) + cap.right + Px(kRightPad);
  if (!item.ShortCut.empty()) {
    ::DrawTextW(dc.get(), item.ShortCut.c_str(), -1, &sc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    w += Px(kShortCutGap) + sc.right;
  }
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc.get(), &tm);
  // The row is never shorter than the check mark plus 4 units; at 96 DPI with a 16-px font it is
  // 16 + 2 * 4 = 24 px.
  const int h = std::max<int>(tm.tmHeight + 2 * Px(kTextPadY), SystemMetricForDpi(SM_CYMENUCHECK, dpi_) + Px(4));
  return {w, h};
}

void PopupMenu::DrawItem(const DRAWITEMSTRUCT& dis) const {
  const auto& item = *reinterpret_cast<const MenuItem*>(dis.itemData);
  HDC dc = dis.hDC;
  RECT rc = dis.rcItem;
  // Separators never show the highlight.
  const bool selected = (dis.itemState & ODS_SELECTED) && !item.Separator;
  const bool disabled = (dis.itemState & (ODS_DISABLED | ODS_GRAYED)) != 0;
  // Unhighlighted rows are filled with the gradient pattern, so each one continues the menu's
  // background.
  if (selected && !disabled) {
    UniqueBrush fill(::CreateSolidBrush(look_->Highlight));
    UniqueBrush frame(::CreateSolidBrush(BlendColor(look_->Highlight, 0, 3, 8)));
    ::FillRect(dc, &rc, fill.get());
    ::FrameRect(dc, &rc, frame.get());
  } else {
    ::FillRect(dc, &rc, background_.get());
  }
  if (item.Separator) {
    RECT line{rc.left + CheckGutter(dpi_) - Px(4), (rc.top + rc.bottom) / 2 - 1, rc.right - 2, 0};
    line.bottom = line.top + 2;
    ::DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor =
      ::SetTextColor(dc, disabled ? ::GetSysColor(COLOR_GRAYTEXT) : look_->Text);
  if (item.Checked) {
    // A tick in the gutter, in the text's colour.
    const int cx = rc.left + CheckGutter(dpi_) / 2, cy = (rc.top + rc.bottom) / 2;
    UniquePen pen(::CreatePen(PS_SOLID, 2, disabled ? ::GetSysColor(COLOR_GRAYTEXT) : look_->Text));
    SelectObjectScope usePen(dc, pen.get());
    // The three points draw the tick: a short stroke down to the right, then a longer one up to
    // the right.
    POINT tick[3] = {{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 3}};
    ::Polyline(dc, tick, 3);
  }
  SelectObjectScope font(dc, item.Default ? boldFont_.get() : font_.get());
  RECT text = rc;
  text.left += CheckGutter(dpi_);
  text.right -= Px(kRightPad);
  // ODS_NOACCEL means access-key underlines are currently hidden, so DT_HIDEPREFIX keeps them
  // hidden here too.
  const UINT prefix = (dis.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  ::DrawTextW(dc, item.Caption.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | prefix);
  // The shortcut reuses the caption's rectangle right-aligned, so it ends kRightPad units short of
  // the edge.
  if (!item.ShortCut.empty())
    ::DrawTextW(dc, item.ShortCut.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
  ::SetTextColor(dc, oldColor);
  ::SetBkMode(dc, oldMode);
}

bool PopupMenu::HandleOwnerDraw(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_MEASUREITEM) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    // Measure requests for other controls or menus fall through to the owner's own procedure.
    if (mis->CtlType != ODT_MENU || !Ours(mis->itemData)) return false;
    const SIZE s = MeasureItem(*reinterpret_cast<const MenuItem*>(mis->itemData));
    mis->itemWidth = static_cast<UINT>(s.cx);
    mis->itemHeight = static_cast<UINT>(s.cy);
    result = TRUE;
    return true;
  }
  if (msg == WM_DRAWITEM) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
    // For menu items, hwndItem holds the menu handle, which tells this menu apart from any other
    // menu the owner draws.
    if (dis->CtlType != ODT_MENU || reinterpret_cast<HMENU>(dis->hwndItem) != shown_ || !Ours(dis->itemData))
      return false;
    DrawItem(*dis);
    result = TRUE;
    return true;
  }
  if (msg == WM_MENUCHAR && reinterpret_cast<HMENU>(lp) == shown_) {
    // Owner-drawn items have no access keys of the system's own.
    const wchar_t key = Upper(static_cast<wchar_t>(LOWORD(wp)));
    const int count = ::GetMenuItemCount(shown_);
    for (int pos = 0; pos < count; ++pos) {
      MENUITEMINFOW mii{};
      mii.cbSize = sizeof mii;
      mii.fMask = MIIM_DATA | MIIM_STATE;
      if (!::GetMenuItemInfoW(shown_, static_cast<UINT>(pos), TRUE, &mii) || !Ours(mii.dwItemData)) continue;
      const auto& item = *reinterpret_cast<const MenuItem*>(mii.dwItemData);
      if (item.Separator || (mii.fState & MFS_DISABLED)) continue;
      const wchar_t k = AccessKey(item.Caption);
      if (k && Upper(k) == key) {
        // MNC_EXECUTE takes a menu position in the low word, which is pos here and not an index
        // into items_.
        result = MAKELRESULT(pos, MNC_EXECUTE);
        return true;
      }
    }
    return false;
  }
  return false;
}

LRESULT PopupMenu::OwnerMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MENUSELECT) {
    if (OnHighlight && reinterpret_cast<HMENU>(lp) == shown_) {
      const UINT id = LOWORD(wp);
      // 0xFFFF in the flags means the menu closed; separators, id 0 and ids outside the list all
      // report no item.
      const bool none = HIWORD(wp) == 0xFFFF || (HIWORD(wp) & MF_SEPARATOR) || id == 0 || id > items_.size();
      OnHighlight(none ? nullptr : items_[id - 1].get());
    }
  } else if (look_ && (msg == WM_MEASUREITEM || msg == WM_DRAWITEM || msg == WM_MENUCHAR)) {
    LRESULT result = 0;
    if (HandleOwnerDraw(msg, wp, lp, result)) return result;
  }
  // Every message this menu does not answer goes on to the owner's previous window procedure.
  return Subclass::Next(hwnd, msg, wp, lp);
}

}  // namespace vexa::win
