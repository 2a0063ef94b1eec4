// The image view on a real window under Wine, and the image toolkit
// routines that work on it. Pixels are read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>
#include <vector>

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
  const POINT p{395 * f.Dpi() / 96, 100};  // within the right margin
  POINT screen = p;
  ::ClientToScreen(v.Hwnd(), &screen);
  ASSERT_TRUE(test::MoveCursorTo(screen));
  ::SendMessageW(v.Hwnd(), WM_MOUSEMOVE, 0, Pt(p.x, p.y));
  EXPECT_TRUE(test::WaitUntil([&] { return v.ViewOrigin().x >= 30; }, 2000));
  EXPECT_EQ(v.ViewOrigin().y, 0);
  // Away from the edges it stops.
  ASSERT_TRUE(test::MoveCursorTo({screen.x - 150, screen.y}));
  test::WaitUntil([] { return false; }, 100);
  const int stopped = v.ViewOrigin().x;
  test::WaitUntil([] { return false; }, 150);
  EXPECT_EQ(v.ViewOrigin().x, stopped);
}

// Locks nest; the last to go, even by an exception, paints what was changed meanwhile.
TEST(ImageView, PaintLocksNestAndEndWithTheirScope) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, img::Image(40, 30, img::Argb(255, 255, 0, 0)));
  ::UpdateWindow(v.Hwnd());
  int painted = 0;
  v.OnPainted = [&] { ++painted; };
  try {
    auto outer = v.SuspendPaint();
    {
      auto inner = v.SuspendPaint();
      SetPicture(v, img::Image(40, 30, img::Argb(255, 0, 0, 255)));
    }
    EXPECT_TRUE(v.PaintLocked());
    ::RedrawWindow(v.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(painted, 0);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(v.PaintLocked());
  ::UpdateWindow(v.Hwnd());
  EXPECT_EQ(painted, 1);
  const POINT centre = v.PictureToView(20, 15);
  EXPECT_EQ(f.ScreenPixel(centre.x, centre.y), 0x0000FFu);
  v.OnPainted = nullptr;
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

namespace {

// Mouse messages as the system sends them, aimed at the middle of picture
// pixels so that every zoom hits the pixel meant.
class Mouse {
 public:
  explicit Mouse(ImageView& v) : v_(v) {}
  POINT At(int px, int py) const {
    const POINT c = v_.PictureToView(px, py);
    const int half = static_cast<int>(v_.Zoom() / 200.0);
    return {c.x + half, c.y + half};
  }
  void Down(int px, int py, WPARAM keys = 0) { Send(WM_LBUTTONDOWN, MK_LBUTTON | keys, px, py); }
  void Move(int px, int py, WPARAM keys = 0) { Send(WM_MOUSEMOVE, MK_LBUTTON | keys, px, py); }
  void Up(int px, int py, WPARAM keys = 0) { Send(WM_LBUTTONUP, keys, px, py); }
  void DoubleClick(int px, int py) { Send(WM_LBUTTONDBLCLK, MK_LBUTTON, px, py); }
  void Hover(int px, int py) { Send(WM_MOUSEMOVE, 0, px, py); }
  void Click(int px, int py, WPARAM keys = 0) {
    Down(px, py, keys);
    Up(px, py, keys);
  }
  // Pressed at the first pixel, moved through the others, released at the last.
  void Drag(std::initializer_list<POINT> pixels, WPARAM keys = 0) {
    const POINT first = *pixels.begin(), last = *(pixels.end() - 1);
    Down(first.x, first.y, keys);
    for (const POINT& p : pixels) Move(p.x, p.y, keys);
    Up(last.x, last.y, keys);
  }
  void SendClient(UINT msg, WPARAM keys, POINT c) { ::SendMessageW(v_.Hwnd(), msg, keys, Pt(c.x, c.y)); }

 private:
  void Send(UINT msg, WPARAM keys, int px, int py) { SendClient(msg, keys, At(px, py)); }
  ImageView& v_;
};

bool Selected(const ImageView& v, int x, int y) { return v.Selection().Contains(x, y); }

// Runs as comparable tuples, in one order.
std::vector<std::tuple<bool, int, int, int>> Sorted(const std::vector<img::OutlineRun>& runs) {
  std::vector<std::tuple<bool, int, int, int>> out;
  for (const img::OutlineRun& r : runs) out.emplace_back(r.Vertical, r.X, r.Y, r.Length);
  std::sort(out.begin(), out.end());
  return out;
}

const double kZooms[] = {100.0, 800.0};

}  // namespace

TEST(ImageViewTools, FastOutlineMatchesTheSelectionsOwn) {
  // Random masks of every density, shapes touching the picture's edges, and
  // widths around the word size.
  std::uint32_t seed = 12345;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int w : {1, 7, 8, 9, 17, 64, 131})
    for (int density : {1, 50, 97}) {
      const int h = 23;
      img::Selection s;
      s.Reset(w, h);
      for (auto& m : s.MutableMask()) m = static_cast<int>(rnd() % 100) < density ? 255 : 0;
      s.UpdateBox();
      EXPECT_TRUE(Sorted(SelectionOutline(s)) == Sorted(s.Outline())) << w << " " << density;
      s.SelectEllipse({-3, 2, w + 2, h}, img::SelectOp::Replace);
      s.SelectRect({w / 2, 0, w, 1}, img::SelectOp::Add);
      EXPECT_TRUE(Sorted(SelectionOutline(s)) == Sorted(s.Outline())) << w;
    }
  img::Selection none;
  none.Reset(10, 10);
  EXPECT_TRUE(SelectionOutline(none).empty());
}

TEST(ImageViewTools, LassoFollowsTheMouseAndClosesOnRelease) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(60, 40));
  v.Interaction = MouseInteraction::SelectLasso;
  Mouse m(v);
  int changes = 0;
  v.OnSelectionChange = [&] { ++changes; };
  std::vector<std::uint8_t> atFirstZoom;
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    changes = 0;
    // A right triangle drawn free-hand, closed back to its start on release;
    // the pixels the mouse went over are selected.
    m.Drag({{5, 5}, {15, 5}, {25, 5}, {25, 15}, {25, 25}, {15, 15}, {6, 6}});
    ASSERT_TRUE(v.HasSelection()) << zoom;
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 26, 26})) << zoom;
    // The same pixels at every zoom.
    if (atFirstZoom.empty()) atFirstZoom = v.Selection().Mask();
    EXPECT_TRUE(v.Selection().Mask() == atFirstZoom) << zoom;
    EXPECT_TRUE(Selected(v, 20, 8));
    EXPECT_TRUE(Selected(v, 24, 20));
    EXPECT_FALSE(Selected(v, 8, 20));  // the other half of the box
    EXPECT_FALSE(IsSelectionRectangular(v));
    // Shift adds a second lasso; a plain one replaces both.
    m.Drag({{40, 30}, {50, 30}, {50, 38}, {40, 38}}, MK_SHIFT);
    EXPECT_TRUE(Selected(v, 45, 33));
    EXPECT_TRUE(Selected(v, 20, 8));
    m.Drag({{40, 30}, {50, 30}, {50, 38}, {40, 38}});
    EXPECT_TRUE(Selected(v, 45, 33));
    EXPECT_FALSE(Selected(v, 20, 8));
  }
}

