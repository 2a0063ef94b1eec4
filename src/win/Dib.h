// The 32-bit DIB sections our controls paint into and the screen is read into.
#pragma once
#include <windows.h>

#include "win/Handles.h"

namespace vexa::win {

// A top-down 32-bit BI_RGB section of w x h pixels, its first row first at
// *bits (rows of 4 * w bytes, no padding). Empty, with *bits null, when GDI
// refuses it.
UniqueBitmap CreateDib32(HDC dc, int w, int h, void** bits);

}  // namespace vexa::win
