// The thumbnail strip on a real window under Wine: filling from files,
// selection by the mouse, editing, scrolling, and what it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "WinTestUtil.h"
#include "imaging/ImageFiles.h"
#include "win/ThumbStrip.h"

using namespace vexa;
using namespace vexa::win;

namespace {

// A plain top-level window to hold the strip.
class Host : public Window {
 public:
  Host(int w, int h) {
    EXPECT_TRUE(CreateWnd(L"VexaStripTestHost", WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE, L"Strip test", 10, 10, w, h,
                          nullptr, nullptr, CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)));
  }
};

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

struct StripWindow {
  std::unique_ptr<Host> host;
  ThumbStrip strip;
  StripWindow(int w, int h) : host(std::make_unique<Host>(w + 20, h + 20)) {
    EXPECT_TRUE(strip.Create(host->Hwnd(), 10, 10, w, h, 100));
    Pump();
  }
};

bool WritePicture(const std::wstring& path, const img::Image& picture, img::TImageFileType type) {
  img::FileParams p;
  p.JpegQuality = 90;
  const img::Bytes data = img::WriteImageData(picture, p, type);
  return test::WriteBytes(path, std::string(data.begin(), data.end()));
}

// Flat colour with a darker band, so that every file looks different.
img::Image Picture(int w, int h, std::uint32_t argb) {
  img::Image im(w, h, argb);
  for (int y = h / 3; y < h / 2; ++y)
    for (int x = 0; x < w; ++x) im.SetPixel(x, y, img::Argb(255, 20, 20, 20));
  return im;
}

// The strip as it paints itself, as 0xRRGGBB pixels.
struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF; }
  std::uint32_t At(POINT p) const { return At(p.x, p.y); }
};

