// Pictures of the screen, in physical pixels, without the mouse pointer and
// with layered (translucent) windows included.
#pragma once
#include <windows.h>

#include "imaging/Image.h"

namespace vexa::win {

enum class CaptureSource {
  Desktop,  // the whole virtual screen, every monitor
  Window,   // the foreground window; a maximised one loses what lies off its monitor
  Client,   // the client area of the foreground window
};

// The rectangle a source covers now, in screen coordinates; empty when there
// is nothing to take (no foreground window).
RECT CaptureRect(CaptureSource source);
// The screen inside `area`; an empty picture for an empty area.
img::Image CaptureScreenArea(const RECT& area);
img::Image CaptureScreen(CaptureSource source);

}  // namespace vexa::win
