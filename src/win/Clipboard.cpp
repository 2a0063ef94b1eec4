#include "win/Clipboard.h"

#include "win/Window.h"

#include <cstring>

#include "imaging/PngCodec.h"

namespace vexa::win {

namespace {

UINT PngFormat() {
  static const UINT format = ::RegisterClipboardFormatW(L"PNG");
  return format;
}

// Owns the clipboard for one scope; Wine and Windows may refuse it briefly
// while another program holds it.
class ClipboardScope {
 public:
  explicit ClipboardScope(HWND owner) {
    for (int i = 0; i < 10 && !(open_ = ::OpenClipboard(owner) != 0); ++i) ::Sleep(20);
  }
  ~ClipboardScope() {
    if (open_) ::CloseClipboard();
  }
  bool Open() const { return open_; }

 private:
  bool open_ = false;
};

HGLOBAL ToGlobal(const void* data, std::size_t size) {
  HGLOBAL g = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!g) return nullptr;
  void* p = ::GlobalLock(g);
  if (!p) {
    ::GlobalFree(g);
    return nullptr;
  }
  std::memcpy(p, data, size);
  ::GlobalUnlock(g);
  return g;
}

// A 24-bit bottom-up DIB: what every program reads; transparency is shown over white.
img::Bytes MakeDib(const img::Image& image) {
  const int w = image.Width(), h = image.Height();
  const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = w;
  bih.biHeight = h;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  bih.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(h));
  img::Bytes out(sizeof bih + bih.biSizeImage, 0);
  std::memcpy(out.data(), &bih, sizeof bih);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = image.Row(y);
    std::uint8_t* d = out.data() + sizeof bih + stride * static_cast<std::size_t>(h - 1 - y);
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
      const int a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = img::OverWhite(s[c], a);
    }
  }
  return out;
}

}  // namespace

bool CopyImageToClipboard(HWND owner, const img::Image& image) {
  if (image.Empty()) return false;
  img::Bytes dib, png;
  try {
    dib = MakeDib(image);
    png = img::WritePng(image);
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
  ClipboardScope clip(owner);
  if (!clip.Open() || !::EmptyClipboard()) return false;
  bool ok = false;
  if (HGLOBAL g = ToGlobal(dib.data(), dib.size())) {
    if (::SetClipboardData(CF_DIB, g)) ok = true;
    else ::GlobalFree(g);
  }
  if (HGLOBAL g = ToGlobal(png.data(), png.size())) {
    if (!::SetClipboardData(PngFormat(), g)) ::GlobalFree(g);
  }
  return ok;
}

img::Image ReadClipboardDib() {
  ClipboardScope clip(nullptr);
  if (!clip.Open()) return img::Image();
  HANDLE h = ::GetClipboardData(CF_DIB);
  if (!h) return img::Image();
  const auto* p = static_cast<const std::uint8_t*>(::GlobalLock(h));
  if (!p) return img::Image();
  img::Image out;
  const SIZE_T size = ::GlobalSize(h);
  BITMAPINFOHEADER bih;
  if (size >= sizeof bih) {
    std::memcpy(&bih, p, sizeof bih);
    const int w = bih.biWidth, hgt = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    const int bpp = bih.biBitCount;
    const std::size_t stride = ((static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp) + 31) / 32) * 4;
    const std::size_t offset = bih.biSize + (bih.biCompression == BI_BITFIELDS ? 12 : 0);
    if ((bpp == 24 || bpp == 32) && img::Image::SizeAllowed(w, hgt) &&
        offset + stride * static_cast<std::size_t>(hgt) <= size) {
      out = img::Image(w, hgt);
      for (int y = 0; y < hgt; ++y) {
        const std::uint8_t* s = p + offset + stride * static_cast<std::size_t>(bih.biHeight < 0 ? y : hgt - 1 - y);
        for (int x = 0; x < w; ++x, s += bpp / 8) out.SetPixel(x, y, img::Argb(255, s[2], s[1], s[0]));
      }
    }
  }
  ::GlobalUnlock(h);
  return out;
}

img::Image ReadClipboardPng() {
  ClipboardScope clip(nullptr);
  if (!clip.Open()) return img::Image();
  HANDLE h = ::GetClipboardData(PngFormat());
  if (!h) return img::Image();
  const auto* p = static_cast<const std::uint8_t*>(::GlobalLock(h));
  img::Image out;
  if (p) {
    try {
      out = img::ReadPng(img::ByteView(p, ::GlobalSize(h)));
    } catch (const img::ImageError&) {
    }
    ::GlobalUnlock(h);
  }
  return out;
}

}  // namespace vexa::win