TEST(ImageViewTools, PolygonTakesAPointPerClickAndEndsByDoubleClickOrByCode) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(60, 40));
  v.Interaction = MouseInteraction::SelectPolygon;
  Mouse m(v);
  int changes = 0, leaves = 0;
  v.OnSelectionChange = [&] { ++changes; };
  v.OnMouseLeave = [&] { ++leaves; };
  for (double zoom : kZooms)
    for (bool byCode : {false, true}) {
      v.SetZoom(zoom);
      v.SetViewOrigin(0, 0);
      v.Select({40, 30, 45, 35});
      changes = 0;
      // A triangle: apex at the top, base at row 30.
      m.Click(20, 4);
      EXPECT_TRUE(v.PolygonInProgress());
      m.Hover(35, 30);  // the rubber line follows
      m.Click(35, 30);
      m.Hover(5, 30);
      // Nothing changes until the polygon closes: the previous selection stays.
      EXPECT_EQ(changes, 0);
      EXPECT_TRUE(Selected(v, 42, 32));
      if (byCode) {
        m.Click(5, 30);
        v.FinishPolygon();
      } else {
        // The two presses of a double click: a point, then the end.
        m.Down(5, 30);
        m.Up(5, 30);
        m.DoubleClick(5, 30);
        m.Up(5, 30);
      }
      EXPECT_FALSE(v.PolygonInProgress());
      EXPECT_EQ(changes, 1) << zoom << byCode;
      ASSERT_TRUE(v.HasSelection());
      EXPECT_FALSE(Selected(v, 42, 32));  // replaced
      // The clicked pixels are the triangle's corners, all three selected.
      EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 4, 36, 31})) << zoom;
      EXPECT_TRUE(Selected(v, 20, 4) && Selected(v, 35, 30) && Selected(v, 5, 30));
      EXPECT_TRUE(Selected(v, 20, 20));
      EXPECT_FALSE(Selected(v, 8, 8));
      EXPECT_FALSE(Selected(v, 32, 8));
    }
  // Clicked at a rectangle's corner pixels, a polygon selects what the rectangle tool does.
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    for (POINT p : {POINT{10, 20}, POINT{30, 20}, POINT{30, 25}, POINT{10, 25}}) m.Click(p.x, p.y);
    v.FinishPolygon();
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 20, 31, 26})) << zoom;
    EXPECT_TRUE(IsSelectionRectangular(v)) << zoom;
  }
  // With Shift at the first point it adds; the view never starts one off the picture.
  v.SetZoom(100);
  v.Select({50, 2, 55, 6});
  m.Click(5, 5, MK_SHIFT);
  m.Click(15, 5);
  m.Click(15, 15);
  v.FinishPolygon();
  EXPECT_TRUE(Selected(v, 52, 3));
  EXPECT_TRUE(Selected(v, 13, 7));
  const RECT pr = v.PictureRect();
  m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {pr.right + 5, pr.bottom + 5});
  EXPECT_FALSE(v.PolygonInProgress());
  ::SendMessageW(v.Hwnd(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(leaves, 1);
}

TEST(ImageViewTools, EllipseLeavesTransparentCornersAndShiftAddsRectangles) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(60, 40));
  Mouse m(v);
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    v.Interaction = MouseInteraction::SelectEllipse;
    m.Drag({{10, 5}, {30, 20}, {39, 24}});
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 5, 40, 25})) << zoom;
    EXPECT_FALSE(IsSelectionRectangular(v));
    const img::Image cut = img::CopySelection(v.Bitmap(), v.Selection(), 0xF0F0F0);
    ASSERT_EQ(cut.Width(), 30);
    ASSERT_EQ(cut.Height(), 20);
    for (POINT corner : {POINT{0, 0}, POINT{29, 0}, POINT{0, 19}, POINT{29, 19}})
      EXPECT_EQ(img::AlphaOf(cut.Pixel(corner.x, corner.y)), 0) << corner.x << "," << corner.y;
    EXPECT_EQ(cut.Pixel(15, 10), v.Bitmap().Pixel(25, 15));

    // Two rectangles, the second with Shift: one box, transparent between.
    v.Interaction = MouseInteraction::SelectRect;
    m.Drag({{2, 2}, {9, 9}});
    m.Drag({{30, 20}, {39, 29}}, MK_SHIFT);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{2, 2, 40, 30})) << zoom;
    EXPECT_FALSE(IsSelectionRectangular(v));
    const img::Image both = img::CopySelection(v.Bitmap(), v.Selection(), 0xF0F0F0);
    EXPECT_EQ(both.Width(), 38);
    EXPECT_EQ(img::AlphaOf(both.Pixel(0, 0)), 255);
    EXPECT_EQ(img::AlphaOf(both.Pixel(37, 27)), 255);
    EXPECT_EQ(img::AlphaOf(both.Pixel(20, 3)), 0);
    // A Shift click adds nothing and removes nothing.
    m.Click(50, 35, MK_SHIFT);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{2, 2, 40, 30}));
  }
}

