// Pictures on the clipboard: a device-independent bitmap for every program,
// and PNG beside it so that transparency survives.
#pragma once
#include <windows.h>

#include "imaging/Image.h"

namespace vexa::win {

bool CopyImageToClipboard(HWND owner, const img::Image& image);
// Read back, for tests and pasting; empty when the format is absent.
img::Image ReadClipboardDib();
img::Image ReadClipboardPng();

}  // namespace vexa::win
