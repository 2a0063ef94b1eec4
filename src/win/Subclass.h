// Sees the messages of a window we did not create (a common control, a
// dialog's owner) before its own procedure, for as long as this object and
// the window both live.
#pragma once
#include <windows.h>

#include <functional>

namespace vexa::win {

class Subclass {
 public:
  // Returns the message's result; call Next for the window's own handling.
  // An exception is reported and the window's own handling runs instead.
  using Handler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)>;

  Subclass() = default;
  Subclass(HWND hwnd, Handler handler) { Attach(hwnd, std::move(handler)); }
  Subclass(const Subclass&) = delete;
  Subclass& operator=(const Subclass&) = delete;
  ~Subclass() { Detach(); }

  // False when the window is gone or refuses; a former window is let go first.
  bool Attach(HWND hwnd, Handler handler);
  void Detach();
  bool Attached() const { return hwnd_ != nullptr; }
  HWND Hwnd() const { return hwnd_; }

  // The window's own handling of a message (for use inside the handler).
  static LRESULT Next(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) noexcept;
  HWND hwnd_ = nullptr;
  Handler handler_;
};

}  // namespace vexa::win
