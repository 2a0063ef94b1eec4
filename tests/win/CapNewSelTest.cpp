// The selection screen on the real (Wine) desktop, driven through the modal
// hook: region images and their alpha, the keys, zoom bounds and scroll
// bars, the veil choice, the wand's tolerance and the object pick.
#include <gtest/gtest.h>

#include <functional>

#include "WinTestUtil.h"
#include "capture/CapNewSel_Frm.h"
#include "toolkit/AppFolders.h"
#include "win/Form.h"
#include "win/ImageView.h"
#include "win/ScreenCapture.h"

using namespace vexa;

namespace {

// A window holding the view that receives the capture.
const win::ControlDesign kHostDesign[] = {
    {win::Kind::ImageView, L"Img_I", nullptr, 0, 0, 200, 150},
    {win::Kind::Button, L"Nbt_Pick", nullptr, 40, 170, 90, 30, L"Pick me"},
};

// A top-level form with the view that receives each capture (0,0 to 200x150) and a button at
// 40,170 that the object-mode test picks. The constructor shows the form and handles pending
// messages so it is on screen before a test reads its rectangles or captures the screen.
class Host : public win::Form {
 public:
  Host() {
    EXPECT_TRUE(CreateForm(L"Host", 320, 260));
    Build(kHostDesign);
    Show(SW_SHOWNORMAL);
    win::ProcessPendingMessages();
  }
  // Looks up the control named Img_I and casts it to the ImageView that RunScreen fills.
  win::ImageView& View() { return (*this)[L"Img_I"].As<win::ImageView>(); }
};

// Runs the screen with `script` acting on it once shown; the script ends it
// (or the hook closes it with Cancel).
bool RunScreen(win::ImageView& view, int kind, bool& isRectangular, const std::function<void(TFrm_CapNewSel&)>& script) {
  // The hook runs once the modal screen is shown. If the script left no result, Cancel is set so
  // the modal loop still ends when a script only checks state.
  win::SetModalShownHook([&](win::Form& f) {
    auto& screen = dynamic_cast<TFrm_CapNewSel&>(f);
    script(screen);
    if (screen.ModalResultValue() == win::mrNone) screen.SetModalResult(win::mrCancel);
  });
  std::optional<win::Capture> capture = ShowCapNewSel(kind);
  // Cleared so later modal forms are not driven by a script that refers to this call's locals.
  win::SetModalShownHook(nullptr);
  // Without a capture, neither `isRectangular` nor the view is touched; EscapeLeavesTheViewAlone
  // relies on that.
  if (!capture) return false;
  isRectangular = capture->Rectangular;
  view.Holder() = std::move(capture->Picture);
  view.Update();
  return true;
}

// Sends a WM_KEYDOWN aimed at the selection view straight to PreviewKey, without the message queue
// or real keyboard focus.
void Key(TFrm_CapNewSel& s, WPARAM vk) {
  MSG msg{};
  msg.hwnd = s.Img_S().Hwnd();
  msg.message = WM_KEYDOWN;
  msg.wParam = vk;
  s.PreviewKey(msg);
}

}  // namespace

// Settings go to a file in the scratch folder, so one screen's stored choices reach the next
// screen in the same test.
class CapNewSel : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders(L"");
    SetSettingsFile(dir_ / L"Vexa.Ini");
  }
  test::ScratchFolder dir_;
  Host host_;
};

// `isRect` starts opposite to the expected value, so the check proves RunScreen wrote it. The box
// 20,30 to 120,90 gives 100x60 pixels. Region pixel (50,30) is the centre, inside both shapes.
// Corner (0,0) lies outside the ellipse, so its alpha is 0 there and 255 for the rectangle.
TEST_F(CapNewSel, RectangleAndEllipseImagesAndTheirAlpha) {
  struct Case {
    bool ellipse;
    bool rectangular;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    bool isRect = !c.rectangular;
    const img::PixRect box{20, 30, 120, 90};
    const bool ok = RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
      if (c.ellipse)
        s.Img_S().MutableSelection().SelectEllipse(box);
      else
        s.Img_S().MutableSelection().SelectRect(box);
      s.Img_S().SelectionChanged();
      Key(s, VK_RETURN);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(isRect, c.rectangular);
    const img::Image& got = host_.View().Bitmap();
    EXPECT_EQ(got.Width(), 100);
    EXPECT_EQ(got.Height(), 60);
    EXPECT_EQ(img::AlphaOf(got.Pixel(50, 30)), 255);
    EXPECT_EQ(img::AlphaOf(got.Pixel(0, 0)), c.ellipse ? 0 : 255);
  }
}

