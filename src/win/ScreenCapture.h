// Pictures of the screen, in physical pixels, without the mouse pointer and
// with layered (translucent) windows included.
#pragma once
#include <windows.h>

#include <functional>

#include "imaging/Image.h"

namespace vexa::win {

enum class CaptureSource {
  Desktop,  // the whole virtual screen, every monitor
  Window,   // the foreground window; a maximised one loses what lies off its monitor
  Client,   // the client area of the foreground window
};

// What a capture command took, as it travels from the grab to its file and
// then to the viewer.
enum class CaptureMode { Desktop, Window, Client, Object, Region };
struct Capture {
  CaptureMode Mode = CaptureMode::Desktop;
  img::ImageHolder Picture;  // the pixels, with default file parameters
  bool Rectangular = true;   // false: a region with transparent parts, kept as PNG
};

// The rectangle a source covers now, in screen coordinates; empty when there
// is nothing to take (no foreground window).
RECT CaptureRect(CaptureSource source);
// The screen inside `area`; an empty picture for an empty area or when the
// screen cannot be read.
img::Image CaptureScreenArea(const RECT& area);
// Stands in for the screen reads (tests of what follows a failed read);
// an empty hook gives back the real screen.
void SetScreenReadHook(std::function<img::Image(const RECT&)> hook);
img::Image CaptureScreen(CaptureSource source);

}  // namespace vexa::win
