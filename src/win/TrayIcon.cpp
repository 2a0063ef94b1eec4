#include "win/TrayIcon.h"

#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vexa::win {

namespace {

constexpr UINT_PTR kAnimTimer = 1;

void CopyField(wchar_t* dest, std::size_t capacity, const std::wstring& text) {
  const std::wstring cut = CutText(text, capacity - 1);
  std::copy(cut.begin(), cut.end(), dest);
  dest[cut.size()] = L'\0';
}

bool OwnedByThisProcess(HWND hwnd) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  return pid == ::GetCurrentProcessId();
}

bool CanTakeForeground(HWND hwnd) {
  if (!::IsWindowVisible(hwnd) || ::IsIconic(hwnd) || !::IsWindowEnabled(hwnd)) return false;
  const LONG ex = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
  if (ex & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) return false;
  wchar_t cls[32] = L"";
  ::GetClassNameW(hwnd, cls, 32);
  // The taskbar and the desktop are no one's work.
  for (const wchar_t* shell : {L"Shell_TrayWnd", L"Progman", L"WorkerW"})
    if (::lstrcmpiW(cls, shell) == 0) return false;
  return !OwnedByThisProcess(hwnd);
}

// SetForegroundWindow may be refused to a process the user is not talking
// to; sharing the input state of the foreground thread lifts that.
void BringToForeground(HWND hwnd) {
  ::SetForegroundWindow(hwnd);
  if (::GetForegroundWindow() == hwnd) return;
  HWND fg = ::GetForegroundWindow();
  const DWORD fgThread = fg ? ::GetWindowThreadProcessId(fg, nullptr) : 0;
  const DWORD me = ::GetCurrentThreadId();
  if (fgThread && fgThread != me && ::AttachThreadInput(me, fgThread, TRUE)) {
    ::BringWindowToTop(hwnd);
    ::SetForegroundWindow(hwnd);
    ::AttachThreadInput(me, fgThread, FALSE);
  }
}

}  // namespace

std::wstring CutText(const std::wstring& text, std::size_t maxUnits) {
  if (text.size() <= maxUnits) return text;
  std::size_t n = maxUnits;
  // Do not keep the first half of a pair whose second half is cut away.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return text.substr(0, n);
}

UniqueIcon LoadTrayIcon(HINSTANCE instance, int resourceId) {
  return UniqueIcon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                                    ::GetSystemMetrics(SM_CXSMICON),
                                                    ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
}

void GiveAwayForeground() {
  HWND fg = ::GetForegroundWindow();
  if (fg && !OwnedByThisProcess(fg)) return;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (CanTakeForeground(w)) {
      ::SetForegroundWindow(w);
      return;
    }
  }
}

TrayIcon::~TrayIcon() {
  TakeOverMinimize(false);
  Hide();
}

bool TrayIcon::Create(HWND owner) {
  owner_ = owner;
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  return CreateWnd(L"VexaTrayIconWindow", WS_EX_TOOLWINDOW, WS_POPUP, L"Vexa tray icon", 0, 0, 0, 0, nullptr,
                   nullptr, 0);
}

NOTIFYICONDATAW TrayIcon::BaseData(UINT flags) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = Hwnd();
  d.uID = kIconId;
  d.uFlags = flags;
  return d;
}

