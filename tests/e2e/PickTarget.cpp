// Another program's window for the object pick: a framed window at the
// position given on the command line ("x y"), with a child control, both
// painted with patterns where any offset or black fill shows. Ends on
// WM_CLOSE or after two minutes, which bounds what a failed test leaves.
#include <windows.h>

#include <cstdlib>

namespace {

void PaintPattern(HWND hwnd, int tag) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  RECT r;
  ::GetClientRect(hwnd, &r);
  for (int y = 0; y < r.bottom; y += 8)
    for (int x = 0; x < r.right; x += 8) {
      RECT cell{x, y, x + 8, y + 8};
      HBRUSH b = ::CreateSolidBrush(RGB((x * 3 + tag) & 0xFF, (y * 5) & 0xFF, (x + y + tag * 70) & 0xFF));
      ::FillRect(dc, &cell, b);
      ::DeleteObject(b);
    }
  ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PaintPattern(hwnd, 2);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintPattern(hwnd, 1);
      return 0;
    case WM_TIMER:
    case WM_CLOSE:
      ::DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR cmd, int) {
  char* end = nullptr;
  const int x = static_cast<int>(std::strtol(cmd, &end, 10));
  const int y = static_cast<int>(std::strtol(end, nullptr, 10));
  WNDCLASSW main{};
  main.lpfnWndProc = MainProc;
  main.hInstance = inst;
  main.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  main.lpszClassName = L"VexaPickTarget";
  WNDCLASSW child = main;
  child.lpfnWndProc = ChildProc;
  child.lpszClassName = L"VexaPickChild";
  ::RegisterClassW(&main);
  ::RegisterClassW(&child);
  HWND hwnd = ::CreateWindowExW(0, L"VexaPickTarget", L"Cible du test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y,
                                420, 300, nullptr, nullptr, inst, nullptr);
  ::CreateWindowExW(0, L"VexaPickChild", L"", WS_CHILD | WS_VISIBLE, 150, 40, 160, 90, hwnd, nullptr, inst, nullptr);
  ::SetTimer(hwnd, 1, 120000, nullptr);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  return 0;
}
