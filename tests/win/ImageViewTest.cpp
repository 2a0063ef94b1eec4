// The image view on a real window under Wine, and the image toolkit
// routines that work on it. Pixels are read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "WinTestUtil.h"
#include "imaging/ImageFiles.h"
#include "toolkit/ToolsImg.h"
#include "win/Form.h"
#include "win/ImageView.h"

using namespace vexa;
using namespace vexa::win;

namespace {

const ControlDesign kDesign[] = {
    {Kind::ImageView, L"Img_T", nullptr, 0, 0, 400, 300, L"", L"Le hint de la vue", akAll},
};

class ViewForm : public Form {
 public:
  ViewForm() {
    SetDesignClientSize(400, 300);
    EXPECT_TRUE(CreateForm(L"View test", 420, 340, nullptr, WS_POPUP | WS_VISIBLE));
    Build(kDesign);
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, 10, 10, Scale(400), Scale(300), SWP_SHOWWINDOW);
    view().SetScrollBars(ScrollBarSetting::None);
    view().DelayZoomFilter = false;
    ProcessPendingMessages();
  }
  ImageView& view() { return (*this)[L"Img_T"].As<ImageView>(); }

  // What the screen shows at a client point of the view, as 0xRRGGBB.
  std::uint32_t ScreenPixel(int x, int y) {
    ::RedrawWindow(view().Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = ::GetDC(view().Hwnd());
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(view().Hwnd(), dc);
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
};

// Every pixel a colour of its own.
img::Image Numbered(int w, int h) {
  img::Image im(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.SetPixel(x, y, img::Argb(255, x * 7 % 256, y * 11 % 256, (x + y) % 256));
  return im;
}

std::uint32_t Rgb(std::uint32_t argb) { return argb & 0xFFFFFF; }

void SetPicture(ImageView& v, img::Image im) {
  v.Bitmap() = std::move(im);
  v.Update();
}

LPARAM Pt(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

TEST(ImageView, ThePixelUnderTheCursorIsThePixelShownAndPicked) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(1600, 1000));
  v.SetZoomLimits(0.01, 3000);
  for (double zoom : {100.0, v.FitZoom(), 800.0, 37.5}) {
    v.SetZoom(zoom);
    v.SetViewOrigin(v.ViewOrigin().x + 13, v.ViewOrigin().y + 7);
    const RECT pr = v.PictureRect();
    for (POINT client : {POINT{5, 5}, POINT{123, 77}, POINT{250, 199}}) {
      client.x += std::max<LONG>(pr.left, 0);
      client.y += std::max<LONG>(pr.top, 0);
      const POINT p = v.ViewToPicture(client.x, client.y);
      ASSERT_GE(p.x, 0);
      ASSERT_LT(p.x, 1600);
      // The mapping back lands on the first screen pixel of that picture pixel.
      const POINT back = v.PictureToView(p.x, p.y);
      EXPECT_LE(back.x, client.x) << zoom;
      EXPECT_EQ(v.ViewToPicture(back.x, back.y).x, p.x) << zoom;
      EXPECT_LT(v.ViewToPicture(back.x - 1, back.y - 1).x, p.x) << zoom;
      EXPECT_EQ(f.ScreenPixel(client.x, client.y), Rgb(v.Bitmap().Pixel(p.x, p.y)))
          << "zoom " << zoom << " at " << client.x << "," << client.y << " picture rect " << pr.left;
    }
  }
}

TEST(ImageView, TransparentPixelsShowTheBackground) {
  ViewForm f;
  ImageView& v = f.view();
  img::Image im(40, 40, img::Argb(0, 255, 0, 0));  // fully transparent red
  im.SetPixel(0, 0, img::Argb(255, 0, 0, 255));
  SetPicture(v, im);
  v.SetZoom(400);
  const POINT inside = v.PictureToView(20, 20);
  v.SetBackgroundColor(MakeColor(10, 200, 30));
  v.SetBackgroundStyle(BackgroundStyle::Solid);
  EXPECT_EQ(f.ScreenPixel(inside.x, inside.y), 0x0AC81Eu);
  v.SetBackgroundStyle(BackgroundStyle::Chessboard);
  const std::uint32_t a = f.ScreenPixel(inside.x, inside.y), b = f.ScreenPixel(inside.x + 8, inside.y);
  EXPECT_TRUE((a == 0xFFFFFF && b == 0xCCCCCC) || (a == 0xCCCCCC && b == 0xFFFFFF)) << std::hex << a << " " << b;
  const POINT corner = v.PictureToView(0, 0);
  EXPECT_EQ(f.ScreenPixel(corner.x + 1, corner.y + 1), 0x0000FFu);
}

TEST(ImageView, FilterComesAfterZoomingStopsAndGridTurnsItOff) {
  ViewForm f;
  ImageView& v = f.view();
  // One-pixel black and white stripes: nearest shows pure colours, a
  // reducing filter greys them.
  img::Image stripes(400, 300);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) stripes.SetPixel(x, y, x % 2 ? img::Argb(255, 0, 0, 0) : img::Argb(255, 255, 255, 255));
  SetPicture(v, stripes);
  v.SetFilter(ZoomFilter::Lanczos3);
  v.DelayZoomFilter = true;
  v.DelayZoomFilterMs = 150;
  v.SetZoom(50);
  const POINT p = v.PictureToView(100, 100);
  const std::uint32_t during = f.ScreenPixel(p.x, p.y);
  EXPECT_TRUE(during == 0 || during == 0xFFFFFF) << std::hex << during;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        const std::uint32_t c = f.ScreenPixel(p.x, p.y);
        return c != 0 && c != 0xFFFFFF;
      },
      2000));
  const int grey = static_cast<int>(f.ScreenPixel(p.x, p.y) & 0xFF);
  EXPECT_NEAR(grey, 128, 12);

  // At 1300 % the grid shows, on the first screen column of each pixel.
  v.SetZoom(1300);
  EXPECT_TRUE(v.GridShowing());
  EXPECT_TRUE(v.FilterPending());
  const POINT centre = v.ViewToPicture(200, 150);
  const POINT cell = v.PictureToView(centre.x, centre.y);
  EXPECT_EQ(f.ScreenPixel(cell.x, cell.y + 5), 0x808080u);
  EXPECT_EQ(f.ScreenPixel(cell.x + 5, cell.y + 5), Rgb(stripes.Pixel(centre.x, centre.y)));
}

