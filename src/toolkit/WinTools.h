// Window helpers every window of the program relies on.
#pragma once
#include <windows.h>

#include "core/ColorTools.h"
#include "win/Form.h"

namespace vexa {

// Shared tint from which dialogs derive their panel colours.
extern ColorRef ThemeColor;

// The program's main window: owner of shell windows and message dialogs.
void SetAppMainWindow(HWND hwnd);
HWND AppMainWindow();

// Waits ms milliseconds, processing window messages as they come, so timers
// and paints go on; ends at its deadline however long the handlers take.
void WaitPumping(int ms);
// Gives the focus to a control once it can take it: up to 21 tries, `interval`
// ms apart, without processing messages. Only while this program is active.
void FocusControlRetry(win::Control* control, int intervalMs);
void BeginRedrawLock(HWND hwnd);
void EndRedrawLock(HWND hwnd);
// Narrows controls that reach the form's right edge so that they end `margin`
// pixels inside it, at every depth.
void FitControlsToForm(win::Form& form, int margin);
bool SetWindowTopmost(HWND hwnd, bool on);
// Double buffering for every window below `hwnd` (not `hwnd` itself).
void DoubleBufferTree(HWND hwnd);
void SetDoubleBuffered(HWND hwnd, bool on);
bool CtrlKeyDown();
// The mouse rests over the right end of the window's title bar.
bool CursorOnCloseCorner(HWND form);
// Disables the panel but keeps its windowed children enabled, so they keep
// their look while nothing accepts input.
void FreezePanel(win::Control& panel);
// True when the foreground window belongs to this process.
bool IsAppActive();

}  // namespace vexa