TEST(ImageViewTools, MagicWandPicksTheClickedColour) {
  ViewForm f;
  ImageView& v = f.view();
  // Two blue squares on white, a slightly different blue in the second.
  img::Image im(60, 40, img::Argb(255, 255, 255, 255));
  for (int y = 5; y < 15; ++y)
    for (int x = 5; x < 15; ++x) {
      im.SetPixel(x, y, img::Argb(255, 0, 0, 200));
      im.SetPixel(x + 30, y + 20, img::Argb(255, 0, 0, 220));
    }
  SetPicture(v, im);
  v.Interaction = MouseInteraction::SelectMagicWand;
  Mouse m(v);
  int changes = 0;
  v.OnSelectionChange = [&] { ++changes; };
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    changes = 0;
    m.Click(8, 9);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 15, 15})) << zoom;
    // Shift adds the other square, within the default tolerance of 15.
    m.Click(36, 27, MK_SHIFT);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 45, 35})) << zoom;
  }
  // From code at a stored seed: a tolerance too small for the other blue,
  // then every pixel of the colour wherever it lies.
  v.MagicWandAt(8, 9, 15, img::SelectOp::Replace);
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 15, 15}));
  v.MagicWandConnected = false;
  v.MagicWandAt(8, 9, 30, img::SelectOp::Replace);
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 45, 35}));
  v.MagicWandAt(8, 9, 10, img::SelectOp::Replace);
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{5, 5, 15, 15}));
}