TEST(ImageView, MouseDragSelectsPicturePixelsAndAClickClears) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(100, 80));
  v.Interaction = MouseInteraction::SelectRect;
  int changes = 0, changing = 0;
  v.OnSelectionChange = [&] { ++changes; };
  v.OnSelectionChanging = [&] { ++changing; };
  for (double zoom : {100.0, 300.0, 800.0}) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    const POINT a = v.PictureToView(10, 20), b = v.PictureToView(30, 25);
    ::SendMessageW(v.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(a.x, a.y));
    ::SendMessageW(v.Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, Pt(b.x, b.y));
    ::SendMessageW(v.Hwnd(), WM_LBUTTONUP, 0, Pt(b.x, b.y));
    ASSERT_TRUE(v.HasSelection()) << zoom;
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 20, 31, 26})) << zoom;
    EXPECT_EQ(SelectionWidth(v), 21);
    EXPECT_EQ(SelectionHeight(v), 6);
    EXPECT_TRUE(IsSelectionRectangular(v));
  }
  EXPECT_GE(changing, 3);
  EXPECT_EQ(changes, 3);
  const POINT c = v.PictureToView(50, 50);
  ::SendMessageW(v.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(c.x, c.y));
  ::SendMessageW(v.Hwnd(), WM_LBUTTONUP, 0, Pt(c.x, c.y));
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(SelectionWidth(v), 0);
  EXPECT_FALSE(IsSelectionRectangular(v));
}

