/*
 * Checks the Windows media helpers against real system state: capture rectangles and pixels taken
 * from an on-screen window, the layout of a 32-bit DIB section, clipboard round trips in DIB and
 * PNG form, and the sounds embedded as resources. The capture tests first build a Painted form,
 * coloured, placed at 120,90 and brought to the front, because the captures read whatever is on
 * the screen.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "WinTestUtil.h"
#include "imaging/Image.h"
#include "win/Clipboard.h"
#include "win/Dib.h"
#include "win/Form.h"
#include "win/ScreenCapture.h"
#include "win/Sounds.h"

using namespace vexa;
using namespace vexa::win;

namespace {
// A window painted in known colours, brought to the front.
class Painted : public Form {
 public:
  // The colour is set before the window is created so that its first paint uses it; after waiting
  // up to 2 s for it to become the foreground window, a condition that never holds makes the last
  // wait run its full 200 ms, so the paint can reach the screen.
  Painted() {
    SetColor(RGB(10, 200, 30));
    EXPECT_TRUE(CreateForm(L"Painted", 300, 200));
    ::SetWindowPos(Hwnd(), HWND_TOP, 120, 90, 0, 0, SWP_NOSIZE);
    Show();
    ::SetForegroundWindow(Hwnd());
    test::WaitUntil([&] { return ::GetForegroundWindow() == Hwnd(); }, 2000);
    ::UpdateWindow(Hwnd());
    test::WaitUntil([] { return false; }, 200);
  }
};
}  // namespace

TEST(ScreenCapture, SourcesCoverWhatTheyName) {
  Painted w;
  // The desktop source spans the virtual screen across all monitors, so its size is compared with
  // the SM_CXVIRTUALSCREEN and SM_CYVIRTUALSCREEN metrics.
  const RECT desk = CaptureRect(CaptureSource::Desktop);
  EXPECT_EQ(desk.right - desk.left, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(desk.bottom - desk.top, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));

  RECT wr, cr;
  ::GetWindowRect(w.Hwnd(), &wr);
  ::GetClientRect(w.Hwnd(), &cr);
  const RECT win = CaptureRect(CaptureSource::Window);
  EXPECT_EQ(win.left, wr.left);
  EXPECT_EQ(win.right, wr.right);
  // GetClientRect always starts at 0,0, so its right and bottom are the client area's width and
  // height.
  const img::Image client = CaptureScreen(CaptureSource::Client);
  ASSERT_EQ(client.Width(), cr.right);
  ASSERT_EQ(client.Height(), cr.bottom);
  // The client area is the window's colour, fully opaque.
  EXPECT_EQ(client.Pixel(client.Width() / 2, client.Height() / 2), img::Argb(255, 10, 200, 30));
  EXPECT_FALSE(client.HasAlpha());

  // A maximised window keeps only what lies on its monitor.
  ::ShowWindow(w.Hwnd(), SW_MAXIMIZE);
  test::WaitUntil([&] { return ::IsZoomed(w.Hwnd()) != 0; }, 2000);
  // A maximised window's rectangle reaches past its monitor by its frame; the capture rectangle
  // must stay inside the primary monitor, where the window was placed.
  const RECT max = CaptureRect(CaptureSource::Window);
  EXPECT_GE(max.left, 0);
  EXPECT_GE(max.top, 0);
  EXPECT_LE(max.right, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(max.bottom, ::GetSystemMetrics(SM_CYSCREEN));
}

TEST(ScreenCapture, EmptyAreaGivesNoPicture) {
  // A zero-width rectangle and a reversed rectangle both give an empty image.
  EXPECT_TRUE(CaptureScreenArea(RECT{10, 10, 10, 50}).Empty());
  EXPECT_TRUE(CaptureScreenArea(RECT{10, 10, 5, 5}).Empty());
}

// The first bytes are the top row, as our pictures and the back buffers expect.
TEST(Dib32, TopDownSectionOfTheSizeAsked) {
  WindowDC screen(nullptr);
  void* bits = nullptr;
  // An odd width of 7 shows that each row takes exactly 7 * 4 bytes, with no padding.
  UniqueBitmap dib = CreateDib32(screen.get(), 7, 5, &bits);
  ASSERT_TRUE(dib);
  ASSERT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(::GetObjectW(dib.get(), sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 7);
  EXPECT_EQ(ds.dsBm.bmHeight, 5);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 7 * 4);
  EXPECT_EQ(ds.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));
  // Writing the first 32-bit word and reading back pixel (0,0) proves the section is top-down; in
  // a bottom-up section that word would be the pixel at row 4.
  static_cast<std::uint32_t*>(bits)[0] = 0x00FF0000;  // blue, green, red, unused: red
  UniqueMemoryDC mem(::CreateCompatibleDC(screen.get()));
  SelectObjectScope use(mem.get(), dib.get());
  EXPECT_EQ(::GetPixel(mem.get(), 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(::GetPixel(mem.get(), 0, 4), RGB(0, 0, 0));

  // none starts out non-null, so the test can see CreateDib32 set it to nullptr when asked for
  // zero width.
  void* none = &bits;
  EXPECT_FALSE(CreateDib32(screen.get(), 0, 5, &none));
  EXPECT_EQ(none, nullptr);
}

TEST(Clipboard, DibAndPngRoundTrip) {
  img::Image pic(20, 10, img::Argb(255, 200, 100, 50));
  pic.SetPixel(0, 0, img::Argb(0, 0, 0, 0));  // transparent corner
  pic.SetPixel(19, 9, img::Argb(255, 1, 2, 3));
  ASSERT_TRUE(CopyImageToClipboard(nullptr, pic));
  const img::Image png = ReadClipboardPng();
  EXPECT_EQ(png, pic);  // transparency kept
  const img::Image dib = ReadClipboardDib();
  ASSERT_EQ(dib.Width(), 20);
  // In the DIB form the transparent corner comes back white, while the PNG form keeps its alpha.
  EXPECT_EQ(dib.Pixel(0, 0), img::Argb(255, 255, 255, 255));  // shown over white
  EXPECT_EQ(dib.Pixel(19, 9), img::Argb(255, 1, 2, 3));
  EXPECT_EQ(dib.Pixel(5, 5), img::Argb(255, 200, 100, 50));
  EXPECT_FALSE(CopyImageToClipboard(nullptr, img::Image()));
}

TEST(Sounds, EmbeddedAndBounded) {
  for (int i = 0; i < kToolSoundCount; ++i) {
    // The WAVE resources are numbered from 100; each must have more than the 44 bytes of a plain
    // WAVE header and begin with RIFF, with WAVE at offset 8.
    HRSRC res = ::FindResourceW(nullptr, MAKEINTRESOURCEW(100 + i), L"WAVE");
    ASSERT_NE(res, nullptr) << i;
    const DWORD size = ::SizeofResource(nullptr, res);
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(nullptr, res)));
    ASSERT_GT(size, 44u);
    EXPECT_EQ(std::string(data, 4), "RIFF");
    EXPECT_EQ(std::string(data + 8, 4), "WAVE");
  }
  // Indices 10 and -1 are both refused.
  EXPECT_FALSE(PlayToolSound(10));
  EXPECT_FALSE(PlayToolSound(-1));
  PlayToolSound(4);  // with or without a sound device, it returns at once
}
