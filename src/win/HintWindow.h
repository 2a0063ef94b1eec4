// The program's one hint window: the hint of the control under the mouse in
// a small shadowed box near the pointer, red Arial on the tooltip colour,
// after the delays of core/HintTiming. Every form feeds it from its hint
// tracking; controls with parts of their own (the command bar's items) feed
// it for each part.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vexa::win {

// The mouse is over `anchor` (a window of ours), on the thing `key` stands
// for; `text` gives its hint when it is due, so the hint shown is the one the
// control holds then. A null key or an empty function: nothing with a hint.
void TrackHint(HWND anchor, const void* key, std::function<std::wstring()> text);
// The mouse left the parts of `anchor`: its hint goes unless the mouse is
// already over something else (whose form may have told us first).
void LeaveHint(HWND anchor);

// A window is going: nothing in it is tracked any longer (its handle may
// soon name another window).
void DropHintsWithin(HWND window);

// The box's outer width never exceeds this, in 96-DPI pixels.
constexpr int kHintMaxWidth = 450;

// For tests: the hint window (nullptr before the first hint), the text it
// shows now (empty when hidden), a clock in milliseconds instead of the
// system's (nullptr restores it), and one step of the timing, as its timer
// runs it.
HWND HintWindowHandle();
std::wstring ShownHint();
void SetHintClock(std::function<std::uint64_t()> clock);
void PollHint();

}  // namespace vexa::win