TEST(ImageView, WheelZoomKeepsThePixelUnderTheMouse) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(2000, 1500));
  v.SetZoom(100);
  int wheels = 0;
  v.OnZoomWheel = [&] { ++wheels; };
  const POINT client{150, 120};
  POINT screen = client;
  ::ClientToScreen(v.Hwnd(), &screen);
  const POINT before = v.ViewToPicture(client.x, client.y);
  ::SendMessageW(v.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Pt(screen.x, screen.y));
  EXPECT_GT(v.Zoom(), 100);
  const POINT after = v.ViewToPicture(client.x, client.y);
  EXPECT_NEAR(after.x, before.x, 1);
  EXPECT_NEAR(after.y, before.y, 1);
  v.WheelZoom = false;
  const double z = v.Zoom();
  ::SendMessageW(v.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Pt(screen.x, screen.y));
  EXPECT_EQ(v.Zoom(), z);
  EXPECT_EQ(wheels, 1);
  v.SetZoom(1e9);
  EXPECT_EQ(v.Zoom(), 3000);
  v.SetZoom(0);
  EXPECT_EQ(v.Zoom(), 0.01);
}

TEST(ImageView, ScrollsByItselfNearAnEdgeThePictureGoesBeyond) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(3000, 2000));
  v.SetZoom(100);
  v.SetViewOrigin(0, 0);
  POINT p{v.PictureRect().left + 1, 100};
  p.x = 395 * f.Dpi() / 96;  // within the right margin
  POINT screen = p;
  ::ClientToScreen(v.Hwnd(), &screen);
  ::SetCursorPos(screen.x, screen.y);
  ::SendMessageW(v.Hwnd(), WM_MOUSEMOVE, 0, Pt(p.x, p.y));
  EXPECT_TRUE(test::WaitUntil([&] { return v.ViewOrigin().x >= 30; }, 2000));
  EXPECT_EQ(v.ViewOrigin().y, 0);
  // Away from the edges it stops.
  ::SetCursorPos(screen.x - 150, screen.y);
  test::WaitUntil([] { return false; }, 100);
  const int stopped = v.ViewOrigin().x;
  test::WaitUntil([] { return false; }, 150);
  EXPECT_EQ(v.ViewOrigin().x, stopped);
}

TEST(ImageView, UndoKeepsTheNewestTenAndCropFillsOutsideWithTheBackground) {
  ViewForm f;
  ImageView& v = f.view();
  for (int i = 0; i < 12; ++i) {
    SetPicture(v, img::Image(5 + i, 5, img::Argb(255, i, i, i)));
    v.SaveUndo();
  }
  EXPECT_EQ(v.UndoCount(), 10);
  ASSERT_TRUE(v.Undo());
  EXPECT_EQ(v.Bitmap().Width(), 16);
  EXPECT_EQ(v.UndoCount(), 9);
  v.ClearUndo();
  EXPECT_FALSE(v.Undo());

  // A triangle: crop keeps its box, the rest takes the background colour.
  SetPicture(v, img::Image(20, 10, img::Argb(255, 1, 2, 3)));
  v.SetBackgroundColor(MakeColor(200, 100, 50));
  auto& mask = v.MutableSelection().MutableMask();
  for (int y = 2; y < 8; ++y)
    for (int x = 4; x <= 4 + (y - 2); ++x) mask[static_cast<std::size_t>(y) * 20 + x] = 255;
  v.MutableSelection().UpdateBox();
  v.SelectionChanged();
  EXPECT_FALSE(IsSelectionRectangular(v));
  ASSERT_TRUE(v.CropToSelection());
  EXPECT_EQ(v.Bitmap().Width(), 6);
  EXPECT_EQ(v.Bitmap().Height(), 6);
  EXPECT_EQ(v.Bitmap().Pixel(0, 5), img::Argb(255, 1, 2, 3));
  EXPECT_EQ(v.Bitmap().Pixel(5, 0), img::Argb(255, 200, 100, 50));
  EXPECT_FALSE(v.HasSelection());
}

