// The modal loop, the application's loop and the pumping of pending
// messages: every one of them previews keys for its form and keeps dialog
// navigation.
#include "win/Form.h"
#include "win/FormInternal.h"

namespace vexa::win {

namespace {

std::function<void(Form&)>& ModalHook() {
  static std::function<void(Form&)> hook;
  return hook;
}

std::function<void(const MSG&)>& QueuedMessageHook() {
  static std::function<void(const MSG&)> hook;
  return hook;
}

std::function<bool(Form&, const HelpRequest&)>& HelpHandler() {
  static std::function<bool(Form&, const HelpRequest&)> handler;
  return handler;
}

bool IsMessageForKeys(UINT m) {
  return m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR || m == WM_KEYUP || m == WM_SYSKEYUP;
}

// Keys previewed by the form, then dialog navigation (Tab, arrows, mnemonics).
bool PreTranslate(MSG& msg) {
  if (QueuedMessageHook()) QueuedMessageHook()(msg);
  if (!msg.hwnd) return false;
  HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
  Form* form = dynamic_cast<Form*>(Window::FromHwnd(root));
  if (!form) return false;
  if (form->KeyPreview && IsMessageForKeys(msg.message) && form->PreviewKey(msg)) return true;
  // F1 is asked here, whatever the system would make of it, so that it asks
  // once, about the control with the focus.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && ::GetKeyState(VK_CONTROL) >= 0 &&
      ::GetKeyState(VK_SHIFT) >= 0 && ::GetKeyState(VK_MENU) >= 0) {
    HWND focus = ::GetFocus();
    if (!focus || ::GetAncestor(focus, GA_ROOT) != root) focus = root;
    HELPINFO info{sizeof info, HELPINFO_WINDOW, ::GetDlgCtrlID(focus), focus,
                  ::GetWindowContextHelpId(focus), {}};
    ::GetCursorPos(&info.MousePos);
    ::SendMessageW(root, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return true;
  }
  return ::IsDialogMessageW(root, &msg) != 0;
}

}  // namespace

void SetContextHelpHandler(std::function<bool(Form&, const HelpRequest&)> handler) {
  HelpHandler() = std::move(handler);
}

bool AskContextHelp(Form& form, const HelpRequest& request) {
  if (!HelpHandler()) return false;
  auto handler = HelpHandler();  // it may replace itself
  return handler(form, request);
}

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
  if (form.Hwnd())
    ::SetWindowPos(form.Hwnd(), nullptr, 0, 0, 0, 0,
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