TEST(ImageViewTools, InvertWithinThePicture) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(30, 20));
  int changes = 0;
  v.OnSelectionChange = [&] { ++changes; };
  v.Select({5, 5, 10, 10});
  changes = 0;
  v.InvertSelection();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{0, 0, 30, 20}));
  EXPECT_FALSE(Selected(v, 7, 7));
  EXPECT_TRUE(Selected(v, 0, 0));
  // The whole picture inverted leaves nothing: no selection at all.
  v.Select({0, 0, 30, 20});
  v.InvertSelection();
  EXPECT_FALSE(v.HasSelection());
  EXPECT_EQ(changes, 3);
}

TEST(ImageViewTools, DraggingInsideMovesTheSelectionWithinThePicture) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(60, 40));
  Mouse m(v);
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    // Not movable: a drag inside draws anew.
    v.SelectionMovable = false;
    v.Interaction = MouseInteraction::SelectEllipse;
    m.Drag({{10, 10}, {19, 15}});
    m.Drag({{12, 12}, {20, 20}});
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{12, 12, 21, 21})) << zoom;

    v.SelectionMovable = true;
    m.Drag({{10, 10}, {19, 15}});
    const std::vector<std::uint8_t> before = v.Selection().Mask();
    int changing = 0, changes = 0;
    v.OnSelectionChanging = [&] { ++changing; };
    v.OnSelectionChange = [&] { ++changes; };
    m.Drag({{14, 12}, {16, 13}, {19, 15}});
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{15, 13, 25, 19})) << zoom;
    EXPECT_GE(changing, 2);
    EXPECT_EQ(changes, 1);
    // The same shape, moved.
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 55; ++x)
        ASSERT_EQ(Selected(v, x + 5, y + 3) ? 255 : 0, y + 3 < 40 ? before[static_cast<std::size_t>(y) * 60 + x] : 0)
            << x << "," << y;
    // Far beyond the edge it stops at the edge, whole.
    m.Drag({{20, 15}, {-30, -30}});
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{0, 0, 10, 6})) << zoom;
    // A click inside, without moving, is the tool's click; Shift inside starts a new area.
    m.Drag({{2, 2}, {8, 30}}, MK_SHIFT);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{0, 0, 10, 31}));
    m.Click(3, 3);
    EXPECT_FALSE(v.HasSelection());
  }
}