TEST(ToolsImgViews, FitResetAndLoad) {
  ViewForm f;
  ImageView& v = f.view();
  // Small pictures stop at 750 %.
  SetPicture(v, img::Image(10, 10, img::Argb(255, 0, 0, 0)));
  EXPECT_FALSE(FitImageView(v, 1200));
  EXPECT_EQ(v.Zoom(), 750);
  EXPECT_FALSE(FitImageView(v, 300));
  EXPECT_EQ(v.Zoom(), 300);
  // Larger ones show 10 pixels narrower than a plain fit.
  SetPicture(v, img::Image(1600, 400, img::Argb(255, 0, 0, 0)));
  const double plain = v.FitZoom();
  EXPECT_TRUE(FitImageView(v, 1200));
  const int shown = static_cast<int>(1600 * plain / 100);
  EXPECT_DOUBLE_EQ(v.Zoom(), (shown - 10) * 100.0 / 1600);
  EXPECT_EQ(v.ScrollBars(), ScrollBarSetting::None);  // restored as it was

  v.SaveUndo();
  v.Select({1, 1, 5, 5});
  v.Params().FileType = img::ftJPEG;
  ResetImageView(v);
  EXPECT_EQ(v.Bitmap().Width(), 1);
  EXPECT_EQ(v.Bitmap().Height(), 1);
  EXPECT_EQ(v.Params().FileType, img::ftUnknown);
  EXPECT_EQ(v.Zoom(), 100);
  EXPECT_FALSE(v.CanUndo());
  EXPECT_FALSE(v.HasSelection());

  test::ScratchFolder dir;
  const std::wstring file = dir / L"pic.png";
  const img::Bytes png = img::WriteImageData(Numbered(900, 700), img::FileParams(), img::ftPNG);
  ASSERT_TRUE(test::WriteBytes(file, std::string(png.begin(), png.end())));
  EXPECT_TRUE(LoadImageToView(v, file, true));
  EXPECT_EQ(v.Bitmap().Width(), 900);
  EXPECT_EQ(v.Params().FileType, img::ftPNG);
  EXPECT_LT(v.Zoom(), 100);
  // A file that cannot be read leaves the view as it was, and still answers true.
  EXPECT_TRUE(LoadImageToView(v, dir / L"missing.png", false));
  EXPECT_EQ(v.Bitmap().Width(), 900);
}

TEST(ToolsImgViews, PointOnImageAndZoomFilterChoice) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, img::Image(50, 40, img::Argb(255, 0, 0, 0)));
  v.SetZoom(100);
  const RECT r = v.PictureRect();
  struct Case {
    int px, py, margin;
    bool onImageOnly, expected;
  } cases[] = {{0, 0, 0, true, true},  {49, 39, 0, true, true},  {50, 10, 0, true, false},
               {52, 10, 3, true, true}, {-3, -3, 3, true, true}, {-4, 0, 3, true, false}};
  for (const Case& c : cases) {
    int x = r.left + c.px, y = r.top + c.py;
    EXPECT_EQ(PointOnImage(v, x, y, c.onImageOnly, c.margin), c.expected) << c.px << "," << c.py;
    EXPECT_EQ(x, c.px);
    EXPECT_EQ(y, c.py);
  }
  // With a selection, points near it count, others do not.
  v.Select({10, 10, 20, 20});
  int x = r.left + 22, y = r.top + 15;
  EXPECT_TRUE(PointOnImage(v, x, y, false, 3));
  x = r.left + 30, y = r.top + 15;
  EXPECT_FALSE(PointOnImage(v, x, y, false, 3));

  v.SetFilter(ZoomFilter::Nearest);
  ChooseZoomFilter(v, 100, ZoomFilter::Lanczos3, ZoomFilter::Nearest);
  EXPECT_EQ(v.Filter(), ZoomFilter::Nearest);  // 50 x 40 is small
  SetPicture(v, img::Image(100, 100, img::Argb(255, 0, 0, 0)));
  ChooseZoomFilter(v, 100, ZoomFilter::Lanczos3, ZoomFilter::Nearest);
  EXPECT_EQ(v.Filter(), ZoomFilter::Lanczos3);
  // Under the grid only a pending filter is replaced.
  v.SetZoom(2000);
  ChooseZoomFilter(v, 100, ZoomFilter::Linear, ZoomFilter::Nearest);
  EXPECT_EQ(v.Filter(), ZoomFilter::Linear);
  v.SetFilter(ZoomFilter::Nearest);
  ChooseZoomFilter(v, 100, ZoomFilter::Lanczos3, ZoomFilter::Nearest);
  EXPECT_EQ(v.Filter(), ZoomFilter::Nearest);
}

