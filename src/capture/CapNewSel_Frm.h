// The region and object selection screen: a borderless topmost window over
// the primary screen showing a frozen picture of the whole desktop, on which
// the user marks a region with one of five tools, or clicks the window or
// control to capture.
#pragma once
#include <array>
#include <deque>
#include <optional>
#include <string>

#include "win/Form.h"
#include "win/ImageView.h"
#include "win/ScreenCapture.h"
#include "win/Subclass.h"

namespace vexa {

// The kind code of an object capture; any other code means a region.
constexpr int kCaptureKindObject = 4;
constexpr int kCaptureKindRegion = 0;

class TFrm_CapNewSel : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  TFrm_CapNewSel();
  ~TFrm_CapNewSel() override;

  // Builds the screen and freezes the picture of the desktop (or shows
  // `frozen` instead, for benchmarks and tests); false when the window could
  // not be made.
  bool Build(img::Image frozen = img::Image());
  // Sets the screen up for a kind (before it is shown).
  void Prepare(int kind);

  win::ImageView& Img_S() const;
  bool ObjectMode() const { return CaptureKind == kCaptureKindObject; }

  int CaptureKind = kCaptureKindRegion;
  bool Busy = true;
  int MagicSeedX = -1, MagicSeedY = -1;
  int PickX = -1, PickY = -1;
  // The desktop point the frozen picture's top-left pixel shows: the virtual
  // screen's corner, left of or above 0,0 when a monitor lies there.
  POINT PictureOrigin{};
  double ScrollZoomThreshold = 0;
  // When the frozen picture was first on screen (performance counter, ms).
  double PicturePaintedMs = 0;

  // Commands the dashboard, the keys and the tests use.
  void SelectTool(const wchar_t* button);
  void Nbt_InvClick();
  void ZoomBy(double points);
  void ZoomToFit();
  void UpdateScrollBars();
  void ToggleDashboard();
  void KeepPanelOnScreen();
  void TTb_MagicChange();
  void TTb_MagicMouseUp();

  bool PreviewKey(const MSG& msg) override;
  // The first-show actions, 200 ms after the screen shows.
  void StartFirstShowTimer() { Timer1.SetEnabled(true); }

  // The dashboard's controls, bound when it is built.
  win::Control* Panel1 = nullptr;
  win::Control* Pan_Fd = nullptr;
  win::Control* RzPanel1 = nullptr;
  win::Control* Lab_Cap = nullptr;
  win::Control* LMDSpeedButton1 = nullptr;
  win::Control* Pan_Sel = nullptr;
  win::Control* Nbt_SelRect = nullptr;
  win::Control* Nbt_Lasso = nullptr;
  win::Control* Nbt_Poly = nullptr;
  win::Control* Nbt_Cercle = nullptr;
  win::Control* Nbt_Magic = nullptr;
  win::Control* Nbt_Inv = nullptr;
  win::Control* Chp_Outer = nullptr;
  win::Control* RzLabel3 = nullptr;
  win::Control* Nbt_Exit2 = nullptr;
  win::Control* RzLabel1 = nullptr;
  win::Control* Lab_Z = nullptr;
  win::Control* Pan_Sel2 = nullptr;
  win::Control* Lab_CapSel = nullptr;
  win::Control* RzLabel4 = nullptr;
  win::Control* Lab_Plus = nullptr;
  win::Control* Pan_M = nullptr;
  win::Control* Lab_Tol = nullptr;
  win::Control* TTb_Magic = nullptr;
  win::Control* Pan_Esc = nullptr;
  win::Control* Chp_Filter = nullptr;
  win::Control* Lab_Esc = nullptr;
  win::Control* RzPanel2 = nullptr;
  win::Control* Lab_Souris = nullptr;
  win::Control* Lab_Y = nullptr;

 protected:
  void OnLanguageChanged() override;

 private:
  void Timer1Timer();
  void ImgMouseDown(int button, int x, int y);
  void ImgMouseUp(int button, int x, int y);
  void ImgMouseMove(int x, int y);
  void ImgMouseLeave();
  void ImgSelectionChange();
  void WireDashboard();
  std::array<win::Control*, 5> ToolButtons() const;
  void LayoutDashboard();

  win::Control* imgS_ = nullptr;  // the control of Img_S()
  win::Timer Tmr_Zoom;
  win::Timer Timer1;
  const wchar_t* tool_ = L"Nbt_SelRect";
  win::Subclass toleranceHook_;
  std::deque<win::Subclass> dragHooks_;
};

// Shows the screen; the capture taken, or nothing when the user cancelled.
// A region is rectangular when every pixel of its bounding box is selected;
// an object always is. `grabFailed`, when given, tells an object whose
// pixels could not be read from the screen apart from a cancelled or too
// small pick.
std::optional<win::Capture> ShowCapNewSel(int kind, bool* grabFailed = nullptr);

// The window or child control at a screen point, and its outer rectangle on
// screen (frame and title bar included, cut to the virtual screen).
struct PickedObject {
  HWND hwnd = nullptr;
  RECT rect{};
};
PickedObject PickObjectAt(POINT screen);

// Waits until the screen over `area` has repainted after the selection
// screen left it, then takes its pixels. Empty when the screen cannot be read.
img::Image GrabSettledScreen(const RECT& area, HWND owner);

}  // namespace vexa
