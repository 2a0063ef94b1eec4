/*
 * Binds each Window object to its HWND through a window property and sends every message through
 * one static procedure, which looks the object up and calls its virtual HandleMessage inside
 * Firewall, so no exception crosses back into the system. CreateWnd passes the object as the
 * creation parameter, Trampoline binds it at WM_NCCREATE, and both DestroyWnd and WM_NCDESTROY
 * unbind it. Messages for an unbound window go straight to DefWindowProcW. Swallowed exceptions go
 * to the installed handler, or else to debugger output.
 */
#include "win/Window.h"

#include <cstdio>
#include <exception>
#include <set>

namespace vexa::win {

namespace {
// A function-local static, so the handler exists on first use, even from a callback.
CallbackErrorHandler& ErrorHandler() {
  static CallbackErrorHandler handler;
  return handler;
}
constexpr wchar_t kObjectProp[] = L"VexaWindowObject";
}  // namespace

void SetCallbackErrorHandler(CallbackErrorHandler handler) { ErrorHandler() = std::move(handler); }

// If the installed handler throws, that exception is dropped too and the text goes to debugger
// output.
void ReportCallbackError(const char* what) noexcept {
  try {
    if (ErrorHandler()) {
      ErrorHandler()(what);
      return;
    }
  } catch (...) {
  }
  ::OutputDebugStringA(what ? what : "callback error");
}

HINSTANCE AppInstance() { return ::GetModuleHandleW(nullptr); }

Window::~Window() { DestroyWnd(); }

void Window::DestroyWnd() {
  if (!hwnd_) return;
  HWND h = hwnd_;
  // Unbind first so no message of the destruction reaches a half-destroyed object.
  ::RemovePropW(h, kObjectProp);
  hwnd_ = nullptr;
  ::DestroyWindow(h);
}

Window* Window::FromHwnd(HWND hwnd) {
  return hwnd ? static_cast<Window*>(::GetPropW(hwnd, kObjectProp)) : nullptr;
}

bool Window::CreateWnd(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& title,
                       int x, int y, int w, int h, HWND parent, HMENU menuOrId, UINT classStyle,
                       HBRUSH background) {
  // Names registered by this process; a class that already exists counts as registered.
  static std::set<std::wstring> registered;
  if (!registered.count(className)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = classStyle;
    wc.lpfnWndProc = &Window::Trampoline;
    wc.hInstance = AppInstance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.hIcon = ::LoadIconW(AppInstance(), MAKEINTRESOURCEW(1));
    wc.lpszClassName = className;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    registered.insert(className);
  }
  return ::CreateWindowExW(exStyle, className, title.c_str(), style, x, y, w, h, parent, menuOrId,
                           AppInstance(), this) != nullptr;
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

LRESULT CALLBACK Window::Trampoline(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<Window*>(cs->lpCreateParams);
    if (self) {
      // Binding before FromHwnd lets WM_NCCREATE itself reach HandleMessage; messages before it
      // find no object.
      self->hwnd_ = hwnd;
      ::SetPropW(hwnd, kObjectProp, self);
    }
  }
  Window* self = FromHwnd(hwnd);
  if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    ::RemovePropW(hwnd, kObjectProp);
    // With hwnd_ null, a later DestroyWnd or destructor does nothing.
    self->hwnd_ = nullptr;
    LRESULT r = ::DefWindowProcW(hwnd, msg, wp, lp);
    Firewall(0, [&] {
      self->OnDestroyed();
      return 0;
    });
    return r;
  }
  return Firewall<LRESULT>(0, [&]() -> LRESULT { return self->HandleMessage(msg, wp, lp); });
}

// Must run inside a catch handler: the bare throw rethrows the exception being handled.
void TraceDroppedError(const char* where) noexcept {
  const char* what = "unknown exception";
  try {
    throw;
  } catch (const std::exception& e) {
    what = e.what();  // the exception lives on in the caller's handler
  } catch (...) {
  }
  char text[512];
  // Longer text is cut to fit the 512-byte buffer.
  std::snprintf(text, sizeof text, "%s: error dropped: %s\n", where ? where : "?", what);
  ::OutputDebugStringA(text);
}

}  // namespace vexa::win