Shot Print(const ThumbStrip& strip) {
  RECT r;
  ::GetClientRect(strip.Hwnd(), &r);
  Shot s;
  s.w = r.right;
  s.h = r.bottom;
  HDC screen = ::GetDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = s.w;
  bi.bmiHeader.biHeight = -s.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(mem, dib);
  ::SendMessageW(strip.Hwnd(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
  ::GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  s.px.assign(p, p + static_cast<std::size_t>(s.w) * s.h);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::DeleteObject(dib);
  ::ReleaseDC(nullptr, screen);
  return s;
}

// What the screen shows at a client point of the strip.
std::uint32_t ScreenPixel(const ThumbStrip& strip, int x, int y) {
  HDC dc = ::GetDC(strip.Hwnd());
  const COLORREF c = ::GetPixel(dc, x, y);
  ::ReleaseDC(strip.Hwnd(), dc);
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void Click(ThumbStrip& strip, POINT p) {
  ::SendMessageW(strip.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  ::SendMessageW(strip.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

constexpr std::uint32_t kRed = 0xD50000;  // colour value 213

int CALLBACK FoundFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceInstalled(const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC dc = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, dc);
  return found;
}

// Equal within `tolerance` on each of red, green and blue.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Six files of several formats and one that is not a picture.
struct Captures {
  test::ScratchFolder dir{L"strip"};
  std::vector<std::wstring> files;
  Captures() {
    const struct {
      const wchar_t* name;
      img::TImageFileType type;
      int w, h;
      std::uint32_t colour;
    } list[] = {
        {L"CAPTURE_00006.Png", img::ftPNG, 640, 360, img::Argb(255, 40, 120, 220)},
        {L"CAPTURE_00005.Jpg", img::ftJPEG, 800, 600, img::Argb(255, 230, 180, 30)},
        {L"CAPTURE_00004.Bmp", img::ftBMP, 300, 500, img::Argb(255, 60, 180, 60)},
        {L"damaged.Png", img::ftUnknown, 0, 0, 0},
        {L"CAPTURE_00003.Gif", img::ftGIF, 100, 80, img::Argb(255, 200, 60, 200)},
        {L"CAPTURE_00002.Png", img::ftPNG, 1000, 700, img::Argb(255, 250, 250, 250)},
        {L"CAPTURE_00001.Jpg", img::ftJPEG, 1920, 1080, img::Argb(255, 90, 90, 90)},
    };
    for (const auto& f : list) {
      files.push_back(dir / f.name);
      if (f.type == img::ftUnknown)
        EXPECT_TRUE(test::WriteBytes(files.back(), "\x89PNG\r\n\x1a\n and then nothing sensible"));
      else
        EXPECT_TRUE(WritePicture(files.back(), Picture(f.w, f.h, f.colour), f.type));
    }
  }
};

}  // namespace

TEST(ThumbStrip, FillKeepsTheOrderAndDropsWhatCannotBeRead) {
  Captures c;
  StripWindow w(190, 500);
  std::vector<std::wstring> files = c.files;
  files.insert(files.begin() + 2, c.dir / L"missing.Jpg");
  files.push_back(c.dir.Path());  // a folder
  EXPECT_EQ(w.strip.Fill(files), 6);
  const std::vector<std::wstring> want = {c.files[0], c.files[1], c.files[2], c.files[4], c.files[5], c.files[6]};
  EXPECT_EQ(w.strip.Paths(), want);
  EXPECT_EQ(w.strip.PathOf(3), c.files[4]);
  EXPECT_EQ(w.strip.Selected(), -1);
  EXPECT_EQ(w.strip.ScrollPos(), 0);
  // Fitted inside the box's frame (148 x 148), proportions kept, small ones as they are.
  const struct {
    int w, h;
  } sizes[] = {{148, 83}, {148, 111}, {89, 148}, {100, 80}, {148, 104}, {148, 83}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(w.strip.ThumbnailOf(i).Width(), sizes[i].w) << i;
    EXPECT_EQ(w.strip.ThumbnailOf(i).Height(), sizes[i].h) << i;
  }
  EXPECT_TRUE(Near(w.strip.ThumbnailOf(1).Pixel(5, 5), 0xE6B41E, 3)) << std::hex << w.strip.ThumbnailOf(1).Pixel(5, 5);

  EXPECT_EQ(w.strip.Fill({}), 0);
  EXPECT_EQ(w.strip.Fill({c.dir / L"damaged.Png"}), 0);
}

TEST(ThumbStrip, CellsFollowTheBordersGapsAndLabel) {
  Captures c;
  StripWindow w(190, 500);
  ASSERT_EQ(w.strip.Fill(c.files), 6);
  ThumbStrip& s = w.strip;
  EXPECT_EQ(s.GridWidth(), 1);
  const StripLayout& l = s.Layout();
  EXPECT_EQ(l.ThumbWidth, 150);
  EXPECT_EQ(l.ThumbHeight, 150);
  EXPECT_EQ(l.HorizBorder, 8);
  EXPECT_EQ(l.VertBorder, 8);
  EXPECT_EQ(l.UpperGap, 2);
  EXPECT_EQ(l.BottomGap, 2);
  const int label = s.LabelHeight();
  EXPECT_GE(label, 8);
  EXPECT_LE(label, 20);
  const int cell = 2 + 150 + label + 2;
  EXPECT_EQ(s.CellHeight(), cell);
  EXPECT_EQ(s.ContentHeight(), 8 + 6 * (cell + 8));
  EXPECT_EQ(s.ViewSize(), 500);
  RECT client;
  ::GetClientRect(s.Hwnd(), &client);
  const int left = std::max(8, (static_cast<int>(client.right) - 150) / 2);
  for (int i : {0, 1, 5}) {
    const RECT r = s.ThumbRect(i);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.right, left + 150);
    EXPECT_EQ(r.top, 8 + i * (cell + 8));
    EXPECT_EQ(r.bottom, r.top + cell);
    const RECT box = s.BoxRect(i);
    EXPECT_EQ(box.top, r.top + 2);
    EXPECT_EQ(box.bottom, box.top + 150);
    const RECT lab = s.LabelRect(i);
    EXPECT_EQ(lab.top, box.bottom);
    EXPECT_EQ(lab.bottom, r.bottom - 2);
    EXPECT_EQ(s.IndexAt(left + 75, r.top + 1), i);
    EXPECT_EQ(s.IndexAt(left + 75, r.bottom - 1), i);
    EXPECT_EQ(s.IndexAt(left + 75, r.bottom + 3), -1);  // the border between cells
    EXPECT_EQ(s.IndexAt(left - 2, r.top + 50), -1);
  }
  // Scrolled, everything moves up by the scroll position.
  EXPECT_EQ(s.ScrollBy(100), 100);
  EXPECT_EQ(s.ThumbRect(1).top, 8 + cell + 8 - 100);
  EXPECT_EQ(s.IndexAt(left + 75, s.ThumbRect(1).top + 1), 1);
  EXPECT_EQ(s.IdealWidth(), 166 + ::GetSystemMetrics(SM_CXVSCROLL));
}

TEST(ThumbStrip, AClickSelectsAndRaisesTheEventButNeverClearsTheSelection) {
  Captures c;
  StripWindow w(190, 500);
  ASSERT_EQ(w.strip.Fill(c.files), 6);
  ThumbStrip& s = w.strip;
  std::vector<int> events;
  s.OnImageSelect = [&](int i) { events.push_back(i); };
  int dbl = -1;
  s.OnDblClick = [&](int i) { dbl = i; };

  Click(s, Centre(s.BoxRect(1)));
  Click(s, Centre(s.LabelRect(0)));
  EXPECT_EQ(events, (std::vector<int>{1, 0}));
  EXPECT_EQ(s.Selected(), 0);
  // Beside and between the thumbnails nothing changes.
  Click(s, POINT{s.ThumbRect(1).left + 20, s.ThumbRect(1).bottom + 4});
  Click(s, POINT{2, 30});
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(s.Selected(), 0);
  // The program selects without an event.
  s.SetSelected(2);
  EXPECT_EQ(s.Selected(), 2);
  s.SetSelected(6);  // out of range: ignored
  EXPECT_EQ(s.Selected(), 2);
  EXPECT_EQ(events.size(), 2u);
  ::SendMessageW(s.Hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(Centre(s.BoxRect(1)).x, Centre(s.BoxRect(1)).y));
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(s.Selected(), 1);
  // No keyboard navigation.
  ::SendMessageW(s.Hwnd(), WM_KEYDOWN, VK_DOWN, 0);
  ::SendMessageW(s.Hwnd(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(s.Selected(), 1);
}

TEST(ThumbStrip, RemoveAndRefreshEditTheStrip) {
  Captures c;
  StripWindow w(190, 500);
  ASSERT_EQ(w.strip.Fill(c.files), 6);
  ThumbStrip& s = w.strip;
  s.SetSelected(3);
  EXPECT_TRUE(s.Remove(1));  // before the selection: it follows its thumbnail
  EXPECT_EQ(s.Selected(), 2);
  EXPECT_EQ(s.PathOf(2), c.files[4]);
  EXPECT_TRUE(s.Remove(2));  // the selected one
  EXPECT_EQ(s.Selected(), -1);
  EXPECT_EQ(s.Count(), 4);
  EXPECT_FALSE(s.Remove(4));
  EXPECT_FALSE(s.Remove(-1));

  // The first file becomes a tall red picture: its thumbnail follows.
  ASSERT_TRUE(WritePicture(c.files[0], Picture(200, 400, img::Argb(255, 255, 0, 0)), img::ftPNG));
  EXPECT_TRUE(s.RefreshThumbnail(0));
  EXPECT_EQ(s.ThumbnailOf(0).Width(), 74);
  EXPECT_EQ(s.ThumbnailOf(0).Height(), 148);
  EXPECT_EQ(s.ThumbnailOf(0).Pixel(3, 3), img::Argb(255, 255, 0, 0));
  // A file gone or damaged keeps its old thumbnail.
  ::DeleteFileW(c.files[0].c_str());
  EXPECT_FALSE(s.RefreshThumbnail(0));
  EXPECT_EQ(s.ThumbnailOf(0).Width(), 74);
  EXPECT_FALSE(s.RefreshThumbnail(9));
  EXPECT_EQ(s.Count(), 4);
}

TEST(ThumbStrip, RefillReloadsChangedFilesOnly) {
  Captures c;
  StripWindow w(190, 500);
  ThumbStrip& s = w.strip;
  ASSERT_EQ(s.Fill({c.files[2], c.files[4]}), 2);
  // Same size and format, another colour: the time tells the change.
  ASSERT_TRUE(WritePicture(c.files[2], Picture(300, 500, img::Argb(255, 10, 20, 200)), img::ftBMP));
  ASSERT_EQ(s.Fill({c.files[0], c.files[2], c.files[4]}), 3);
  EXPECT_EQ(s.ThumbnailOf(1).Pixel(2, 2), img::Argb(255, 10, 20, 200));
  EXPECT_EQ(s.ThumbnailOf(2).Pixel(2, 2), img::Argb(255, 200, 60, 200));
  EXPECT_EQ(s.ThumbnailOf(0).Width(), 148);
}

TEST(ThumbStrip, InsertAddsOneThumbnailAndTheSelectionFollowsItsOwn) {
  Captures c;
  StripWindow w(190, 500);
  ThumbStrip& s = w.strip;
  ASSERT_EQ(s.Fill({c.files[1], c.files[2]}), 2);
  s.SetSelected(1);
  EXPECT_TRUE(s.Insert(0, c.files[0]));
  EXPECT_EQ(s.Paths(), (std::vector<std::wstring>{c.files[0], c.files[1], c.files[2]}));
  EXPECT_EQ(s.Selected(), 2);
  EXPECT_TRUE(s.Insert(3, c.files[5]));
  EXPECT_EQ(s.Selected(), 2);
  EXPECT_EQ(s.ThumbnailOf(3).Width(), 148);
  EXPECT_FALSE(s.Insert(0, c.files[3]));  // damaged
  EXPECT_FALSE(s.Insert(0, c.files[0] + L".gone"));
  EXPECT_FALSE(s.Insert(9, c.files[4]));
  EXPECT_EQ(s.Count(), 4);
}

// Hundreds of files hold only the thumbnails on screen and a bounded cache;
// one that left the cache is made again, the same, when it is wanted.
TEST(ThumbStrip, ALongStripHoldsABoundedNumberOfThumbnails) {
  Captures c;
  StripWindow w(190, 500);
  ThumbStrip& s = w.strip;
  std::vector<std::wstring> many;
  const std::size_t readable[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < 300; ++i) many.push_back(c.files[readable[i % 5]]);
  ASSERT_EQ(s.Fill(many), 300);
  const img::Image first = s.ThumbnailOf(0);
  EXPECT_LE(s.HeldThumbnails(), 60);
  for (int i = 0; i < 300; i += 7) {
    s.ScrollIntoView(i);
    ::UpdateWindow(s.Hwnd());
  }
  EXPECT_LE(s.HeldThumbnails(), 60);
  // Those on screen were made for the paint.
  const int last = s.Count() - 1;
  s.ScrollIntoView(last);
  ::RedrawWindow(s.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_TRUE(s.ThumbnailHeld(last));
  EXPECT_TRUE(s.ThumbnailOf(0) == first);
}

TEST(ThumbStrip, ScrollingShowsAThumbnailWhole) {
  Captures c;
  StripWindow w(190, 400);
  std::vector<std::wstring> many;
  for (int k = 0; k < 2; ++k)
    for (const auto& f : c.files) many.push_back(f);
  ASSERT_EQ(w.strip.Fill(many), 12);
  ThumbStrip& s = w.strip;
  EXPECT_EQ(s.MaxScrollPos(), s.ContentHeight() - 400);
  EXPECT_EQ(s.VisibilityOf(0), Visibility::Wholly);
  EXPECT_EQ(s.VisibilityOf(2), Visibility::Partly);
  EXPECT_EQ(s.VisibilityOf(9), Visibility::None);
  EXPECT_EQ(s.VisibilityOf(12), Visibility::None);

  s.ScrollIntoView(9);
  EXPECT_EQ(s.VisibilityOf(9), Visibility::Wholly);
  EXPECT_EQ(s.ThumbRect(9).bottom, 400 - 8);  // the least scrolling, with the border
  s.ScrollIntoView(1);
  EXPECT_EQ(s.VisibilityOf(1), Visibility::Wholly);
  EXPECT_EQ(s.ThumbRect(1).top, 8);
  s.ScrollIntoView(11);
  EXPECT_EQ(s.ScrollPos(), s.MaxScrollPos());
  EXPECT_EQ(s.VisibilityOf(11), Visibility::Wholly);

  // Moves stop at both ends and say how far they went.
  EXPECT_EQ(s.ScrollBy(50), 0);
  EXPECT_EQ(s.ScrollBy(-30), -30);
  s.ScrollTo(0);
  EXPECT_EQ(s.ScrollBy(-5), 0);
  // Stepping by 5 pixels, as the toolkit does, ends with a whole thumbnail.
  int steps = 0;
  while (s.VisibilityOf(2) != Visibility::Wholly && steps < 1000) steps += s.ScrollBy(5) != 0 ? 1 : 1000;
  EXPECT_EQ(s.VisibilityOf(2), Visibility::Wholly);

  // The wheel moves the view; the scroll bar follows.
  s.ScrollTo(0);
  ::SendMessageW(s.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(50, 50));
  const int after = s.ScrollPos();
  EXPECT_GT(after, 0);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS | SIF_RANGE | SIF_PAGE;
  ASSERT_TRUE(::GetScrollInfo(s.Hwnd(), SB_VERT, &si));
  EXPECT_EQ(si.nPos, after);
  EXPECT_EQ(si.nMax + 1, s.ContentHeight());
  EXPECT_EQ(static_cast<int>(si.nPage), 400);
  ::SendMessageW(s.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(50, 50));
  EXPECT_EQ(s.ScrollPos(), 0);
  ::SendMessageW(s.Hwnd(), WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(s.ScrollPos(), s.MaxScrollPos());

  // Removing thumbnails pulls the view back within the content.
  while (s.Count() > 2) s.Remove(0);
  EXPECT_EQ(s.ScrollPos(), 0);
  EXPECT_EQ(s.MaxScrollPos(), 0);
}

// The real pointer at a client point of `hwnd`.
bool MoveCursorTo(HWND hwnd, POINT client) {
  ::ClientToScreen(hwnd, &client);
  return test::MoveCursorTo(client);
}

TEST(ThumbStrip, TheMouseNearAnEdgeScrollsByItself) {
  Captures c;
  StripWindow w(190, 400);
  ASSERT_EQ(w.strip.Fill(c.files), 6);
  ThumbStrip& s = w.strip;
  if (!MoveCursorTo(s.Hwnd(), {60, 400 - 4})) GTEST_SKIP() << "the pointer cannot be moved here";
  // Within 10 pixels of the bottom edge.
  ::SendMessageW(s.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 400 - 4));
  EXPECT_TRUE(test::WaitUntil([&] { return s.ScrollPos() >= 30; }, 3000));
  EXPECT_EQ(s.ScrollPos() % 10, 0);  // steps of 10 pixels
  // In the middle it stops.
  ASSERT_TRUE(MoveCursorTo(s.Hwnd(), {60, 200}));
  test::WaitUntil([] { return false; }, 200);
  const int stopped = s.ScrollPos();
  test::WaitUntil([] { return false; }, 300);
  EXPECT_EQ(s.ScrollPos(), stopped);
  // Near the top it goes back, down to the start and no further.
  ASSERT_TRUE(MoveCursorTo(s.Hwnd(), {60, 3}));
  ::SendMessageW(s.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 3));
  EXPECT_TRUE(test::WaitUntil([&] { return s.ScrollPos() == 0; }, 5000));
}

TEST(ThumbStrip, PaintsPicturesFramesNamesAndTheSelection) {
  Captures c;
  StripWindow w(190, 520);
  ThumbStrip& s = w.strip;
  // A half-transparent picture shows the checkerboard through it.
  img::Image glass(300, 300, img::Argb(0, 0, 0, 0));
  for (int y = 150; y < 300; ++y)
    for (int x = 0; x < 300; ++x) glass.SetPixel(x, y, img::Argb(255, 0, 0, 255));
  const std::wstring glassFile = c.dir / L"glass.Png";
  ASSERT_TRUE(WritePicture(glassFile, glass, img::ftPNG));
  ASSERT_EQ(s.Fill({c.files[1], glassFile, c.files[4]}), 3);
  s.SetColor(0xE0E0E0);
  s.SetSelected(0);
  const Shot shot = Print(s);

  const RECT cell = s.ThumbRect(0), box = s.BoxRect(0);
  EXPECT_EQ(shot.At(cell.left - 1, (cell.top + cell.bottom) / 2), kRed);
  EXPECT_EQ(shot.At(cell.left - 2, cell.top + 10), kRed);
  EXPECT_EQ(shot.At(cell.right, cell.bottom), kRed);
  EXPECT_EQ(shot.At(cell.left - 3, cell.top + 10), 0xE0E0E0u);  // background beyond the frame
  // The box's frame, then the picture centred inside it.
  EXPECT_EQ(shot.At(box.left, box.top + 75), 0xA0A0A0u);
  EXPECT_EQ(shot.At(box.right - 1, box.top + 5), 0xA0A0A0u);
  EXPECT_TRUE(Near(shot.At(box.left + 30, box.top + 50), 0xE6B41E, 3));  // the JPEG's yellow, 148 x 111 at y 20
  EXPECT_EQ(shot.At(box.left + 30, box.top + 10), 0xE0E0E0u);  // above the picture
  // The name is written under the box: dark pixels on the background.
  const RECT label = s.LabelRect(0);
  int ink = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) ink += (shot.At(x, y) & 0xFF) < 0x60;
  EXPECT_GT(ink, 20);
  EXPECT_EQ(s.LabelText(0), L"CAPTURE_00005.Jpg");

  // The second cell: checkerboard above, blue below; no red frame.
  const RECT box1 = s.BoxRect(1);
  std::vector<std::uint32_t> seen;
  for (int x = box1.left + 1; x < box1.left + 30; ++x) seen.push_back(shot.At(x, box1.top + 20));
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0xFFFFFFu), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0xCCCCCCu), seen.end());
  EXPECT_EQ(shot.At(box1.left + 60, box1.bottom - 20), 0x0000FFu);
  EXPECT_NE(shot.At(s.ThumbRect(1).left - 1, box1.top + 20), kRed);
  // The third: a picture smaller than the box stays at its size, centred.
  const RECT box2 = s.BoxRect(2);
  EXPECT_EQ(shot.At(box2.left + 75, box2.top + 75 - 20), 0xC83CC8u);  // 100 x 80, not in the band
  EXPECT_EQ(shot.At(box2.left + 20, box2.top + 75), 0xE0E0E0u);

  // A gradient goes from the colour at the top to the second at the bottom.
  s.SetGradientColor(0x202020);
  const Shot shaded = Print(s);
  EXPECT_EQ(shaded.At(2, 0), 0xE0E0E0u);
  EXPECT_EQ(shaded.At(2, shaded.h - 1), 0x202020u);
}

TEST(ThumbStrip, LongNamesLoseTheirBeginning) {
  Captures c;
  StripWindow w(190, 400);
  const std::wstring longName = c.dir / L"a very long name of a capture that goes on and on_00042.Png";
  ASSERT_TRUE(WritePicture(longName, Picture(50, 50, img::Argb(255, 1, 2, 3)), img::ftPNG));
  ASSERT_EQ(w.strip.Fill({longName, c.files[0]}), 2);
  const std::wstring shown = w.strip.LabelText(0);
  EXPECT_EQ(shown.substr(0, 3), L"...");
  EXPECT_EQ(shown.substr(shown.size() - 9), L"00042.Png");
  EXPECT_LT(shown.size(), 58u);
  EXPECT_EQ(w.strip.LabelText(1), L"CAPTURE_00006.Png");
  // "Small Fonts" when the system has it, otherwise another small face.
  const std::wstring face = w.strip.LabelFontFace();
  EXPECT_FALSE(face.empty());
  if (FaceInstalled(L"Small Fonts")) {
    EXPECT_EQ(face, L"Small Fonts");
  }
  EXPECT_LE(w.strip.LabelHeight(), 18);
}

TEST(ThumbStrip, LockedPaintingKeepsTheScreenUntilUnlocked) {
  Captures c;
  StripWindow w(190, 400);
  ThumbStrip& s = w.strip;
  ASSERT_EQ(s.Fill(c.files), 6);
  ::RedrawWindow(s.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const RECT cell = s.ThumbRect(1);
  const int x = cell.left - 1, y = (cell.top + cell.bottom) / 2;
  EXPECT_NE(ScreenPixel(s, x, y), kRed);
  s.LockUpdate();
  s.LockUpdate();
  EXPECT_TRUE(s.IsLocked());
  s.SetSelected(1);
  ::RedrawWindow(s.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_NE(ScreenPixel(s, x, y), kRed);
  s.UnlockUpdate();
  EXPECT_TRUE(s.IsLocked());
  s.UnlockUpdate();
  EXPECT_FALSE(s.IsLocked());
  ::UpdateWindow(s.Hwnd());
  EXPECT_EQ(ScreenPixel(s, x, y), kRed);
}

TEST(ThumbStrip, LeavesNoGdiObjectBehind) {
  Captures c;
  const DWORD before = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  for (int round = 0; round < 5; ++round) {
    StripWindow w(190, 400);
    w.strip.Fill(c.files);
    w.strip.SetSelected(round);
    w.strip.SetGradientColor(0x808080);
    for (int k = 0; k < 5; ++k) {
      w.strip.ScrollBy(40);
      ::RedrawWindow(w.strip.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      Print(w.strip);
    }
    w.strip.SetLabelFont(L"Arial", 8);
  }
  const DWORD after = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  if (before == 0 && after == 0) GTEST_SKIP() << "no GDI object count on this system";
  EXPECT_LE(after, before + 2);
}

TEST(ThumbStrip, PicturesTooLargeToHoldAreLeftOutAsUnreadable) {
  // A real JPEG whose frame header declares 16384 x 16384.
  img::Bytes b = img::WriteImageData(Picture(32, 24, img::Argb(255, 9, 99, 199)), img::FileParams{}, img::ftJPEG);
  for (std::size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      b[i + 5] = b[i + 7] = 0x40;
      b[i + 6] = b[i + 8] = 0;
      break;
    }
  Captures c;
  const std::wstring huge = c.dir / L"huge.Jpg";
  ASSERT_TRUE(test::WriteBytes(huge, std::string(b.begin(), b.end())));
  StripWindow w(190, 500);
  EXPECT_EQ(w.strip.Fill({c.files[0], huge, c.files[1]}), 2);
  EXPECT_EQ(w.strip.Paths(), (std::vector<std::wstring>{c.files[0], c.files[1]}));
}
