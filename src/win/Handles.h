// Owning wrappers for Windows handles and COM pointers. Move-only; a raw HWND
// or HDC elsewhere in the code is always borrowed.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace vexa::win {

// Owns one handle. Traits supplies the handle type, the value that means "no handle", and the
// function that closes it. Copies are deleted so two owners never close the same handle, and a
// move leaves the source holding Invalid().
template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;
  UniqueHandle() = default;
  explicit UniqueHandle(Handle h) : h_(h) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : h_(o.release()) {}
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  Handle get() const { return h_; }
  // For files and searches the empty value is INVALID_HANDLE_VALUE, so a null HANDLE in those
  // wrappers still counts as held.
  explicit operator bool() const { return h_ != Traits::Invalid(); }
  // Gives up ownership without closing, so the caller becomes responsible for closing the returned
  // handle.
  Handle release() { return std::exchange(h_, Traits::Invalid()); }
  // Stores the new handle first and closes the previous one afterwards. Called with no argument,
  // it closes whatever is held and leaves the wrapper empty.
  void reset(Handle h = Traits::Invalid()) {
    Handle old = std::exchange(h_, h);
    if (old != Traits::Invalid()) Traits::Close(old);
  }

 private:
  Handle h_ = Traits::Invalid();
};

struct KernelHandleTraits {  // events, mutexes, processes, snapshots
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
// CreateFile reports failure with INVALID_HANDLE_VALUE rather than null, which is why files have
// traits separate from kernel handles.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
// FindFirstFile also fails with INVALID_HANDLE_VALUE, and its handle must be closed with
// FindClose, not CloseHandle.
struct FindTraits {  // FindFirstFile searches
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};
// Fonts, brushes, pens, bitmaps and regions are all freed through DeleteObject.
template <typename T>
struct GdiTraits {
  using Handle = T;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DeleteObject(h); }
};
// This is for DCs that are deleted, such as those from CreateCompatibleDC. A DC from GetDC is
// released instead and belongs in WindowDC.
struct MemoryDCTraits {
  using Handle = HDC;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DeleteDC(h); }
};
struct IconTraits {
  using Handle = HICON;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyIcon(h); }
};
struct MenuTraits {
  using Handle = HMENU;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyMenu(h); }
};
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::RegCloseKey(h); }
};
struct WindowTraits {
  using Handle = HWND;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyWindow(h); }
};

using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;
using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindTraits>;
using UniqueFont = UniqueHandle<GdiTraits<HFONT>>;
using UniqueBrush = UniqueHandle<GdiTraits<HBRUSH>>;
using UniquePen = UniqueHandle<GdiTraits<HPEN>>;
using UniqueBitmap = UniqueHandle<GdiTraits<HBITMAP>>;
using UniqueRegion = UniqueHandle<GdiTraits<HRGN>>;
using UniqueMemoryDC = UniqueHandle<MemoryDCTraits>;
using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueMenu = UniqueHandle<MenuTraits>;
using UniqueWindow = UniqueHandle<WindowTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;

// A window's DC from GetDC, released with the window it came from.
class WindowDC {
 public:
  // GetDC may return null. The destructor then releases nothing, and operator bool lets callers
  // check first.
  explicit WindowDC(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() {
    if (dc_) ::ReleaseDC(hwnd_, dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// The DC of one WM_PAINT, from BeginPaint to EndPaint.
class PaintDC {
 public:
  // Meant only for WM_PAINT. BeginPaint validates the update region, and the destructor calls
  // EndPaint on every path.
  explicit PaintDC(HWND hwnd) : hwnd_(hwnd), dc_(::BeginPaint(hwnd, &ps_)) {}
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  ~PaintDC() { ::EndPaint(hwnd_, &ps_); }
  HDC get() const { return dc_; }
  // Dirty is the rectangle needing repaint; Erase reports whether the background still has to be
  // erased.
  const RECT& Dirty() const { return ps_.rcPaint; }
  bool Erase() const { return ps_.fErase != FALSE; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// Selects an object into a DC for one scope.
class SelectObjectScope {
 public:
  // Remembers the object that was selected before. It is restored at scope end unless SelectObject
  // failed, so the DC no longer holds the selected object when that object is later deleted.
  SelectObjectScope(HDC dc, HGDIOBJ obj) : dc_(dc), old_(::SelectObject(dc, obj)) {}
  SelectObjectScope(const SelectObjectScope&) = delete;
  SelectObjectScope& operator=(const SelectObjectScope&) = delete;
  ~SelectObjectScope() {
    if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
  }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Holds one COM reference and releases it. It never calls AddRef, so it adopts the reference that
// a call writes through put(), and it is move-only like UniqueHandle.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // Releases any held pointer before handing out its address, so reusing the ComPtr for another
  // creating call does not leak the old reference.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // Queries for another interface. The result is empty when this pointer is null or the object
  // lacks the interface.
  template <typename U>
  ComPtr<U> As(REFIID iid) const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, out.put_void());
    return out;
  }

 private:
  T* p_ = nullptr;
};

// COM for the current thread, for one scope.
class ComInit {
 public:
  // CoInitializeEx returns S_FALSE when COM is already initialised on this thread, and SUCCEEDED
  // counts that as success. Each successful call is therefore balanced by one CoUninitialize,
  // while a failure such as a different threading model leaves nothing to undo.
  explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : ok_(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  ~ComInit() {
    if (ok_) ::CoUninitialize();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace vexa::win