// A PNG of what the screen shows of a window.
void SaveShot(HWND hwnd, const std::wstring& file) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  img::Image shot(w, h);
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = ::SelectObject(mem, bmp);
  ::BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(mem, old);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  ::GetDIBits(mem, bmp, 0, static_cast<UINT>(h), shot.Bits(), &bi, DIB_RGB_COLORS);
  ::DeleteObject(bmp);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) shot.Row(y)[4 * x + 3] = 255;
  const img::Bytes png = img::WriteImageData(shot, img::FileParams(), img::ftPNG);
  test::WriteBytes(file, std::string(png.begin(), png.end()));
}

// Not a check: leaves screenshots of a 4K picture at several zooms for a
// person to look at. Run with --gtest_also_run_disabled_tests and
// VEXA_SHOTS=<folder>.
TEST(ImageView, DISABLED_Screenshots) {
  wchar_t folder[MAX_PATH] = L"";
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", folder, MAX_PATH)) GTEST_SKIP();
  ViewForm f;
  ImageView& v = f.view();
  img::Image im(3840, 2160);
  for (int y = 0; y < 2160; ++y)
    for (int x = 0; x < 3840; ++x) {
      const bool text = (y % 18) < 11 && (x * 7 + y * 3) % 23 < 9 && (x / 240) % 2 == 0;
      im.SetPixel(x, y, text ? img::Argb(255, 20, 20, 30) : img::Argb(255, x * 255 / 3840, y * 255 / 2160, 160));
    }
  SetPicture(v, std::move(im));
  v.SetScrollBars(ScrollBarSetting::Both);
  v.SetBackgroundStyle(BackgroundStyle::PhotoLike);
  v.SetFilter(ZoomFilter::Lanczos3);
  v.Select({100, 100, 900, 500});
  struct Shot {
    const wchar_t* name;
    double zoom;
  } shots[] = {{L"fit", 0}, {L"z100", 100}, {L"z400", 400}, {L"z1500", 1500}};
  for (const Shot& s : shots) {
    if (s.zoom == 0)
      FitImageView(v, 1200);
    else
      v.SetZoomAt(s.zoom, 0, 0);
    v.SetViewOrigin(v.PictureToView(100, 100).x - v.PictureRect().left - 20,
                    v.PictureToView(100, 100).y - v.PictureRect().top - 20);
    test::WaitUntil([] { return false; }, 400);
    ::RedrawWindow(v.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
    SaveShot(v.Hwnd(), std::wstring(folder) + L"\\view_" + s.name + L".png");
  }
}

namespace {
const ControlDesign kStripDesign[] = {
    {Kind::ThumbStrip, L"Tmb_T", nullptr, 0, 0, 190, 420},
    {Kind::ImageView, L"Img_V", nullptr, 192, 0, 200, 420},
};

class StripForm : public Form {
 public:
  StripForm() {
    SetDesignClientSize(392, 420);
    EXPECT_TRUE(CreateForm(L"Strip test", 392, 420, nullptr, WS_POPUP | WS_VISIBLE));
    Build(kStripDesign);
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, 10, 10, Scale(392), Scale(420), SWP_SHOWWINDOW);
    ProcessPendingMessages();
  }
  ThumbStrip& strip() { return (*this)[L"Tmb_T"].As<ThumbStrip>(); }
  ImageView& view() { return (*this)[L"Img_V"].As<ImageView>(); }
};

std::vector<std::wstring> WriteCaptures(const test::ScratchFolder& dir, int count) {
  std::vector<std::wstring> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(dir / (L"Capture_0000" + std::to_wstring(i) + L".png"));
    const img::Bytes png =
        img::WriteImageData(img::Image(120, 90, img::Argb(255, 20 * i, 100, 200)), img::FileParams(), img::ftPNG);
    EXPECT_TRUE(test::WriteBytes(files.back(), std::string(png.begin(), png.end())));
  }
  return files;
}
}  // namespace