TEST(ImageViewTools, CornerGripsResizeTheLastShape) {
  ViewForm f;
  ImageView& v = f.view();
  SetPicture(v, Numbered(60, 40));
  v.SelectionMovable = v.SelectionSizeable = true;
  SetSelectionGrips(v, 0x808080, 0xFFFF00, false, true, 0);  // invisible, corners only
  Mouse m(v);
  for (double zoom : kZooms) {
    v.SetZoom(zoom);
    v.SetViewOrigin(0, 0);
    v.Interaction = MouseInteraction::SelectRect;
    m.Drag({{10, 10}, {19, 15}});
    // The bottom-right grip sits on the last screen pixel of the box; a few
    // pixels off it still catches.
    const POINT corner = v.PictureToView(20, 16);
    m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {corner.x + 1, corner.y + 2});
    m.Move(30, 25);
    m.Up(30, 25);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 10, 31, 26})) << zoom;
    EXPECT_TRUE(IsSelectionRectangular(v));
    // The top-left grip dragged past the opposite corner turns the box over.
    const POINT topLeft = v.PictureToView(10, 10);
    m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {topLeft.x - 2, topLeft.y - 1});
    m.Move(35, 30);
    m.Up(35, 30);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{30, 25, 36, 31})) << zoom;

    // An ellipse stays an ellipse.
    v.Interaction = MouseInteraction::SelectEllipse;
    m.Drag({{5, 5}, {24, 14}});
    const POINT bottomLeft = v.PictureToView(5, 15);
    m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {bottomLeft.x, bottomLeft.y - 1});
    m.Move(10, 30);
    m.Up(10, 30);
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 5, 25, 31})) << zoom;
    EXPECT_FALSE(Selected(v, 10, 5));
    EXPECT_TRUE(Selected(v, 17, 18));
  }
  // A polygon is rescaled from the opposite corner.
  v.SetZoom(100);
  v.Interaction = MouseInteraction::SelectPolygon;
  for (POINT p : {POINT{10, 10}, POINT{20, 10}, POINT{10, 20}}) m.Click(p.x, p.y);
  v.FinishPolygon();
  ASSERT_EQ(v.Selection().Box(), (img::PixRect{10, 10, 21, 21}));
  const POINT grip = v.PictureToView(21, 21);
  m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {grip.x - 1, grip.y - 1});
  m.Move(31, 31);
  m.Up(31, 31);
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{10, 10, 32, 32}));
  EXPECT_TRUE(Selected(v, 12, 28));
  EXPECT_FALSE(Selected(v, 28, 28));
  // Several areas have no grips: a press just beyond the corner starts a new rectangle.
  v.Interaction = MouseInteraction::SelectRect;
  m.Drag({{10, 10}, {19, 15}});
  m.Drag({{30, 10}, {39, 15}}, MK_SHIFT);
  m.Drag({{40, 16}, {50, 30}});
  EXPECT_EQ(v.Selection().Box(), (img::PixRect{40, 16, 51, 31}));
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
    test::SaveScreenShot(v.Hwnd(), std::wstring(folder) + L"\\view_" + s.name + L".png");
  }
}