// Adding 10,10 to 20,20 and 40,30 to 60,50 gives the bounding box 10..60 by 10..50, so the image
// is 50x40. Region pixel (20,5) is picture point (30,15), which is in neither rectangle, so its
// alpha is 0 and the capture is not rectangular.
TEST_F(CapNewSel, TwoAreasWithShiftAndKeysWithoutASelection) {
  bool isRect = true;
  const bool ok = RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    // Nothing selected: Enter, Space and a right click do nothing.
    Key(s, VK_RETURN);
    Key(s, VK_SPACE);
    ::SendMessageW(s.Img_S().Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
    // Checked before any selection exists, so none of the three inputs has ended the screen.
    EXPECT_EQ(s.ModalResultValue(), win::mrNone);
    s.Img_S().MutableSelection().SelectRect({10, 10, 20, 20});
    s.Img_S().MutableSelection().SelectRect({40, 30, 60, 50}, img::SelectOp::Add);
    s.Img_S().SelectionChanged();
    // A right click with a selection captures.
    ::SendMessageW(s.Img_S().Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
  });
  ASSERT_TRUE(ok);
  EXPECT_FALSE(isRect);
  EXPECT_EQ(host_.View().Bitmap().Width(), 50);
  EXPECT_EQ(host_.View().Bitmap().Height(), 40);
  EXPECT_EQ(img::AlphaOf(host_.View().Bitmap().Pixel(20, 5)), 0);
}

// A 7x7 picture is put in the view first. Escape ends the screen with no capture, so it must still
// be 7 wide afterwards.
TEST_F(CapNewSel, EscapeLeavesTheViewAlone) {
  host_.View().Bitmap() = img::Image(7, 7, img::Argb(255, 1, 2, 3));
  host_.View().Update();
  bool isRect = false;
  EXPECT_FALSE(RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    s.Img_S().MutableSelection().SelectRect({1, 1, 50, 50});
    s.Img_S().SelectionChanged();
    Key(s, VK_ESCAPE);
  }));
  EXPECT_EQ(host_.View().Bitmap().Width(), 7);
  EXPECT_FALSE(isRect);
}

// `fit` is the zoom the screen opens with. Down at `fit` does not lower the zoom. Up is repeated
// until the zoom passes 1.1 times `fit`, and the bars then appear. F2 returns to `fit` and removes
// them. After the wheel the bars come from a timer, so the check polls for up to one second.
TEST_F(CapNewSel, ZoomStaysAboveTheScreenSizeAndScrollBarsFollowTheThreshold) {
  bool isRect = false;
  RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    win::ImageView& v = s.Img_S();
    const double fit = v.Zoom();
    EXPECT_DOUBLE_EQ(s.ScrollZoomThreshold, fit * 1.1);
    Key(s, VK_DOWN);
    EXPECT_DOUBLE_EQ(v.Zoom(), fit);
    // Reads the view's window style for either scroll-bar bit.
    auto bars = [&] { return (::GetWindowLongW(v.Hwnd(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0; };
    EXPECT_FALSE(bars());
    while (v.Zoom() <= s.ScrollZoomThreshold) Key(s, VK_UP);
    EXPECT_TRUE(bars());
    Key(s, VK_F2);
    EXPECT_DOUBLE_EQ(v.Zoom(), fit);
    EXPECT_FALSE(bars());
    // The wheel starts the 50 ms timer that shows the bars.
    v.SetZoom(fit * 1.5);
    v.OnZoomWheel();
    EXPECT_TRUE(test::WaitUntil(bars, 1000));
  });
}

// The veil starts checked. Clicking it and the filter box clears MarkOuter and sets Nearest
// filtering. The OUTER read defaults to true, so a false result proves the choice was written. On
// the next screen the veil stays unchecked, while the filter box is checked again.
TEST_F(CapNewSel, TheVeilChoiceSurvivesAndTheFilterChoiceDoesNot) {
  bool isRect = false;
  RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    EXPECT_TRUE(s.Img_S().MarkOuter);
    ::SendMessageW(s[L"Chp_Outer"].Hwnd(), BM_CLICK, 0, 0);
    ::SendMessageW(s[L"Chp_Filter"].Hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(s.Img_S().MarkOuter);
    EXPECT_EQ(s.Img_S().Filter(), win::ZoomFilter::Nearest);
  });
  EXPECT_FALSE(ReadSettingBool(L"VEXACAP", L"OUTER", true));
  RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    EXPECT_FALSE(s[L"Chp_Outer"].Checked());
    EXPECT_TRUE(s[L"Chp_Filter"].Checked());
  });
}

