// Program entry: one instance per session; a second start brings the first
// one's window forward and ends.
#include <windows.h>


#include "app/MainCap_Frm.h"
#include "win/Handles.h"

namespace {

using namespace vexa;

constexpr wchar_t kInstanceMutex[] = L"Local\\VexaCapture.Instance";

HWND FindRunningInstance() {
  HWND w = ::FindWindowW(kMainWindowClass, kAppTitle);
  DWORD pid = 0;
  if (w && ::GetWindowThreadProcessId(w, &pid) && pid == ::GetCurrentProcessId()) return nullptr;
  return w;
}

void ActivateRunningInstance(HWND hwnd) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  // We are the foreground process right now; let the first instance take it.
  ::AllowSetForegroundWindow(pid);
  ::PostMessageW(hwnd, ActivateInstanceMessage(), 0, 0);
  if (::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
  ::SetForegroundWindow(hwnd);
}

// Holds the instance mutex, or finds the instance that holds it. A first
// instance still building its window is waited for, so two quick starts
// never both run.
bool ClaimSingleInstance(win::UniqueKernelHandle& mutex) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    mutex.reset(::CreateMutexW(nullptr, FALSE, kInstanceMutex));
    if (mutex && ::GetLastError() != ERROR_ALREADY_EXISTS) return true;
    mutex.reset();
    if (HWND other = FindRunningInstance()) {
      ActivateRunningInstance(other);
      return false;
    }
    ::Sleep(100);
  }
  return false;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  win::UniqueKernelHandle mutex;
  if (!ClaimSingleInstance(mutex)) return 0;
  try {
    TFrm_MainCap form;
    if (!form.Create()) return 1;
    // The tray option at start: only the tray icon shows.
    if (form.InTray)
      form.MinimizeToTray();
    else
      form.Show(SW_SHOWNORMAL);
    return win::RunMessageLoop();
  } catch (...) {
    // The window is gone with its tray icon; nothing of this instance may
    // linger. Only this process ends: another program of the same name is
    // not ours to stop.
    ::TerminateProcess(::GetCurrentProcess(), 1);
  }
  return 1;
}