// Not a check: leaves a screenshot of each selection tool's result on a 4K
// picture, with the selection screen's settings (veil, invisible grips), for a
// person to look at (see DISABLED_Screenshots).
TEST(ImageViewTools, DISABLED_ToolScreenshots) {
  wchar_t folder[MAX_PATH] = L"";
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", folder, MAX_PATH)) GTEST_SKIP();
  ViewForm f;
  ::SetWindowPos(f.Hwnd(), HWND_TOPMOST, 10, 10, 960, 560, SWP_SHOWWINDOW);
  ImageView& v = f.view();
  img::Image im(3840, 2160);
  for (int y = 0; y < 2160; ++y)
    for (int x = 0; x < 3840; ++x) {
      const bool panel = (x / 480 + y / 270) % 3 == 0;
      const bool text = (y % 18) < 11 && (x * 7 + y * 3) % 23 < 9 && (x / 240) % 2 == 0;
      im.SetPixel(x, y, text    ? img::Argb(255, 20, 20, 30)
                        : panel ? img::Argb(255, 235, 238, 242)
                                : img::Argb(255, x * 255 / 3840, y * 255 / 2160, 160));
    }
  SetPicture(v, std::move(im));
  v.SetBackgroundStyle(BackgroundStyle::Chessboard);
  v.SetFilter(ZoomFilter::Lanczos3);
  v.MarkOuter = true;
  v.SelectionMovable = v.SelectionSizeable = true;
  SetSelectionGrips(v, 0x808080, 0xFFFF00, false, true, 0);
  v.SetZoom(v.FitZoom());
  Mouse m(v);
  auto shot = [&](const wchar_t* name) {
    test::WaitUntil([] { return false; }, 350);
    ::RedrawWindow(v.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    test::SaveScreenShot(v.Hwnd(), std::wstring(folder) + L"\\tool_" + name + L".png");
  };
  v.Interaction = MouseInteraction::SelectRect;
  m.Drag({{400, 300}, {1500, 900}});
  shot(L"rect");
  m.Drag({{2000, 1200}, {3000, 1900}}, MK_SHIFT);
  shot(L"two_rects");
  v.Deselect();  // a press inside would move it
  v.Interaction = MouseInteraction::SelectEllipse;
  m.Drag({{600, 400}, {2600, 1700}});
  shot(L"ellipse");
  v.Deselect();  // a press inside would move it
  v.Interaction = MouseInteraction::SelectLasso;
  std::vector<POINT> loop;
  for (int i = 0; i <= 60; ++i) {
    const double a = i * 6.283 / 60, r = 700 + 250 * std::sin(5 * a);
    loop.push_back({static_cast<LONG>(1900 + r * std::cos(a)), static_cast<LONG>(1080 + r * std::sin(a))});
  }
  m.Down(loop[0].x, loop[0].y);
  for (std::size_t i = 1; i < loop.size(); ++i) {
    m.Move(loop[i].x, loop[i].y);
    if (i == 40) shot(L"lasso_drawing");
  }
  m.Up(loop.back().x, loop.back().y);
  shot(L"lasso");
  v.Deselect();  // a press inside would move it
  v.Interaction = MouseInteraction::SelectPolygon;
  for (POINT p : {POINT{500, 1800}, POINT{1900, 200}, POINT{3300, 1800}}) m.Click(p.x, p.y);
  m.Hover(1900, 1300);
  shot(L"polygon_drawing");
  m.Click(1900, 1300);
  m.DoubleClick(1900, 1300);
  shot(L"polygon");
  v.InvertSelection();
  shot(L"polygon_inverted");
  v.Deselect();  // a press inside would move it
  v.Interaction = MouseInteraction::SelectMagicWand;
  m.Click(1000, 700);
  shot(L"wand_fit");
  v.SetZoomAt(400, 0, 0);
  v.SetViewOrigin(v.PictureToView(900, 600).x - v.PictureRect().left, v.PictureToView(900, 600).y - v.PictureRect().top);
  m.Click(1000, 650);
  shot(L"wand_z400");
  v.MagicWandConnected = false;
  v.MagicWandAt(1000, 650, 15, img::SelectOp::Replace);
  shot(L"wand_z400_everywhere");
  // Grips shown, on a rectangle moved and resized at 400 %.
  SetSelectionGrips(v, 0x808080, 0xFFFF00, true, false, 3);
  v.Interaction = MouseInteraction::SelectRect;
  m.Drag({{920, 620}, {1000, 680}});
  m.Drag({{950, 650}, {960, 655}});
  const POINT corner = v.PictureToView(1011, 686);
  m.SendClient(WM_LBUTTONDOWN, MK_LBUTTON, {corner.x - 1, corner.y - 1});
  m.Move(1030, 700);
  m.Up(1030, 700);
  shot(L"rect_grips_z400");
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
  test::SaveScreenShot(f.Hwnd(), std::wstring(folder) + L"\\strip_view.png");
}