// Every row of the ramp is grey level x. From the seed at x=100, a tolerance of 40 takes 60..140,
// which is 81 columns. The wider tolerance must give a wider box than the first click did.
TEST_F(CapNewSel, ToleranceRecomputesFromTheStoredSeedOnly) {
  bool isRect = false;
  RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    win::ImageView& v = s.Img_S();
    // A picture with a gradient, so the tolerance decides the area.
    img::Image ramp(200, 50);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 200; ++x) ramp.SetPixel(x, y, img::Argb(255, x, x, x));
    v.Bitmap() = std::move(ramp);
    v.Update();
    s.SelectTool(L"Nbt_Magic");
    EXPECT_TRUE(s[L"Pan_M"].Visible());
    const POINT at = v.PictureToView(100, 20);
    ::SendMessageW(v.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::SendMessageW(v.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    ASSERT_EQ(s.MagicSeedX, 100);
    ASSERT_TRUE(v.HasSelection());
    const int narrow = v.Selection().Box().Width();
    s[L"TTb_Magic"].SetValue(40);
    s.TTb_MagicChange();
    s.TTb_MagicMouseUp();
    EXPECT_EQ(v.Selection().Box().Width(), 81);
    EXPECT_GT(v.Selection().Box().Width(), narrow);
    // After switching tools there is no seed: the track bar changes nothing.
    s.SelectTool(L"Nbt_SelRect");
    s[L"TTb_Magic"].SetValue(5);
    s.TTb_MagicMouseUp();
    EXPECT_EQ(v.Selection().Box().Width(), 81);
  });
}

// The panel is moved to -60,-40, partly off screen. KeepPanelOnScreen puts it back at 5,5. F5
// hides the panel and then shows it again.
TEST_F(CapNewSel, DashboardComesBackOnScreen) {
  bool isRect = false;
  RunScreen(host_.View(), kCaptureKindRegion, isRect, [&](TFrm_CapNewSel& s) {
    win::Control& panel = s[L"Panel1"];
    const RECT r = panel.Bounds();
    panel.SetBounds(-60, -40, r.right - r.left, r.bottom - r.top);
    s.KeepPanelOnScreen();
    EXPECT_EQ(panel.Bounds().left, 5);
    EXPECT_EQ(panel.Bounds().top, 5);
    Key(s, VK_F5);
    EXPECT_FALSE(panel.Visible());
    Key(s, VK_F5);
    EXPECT_TRUE(panel.Visible());
  });
}

