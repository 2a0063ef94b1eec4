/*
 * Builds the top-down 32-bit DIB section declared in Dib.h, returning its owning handle and
 * leaving *bits null whenever CreateDIBSection fails.
 */
#include "win/Dib.h"

namespace vexa::win {

UniqueBitmap CreateDib32(HDC dc, int w, int h, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down, as our pictures
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  *bits = nullptr;
  UniqueBitmap dib(::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0));
  if (!dib) *bits = nullptr;
  return dib;
}

}  // namespace vexa::win
