#include "win/Form.h"

#include <algorithm>

#include <commctrl.h>

#include <stdexcept>

#include "core/TextTools.h"
#include "win/CommandBar.h"
#include "win/ImageView.h"
#include "win/ThumbStrip.h"

namespace vexa::win {

namespace {

constexpr wchar_t kFormClass[] = L"TVexaForm";
constexpr wchar_t kContainerClass[] = L"TVexaContainer";
constexpr UINT kFirstControlId = 1000;

// Posted when a list view's row lost the selection; seen after the change.
UINT ListLeftMessage() {
  static const UINT msg = ::RegisterWindowMessageW(L"VexaForm.ListRowLeft");
  return msg;
}

std::function<void(Form&)>& ModalHook() {
  static std::function<void(Form&)> hook;
  return hook;
}

void EnsureCommonControls() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                            ICC_HOTKEY_CLASS | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                            ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  done = true;
}

Form* FormOf(HWND hwnd) {
  return dynamic_cast<Form*>(Window::FromHwnd(::GetAncestor(hwnd, GA_ROOT)));
}

UniqueFont MakeFont(const std::wstring& face, int pixelHeight, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = -pixelHeight;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return UniqueFont(::CreateFontIndirectW(&lf));
}

SIZE ClientSize(HWND hwnd) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

bool IsMessageForKeys(UINT m) {
  return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_KEYUP || m == WM_SYSKEYUP;
}

std::function<void(const MSG&)>& QueuedMessageHook() {
  static std::function<void(const MSG&)> hook;
  return hook;
}

// Keys previewed by the form, then dialog navigation (Tab, arrows, mnemonics).
bool PreTranslate(MSG& msg) {
  if (QueuedMessageHook()) QueuedMessageHook()(msg);
  if (!msg.hwnd) return false;
  HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
  Form* form = dynamic_cast<Form*>(Window::FromHwnd(root));
  if (!form) return false;
  if (form->KeyPreview && IsMessageForKeys(msg.message) && form->PreviewKey(msg)) return true;
  return ::IsDialogMessageW(root, &msg) != 0;
}

}  // namespace

// Panels, tab sheets and radio groups: they paint their background and hand
// every notification of their children to the form.
class ContainerWindow {
 public:
  static const wchar_t* ClassName() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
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
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    return Firewall<LRESULT>(0, [&]() -> LRESULT { return Handle(hwnd, msg, wp, lp); });
  }

  static LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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
      case WM_CTLCOLORBTN:
        return ::SendMessageW(form->Hwnd(), msg, wp, lp);
      case WM_SIZE:
        form->LayoutChildren(hwnd);
        return 0;
      case WM_ERASEBKGND: {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        Control* self = form->ControlOf(hwnd);
        HBRUSH brush = self && self->hasColor_ ? self->brush_.get()
                       : form->hasColor_     ? form->brush_.get()
                                             : ::GetSysColorBrush(COLOR_BTNFACE);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
        if (self && (self->flags_ & kfBevel)) ::DrawEdge(reinterpret_cast<HDC>(wp), &rc, BDR_RAISEDINNER, BF_RECT);
        return 1;
      }
      case WM_LBUTTONUP: {
        Control* self = form->ControlOf(hwnd);
        if (self && self->OnClick) self->OnClick();
        return 0;
      }
      default:
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
  }
};

// ---------------------------------------------------------------- Control