bool TrayIcon::Add() {
  if (!Hwnd()) return false;
  NOTIFYICONDATAW d = BaseData(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  d.uCallbackMessage = kCallbackMessage;
  d.hIcon = current_;
  CopyField(d.szTip, std::size(d.szTip), hint_);
  // A busy shell may time out on the add and still take the icon: the
  // modify tells whether it holds it.
  added_ = ::Shell_NotifyIconW(NIM_ADD, &d) || ::Shell_NotifyIconW(NIM_MODIFY, &d);
  return added_;
}

bool TrayIcon::Show() {
  visible_ = true;
  if (!added_) Add();
  ArmTimer();
  return added_;
}

void TrayIcon::Hide() {
  visible_ = false;
  ArmTimer();
  if (added_ && Hwnd()) {
    NOTIFYICONDATAW d = BaseData(0);
    ::Shell_NotifyIconW(NIM_DELETE, &d);
  }
  added_ = false;
}

void TrayIcon::SetHint(const std::wstring& hint) {
  hint_ = CutText(hint, kMaxHint);
  if (!added_) return;
  NOTIFYICONDATAW d = BaseData(NIF_TIP);
  CopyField(d.szTip, std::size(d.szTip), hint_);
  ::Shell_NotifyIconW(NIM_MODIFY, &d);
}

void TrayIcon::SetIcons(std::vector<UniqueIcon> icons) {
  // The shell copies the image it is given; the old ones may go once it has the new one.
  std::vector<UniqueIcon> old = std::exchange(icons_, std::move(icons));
  frame_ = 0;
  ShowFrame(0);
  ArmTimer();
}

void TrayIcon::ShowFrame(std::size_t index) {
  frame_ = icons_.empty() ? 0 : index % icons_.size();
  current_ = icons_.empty() ? nullptr : icons_[frame_].get();
  UpdateIcon();
}

void TrayIcon::UpdateIcon() {
  if (!added_) return;
  NOTIFYICONDATAW d = BaseData(NIF_ICON);
  d.hIcon = current_;
  ::Shell_NotifyIconW(NIM_MODIFY, &d);
}

void TrayIcon::SetIntervalMs(UINT ms) {
  intervalMs_ = std::max<UINT>(ms, USER_TIMER_MINIMUM);
  ArmTimer();
}

void TrayIcon::Animate(bool on) {
  animate_ = on;
  if (!on && frame_ != 0) ShowFrame(0);
  ArmTimer();
}

void TrayIcon::ArmTimer() {
  if (!Hwnd()) return;
  if (animate_ && visible_ && icons_.size() > 1)
    ::SetTimer(Hwnd(), kAnimTimer, intervalMs_, nullptr);
  else
    ::KillTimer(Hwnd(), kAnimTimer);
}

bool TrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, UINT timeoutMs) {
  if (!added_) return false;
  NOTIFYICONDATAW d = BaseData(NIF_INFO);
  CopyField(d.szInfoTitle, std::size(d.szInfoTitle), title);
  // An empty text would remove the balloon instead of showing it.
  CopyField(d.szInfo, std::size(d.szInfo), text.empty() ? std::wstring(L" ") : text);
  d.uTimeout = timeoutMs;
  d.dwInfoFlags = NIIF_INFO;
  return ::Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

void TrayIcon::HideBalloon() {
  if (!added_) return;
  NOTIFYICONDATAW d = BaseData(NIF_INFO);  // an empty text takes the balloon down
  ::Shell_NotifyIconW(NIM_MODIFY, &d);
}

void TrayIcon::MinimizeToTray() {
  if (owner_ && ::IsWindow(owner_) && ::IsWindowVisible(owner_)) {
    // Minimising first lets the system activate the window that was active
    // before ours; hiding then takes the taskbar button away.
    if (!::IsIconic(owner_)) ::ShowWindow(owner_, SW_MINIMIZE);
    ::ShowWindow(owner_, SW_HIDE);
  }
  // After a tray menu our hidden window holds the foreground; a capture of
  // "the active window" must not find it there.
  GiveAwayForeground();
  if (OnMinimize) OnMinimize();
}

void TrayIcon::RestoreFromTray() {
  if (owner_ && ::IsWindow(owner_)) {
    ::ShowWindow(owner_, ::IsIconic(owner_) ? SW_RESTORE : SW_SHOW);
    BringToForeground(owner_);
  }
  if (OnRestore) OnRestore();
}

void TrayIcon::TakeOverMinimize(bool on) {
  if (on == minimizeHook_.Attached() || !owner_) return;
  if (!on) {
    minimizeHook_.Detach();
    return;
  }
  minimizeHook_.Attach(owner_, [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_SYSCOMMAND || (wp & 0xFFF0) != SC_MINIMIZE) return Subclass::Next(hwnd, msg, wp, lp);
    Firewall(0, [&] {
      MinimizeToTray();
      return 0;
    });
    return 0;
  });
}

LRESULT TrayIcon::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCallbackMessage && wp == kIconId) {
    switch (static_cast<UINT>(lp)) {
      case WM_LBUTTONDOWN:
        if (OnLeftClick) OnLeftClick();
        break;
      case WM_LBUTTONDBLCLK:
        if (OnDblClick) OnDblClick();
        break;
      case WM_RBUTTONUP:
        if (OnRightClick) {
          POINT pt{};
          ::GetCursorPos(&pt);
          OnRightClick(pt);
        }
        break;
      case NIN_BALLOONUSERCLICK:
        if (OnBalloonClick) OnBalloonClick();
        break;
      default:
        break;
    }
    return 0;
  }
  if (msg == WM_TIMER && wp == kAnimTimer) {
    if (animate_ && !icons_.empty()) ShowFrame(frame_ + 1);
    return 0;
  }
  if (taskbarCreated_ && msg == taskbarCreated_) {
    // A new taskbar knows no icons: ours goes back with its current state.
    added_ = false;
    if (visible_) Add();
    return 0;
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace vexa::win
