/*
 * Helpers for the Windows tests: folders and files made and removed on disk, the Wine trash found
 * through XDG_DATA_HOME and made unusable on purpose, a wait that keeps the thread's messages
 * flowing, layout checks over a window's child controls, a timer that drives pop-up menus, and
 * real keyboard and mouse input. LayoutFaults passes a FaultSearch through EnumChildWindows to
 * CollectFaults, which measures captions with TextFault and TextNeeds. MenuDriver and its static
 * Tick callback share one static pointer that each constructor overwrites. Its timer only fires
 * while this thread dispatches messages, for example inside WaitUntil or a menu loop.
 */
#include "WinTestUtil.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "imaging/ImageFiles.h"

namespace vexa::test {

// The name joins the temporary folder, the hint, the process id and a counter, for example
// ...\Temp\vexa_1234_1\, so that processes and instances never share a folder.
ScratchFolder::ScratchFolder(const std::wstring& hint) {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  // This counter is shared by every instance, so the second folder made in a process ends in _2.
  static int counter = 0;
  path_ = std::wstring(temp) + hint + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
          std::to_wstring(++counter) + L"\\";
  // This clears anything left under the same name by an earlier run that had the same process id.
  RemoveTree(path_);
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

// Trailing backslashes are stripped so that "\\*" and child names can be appended. A path that
// does not exist returns quietly. Attributes are reset to normal first so read-only entries can be
// deleted. Folders are emptied depth first and then removed. Failures are ignored.
void RemoveTree(const std::wstring& path) {
  std::wstring p = path;
  while (!p.empty() && p.back() == L'\\') p.pop_back();
  DWORD a = ::GetFileAttributesW(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(p.c_str());
    return;
  }
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((p + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring n = fd.cFileName;
      // Skipping "." and ".." keeps the recursion from climbing back into this folder or its
      // parent.
      if (n != L"." && n != L"..") RemoveTree(p + L"\\" + n);
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
  }
  ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::RemoveDirectoryW(p.c_str());
}

// CREATE_ALWAYS creates the file or empties an existing one. The result is true only when every
// byte was written.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
  ::CloseHandle(h);
  return ok;
}

// A missing file and an empty file both give an empty string. The file is read in 4096-byte chunks
// until ReadFile reports zero bytes at end of file, or fails.
std::string ReadBytes(const std::wstring& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(h);
  return out;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring WinPathOf(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return path;
  std::wstring out = L"Z:" + path;
  for (auto& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

std::wstring TrashFilesFolder() {
  wchar_t buf[1024];
  DWORD n = ::GetEnvironmentVariableW(L"XDG_DATA_HOME", buf, 1024);
  // A return of 0 means the variable is unset. A value of 1024 or more means the buffer was too
  // small and n is the size it would need.
  if (n == 0 || n >= 1024) return std::wstring();
  return WinPathOf(std::wstring(buf, n)) + L"\\Trash\\files\\";
}

BrokenTrash::BrokenTrash() : files_(TrashFilesFolder()) {
  // Dropping the trailing backslash makes the path name the folder itself, so it can be moved and
  // replaced by a file.
  files_.pop_back();
  ::CreateDirectoryW(files_.c_str(), nullptr);
  EXPECT_TRUE(::MoveFileW(files_.c_str(), (files_ + L".away").c_str()));
  EXPECT_TRUE(WriteBytes(files_, "not a folder"));
}

BrokenTrash::~BrokenTrash() {
  ::DeleteFileW(files_.c_str());
  ::MoveFileW((files_ + L".away").c_str(), files_.c_str());
}

bool InTrash(const std::wstring& name) {
  const std::wstring folder = TrashFilesFolder();
  if (folder.empty()) return false;
  // The trash renames a second file of the same name; look for both forms.
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Without a dot, npos makes the stem the whole name. With "photo.jpg", any entry starting with
  // "photo" counts.
  const std::wstring stem = name.substr(0, name.find_last_of(L'.'));
  bool found = false;
  do {
    std::wstring f = fd.cFileName;
    // The full name is compared without regard to case. The prefix test is case sensitive.
    if (::lstrcmpiW(f.c_str(), name.c_str()) == 0 || f.rfind(stem, 0) == 0) found = true;
  } while (!found && ::FindNextFileW(h, &fd));
  ::FindClose(h);
  return found;
}

// Pending messages are dispatched before each check, so timers and repaints can run. done is
// checked at least once, even with a timeout of zero. The unsigned tick difference stays correct
// when the tick count wraps.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (done()) return true;
    if (static_cast<int>(::GetTickCount() - start) >= timeoutMs) return false;
    ::Sleep(20);
  }
}

bool MoveCursorTo(POINT screen) {
  ::SetCursorPos(screen.x, screen.y);
  return WaitUntil(
      [&] {
        POINT now{};
        // The cursor counts as moved only when both coordinates match exactly.
        return ::GetCursorPos(&now) && now.x == screen.x && now.y == screen.y;
      },
      2000);
}

// The pixels are copied from the screen under the window's rectangle, so anything covering the
// window shows in the picture.
void SaveScreenShot(HWND hwnd, const std::wstring& file) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  img::Image shot(w, h);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(mem, old);
  BITMAPINFO bi{};
  // A negative height asks for rows from top to bottom, to match the image's row order, at 4 bytes
  // per pixel.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ::GetDIBits(mem, bmp, 0, static_cast<UINT>(h), shot.Bits(), &bi, DIB_RGB_COLORS);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  // BI_RGB leaves the fourth byte of each pixel without meaning, so each one is set to 255 to make
  // the PNG opaque.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shot.Row(y)[4 * x + 3] = 255;
  const img::Bytes png = img::WriteImageData(shot, img::FileParams(), img::ftPNG);
  WriteBytes(file, std::string(png.begin(), png.end()));
}

namespace {

// Gives text such as Button "OK", cut to the size of the buffers.
std::wstring Describe(HWND h) {
  wchar_t cls[64] = L"", text[128] = L"";
  ::GetClassNameW(h, cls, 64);
  ::GetWindowTextW(h, text, 128);
  return std::wstring(cls) + L" \"" + text + L"\"";
}

// The room a caption needs in a control of `width`: the size DrawText gives.
SIZE TextNeeds(HWND h, const std::wstring& text, int width, UINT format) {
  HDC dc = ::GetDC(h);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(h, WM_GETFONT, 0, 0)));
  // With a top-left corner of 0,0, DT_CALCRECT leaves the needed width and height in right and
  // bottom. With DT_WORDBREAK the width stays fixed and the height grows. Without it, a long line
  // widens right.
  RECT r{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), -1, &r, format | DT_CALCRECT | DT_EXPANDTABS);
  ::SelectObject(dc, old);
  ::ReleaseDC(h, dc);
  return {r.right, r.bottom};
}

