// One C++ object per window. The object is bound to its HWND at WM_NCCREATE
// and unbound at WM_NCDESTROY; exceptions never leave a window procedure.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace vexa::win {

// Called when a callback swallowed an exception. The default writes to the
// debugger output; the program installs its fatal-error handler here.
using CallbackErrorHandler = std::function<void(const char* what)>;
void SetCallbackErrorHandler(CallbackErrorHandler handler);
void ReportCallbackError(const char* what) noexcept;

// Runs fn for a system callback: any exception is reported and `fallback` returned.
template <typename R, typename Fn>
R Firewall(R fallback, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const std::exception& e) {
    ReportCallbackError(e.what());
  } catch (...) {
    ReportCallbackError("unknown exception");
  }
  return fallback;
}

HINSTANCE AppInstance();

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND Hwnd() const { return hwnd_; }
  // The object behind a window of ours, or nullptr.
  static Window* FromHwnd(HWND hwnd);

  // Destroys the window now; the object stays usable and unbound.
  void DestroyWnd();

  // The window's screen moved to another DPI (its form tells each of its
  // custom controls): sizes given in 96-DPI units are to be scaled again.
  virtual void DpiChanged(int /*newDpi*/) {}

 protected:
  // Registers `className` once (our procedure, arrow cursor) and creates the window.
  bool CreateWnd(const wchar_t* className, DWORD exStyle, DWORD style, const std::wstring& title, int x,
                 int y, int w, int h, HWND parent, HMENU menuOrId, UINT classStyle = CS_DBLCLKS,
                 HBRUSH background = nullptr);

  virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(hwnd_, msg, wp, lp); }
  // After WM_NCDESTROY: the HWND is gone.
  virtual void OnDestroyed() {}

 private:
  static LRESULT CALLBACK Trampoline(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
  HWND hwnd_ = nullptr;
};

}  // namespace vexa::win