TEST_F(CapNewSel, ObjectModePicksTheControlOrWindowUnderTheMouse) {
  // A button is its own rectangle; a framed window, picked in its client
  // area or on its title bar, is its outer rectangle as the screen shows it.
  RECT button, frame, client;
  ::GetWindowRect(host_[L"Nbt_Pick"].Hwnd(), &button);
  ::GetWindowRect(host_.Hwnd(), &frame);
  ::GetClientRect(host_.Hwnd(), &client);
  ::MapWindowPoints(host_.Hwnd(), HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  // The first point is the button's centre. The second is 250 right of the client edge, past the
  // view and the button (they end at 200 and 130), so it falls on the form itself. The third is
  // halfway between the frame top and the client top, on the title bar.
  struct Case {
    POINT at;
    RECT expected;
  } cases[] = {{{(button.left + button.right) / 2, (button.top + button.bottom) / 2}, button},
               {{client.left + 250, client.top + 60}, frame},
               {{(frame.left + frame.right) / 2, (frame.top + client.top) / 2}, frame}};
  for (const Case& c : cases) {
    ::SetForegroundWindow(host_.Hwnd());
    win::ProcessPendingMessages();
    const img::Image onScreen = win::CaptureScreenArea(c.expected);
    bool isRect = false;
    const bool ok = RunScreen(host_.View(), kCaptureKindObject, isRect, [&](TFrm_CapNewSel& s) {
      EXPECT_FALSE(s[L"Pan_Sel"].Visible());
      Key(s, VK_RETURN);  // does nothing in object mode
      EXPECT_EQ(s.ModalResultValue(), win::mrNone);
      // The screen point is converted into the selection view's client coordinates before the
      // button-up is sent.
      POINT inView = c.at;
      ::ScreenToClient(s.Img_S().Hwnd(), &inView);
      ::SendMessageW(s.Img_S().Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(inView.x, inView.y));
    });
    ASSERT_TRUE(ok);
    // Object picks always come back rectangular, and must match the screen pixels captured before
    // the screen opened.
    EXPECT_TRUE(isRect);
    EXPECT_EQ(host_.View().Bitmap().Width(), c.expected.right - c.expected.left);
    EXPECT_EQ(host_.View().Bitmap().Height(), c.expected.bottom - c.expected.top);
    EXPECT_TRUE(host_.View().Bitmap() == onScreen);
  }
}

// Every pixel gets its own colour from red x&255, green y&255 and blue (x>>8)+16*(y>>8). For
// example, (300,260) becomes 44, 4, 17. The highest blue is 11+112, which stays within a byte.
TEST_F(CapNewSel, TheRegionIsThePicturePixelsUnderTheMouseAtEveryZoom) {
  // A desktop larger than the screen, every pixel a colour of its own.
  img::Image big(3000, 2000);
  for (int y = 0; y < 2000; ++y)
    for (int x = 0; x < 3000; ++x) big.SetPixel(x, y, img::Argb(255, x & 0xFF, y & 0xFF, (x >> 8) + 16 * (y >> 8)));
  // Built directly from the picture rather than through ShowCapNewSel, so the screen is not modal
  // and the test drives it itself.
  TFrm_CapNewSel s;
  ASSERT_TRUE(s.Build(big));
  s.Prepare(kCaptureKindRegion);
  s.Busy = false;
  s.Show(SW_SHOWNOACTIVATE);
  win::ImageView& v = s.Img_S();
  EXPECT_LT(v.Zoom(), 100);  // reduced to fit the screen
  // At fit, 100 and 800 the same view drag maps to picture points a and b. The box ends one past b
  // because its right and bottom edges are exclusive. The region's first and last pixels must be
  // the big picture's pixels at a and b.
  for (double zoom : {v.Zoom(), 100.0, 800.0}) {
    v.SetZoom(zoom);
    const POINT from{310, 220}, to{340, 260};
    const POINT a = v.ViewToPicture(from.x, from.y), b = v.ViewToPicture(to.x, to.y);
    ::SendMessageW(v.Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::SendMessageW(v.Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::SendMessageW(v.Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    ASSERT_TRUE(v.HasSelection()) << zoom;
    EXPECT_EQ(v.Selection().Box(), (img::PixRect{a.x, a.y, b.x + 1, b.y + 1})) << zoom;
    const img::Image region = img::CopySelection(v.Bitmap(), v.Selection(), 0);
    EXPECT_EQ(region.Pixel(0, 0), big.Pixel(a.x, a.y)) << zoom;
    EXPECT_EQ(region.Pixel(region.Width() - 1, region.Height() - 1), big.Pixel(b.x, b.y)) << zoom;
    // Cleared so the next zoom's drag starts with no selection.
    v.Deselect();
  }
}