// A caption that does not fit its control, or an empty string.
std::wstring TextFault(HWND h) {
  wchar_t clsBuf[64] = L"";
  ::GetClassNameW(h, clsBuf, 64);
  const std::wstring cls = clsBuf;
  const int length = ::GetWindowTextLengthW(h);
  // A control with no caption cannot overflow.
  if (length == 0) return {};
  // The buffer has one more character for the terminator. It is then cut to the count
  // GetWindowTextW actually copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(h, text.data(), length + 1)));
  RECT c;
  ::GetClientRect(h, &c);
  const LONG style = ::GetWindowLongW(h, GWL_STYLE);
  HDC screen = ::GetDC(nullptr);
  // The margins below are given at 96 dpi and scaled with this value. At 192 dpi, the 17-pixel box
  // gap becomes 34.
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  int width = c.right, height = c.bottom;
  UINT format = 0;
  if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    // Only plain text statics are measured. Other static types return early.
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) return {};
    // SS_LEFTNOWORDWRAP keeps one line, so only the other types wrap.
    if (type != SS_LEFTNOWORDWRAP) format |= DT_WORDBREAK;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
    const LONG type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
      width -= ::MulDiv(16, dpi, 96);
      // With no height limit, only the width can make a group box fail.
      height = INT_MAX;  // the frame's text sits on its top edge
    } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
               type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON) {
      if (!(style & BS_PUSHLIKE)) width -= ::MulDiv(17, dpi, 96);  // the box and its gap
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      width -= ::MulDiv(6, dpi, 96);
      height -= ::MulDiv(4, dpi, 96);
    } else {
      // Other button types are not checked.
      return {};
    }
    if (style & BS_MULTILINE) format |= DT_WORDBREAK;
  } else {
    return {};
  }
  const SIZE needs = TextNeeds(h, text, width, format);
  // A fault needs only one dimension too large. It reads, for example, Static "Name" needs 80 x
  // 16, has 60 x 16.
  if (needs.cx <= width && needs.cy <= height) return {};
  return Describe(h) + L" needs " + std::to_wstring(needs.cx) + L" x " + std::to_wstring(needs.cy) + L", has " +
         std::to_wstring(width) + L" x " + std::to_wstring(height);
}

