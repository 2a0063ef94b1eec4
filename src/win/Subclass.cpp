#include "win/Subclass.h"

#include <commctrl.h>

#include "win/Window.h"

namespace vexa::win {

bool Subclass::Attach(HWND hwnd, Handler handler) {
  Detach();
  if (!hwnd || !::IsWindow(hwnd)) return false;
  handler_ = std::move(handler);
  // Our address is the id, so several of us may sit on one window.
  if (!::SetWindowSubclass(hwnd, &Subclass::Proc, reinterpret_cast<UINT_PTR>(this),
                           reinterpret_cast<DWORD_PTR>(this)))
    return false;
  hwnd_ = hwnd;
  return true;
}

void Subclass::Detach() {
  if (!hwnd_) return;
  if (::IsWindow(hwnd_)) ::RemoveWindowSubclass(hwnd_, &Subclass::Proc, reinterpret_cast<UINT_PTR>(this));
  hwnd_ = nullptr;
}

LRESULT Subclass::Next(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return ::DefSubclassProc(hwnd, msg, wp, lp); }

LRESULT CALLBACK Subclass::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) noexcept {
  auto* self = reinterpret_cast<Subclass*>(ref);
  if (msg == WM_NCDESTROY) {
    self->Detach();
    return ::DefSubclassProc(hwnd, msg, wp, lp);
  }
  bool failed = false;
  LRESULT result = 0;
  try {
    result = self->handler_(hwnd, msg, wp, lp);
  } catch (const std::exception& e) {
    ReportCallbackError(e.what());
    failed = true;
  } catch (...) {
    ReportCallbackError("unknown exception");
    failed = true;
  }
  return failed ? ::DefSubclassProc(hwnd, msg, wp, lp) : result;
}

}  // namespace vexa::win
