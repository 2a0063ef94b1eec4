// Waits a minute and ends: a process the process-helper tests can find and
// end. The minute bounds what a failed test leaves running.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ::Sleep(60000);
  return 0;
}