TEST(ToolsImgViews, ShowSelectedThumbnailBringsItIntoSight) {
  StripForm f;
  ThumbStrip& s = f.strip();
  test::ScratchFolder dir;
  ASSERT_EQ(s.Fill(WriteCaptures(dir, 10)), 10);
  // Nothing selected: nothing moves.
  ShowSelectedThumbnail(s);
  EXPECT_EQ(s.ScrollPos(), 0);
  // Hidden below: scrolled into view.
  s.SetSelected(8);
  ASSERT_EQ(s.VisibilityOf(8), Visibility::None);
  ShowSelectedThumbnail(s);
  EXPECT_EQ(s.VisibilityOf(8), Visibility::Wholly);
  // Partly shown at the bottom: nudged by 5 pixels until whole, then 5 more.
  s.ScrollTo(0);
  int partly = -1;
  for (int i = 0; i < s.Count(); ++i)
    if (s.VisibilityOf(i) == Visibility::Partly && s.ThumbRect(i).top > 0) partly = i;
  ASSERT_GE(partly, 0);
  s.SetSelected(partly);
  ShowSelectedThumbnail(s);
  EXPECT_EQ(s.VisibilityOf(partly), Visibility::Wholly);
  const RECT r = s.ThumbRect(partly);
  EXPECT_GE(s.ViewSize() - r.bottom, 5);
  EXPECT_LT(s.ViewSize() - r.bottom, 11);
  // Locked strips are left alone.
  s.ScrollTo(0);
  s.SetSelected(9);
  s.LockUpdate();
  ShowSelectedThumbnail(s);
  EXPECT_EQ(s.ScrollPos(), 0);
  s.UnlockUpdate();
}

TEST(ToolsImgViews, SavingAViewRefreshesItsThumbnail) {
  StripForm f;
  test::ScratchFolder dir;
  const auto files = WriteCaptures(dir, 3);
  ASSERT_EQ(f.strip().Fill(files), 3);
  ImageView& v = f.view();
  v.Bitmap() = img::Image(60, 200, img::Argb(255, 250, 0, 0));
  v.Update();
  std::wstring name = files[1];
  SaveViewToFile(v, name, false, 4, 1, &f.strip());
  EXPECT_EQ(name, files[1]);
  // The thumbnail now has the tall red picture's shape and colour.
  const img::Image& thumb = f.strip().ThumbnailOf(1);
  EXPECT_GT(thumb.Height(), thumb.Width());
  EXPECT_EQ(img::RedOf(thumb.Pixel(thumb.Width() / 2, thumb.Height() / 2)), 250);
  // An index outside the strip is ignored.
  std::wstring other = dir / L"other.png";
  SaveViewToFile(v, other, false, 4, 7, &f.strip());
  EXPECT_TRUE(test::Exists(other));
}

// Not a check: ten 4K captures in the strip beside the viewer, for a person
// to look at (see DISABLED_Screenshots).
TEST(ToolsImgViews, DISABLED_StripScreenshot) {
  wchar_t folder[MAX_PATH] = L"";
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", folder, MAX_PATH)) GTEST_SKIP();
  StripForm f;
  test::ScratchFolder dir;
  std::vector<std::wstring> files;
  for (int i = 0; i < 10; ++i) {
    img::Image im(3840, 2160);
    for (int y = 0; y < 2160; ++y)
      for (int x = 0; x < 3840; ++x)
        im.SetPixel(x, y, (x / 300 + y / 300 + i) % 3 ? img::Argb(255, 25 * i, x * 255 / 3840, 180)
                                                        : img::Argb(255, 240, 240, 240));
    files.push_back(dir / (L"Capture_0000" + std::to_wstring(i) + L".Jpg"));
    const img::Bytes jpg = img::WriteImageData(im, img::FileParams(), img::ftJPEG);
    test::WriteBytes(files.back(), std::string(jpg.begin(), jpg.end()));
  }
  ASSERT_EQ(f.strip().Fill(files), 10);
  f.strip().SetSelected(2);
  ShowSelectedThumbnail(f.strip());
  LoadImageToView(f.view(), files[2], true);
  test::WaitUntil([] { return false; }, 500);
  SaveShot(f.Hwnd(), std::wstring(folder) + L"\\strip_view.png");
}
