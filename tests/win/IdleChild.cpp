// Waits a minute and ends: a process the process-helper tests can find and
// end, and a stand-in for the companion editors, so it leaves its command
// line beside itself in "<exe>.cmdline". The minute bounds what a failed
// test leaves running.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  wchar_t exe[MAX_PATH] = L"";
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::wstring out = std::wstring(exe) + L".cmdline";
  HANDLE f = ::CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    const wchar_t* line = ::GetCommandLineW();
    DWORD written = 0;
    ::WriteFile(f, line, static_cast<DWORD>(wcslen(line) * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(f);
  }
  ::Sleep(60000);
  return 0;
}
