// The controls of a form: what code reads and sets on them.
#include <windows.h>

#include <commctrl.h>

#include "core/ScopeGuard.h"
#include "win/Form.h"
#include "win/FormInternal.h"

namespace vexa::win {

std::wstring Control::Text() const {
  int n = ::GetWindowTextLengthW(textHwnd_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(textHwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

void Control::SetText(const std::wstring& text) {
  {
    FlagScope own(inOwnChange_);
    ::SetWindowTextW(textHwnd_, text.c_str());
  }
  if (Info().repaintOnText) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

bool Control::Enabled() const { return ::IsWindowEnabled(hwnd_) != 0; }

void Control::SetEnabled(bool on) {
  ::EnableWindow(hwnd_, on);
  if (buddy_) ::EnableWindow(buddy_, on);
  for (HWND r : radios_) ::EnableWindow(r, on);
}

bool Control::Visible() const { return (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Control::SetVisible(bool on) {
  ::ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
  if (buddy_) ::ShowWindow(buddy_, on ? SW_SHOWNA : SW_HIDE);
}

bool Control::Focused() const {
  HWND f = ::GetFocus();
  return f && (f == hwnd_ || ::IsChild(hwnd_, f));
}

bool Control::CanFocus() const {
  for (HWND h = hwnd_; h; h = ::GetParent(h)) {
    if (!::IsWindowVisible(h) || !::IsWindowEnabled(h)) return false;
    if (h == form_->Hwnd()) return true;
  }
  return false;
}

void Control::Focus() {
  if (!radios_.empty()) {  // the checked button of a group
    int i = ItemIndex();
    ::SetFocus(radios_[static_cast<size_t>(i >= 0 ? i : 0)]);
    return;
  }
  ::SetFocus(hwnd_);
}

bool Control::Checked() const { return ::SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Control::SetChecked(bool on) {
  FlagScope own(inOwnChange_);
  ::SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Control::SetItems(const std::vector<std::wstring>& items) {
  if (const ItemOps* ops = Info().items) {
    FlagScope own(inOwnChange_);
    ops->setItems(*this, items);
  }
}

std::vector<std::wstring> Control::Items() const {
  const ItemOps* ops = Info().items;
  return ops ? ops->items(*this) : std::vector<std::wstring>{};
}

int Control::ItemCount() const {
  const ItemOps* ops = Info().items;
  return ops ? ops->count(*this) : 0;
}

int Control::ItemIndex() const {
  const ItemOps* ops = Info().items;
  return ops ? ops->index(*this) : -1;
}

void Control::SetItemIndex(int index) {
  if (const ItemOps* ops = Info().items) {
    FlagScope own(inOwnChange_);
    ops->setIndex(*this, index);
  }
}

void Control::SetColumns(const std::vector<ListColumn>& columns) {
  while (ListView_DeleteColumn(hwnd_, 0)) {
  }
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ListColumn& c = columns[i];
    std::wstring caption = c.Caption;
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = c.Align == 1 ? LVCFMT_CENTER : c.Align == 2 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = form_->Scale(c.Width);
    col.pszText = caption.data();
    ListView_InsertColumn(hwnd_, static_cast<int>(i), &col);
  }
}

void Control::SetRows(const std::vector<std::vector<std::wstring>>& rows) {
  FlagScope own(inOwnChange_);
  ::SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(hwnd_);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      std::wstring text = rows[r][c];
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = static_cast<int>(r);
      item.iSubItem = static_cast<int>(c);
      item.pszText = text.data();
      if (c == 0)
        ListView_InsertItem(hwnd_, &item);
      else
        ListView_SetItem(hwnd_, &item);
    }
  }
  ::SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

std::wstring Control::CellText(int row, int column) const {
  wchar_t buf[1024] = L"";
  ListView_GetItemText(hwnd_, row, column, buf, 1024);
  return buf;
}

bool Control::ItemChecked(int row) const { return ListView_GetCheckState(hwnd_, static_cast<UINT>(row)) != 0; }

void Control::SetItemChecked(int row, bool on) {
  FlagScope own(inOwnChange_);
  ListView_SetCheckState(hwnd_, row, on ? TRUE : FALSE);
}

void Control::DeleteItem(int row) {
  FlagScope own(inOwnChange_);
  ListView_DeleteItem(hwnd_, row);
}

int Control::TopIndex() const { return ListView_GetTopIndex(hwnd_); }

void Control::SetTopIndex(int row) {
  RECT r{};
  if (ListView_GetItemCount(hwnd_) == 0 || !ListView_GetItemRect(hwnd_, 0, &r, LVIR_BOUNDS)) return;
  ListView_Scroll(hwnd_, 0, (row - ListView_GetTopIndex(hwnd_)) * (r.bottom - r.top));
}

int Control::Value() const {
  const ValueOps* ops = Info().value;
  return ops ? ops->get(*this) : 0;
}

void Control::SetValue(int value) {
  if (const ValueOps* ops = Info().value) {
    FlagScope own(inOwnChange_);
    ops->set(*this, value);
  }
}

void Control::SetRange(int low, int high) {
  if (const ValueOps* ops = Info().value) ops->setRange(*this, low, high);
}

WORD Control::HotKeyCode() const { return LOWORD(::SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)); }

void Control::SetHotKeyCode(WORD code) {
  FlagScope own(inOwnChange_);
  ::SendMessageW(hwnd_, HKM_SETHOTKEY, code, 0);
}

Control* Control::ActivePage() const { return activePage_; }

void Control::SetActivePage(Control* page) {
  if (!page) return;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page && pageVisible_[i]) {
      activePage_ = page;
      ShowPages(*this);
      return;
    }
}

void Control::SetPageVisible(Control* page, bool on) {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) pageVisible_[i] = on;
  if (!on && activePage_ == page) {
    activePage_ = nullptr;
    for (size_t i = 0; i < pages_.size(); ++i)
      if (pageVisible_[i]) {
        activePage_ = pages_[i];
        break;
      }
  }
  if (on && !activePage_) activePage_ = page;
  ShowPages(*this);
}

bool Control::PageVisible(const Control* page) const {
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page) return pageVisible_[i];
  return false;
}

void Control::SetColor(ColorRef color) {
  hasColor_ = true;
  color_ = color;
  brush_.reset(::CreateSolidBrush(color));
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetFontColor(ColorRef color) {
  hasFontColor_ = true;
  fontColor_ = color;
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void Control::SetFont(const std::wstring& face, int pixelHeight, bool bold) {
  fontFace_ = face;
  fontHeight_ = pixelHeight;
  fontBold_ = bold;
  font_ = MakeFont(face, form_->Scale(pixelHeight), bold);
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  for (HWND r : radios_) ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void Control::BringToFront() { ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

RECT Control::Bounds() const {
  RECT rc{};
  ::GetWindowRect(hwnd_, &rc);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd_), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void Control::SetBounds(int x, int y, int w, int h) {
  placed_ = {x, y, x + w, y + h};
  parentClient_ = ClientSize(::GetParent(hwnd_));
  ::SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

Timer::Timer(Form& form, UINT intervalMs, std::function<void()> onTimer)
    : OnTimer(std::move(onTimer)), form_(form), id_(form.nextTimerId_++), interval_(intervalMs) {
  form_.timers_[id_] = this;
}

Timer::~Timer() {
  if (form_.Hwnd()) ::KillTimer(form_.Hwnd(), id_);
  form_.timers_.erase(id_);
}

void Timer::Arm() {
  if (!form_.Hwnd()) return;
  if (enabled_ && interval_ > 0)
    ::SetTimer(form_.Hwnd(), id_, interval_, nullptr);
  else
    ::KillTimer(form_.Hwnd(), id_);
}

void Timer::SetEnabled(bool on) {
  enabled_ = on;
  Arm();
}

void Timer::SetInterval(UINT ms) {
  interval_ = ms;
  Arm();  // restarts the count, as a changed interval does
}

}  // namespace vexa::win