// Carries the output list and the ignored controls through the single LPARAM of EnumChildWindows.
// The reference points into LayoutFaults' argument, which outlives the enumeration.
struct FaultSearch {
  std::vector<std::wstring> faults;
  const std::vector<HWND>& ignored;
};

BOOL CALLBACK CollectFaults(HWND h, LPARAM lp) {
  auto* search = reinterpret_cast<FaultSearch*>(lp);
  auto* faults = &search->faults;
  // EnumChildWindows visits all descendants. Hidden ones, and ignored ones, skip both the bounds
  // and caption checks. Returning TRUE keeps the enumeration going.
  if (!::IsWindowVisible(h)) return TRUE;
  for (HWND ignored : search->ignored)
    if (h == ignored) return TRUE;
  HWND parent = ::GetParent(h);
  RECT mine, room;
  ::GetWindowRect(h, &mine);
  ::GetClientRect(parent, &room);
  ::MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&room), 2);
  if (mine.left < room.left || mine.top < room.top || mine.right > room.right || mine.bottom > room.bottom)
    faults->push_back(Describe(h) + L" at " + std::to_wstring(mine.left - room.left) + L"," +
                      std::to_wstring(mine.top - room.top) + L" size " + std::to_wstring(mine.right - mine.left) +
                      L" x " + std::to_wstring(mine.bottom - mine.top) + L" lies outside its parent " +
                      Describe(parent) + L" of " + std::to_wstring(room.right - room.left) + L" x " +
                      std::to_wstring(room.bottom - room.top));
  std::wstring text = TextFault(h);
  if (!text.empty()) faults->push_back(std::move(text));
  return TRUE;
}

}  // namespace

std::vector<std::wstring> LayoutFaults(HWND window, bool fullScreen, const std::vector<HWND>& offScreenOnPurpose) {
  FaultSearch search{{}, offScreenOnPurpose};
  std::vector<std::wstring>& faults = search.faults;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &mi);
  // The window is checked against the monitor nearest to it.
  const RECT area = fullScreen ? mi.rcMonitor : mi.rcWork;
  RECT r;
  ::GetWindowRect(window, &r);
  if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
    faults.push_back(Describe(window) + L" lies beyond its monitor's " + (fullScreen ? L"area" : L"work area"));
  ::EnumChildWindows(window, &CollectFaults, reinterpret_cast<LPARAM>(&search));
  return faults;
}

MenuDriver::MenuDriver(std::vector<Step> steps) : steps_(std::move(steps)) {
  // The timer has no window, so Tick runs whenever this thread dispatches WM_TIMER. That includes
  // the system's own menu loop.
  current_ = this;
  timer_ = ::SetTimer(nullptr, 0, 80, &MenuDriver::Tick);
}

MenuDriver::~MenuDriver() {
  ::KillTimer(nullptr, timer_);
  // Clearing the pointer makes any tick that arrives late do nothing.
  current_ = nullptr;
}

void CALLBACK MenuDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  MenuDriver* d = current_;
  if (!d) return;
  // This is the system class of pop-up menu windows. Ticks before a menu shows return here and are
  // not counted.
  HWND w = ::FindWindowW(L"#32768", nullptr);
  if (!w || !::IsWindowVisible(w)) return;
  d->sawMenu_ = true;
  auto menu = reinterpret_cast<HMENU>(::SendMessageW(w, MN_GETHMENU, 0, 0));
  if (d->next_ < d->steps_.size()) {
    d->steps_[d->next_++](w, menu);
  } else if (++d->idleTicks_ > 25) {
    d->forced_ = true;
    ::EndMenu();
  }
}

void TapKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD vk : keys)
    for (bool up : {false, true}) {
      INPUT i{};
      i.type = INPUT_KEYBOARD;
      i.ki.wVk = vk;
      // The scan code goes with the virtual key, for programs that read either.
      i.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
      i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      in.push_back(i);
    }
  ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

void ClickAt(POINT screen) {
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT in[3]{};
  for (INPUT& i : in) {
    i.type = INPUT_MOUSE;
    // Absolute input runs from 0 to 65535 across the primary screen. On a 1920-pixel screen, x =
    // 959 becomes MulDiv(959, 65535, 1919) = 32750.
    i.mi.dx = ::MulDiv(screen.x, 65535, w - 1);
    i.mi.dy = ::MulDiv(screen.y, 65535, h - 1);
    i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
  }
  // Move, press and release all target the same point, in that order, in a single batch.
  in[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
  in[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  ::SendInput(3, in, sizeof(INPUT));
}

}  // namespace vexa::test