std::wstring Control::Text() const {
  int n = ::GetWindowTextLengthW(hwnd_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = ::GetWindowTextW(hwnd_, s.data(), n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

void Control::SetText(const std::wstring& text) {
  inOwnChange_ = true;
  ::SetWindowTextW(hwnd_, text.c_str());
  inOwnChange_ = false;
  if (kind_ == Kind::Label) ::InvalidateRect(hwnd_, nullptr, TRUE);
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
  if (kind_ == Kind::RadioGroup && !radios_.empty()) {
    int i = ItemIndex();
    ::SetFocus(radios_[static_cast<size_t>(i >= 0 ? i : 0)]);
    return;
  }
  ::SetFocus(hwnd_);
}

bool Control::Checked() const {
  return ::SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Control::SetChecked(bool on) {
  inOwnChange_ = true;
  ::SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  inOwnChange_ = false;
}

void Control::SetItems(const std::vector<std::wstring>& items) {
  inOwnChange_ = true;
  switch (kind_) {
    case Kind::ComboBox:
      ::SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
      for (auto& s : items) ::SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      break;
    case Kind::ListBox:
      ::SendMessageW(hwnd_, LB_RESETCONTENT, 0, 0);
      for (auto& s : items) ::SendMessageW(hwnd_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
      break;
    case Kind::ListView: {
      // A list without columns gets one as wide as itself.
      if (!ListView_GetColumnWidth(hwnd_, 0)) {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH;
        col.cx = client.right - ::GetSystemMetrics(SM_CXVSCROLL);
        ListView_InsertColumn(hwnd_, 0, &col);
      }
      std::vector<std::vector<std::wstring>> rows;
      for (const auto& item : items) rows.push_back({item});
      SetRows(rows);
      break;
    }
    case Kind::RadioGroup: {
      for (HWND r : radios_) ::DestroyWindow(r);
      radios_.clear();
      const int n = static_cast<int>(items.size());
      const SIZE client = ClientSize(hwnd_);
      const int top = form_->Scale(16), bottom = form_->Scale(6);
      const int step = n ? (client.cy - top - bottom) / n : 0;
      for (int i = 0; i < n; ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP | WS_TABSTOP : 0);
        HWND r = ::CreateWindowExW(0, L"BUTTON", items[static_cast<size_t>(i)].c_str(), style,
                                   form_->Scale(8), top + i * step, client.cx - form_->Scale(16),
                                   step > 0 ? step : form_->Scale(18), hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)), AppInstance(), nullptr);
        ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(font_ ? font_.get() : form_->FormFont()), FALSE);
        if (!::IsWindowEnabled(hwnd_)) ::EnableWindow(r, FALSE);
        radios_.push_back(r);
        form_->byHwnd_[r] = this;
      }
      break;
    }
    default:
      break;
  }
  inOwnChange_ = false;
}

std::vector<std::wstring> Control::Items() const {
  std::vector<std::wstring> out;
  auto read = [&](UINT countMsg, UINT lenMsg, UINT textMsg) {
    int n = static_cast<int>(::SendMessageW(hwnd_, countMsg, 0, 0));
    for (int i = 0; i < n; ++i) {
      int len = static_cast<int>(::SendMessageW(hwnd_, lenMsg, static_cast<WPARAM>(i), 0));
      std::wstring s(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
      ::SendMessageW(hwnd_, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
      s.resize(static_cast<size_t>(len > 0 ? len : 0));
      out.push_back(s);
    }
  };
  if (kind_ == Kind::ComboBox) read(CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
  if (kind_ == Kind::ListBox) read(LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
  if (kind_ == Kind::ListView)
    for (int i = 0, n = ItemCount(); i < n; ++i) out.push_back(CellText(i, 0));
  if (kind_ == Kind::RadioGroup)
    for (HWND r : radios_) {
      wchar_t buf[256];
      ::GetWindowTextW(r, buf, 256);
      out.emplace_back(buf);
    }
  return out;
}

int Control::ItemCount() const {
  switch (kind_) {
    case Kind::ComboBox: return static_cast<int>(::SendMessageW(hwnd_, CB_GETCOUNT, 0, 0));
    case Kind::ListBox: return static_cast<int>(::SendMessageW(hwnd_, LB_GETCOUNT, 0, 0));
    case Kind::ListView: return ListView_GetItemCount(hwnd_);
    case Kind::RadioGroup: return static_cast<int>(radios_.size());
    default: return 0;
  }
}

int Control::ItemIndex() const {
  switch (kind_) {
    case Kind::ListView: return ListView_GetNextItem(hwnd_, -1, LVNI_SELECTED);
    case Kind::ComboBox: return static_cast<int>(::SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    case Kind::ListBox: return static_cast<int>(::SendMessageW(hwnd_, LB_GETCURSEL, 0, 0));
    case Kind::RadioGroup:
      for (size_t i = 0; i < radios_.size(); ++i)
        if (::SendMessageW(radios_[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
      return -1;
    default: return -1;
  }
}

void Control::SetItemIndex(int index) {
  inOwnChange_ = true;
  switch (kind_) {
    case Kind::ComboBox: ::SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(index), 0); break;
    case Kind::ListBox: ::SendMessageW(hwnd_, LB_SETCURSEL, static_cast<WPARAM>(index), 0); break;
    case Kind::ListView:
      ListView_SetItemState(hwnd_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      if (index >= 0 && index < ListView_GetItemCount(hwnd_)) {
        ListView_SetItemState(hwnd_, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(hwnd_, index, FALSE);
      }
      break;
    case Kind::RadioGroup:
      for (size_t i = 0; i < radios_.size(); ++i)
        ::SendMessageW(radios_[i], BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    default: break;
  }
  inOwnChange_ = false;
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
  inOwnChange_ = true;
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
  inOwnChange_ = false;
}

std::wstring Control::CellText(int row, int column) const {
  wchar_t buf[1024] = L"";
  ListView_GetItemText(hwnd_, row, column, buf, 1024);
  return buf;
}

bool Control::ItemChecked(int row) const { return ListView_GetCheckState(hwnd_, static_cast<UINT>(row)) != 0; }

void Control::SetItemChecked(int row, bool on) {
  inOwnChange_ = true;
  ListView_SetCheckState(hwnd_, row, on ? TRUE : FALSE);
  inOwnChange_ = false;
}

void Control::DeleteItem(int row) {
  inOwnChange_ = true;
  ListView_DeleteItem(hwnd_, row);
  inOwnChange_ = false;
}

int Control::TopIndex() const { return ListView_GetTopIndex(hwnd_); }

void Control::SetTopIndex(int row) {
  RECT r{};
  if (ListView_GetItemCount(hwnd_) == 0 || !ListView_GetItemRect(hwnd_, 0, &r, LVIR_BOUNDS)) return;
  ListView_Scroll(hwnd_, 0, (row - ListView_GetTopIndex(hwnd_)) * (r.bottom - r.top));
}

int Control::Value() const {
  switch (kind_) {
    case Kind::SpinEdit: {
      BOOL failed = FALSE;
      int v = static_cast<int>(::SendMessageW(buddy_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
      return v;
    }
    case Kind::TrackBar: return static_cast<int>(::SendMessageW(hwnd_, TBM_GETPOS, 0, 0));
    case Kind::ProgressBar: return static_cast<int>(::SendMessageW(hwnd_, PBM_GETPOS, 0, 0));
    default: return 0;
  }
}

void Control::SetValue(int value) {
  inOwnChange_ = true;
  switch (kind_) {
    case Kind::SpinEdit: ::SendMessageW(buddy_, UDM_SETPOS32, 0, value); break;
    case Kind::TrackBar: ::SendMessageW(hwnd_, TBM_SETPOS, TRUE, value); break;
    case Kind::ProgressBar: ::SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(value), 0); break;
    default: break;
  }
  inOwnChange_ = false;
}

void Control::SetRange(int low, int high) {
  switch (kind_) {
    case Kind::SpinEdit: ::SendMessageW(buddy_, UDM_SETRANGE32, static_cast<WPARAM>(low), high); break;
    case Kind::TrackBar:
      ::SendMessageW(hwnd_, TBM_SETRANGEMIN, FALSE, low);
      ::SendMessageW(hwnd_, TBM_SETRANGEMAX, TRUE, high);
      break;
    case Kind::ProgressBar: ::SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(low), high); break;
    default: break;
  }
}

WORD Control::HotKeyCode() const { return LOWORD(::SendMessageW(hwnd_, HKM_GETHOTKEY, 0, 0)); }

void Control::SetHotKeyCode(WORD code) {
  inOwnChange_ = true;
  ::SendMessageW(hwnd_, HKM_SETHOTKEY, code, 0);
  inOwnChange_ = false;
}

Control* Control::ActivePage() const { return activePage_; }

void Control::SetActivePage(Control* page) {
  if (kind_ != Kind::PageControl || !page) return;
  for (size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i] == page && pageVisible_[i]) {
      activePage_ = page;
      form_->RebuildTabs(*this);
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
  form_->RebuildTabs(*this);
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
  font_ = MakeFont(face, form_->Scale(pixelHeight), bold);
  ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  for (HWND r : radios_) ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

void Control::BringToFront() {
  ::SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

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

// ---------------------------------------------------------------- Timer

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

// ---------------------------------------------------------------- Form

Form::Form() { EnsureCommonControls(); }

Form::~Form() {
  // Timers are members of derived forms and are gone by now; controls die with the window.
  DestroyWnd();
}

bool Form::CreateForm(const std::wstring& caption, int designWidth, int designHeight, HWND owner, DWORD style,
                      DWORD exStyle) {
  dpi_ = WindowDpi(owner);
  const int w = Scale(designWidth), h = Scale(designHeight);
  // Centre on the owner's monitor, or the primary one.
  HMONITOR mon = ::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(mon, &mi);
  const RECT& wa = mi.rcWork;
  const int x = wa.left + ((wa.right - wa.left) - w) / 2, y = wa.top + ((wa.bottom - wa.top) - h) / 2;
  if (!CreateWnd(WindowClassName(), exStyle | WS_EX_CONTROLPARENT, style, caption, x, y, w, h, owner, nullptr))
    return false;
  const int actual = WindowDpi(Hwnd());
  if (actual != dpi_) {
    dpi_ = actual;
    ::SetWindowPos(Hwnd(), nullptr, 0, 0, Scale(designWidth), Scale(designHeight),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  KeepInWorkArea();
  if (!font_) SetFormFont(L"Arial", 13);
  for (auto& [id, t] : timers_) t->Arm();
  OnCreated();
  return true;
}

void Form::SetFormFont(const std::wstring& face, int pixelHeight) {
  font_ = MakeFont(face, Scale(pixelHeight), false);
  boldFont_ = MakeFont(face, Scale(pixelHeight), true);
  for (auto& c : controls_)
    if (!c->font_) {
      HFONT f = c->kind_ == Kind::PageControl ? boldFont_.get() : font_.get();
      ::SendMessageW(c->hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
      for (HWND r : c->radios_) ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    }
}

void Form::SetColor(ColorRef color) {
  hasColor_ = true;
  color_ = color;
  brush_.reset(::CreateSolidBrush(color));
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void Form::SetMinTrackSize(int designWidth, int designHeight) { minTrack_ = {designWidth, designHeight}; }

RECT Form::WorkArea() const {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcWork;
}

void Form::KeepInWorkArea() {
  RECT r;
  ::GetWindowRect(Hwnd(), &r);
  const RECT wa = WorkArea();
  const int w = std::min(r.right - r.left, wa.right - wa.left), h = std::min(r.bottom - r.top, wa.bottom - wa.top);
  const int x = std::clamp(static_cast<int>(r.left), static_cast<int>(wa.left), static_cast<int>(wa.right) - w);
  const int y = std::clamp(static_cast<int>(r.top), static_cast<int>(wa.top), static_cast<int>(wa.bottom) - h);
  if (x != r.left || y != r.top || w != r.right - r.left || h != r.bottom - r.top)
    ::SetWindowPos(Hwnd(), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring Form::Caption() const {
  wchar_t buf[512];
  int n = ::GetWindowTextW(Hwnd(), buf, 512);
  return std::wstring(buf, static_cast<size_t>(n > 0 ? n : 0));
}

void Form::SetCaption(const std::wstring& caption) { ::SetWindowTextW(Hwnd(), caption.c_str()); }

void Form::Show(int cmd) { ::ShowWindow(Hwnd(), cmd); }

void Form::Hide() { ::ShowWindow(Hwnd(), SW_HIDE); }

void Form::Build(std::span<const ControlDesign> design) {
  for (const auto& d : design) CreateControl(d);
  LayoutChildren(Hwnd());
  for (auto& c : controls_) {
    if (c->kind_ == Kind::PageControl) RebuildTabs(*c);
    if (c->kind_ == Kind::Panel || c->kind_ == Kind::TabSheet || c->kind_ == Kind::RadioGroup)
      LayoutChildren(c->hwnd_);
  }
}

Control* Form::CreateControl(const ControlDesign& d) {
  if (!d.name || !*d.name || byName_.count(d.name))
    throw std::logic_error("control without a unique name in a form design");
  auto ctl = std::unique_ptr<Control>(new Control());
  Control& c = *ctl;
  c.form_ = this;
  c.kind_ = d.kind;
  c.name_ = d.name;
  c.hint_ = d.hint ? d.hint : L"";
  c.anchors_ = d.anchors;
  c.flags_ = d.flags;
  c.parent_ = d.parent && *d.parent ? Find(d.parent) : nullptr;
  if (d.parent && *d.parent && !c.parent_) throw std::logic_error("control designed before its parent");
  HWND parent = c.parent_ ? c.parent_->hwnd_ : Hwnd();

  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | ((d.flags & kfHidden) ? 0 : WS_VISIBLE) |
                ((d.flags & kfDisabled) ? WS_DISABLED : 0);
  DWORD ex = 0;
  const DWORD tab = (d.flags & kfNoTab) ? 0 : WS_TABSTOP;
  switch (d.kind) {
    case Kind::Button:
      cls = L"BUTTON";
      style |= tab | ((d.flags & kfDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
      break;
    case Kind::Label:
      style |= SS_NOTIFY | ((d.flags & kfRightAlign) ? SS_RIGHT
                            : (d.flags & kfCentre)    ? SS_CENTER
                            : (d.flags & kfWordWrap)  ? SS_LEFT
                                                      : SS_LEFTNOWORDWRAP);
      break;
    case Kind::Edit:
      cls = L"EDIT";
      ex = (d.flags & kfNoBorder) ? 0 : WS_EX_CLIENTEDGE;
      style |= tab | ES_AUTOHSCROLL | ((d.flags & kfReadOnly) ? ES_READONLY : 0) |
               ((d.flags & kfRightAlign) ? ES_RIGHT : 0) | ((d.flags & kfCentre) ? ES_CENTER : 0);
      break;
    case Kind::Memo:
      cls = L"EDIT";
      ex = (d.flags & kfNoBorder) ? 0 : WS_EX_CLIENTEDGE;
      style |= tab | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ((d.flags & kfNoBorder) ? 0 : WS_VSCROLL) |
               ((d.flags & kfReadOnly) ? ES_READONLY : 0) | ((d.flags & kfCentre) ? ES_CENTER : 0);
      break;
    case Kind::CheckBox:
      cls = L"BUTTON";
      style |= tab | BS_AUTOCHECKBOX;
      break;
    case Kind::GroupBox:
      cls = L"BUTTON";
      style |= BS_GROUPBOX;
      break;
    case Kind::RadioGroup:
    case Kind::Panel:
    case Kind::TabSheet:
      cls = ContainerWindow::ClassName();
      ex = WS_EX_CONTROLPARENT;
      style |= WS_CLIPCHILDREN;
      break;
    case Kind::ComboBox:
      cls = WC_COMBOBOXW;
      style |= tab | WS_VSCROLL | ((d.flags & kfEditable) ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST);
      break;
    case Kind::ListBox:
      cls = WC_LISTBOXW;
      ex = WS_EX_CLIENTEDGE;
      style |= tab | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
      break;
    case Kind::SpinEdit:
      cls = L"EDIT";
      ex = WS_EX_CLIENTEDGE;
      style |= tab | ES_NUMBER | ES_AUTOHSCROLL;
      break;
    case Kind::HotKey:
      cls = HOTKEY_CLASSW;
      ex = WS_EX_CLIENTEDGE;
      style |= tab;
      break;
    case Kind::PageControl:
      cls = WC_TABCONTROLW;
      style |= tab | WS_CLIPCHILDREN | TCS_OWNERDRAWFIXED | ((d.flags & kfTabsBottom) ? TCS_BOTTOM : 0);
      break;
    case Kind::StatusBar:
      cls = STATUSCLASSNAMEW;
      style |= SBARS_SIZEGRIP;
      style &= ~WS_CLIPSIBLINGS;
      break;
    case Kind::TrackBar:
      cls = TRACKBAR_CLASSW;
      style |= tab | TBS_HORZ | TBS_AUTOTICKS;
      break;
    case Kind::ProgressBar:
      cls = PROGRESS_CLASSW;
      break;
    case Kind::ListView:
      cls = WC_LISTVIEWW;
      ex = WS_EX_CLIENTEDGE;
      style |= tab | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | ((d.flags & kfNoHeader) ? LVS_NOCOLUMNHEADER : 0);
      break;
    case Kind::TreeView:
      cls = WC_TREEVIEWW;
      ex = WS_EX_CLIENTEDGE;
      style |= tab | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS;
      break;
    case Kind::ImageView:
    case Kind::ThumbStrip:
    case Kind::CommandBar:
      break;
  }
  // Edges are scaled, not sizes, so neighbours stay flush at every DPI.
  const int x = Scale(d.left), y = Scale(d.top), w = Scale(d.left + d.width) - x, h = Scale(d.top + d.height) - y;
  const UINT id = kFirstControlId + static_cast<UINT>(controls_.size());
  if (d.kind == Kind::ImageView) {
    auto view = std::make_unique<ImageView>();
    if (view->Create(parent, x, y, w, h, static_cast<int>(id))) c.hwnd_ = view->Hwnd();
    c.custom_ = std::move(view);
  } else if (d.kind == Kind::ThumbStrip) {
    auto strip = std::make_unique<ThumbStrip>();
    if (strip->Create(parent, x, y, w, h, static_cast<int>(id))) c.hwnd_ = strip->Hwnd();
    c.custom_ = std::move(strip);
  } else if (d.kind == Kind::CommandBar) {
    auto bar = std::make_unique<CommandBar>();
    if (bar->Create(parent, x, y, w, h, static_cast<int>(id))) c.hwnd_ = bar->Hwnd();
    c.custom_ = std::move(bar);
  } else {
    c.hwnd_ = ::CreateWindowExW(ex, cls, d.caption ? d.caption : L"", style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AppInstance(), nullptr);
  }
  if (c.hwnd_ && (d.flags & kfHidden)) ::ShowWindow(c.hwnd_, SW_HIDE);
  if (!c.hwnd_) throw std::runtime_error("control window could not be created");
  c.placed_ = {x, y, x + w, y + h};
  c.designSize_ = {d.width, d.height};
  // Anchors measure from the size the design was drawn for.
  if (c.parent_)
    c.parentClient_ = {Scale(c.parent_->designSize_.cx), Scale(c.parent_->designSize_.cy)};
  else if (designClient_.cx > 0)
    c.parentClient_ = {Scale(designClient_.cx), Scale(designClient_.cy)};
  else
    c.parentClient_ = ClientSize(parent);
  ::SendMessageW(c.hwnd_, WM_SETFONT,
                 reinterpret_cast<WPARAM>(d.kind == Kind::PageControl ? boldFont_.get() : font_.get()), FALSE);

  switch (d.kind) {
    case Kind::SpinEdit: {
      c.buddy_ = ::CreateWindowExW(0, UPDOWN_CLASSW, L"",
                                   WS_CHILD | (style & WS_VISIBLE) | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                       UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                   0, 0, 0, 0, parent, nullptr, AppInstance(), nullptr);
      ::SendMessageW(c.buddy_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(c.hwnd_), 0);
      ::SendMessageW(c.buddy_, UDM_SETRANGE32, 0, 100);
      byHwnd_[c.buddy_] = &c;
      break;
    }
    case Kind::RadioGroup: {
      HWND frame = ::CreateWindowExW(0, L"BUTTON", d.caption ? d.caption : L"",
                                     WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, w, h, c.hwnd_, nullptr,
                                     AppInstance(), nullptr);
      ::SendMessageW(frame, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      byHwnd_[frame] = &c;
      break;
    }
    case Kind::StatusBar: {
      int parts[1] = {-1};
      ::SendMessageW(c.hwnd_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));
      ::SendMessageW(c.hwnd_, SB_SETTEXTW, SBT_OWNERDRAW, 0);
      break;
    }
    case Kind::PageControl:
      ::SendMessageW(c.hwnd_, TCM_SETITEMSIZE, 0, MAKELPARAM(Scale(d.width > 0 ? 100 : 0), Scale(30)));
      ::SendMessageW(c.hwnd_, TCM_SETPADDING, 0, MAKELPARAM(Scale(12), Scale(4)));
      break;
    case Kind::ListView:
      ListView_SetExtendedListViewStyle(
          c.hwnd_, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | ((d.flags & kfCheckBoxes) ? LVS_EX_CHECKBOXES : 0));
      break;
    case Kind::TabSheet:
      if (c.parent_ && c.parent_->kind_ == Kind::PageControl) {
        c.parent_->pages_.push_back(&c);
        c.parent_->pageVisible_.push_back(true);
        if (!c.parent_->activePage_) c.parent_->activePage_ = &c;
      }
      break;
    default:
      break;
  }
  byHwnd_[c.hwnd_] = &c;
  byName_[c.name_] = &c;
  controls_.push_back(std::move(ctl));
  return &c;
}

void Form::Bind(std::initializer_list<ControlSlot> slots) const {
  for (const ControlSlot& s : slots) s.slot = &(*this)[s.name];
}

Control* Form::Find(const std::wstring& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

Control& Form::operator[](const std::wstring& name) const {
  Control* c = Find(name);
  if (!c) throw std::out_of_range("no control named " + ToUtf8(name));
  return *c;
}

Control* Form::ControlOf(HWND hwnd) const {
  for (HWND h = hwnd; h && h != Hwnd(); h = ::GetParent(h)) {
    auto it = byHwnd_.find(h);
    if (it != byHwnd_.end()) return it->second;
  }
  return nullptr;
}

void Form::LayoutChildren(HWND parent) {
  const SIZE now = ClientSize(parent);
  for (auto& c : controls_) {
    if (::GetParent(c->hwnd_) != parent || c->kind_ == Kind::TabSheet) continue;
    if (c->kind_ == Kind::StatusBar) {
      ::SendMessageW(c->hwnd_, WM_SIZE, 0, 0);
      continue;
    }
    const int dx = now.cx - c->parentClient_.cx, dy = now.cy - c->parentClient_.cy;
    RECT r = c->placed_;
    const unsigned a = c->anchors_;
    auto apply = [](LONG& lo, LONG& hi, bool nearSide, bool farSide, int delta) {
      if (nearSide && farSide) {
        hi += delta;
      } else if (farSide) {
        lo += delta;
        hi += delta;
      } else if (!nearSide) {
        lo += delta / 2;
        hi += delta / 2;
      }
    };
    apply(r.left, r.right, a & akLeft, a & akRight, dx);
    apply(r.top, r.bottom, a & akTop, a & akBottom, dy);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    ::SetWindowPos(c->hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (c->buddy_) ::SendMessageW(c->buddy_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(c->hwnd_), 0);
    if (c->kind_ == Kind::PageControl) LayoutPages(*c);
  }
}

void Form::LayoutPages(Control& pc) {
  RECT rc;
  ::GetClientRect(pc.hwnd_, &rc);
  TabCtrl_AdjustRect(pc.hwnd_, FALSE, &rc);
  for (Control* p : pc.pages_)
    ::SetWindowPos(p->hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::RebuildTabs(Control& pc) {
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
    item.lParam = reinterpret_cast<LPARAM>(p);
    TabCtrl_InsertItem(pc.hwnd_, index, &item);
    if (p == pc.activePage_) active = index;
    ++index;
  }
  if (active >= 0) TabCtrl_SetCurSel(pc.hwnd_, active);
  LayoutPages(pc);
  for (size_t i = 0; i < pc.pages_.size(); ++i)
    ::ShowWindow(pc.pages_[i]->hwnd_, pc.pages_[i] == pc.activePage_ && pc.pageVisible_[i] ? SW_SHOWNA : SW_HIDE);
  ::InvalidateRect(pc.hwnd_, nullptr, TRUE);
}

void Form::DrawTab(const DRAWITEMSTRUCT& dis, Control& pc) {
  TCITEMW item{};
  wchar_t text[256] = L"";
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 256;
  TabCtrl_GetItem(pc.hwnd_, dis.itemID, &item);
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  RECT rc = dis.rcItem;
  ::FillRect(dis.hDC, &rc, hasColor_ && selected ? brush_.get() : ::GetSysColorBrush(COLOR_BTNFACE));
  ::SetBkMode(dis.hDC, TRANSPARENT);
  ::SetTextColor(dis.hDC, ::GetSysColor(COLOR_BTNTEXT));
  SelectObjectScope font(dis.hDC, selected ? boldFont_.get() : font_.get());
  ::DrawTextW(dis.hDC, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Form::PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text) {
  RECT rc = dis.rcItem;
  ::FillRect(dis.hDC, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetBkMode(dis.hDC, TRANSPARENT);
  ::SetTextColor(dis.hDC, RGB(255, 0, 0));
  HFONT f = hintBar_ && hintBar_->font_ ? hintBar_->font_.get() : font_.get();
  SelectObjectScope sel(dis.hDC, f);
  rc.left += Scale(4);
  ::DrawTextW(dis.hDC, text.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void Form::ShowHint(const std::wstring& text) {
  const std::wstring shown = IsBlank(text) ? Caption() : text;
  if (shown == currentHint_ && hintBar_) return;
  currentHint_ = shown;
  if (hintBar_) ::InvalidateRect(hintBar_->hwnd_, nullptr, TRUE);
}

void Form::TrackHint(HWND under) {
  if (under == lastHintHwnd_) return;
  lastHintHwnd_ = under;
  Control* c = ControlOf(under);
  ShowHint(c ? c->hint_ : std::wstring());
}

bool Form::PreviewKey(const MSG&) { return false; }

const wchar_t* Form::WindowClassName() const { return kFormClass; }

bool Form::RouteCommand(HWND from, WORD code) {
  Control* c = ControlOf(from);
  if (!c) return false;
  if (c->inOwnChange_) return true;
  auto fire = [](const std::function<void()>& f) {
    if (f) f();
  };
  switch (c->kind_) {
    case Kind::Button:
    case Kind::CheckBox:
      if (code == BN_CLICKED) fire(c->OnClick);
      if (code == BN_SETFOCUS) fire(c->OnEnter);
      if (code == BN_KILLFOCUS) fire(c->OnExit);
      break;
    case Kind::RadioGroup:
      if (code == BN_CLICKED) {
        fire(c->OnClick);
        fire(c->OnChange);
      }
      break;
    case Kind::Label:
      if (code == STN_CLICKED) fire(c->OnClick);
      if (code == STN_DBLCLK) fire(c->OnDblClick);
      break;
    case Kind::Edit:
    case Kind::Memo:
    case Kind::SpinEdit:
    case Kind::HotKey:
      if (code == EN_CHANGE) fire(c->OnChange);
      if (code == EN_SETFOCUS) fire(c->OnEnter);
      if (code == EN_KILLFOCUS) fire(c->OnExit);
      break;
    case Kind::ComboBox:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) fire(c->OnChange);
      if (code == CBN_SETFOCUS) fire(c->OnEnter);
      if (code == CBN_KILLFOCUS) fire(c->OnExit);
      break;
    case Kind::ListBox:
      if (code == LBN_SELCHANGE) fire(c->OnChange);
      if (code == LBN_DBLCLK) fire(c->OnDblClick);
      if (code == LBN_SETFOCUS) fire(c->OnEnter);
      if (code == LBN_KILLFOCUS) fire(c->OnExit);
      break;
    default:
      break;
  }
  return true;
}

LRESULT Form::RouteNotify(NMHDR* nm, bool& handled) {
  Control* c = ControlOf(nm->hwndFrom);
  handled = c != nullptr;
  if (!c) return 0;
  if (c->kind_ == Kind::PageControl && nm->code == TCN_SELCHANGE) {
    TCITEMW item{};
    item.mask = TCIF_PARAM;
    if (TabCtrl_GetItem(c->hwnd_, TabCtrl_GetCurSel(c->hwnd_), &item)) {
      c->activePage_ = reinterpret_cast<Control*>(item.lParam);
      for (Control* p : c->pages_) ::ShowWindow(p->hwnd_, p == c->activePage_ ? SW_SHOWNA : SW_HIDE);
    }
    if (c->OnChange) c->OnChange();
  } else if (c->kind_ == Kind::SpinEdit && nm->code == UDN_DELTAPOS) {
    // The edit's EN_CHANGE reports the new value.
  } else if (c->kind_ == Kind::TreeView && nm->code == TVN_SELCHANGEDW) {
    if (c->OnChange) c->OnChange();
  } else if (c->kind_ == Kind::ListView && nm->code == LVN_ITEMCHANGED) {
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(nm);
    const UINT changed = lv->uNewState ^ lv->uOldState;
    // A new current row or a check box. A row left behind says nothing by
    // itself: once the change is over, a list left with no row reports it.
    const bool userChange = (lv->uChanged & LVIF_STATE) && !c->inOwnChange_;
    const bool selected = (changed & LVIS_SELECTED) && (lv->uNewState & LVIS_SELECTED);
    const bool left = (changed & LVIS_SELECTED) && !(lv->uNewState & LVIS_SELECTED);
    if (userChange && (selected || (changed & LVIS_STATEIMAGEMASK)) && c->OnChange) c->OnChange();
    if (userChange && left) ::PostMessageW(Hwnd(), ListLeftMessage(), 0, reinterpret_cast<LPARAM>(c->hwnd_));
  } else if (c->kind_ == Kind::ListView && nm->code == NM_DBLCLK) {
    if (c->OnDblClick && reinterpret_cast<const NMITEMACTIVATE*>(nm)->iItem >= 0) c->OnDblClick();
  } else if (c->kind_ == Kind::ListView && nm->code == NM_CUSTOMDRAW && (c->flags_ & kfBoldSelection)) {
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
        ListView_GetItemState(c->hwnd_, static_cast<int>(cd->nmcd.dwItemSpec), LVIS_SELECTED)) {
      ::SelectObject(cd->nmcd.hdc, boldFont_.get());
      return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
  } else if (nm->code == NM_SETFOCUS && c->OnEnter) {
    c->OnEnter();
  } else if (nm->code == NM_KILLFOCUS && c->OnExit) {
    c->OnExit();
  }
  return 0;
}

LRESULT Form::ControlColor(HDC dc, HWND ctl, bool& handled) {
  Control* c = ControlOf(ctl);
  handled = false;
  if (!c) return 0;
  // A control without a colour of its own takes its container's.
  const Control* bg = c;
  while (bg && !bg->hasColor_) bg = bg->parent_;
  HBRUSH brush = bg ? bg->brush_.get() : hasColor_ ? brush_.get() : nullptr;
  const bool editLike = c->kind_ == Kind::Edit || c->kind_ == Kind::Memo || c->kind_ == Kind::SpinEdit ||
                        c->kind_ == Kind::ListBox || c->kind_ == Kind::ComboBox;
  if (editLike && !c->hasColor_) brush = nullptr;  // fields keep the window colour
  if (!brush && !c->hasFontColor_) return 0;
  handled = true;
  if (c->hasFontColor_) ::SetTextColor(dc, c->fontColor_);
  if (brush) {
    LOGBRUSH lb{};
    ::GetObjectW(brush, sizeof lb, &lb);
    ::SetBkColor(dc, lb.lbColor);
    return reinterpret_cast<LRESULT>(brush);
  }
  ::SetBkColor(dc, ::GetSysColor(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == ListLeftMessage()) {
    Control* c = ControlOf(reinterpret_cast<HWND>(lp));
    if (c && c->kind_ == Kind::ListView && ListView_GetSelectedCount(c->hwnd_) == 0 && c->OnChange) c->OnChange();
    return 0;
  }
  switch (msg) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lp);
      if (from && RouteCommand(from, HIWORD(wp))) return 0;
      if (!from && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        // Enter and Esc from dialog navigation: the default button, if any.
        if (LOWORD(wp) == IDOK)
          for (auto& c : controls_)
            if (c->kind_ == Kind::Button && (c->flags_ & kfDefault) && c->CanFocus() && c->OnClick) {
              c->OnClick();
              return 0;
            }
        return 0;
      }
      break;
    }
    case WM_NOTIFY: {
      bool handled = false;
      LRESULT r = RouteNotify(reinterpret_cast<NMHDR*>(lp), handled);
      if (handled) return r;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      Control* c = ControlOf(reinterpret_cast<HWND>(lp));
      if (c && c->kind_ == Kind::TrackBar && !c->inOwnChange_ && c->OnChange) c->OnChange();
      if (c) return 0;
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      Control* c = ControlOf(dis->hwndItem);
      if (c && c->kind_ == Kind::PageControl) {
        DrawTab(*dis, *c);
        return TRUE;
      }
      if (c && c->kind_ == Kind::StatusBar) {
        PaintStatusText(*dis, currentHint_);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      bool handled = false;
      LRESULT r = ControlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), handled);
      if (handled) return r;
      break;
    }
    case WM_ERASEBKGND:
      if (hasColor_) {
        RECT rc;
        ::GetClientRect(Hwnd(), &rc);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, brush_.get());
        return 1;
      }
      break;
    case WM_SETCURSOR:
      TrackHint(reinterpret_cast<HWND>(wp));
      break;
    case WM_SIZE:
      if (wp != SIZE_MINIMIZED) LayoutChildren(Hwnd());
      return 0;
    case WM_GETMINMAXINFO:
      if (minTrack_.cx > 0) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        // Never more than the work area holds, or the window could not fit it.
        const RECT wa = WorkArea();
        mmi->ptMinTrackSize = {std::min<LONG>(Scale(minTrack_.cx), wa.right - wa.left),
                               std::min<LONG>(Scale(minTrack_.cy), wa.bottom - wa.top)};
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      const int old = dpi_;
      dpi_ = HIWORD(wp);
      for (auto& c : controls_) {
        RECT& r = c->placed_;
        r = {::MulDiv(r.left, dpi_, old), ::MulDiv(r.top, dpi_, old), ::MulDiv(r.right, dpi_, old),
             ::MulDiv(r.bottom, dpi_, old)};
        c->parentClient_ = {::MulDiv(c->parentClient_.cx, dpi_, old), ::MulDiv(c->parentClient_.cy, dpi_, old)};
        // Our own controls scale what they draw themselves.
        if (Window* custom = c->Custom()) custom->DpiChanged(dpi_);
      }
      LOGFONTW lf{};
      ::GetObjectW(font_.get(), sizeof lf, &lf);
      SetFormFont(lf.lfFaceName, ::MulDiv(-lf.lfHeight, 96, old));
      const RECT* s = reinterpret_cast<const RECT*>(lp);
      ::SetWindowPos(Hwnd(), nullptr, s->left, s->top, s->right - s->left, s->bottom - s->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER: {
      auto it = timers_.find(static_cast<UINT>(wp));
      if (it != timers_.end()) {
        Timer* t = it->second;
        if (t->enabled_ && t->OnTimer) t->OnTimer();
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      if (!OnCloseQuery()) return 0;
      if (inModal_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return 0;
      }
      ::DestroyWindow(Hwnd());  // the object hears WM_DESTROY, then unbinds
      return 0;
    default:
      break;
  }
  return DefaultProc(msg, wp, lp);
}

// ---------------------------------------------------------------- loops

void SetModalShownHook(std::function<void(Form&)> hook) { ModalHook() = std::move(hook); }

int ShowModal(Form& form) {
  HWND owner = ::GetWindow(form.Hwnd(), GW_OWNER);
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (owner) ::EnableWindow(owner, FALSE);
  form.modalResult_ = mrNone;
  form.inModal_ = true;
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.Hwnd());
  if (ModalHook()) {
    auto hook = ModalHook();  // the hook may replace itself
    hook(form);
  }
  MSG msg;
  while (form.Hwnd() && form.modalResult_ == mrNone) {
    const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {  // quitting: hand the quit on to the outer loop
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      if (form.modalResult_ == mrNone) form.modalResult_ = mrCancel;
      break;
    }
    if (r < 0) break;
    if (!PreTranslate(msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  form.inModal_ = false;
  if (owner && ownerWasEnabled) ::EnableWindow(owner, TRUE);
  if (form.Hwnd()) ::SetWindowPos(form.Hwnd(), nullptr, 0, 0, 0, 0,
                                  SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (owner && ownerWasEnabled) ::SetActiveWindow(owner);
  return form.modalResult_ == mrNone ? mrCancel : form.modalResult_;
}

void SetQueuedMessageHook(std::function<void(const MSG&)> hook) { QueuedMessageHook() = std::move(hook); }

int RunMessageLoop() {
  MSG msg;
  BOOL r;
  while ((r = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    if (r < 0) return -1;
    if (!PreTranslate(msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return static_cast<int>(msg.wParam);
}

void ProcessPendingMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {  // leave it for the real loop
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!PreTranslate(msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace vexa::win
