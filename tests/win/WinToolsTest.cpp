#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "toolkit/WinTools.h"

using namespace vexa;
using namespace vexa::win;

namespace {
const ControlDesign kDesign[] = {
    {Kind::Panel, L"Pan_Main", nullptr, 0, 0, 300, 200},
    {Kind::Label, L"Lab_A", L"Pan_Main", 8, 8, 100, 16, L"Label"},
    {Kind::Edit, L"Chp_A", L"Pan_Main", 8, 30, 100, 22},
    {Kind::Edit, L"Chp_Hidden", nullptr, 8, 210, 100, 22, L"", L"", akTopLeft, kfHidden},
    {Kind::Button, L"Nbt_Wide", nullptr, 0, 240, 300, 24, L"Wide"},
    {Kind::Button, L"Nbt_Inside", nullptr, 0, 270, 299, 24, L"Inside"},
};

class ToolsForm : public Form {
 public:
  ToolsForm() {
    SetDesignClientSize(300, 300);
    EXPECT_TRUE(CreateForm(L"Tools", 320, 340));
    Build(kDesign);
  }
  int ClientWidth() const {
    RECT rc;
    ::GetClientRect(Hwnd(), &rc);
    return rc.right;
  }
};
int Width(const Control& c) {
  RECT r = c.Bounds();
  return r.right - r.left;
}
}  // namespace

TEST(WaitPumping, KeepsTimersRunning) {
  ToolsForm f;
  int fired = 0;
  Timer t(f, 20, [&] { ++fired; });
  t.SetEnabled(true);
  WaitPumping(200);
  EXPECT_GE(fired, 2);  // messages flowed during the wait
  t.SetEnabled(false);
  WaitPumping(0);  // only processes what is pending
}

TEST(FitControlsToForm, ShrinksOnlyWhatReachesTheEdge) {
  ToolsForm f;
  const int client = f.ClientWidth();
  f[L"Nbt_Wide"].SetBounds(0, 240, client, 24);            // reaches the edge exactly
  f[L"Nbt_Inside"].SetBounds(0, 270, client - 1, 24);      // one pixel inside
  f[L"Pan_Main"].SetBounds(0, 0, client + 20, 200);        // overflows
  f[L"Chp_A"].SetBounds(client - 50, 30, 100, 22);         // its parent's coordinates, form's width
  FitControlsToForm(f, 4);
  EXPECT_EQ(Width(f[L"Nbt_Wide"]), client - 4);
  EXPECT_EQ(Width(f[L"Nbt_Inside"]), client - 1);
  EXPECT_EQ(Width(f[L"Pan_Main"]), client - 4);
  EXPECT_EQ(Width(f[L"Chp_A"]), 46);
  EXPECT_EQ(Width(f[L"Chp_Hidden"]), f.Scale(100));  // invisible: untouched
}

TEST(FreezePanel, ChildrenKeepTheirLookLabelsTheirState) {
  ToolsForm f;
  f[L"Lab_A"].SetEnabled(false);
  FreezePanel(f[L"Pan_Main"]);
  EXPECT_FALSE(f[L"Pan_Main"].Enabled());
  EXPECT_TRUE(f[L"Chp_A"].Enabled());
  EXPECT_FALSE(f[L"Lab_A"].Enabled());
}

TEST(FocusControlRetry, FocusesWhenItCan) {
  ToolsForm f;
  f.Show();
  ::SetForegroundWindow(f.Hwnd());
  ASSERT_TRUE(test::WaitUntil([] { return IsAppActive(); }, 2000));
  FocusControlRetry(&f[L"Chp_Hidden"], 10);
  EXPECT_FALSE(f[L"Chp_Hidden"].Focused());
  FocusControlRetry(&f[L"Chp_A"], 10);
  EXPECT_TRUE(f[L"Chp_A"].Focused());
  FocusControlRetry(nullptr, 10);
}

TEST(WindowState, TopmostDoubleBufferAndRedrawLock) {
  ToolsForm f;
  EXPECT_TRUE(SetWindowTopmost(f.Hwnd(), true));
  EXPECT_TRUE(::GetWindowLongW(f.Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(SetWindowTopmost(f.Hwnd(), false));
  EXPECT_FALSE(::GetWindowLongW(f.Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);

  DoubleBufferTree(f.Hwnd());
  EXPECT_FALSE(::GetWindowLongW(f.Hwnd(), GWL_EXSTYLE) & WS_EX_COMPOSITED);  // not the root itself
  EXPECT_TRUE(::GetWindowLongW(f[L"Chp_A"].Hwnd(), GWL_EXSTYLE) & WS_EX_COMPOSITED);
  SetDoubleBuffered(f[L"Chp_A"].Hwnd(), false);
  EXPECT_FALSE(::GetWindowLongW(f[L"Chp_A"].Hwnd(), GWL_EXSTYLE) & WS_EX_COMPOSITED);

  BeginRedrawLock(f[L"Pan_Main"].Hwnd());
  f[L"Lab_A"].SetText(L"changed while locked");
  EndRedrawLock(f[L"Pan_Main"].Hwnd());
  EXPECT_EQ(f[L"Lab_A"].Text(), L"changed while locked");
}

TEST(CtrlKeyDown, ReadsTheThreadsKeyboardState) {
  BYTE state[256];
  ASSERT_TRUE(::GetKeyboardState(state));
  state[VK_CONTROL] = 0x80;
  ::SetKeyboardState(state);
  EXPECT_TRUE(CtrlKeyDown());
  state[VK_CONTROL] = 0;
  ::SetKeyboardState(state);
  EXPECT_FALSE(CtrlKeyDown());
}

TEST(CursorOnCloseCorner, OnlyOverTheTitleBarsRightEnd) {
  ToolsForm f;
  f.Show();
  ::SetWindowPos(f.Hwnd(), HWND_TOP, 100, 100, 0, 0, SWP_NOSIZE);
  ASSERT_TRUE(test::WaitUntil([&] { return ::IsWindowVisible(f.Hwnd()) != 0; }, 1000));
  RECT wr;
  ::GetWindowRect(f.Hwnd(), &wr);
  POINT origin{0, 0};
  ::ClientToScreen(f.Hwnd(), &origin);
  const int titleY = origin.y - 10;  // inside the caption, above the client area
  auto at = [&](int x, int y) {
    // The pointer moves asynchronously under Wine: wait until it is there.
    ::SetCursorPos(x, y);
    EXPECT_TRUE(test::WaitUntil(
        [&] {
          POINT p;
          return ::GetCursorPos(&p) && p.x == x && p.y == y;
        },
        2000));
    return CursorOnCloseCorner(f.Hwnd());
  };
  EXPECT_TRUE(at(origin.x + (wr.right - wr.left) - 20, titleY));
  EXPECT_FALSE(at(origin.x + 20, titleY));                      // left part of the title bar
  EXPECT_FALSE(at(origin.x + (wr.right - wr.left) - 20, origin.y + 20));  // client area
  // Another window over the corner hides it.
  ToolsForm cover;
  ::SetWindowPos(cover.Hwnd(), HWND_TOPMOST, origin.x + (wr.right - wr.left) - 60, titleY - 20, 0, 0,
                 SWP_NOSIZE | SWP_SHOWWINDOW);
  EXPECT_FALSE(at(origin.x + (wr.right - wr.left) - 20, titleY));
}
