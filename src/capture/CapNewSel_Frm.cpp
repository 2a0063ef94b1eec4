/*
 * Puts a borderless, topmost, full-screen window over the primary screen, shows a frozen picture
 * of the whole desktop on it, and lets the user either mark a region or click the window to
 * capture. Build makes the picture view first and paints it, then builds the dashboard over it;
 * WireDashboard connects the controls, the view's mouse events and the drag hooks. Prepare
 * switches between object and region mode, and the mouse and key handlers close the modal loop.
 * Every handler checks Busy, which only ShowCapNewSel clears. Once the loop ends, ShowCapNewSel
 * either copies the selection or destroys the form, restores the window that was active before,
 * and reads the picked object's pixels from the screen.
 */
#include "capture/CapNewSel_Frm.h"

#include <commctrl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/ColorTools.h"
#include "core/FormatSettings.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Settings.h"
#include "toolkit/ResStrings.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"
#include "win/ScreenCapture.h"

namespace vexa {

using win::Kind;

namespace {

// Design units, scaled later by LayoutDashboard. kDashHeight is RzPanel2's design bottom (227 + 25
// = 252); kDashObjectHeight is the panel height used in object mode.
constexpr int kDashWidth = 300, kDashHeight = 252, kDashObjectHeight = 151;

// The view comes first, so the frozen picture shows before the dashboard is made.
const win::ControlDesign kViewDesign[] = {
    {Kind::ImageView, L"Img_S", nullptr, 0, 0, 100, 100, L"", L"", win::akAll},
};

// Parents are listed before their children, and every name here is bound to a member in Build.
// LayoutDashboard later moves Pan_Esc and RzPanel2 up when the region rows are hidden.
const win::ControlDesign kDashboardDesign[] = {
    {Kind::Panel, L"Panel1", nullptr, 5, 5, kDashWidth, kDashHeight},
    {Kind::Panel, L"Pan_Fd", L"Panel1", 0, 0, kDashWidth, kDashHeight, L"", L"", win::akAll},
    {Kind::Panel, L"RzPanel1", L"Pan_Fd", 0, 0, kDashWidth, 22},
    {Kind::Label, L"Lab_Cap", L"RzPanel1", 4, 3, 269, 16},
    {Kind::Button, L"LMDSpeedButton1", L"RzPanel1", 277, 1, 20, 20, L"x", L"", win::akTopLeft, win::kfNoTab},
    {Kind::Panel, L"Pan_Sel", L"Pan_Fd", 0, 24, kDashWidth, 30},
    {Kind::CheckBox, L"Nbt_SelRect", L"Pan_Sel", 4, 2, 28, 26, L"[ ]",
     L"S\u00E9lection rectangulaire ...", win::akTopLeft, win::kfNoTab},
    {Kind::CheckBox, L"Nbt_Lasso", L"Pan_Sel", 34, 2, 28, 26, L"~", L"S\u00E9lection lasso ( libre ) ...",
     win::akTopLeft, win::kfNoTab},
    {Kind::CheckBox, L"Nbt_Poly", L"Pan_Sel", 64, 2, 28, 26, L"/\\", L"S\u00E9lection polygonale ( points ) ...",
     win::akTopLeft, win::kfNoTab},
    {Kind::CheckBox, L"Nbt_Cercle", L"Pan_Sel", 94, 2, 28, 26, L"( )",
     L"S\u00E9lection circulaire ( ellipse ) ...", win::akTopLeft, win::kfNoTab},
    {Kind::CheckBox, L"Nbt_Magic", L"Pan_Sel", 124, 2, 28, 26, L"*", L"Selection couleur ( magique ) ...",
     win::akTopLeft, win::kfNoTab},
    {Kind::Button, L"Nbt_Inv", L"Pan_Sel", 156, 2, 36, 26, L"Inv", L"Inverser la s\u00E9lection", win::akTopLeft,
     win::kfNoTab},
    {Kind::CheckBox, L"Chp_Outer", L"Pan_Sel", 198, 6, 66, 18, L"Voile", L"", win::akTopLeft, win::kfNoTab},
    {Kind::Label, L"RzLabel3", L"Pan_Fd", 4, 30, 269, 18, L"Cliquez sur l'objet \u00E0 capturer...", L"",
     win::akTopLeft, win::kfHidden},
    {Kind::Button, L"Nbt_Exit2", L"Pan_Fd", 277, 28, 20, 20, L"x", L"", win::akTopLeft, win::kfHidden | win::kfNoTab},
    {Kind::Label, L"RzLabel1", L"Pan_Fd", 4, 58, 292, 16, L"F5 : Afficher / Masquer le tableau de bord"},
    {Kind::Label, L"Lab_Z", L"Pan_Fd", 4, 76, 292, 34,
     L"Zoom actif sur la molette, les fl\u00E8ches et \u00B1 \nF2  : Revenir au zoom taille \u00E9cran ( 100% )", L"",
     win::akTopLeft, win::kfWordWrap},
    {Kind::Panel, L"Pan_Sel2", L"Pan_Fd", 0, 112, kDashWidth, 67},
    {Kind::Label, L"Lab_CapSel", L"Pan_Sel2", 4, 2, 292, 16, L"Espace ou Entr\u00E9e pour capturer"},
    {Kind::Label, L"RzLabel4", L"Pan_Sel2", 4, 18, 292, 30,
     L"S\u00E9lection de multiples zones en maintenant la touche MAJ enfonc\u00E9e...", L"", win::akTopLeft,
     win::kfWordWrap},
    {Kind::Label, L"Lab_Plus", L"Pan_Sel2", 4, 48, 292, 16, L"Double clic pour terminer la s\u00E9lection polygonale",
     L"", win::akTopLeft, win::kfHidden},
    {Kind::Panel, L"Pan_M", L"Pan_Sel2", 0, 46, kDashWidth, 21, L"", L"", win::akTopLeft, win::kfHidden},
    {Kind::Label, L"Lab_Tol", L"Pan_M", 4, 3, 60, 16, L"Tol\u00E9rance"},
    {Kind::TrackBar, L"TTb_Magic", L"Pan_M", 66, 0, 230, 21, L"",
     L"La tol\u00E9rance et le mode de s\u00E9lection peuvent \u00EAtre ajust\u00E9s sur la s\u00E9lection en cours...",
     win::akTopLeft, win::kfNoTab},
    {Kind::Panel, L"Pan_Esc", L"Pan_Fd", 0, 181, kDashWidth, 44},
    {Kind::CheckBox, L"Chp_Filter", L"Pan_Esc", 4, 4, 283, 18, L"Utiliser un filtre d'affichage", L"", win::akTopLeft,
     win::kfNoTab},
    {Kind::Label, L"Lab_Esc", L"Pan_Esc", 4, 24, 292, 16, L"ESC pour abandonner la capture"},
    {Kind::Panel, L"RzPanel2", L"Pan_Fd", 0, 227, kDashWidth, 25},
    {Kind::Label, L"Lab_Souris", L"RzPanel2", 4, 4, 80, 16, L"Souris X / Y :"},
    {Kind::Label, L"Lab_Y", L"RzPanel2", 86, 4, 210, 16},
};

// Used for the selection's width over height in the status line: a 400 by 300 selection gives
// 1.333…, shown with two decimals.
std::wstring Ratio(double r) { return FormatFixed(r, 2); }

}  // namespace

// Tmr_Zoom is restarted on each wheel zoom, so the scroll bars are updated only once the wheel has
// been still for 50 ms. Timer1 runs the first-show actions.
TFrm_CapNewSel::TFrm_CapNewSel() : Tmr_Zoom(*this, 50), Timer1(*this, 200) {
  Tmr_Zoom.OnTimer = [this] { UpdateScrollBars(); };
  Timer1.OnTimer = [this] { Timer1Timer(); };
}

TFrm_CapNewSel::~TFrm_CapNewSel() = default;

// Throws until Build has bound imgS_, so no handler may run before Build.
win::ImageView& TFrm_CapNewSel::Img_S() const {
  if (!imgS_) throw std::logic_error("the selection screen is not built");
  return imgS_->As<win::ImageView>();
}

// The same five tools, in the same order, as the table in SelectTool.
std::array<win::Control*, 5> TFrm_CapNewSel::ToolButtons() const {
  return {Nbt_SelRect, Nbt_Lasso, Nbt_Poly, Nbt_Cercle, Nbt_Magic};
}

const win::FormTexts& TFrm_CapNewSel::Texts() {
  static const win::FormTexts texts{L"Frm_CapNewSel", L"Vexa Capture", {kViewDesign, kDashboardDesign}};
  return texts;
}

// Busy is set first so that the handlers wired at the end ignore events until ShowCapNewSel clears
// it. The only failure returned is CreateForm failing.
bool TFrm_CapNewSel::Build(img::Image frozen) {
  Busy = true;
  const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  SetFormName(Texts().name);
  if (!CreateForm(Texts().caption, 100, 100, AppMainWindow(), WS_POPUP | WS_CLIPCHILDREN,
                  WS_EX_TOPMOST | WS_EX_TOOLWINDOW))
    return false;
  ::SetWindowContextHelpId(Hwnd(), 90000);
  KeyPreview = true;
  SetFormFont(L"Arial", 13);
  // Only the view is built at this point; it is sized to the primary screen so the picture can be
  // painted before any dashboard control exists.
  win::Form::Build(kViewDesign);
  Bind({{imgS_, L"Img_S"}});
  ::SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, screenW, screenH, SWP_NOACTIVATE);
  imgS_->SetBounds(0, 0, screenW, screenH);

  // The frozen picture: the whole virtual desktop, fitted to the screen and
  // painted at once; the dashboard is made while it is already on screen.
  win::ImageView& view = Img_S();
  view.SetScrollBars(win::ScrollBarSetting::None);
  view.SetBackgroundStyle(win::BackgroundStyle::Chessboard);
  view.SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  view.ShowGridPixel = true;
  view.GridDisablesFilter = true;
  view.DelayZoomFilter = true;
  view.AutoScroll = true;
  view.SetFilter(win::ZoomFilter::Lanczos3);
  {
    // Painting is held back until the scope ends, so the picture appears once, already at its
    // fitted zoom.
    auto paintLock = view.SuspendPaint();
    ResetImageView(view);
    const RECT desktopRect = win::CaptureRect(win::CaptureSource::Desktop);
    PictureOrigin = {desktopRect.left, desktopRect.top};
    // A `frozen` picture is used as given; otherwise the whole virtual desktop is captured. If the
    // capture is empty, the view keeps whatever ResetImageView left.
    img::Image desktop = frozen.Empty() ? win::CaptureScreenArea(desktopRect) : std::move(frozen);
    if (!desktop.Empty()) {
      view.Bitmap() = std::move(desktop);
      view.Update();
    }
    view.SetZoomLimits(0.01, 3000);
    view.Fit();
  }
  view.SetZoomLimits(view.Zoom(), 3000);
  // The scroll bars appear only 10% above the fitted zoom: a fitted zoom of 50 gives a threshold
  // of 55, so zoom 54 shows no bars and zoom 56 shows both.
  ScrollZoomThreshold = view.Zoom() * 1.1;
  view.MarkOuter = setting::ReadBool(setting::MarkOuter);
  ::ShowWindow(Hwnd(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(Hwnd());
  // Taken after ShowWindow and UpdateWindow have forced the first paint. For example, a count of
  // 30,000,000 at a frequency of 10,000,000 gives 3000 ms; the product is computed in double.
  LARGE_INTEGER frequency, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  PicturePaintedMs = 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);

  // Built only after the picture is on screen, so making the dashboard does not delay the frozen
  // desktop.
  win::Form::Build(kDashboardDesign);
  Bind({{Panel1, L"Panel1"},
        {Pan_Fd, L"Pan_Fd"},
        {RzPanel1, L"RzPanel1"},
        {Lab_Cap, L"Lab_Cap"},
        {LMDSpeedButton1, L"LMDSpeedButton1"},
        {Pan_Sel, L"Pan_Sel"},
        {Nbt_SelRect, L"Nbt_SelRect"},
        {Nbt_Lasso, L"Nbt_Lasso"},
        {Nbt_Poly, L"Nbt_Poly"},
        {Nbt_Cercle, L"Nbt_Cercle"},
        {Nbt_Magic, L"Nbt_Magic"},
        {Nbt_Inv, L"Nbt_Inv"},
        {Chp_Outer, L"Chp_Outer"},
        {RzLabel3, L"RzLabel3"},
        {Nbt_Exit2, L"Nbt_Exit2"},
        {RzLabel1, L"RzLabel1"},
        {Lab_Z, L"Lab_Z"},
        {Pan_Sel2, L"Pan_Sel2"},
        {Lab_CapSel, L"Lab_CapSel"},
        {RzLabel4, L"RzLabel4"},
        {Lab_Plus, L"Lab_Plus"},
        {Pan_M, L"Pan_M"},
        {Lab_Tol, L"Lab_Tol"},
        {TTb_Magic, L"TTb_Magic"},
        {Pan_Esc, L"Pan_Esc"},
        {Chp_Filter, L"Chp_Filter"},
        {Lab_Esc, L"Lab_Esc"},
        {RzPanel2, L"RzPanel2"},
        {Lab_Souris, L"Lab_Souris"},
        {Lab_Y, L"Lab_Y"}});
  // Keeps the dashboard above the full-screen view, which was created first.
  Panel1->BringToFront();

  // Tints from the theme colour, steps of 8 from white.
  const ColorRef theme = ThemeColor;
  const ColorRef step2 = BlendColor(0xFFFFFF, theme, 2, 8), step4 = BlendColor(0xFFFFFF, theme, 4, 8),
                 step6 = BlendColor(0xFFFFFF, theme, 6, 8);
  for (win::Control* p : {Pan_Fd, RzPanel1, Pan_Sel, RzPanel2, Panel1}) p->SetColor(step2);
  for (win::Control* p : {Pan_Sel2, Pan_M}) p->SetColor(step4);
  Pan_Esc->SetColor(step6);
  RzLabel3->SetFont(L"Arial", 13, true);
  RzLabel3->SetFontColor(MakeColor(213, 0, 0));
  Lab_Esc->SetFont(L"Arial", 13, true);
  Lab_Esc->SetFontColor(MakeColor(213, 0, 0));
  Lab_Cap->SetFont(L"Arial", 13, true);
  // BS_PUSHLIKE draws the tool check boxes as toggle buttons, so the one SelectTool checks looks
  // pressed.
  for (win::Control* b : ToolButtons()) {
    HWND h = b->Hwnd();
    ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | BS_PUSHLIKE);
  }
  // SelectTool shows these again, only for the polygon and magic-wand tools.
  Lab_Plus->SetVisible(false);
  Pan_M->SetVisible(false);
  Chp_Filter->SetChecked(true);

  SetSelectionGrips(view, 0x808080, 0xFFFF00, false, true, 0);
  view.OuterColor = 0xFFE0C1;
  view.OuterOpacity = 80;
  Chp_Outer->SetChecked(view.MarkOuter);
  // The starting tolerance of 15 is matched on the track bar, whose range is 1 to 200.
  view.MagicWandTolerance = 15;
  view.MagicWandConnected = true;
  TTb_Magic->SetRange(1, 200);
  ::SendMessageW(TTb_Magic->Hwnd(), TBM_SETTICFREQ, 15, 0);
  TTb_Magic->SetValue(15);
  // -1 means no wand seed and no picked point.
  MagicSeedX = MagicSeedY = PickX = PickY = -1;
  DoubleBufferTree(Panel1->Hwnd());
  Lab_Y->SetText(L"");
  // Called last because the handlers it attaches reach every bound control and the view.
  WireDashboard();
  return true;
}

void TFrm_CapNewSel::WireDashboard() {
  // Each button passes its own name, which SelectTool compares as a string against its table.
  for (win::Control* b : ToolButtons()) b->OnClick = [this, b] { SelectTool(b->Name().c_str()); };
  Nbt_Inv->OnClick = [this] { Nbt_InvClick(); };
  // Focus goes back to the view first, then the choice is saved and applied right away.
  Chp_Outer->OnClick = [this] {
    if (Busy) return;
    ::SetFocus(Img_S().Hwnd());
    win::ProcessPendingMessages();
    const bool on = Chp_Outer->Checked();
    setting::Write(setting::MarkOuter, on);
    Img_S().MarkOuter = on;
    Img_S().Refresh();
  };
  Chp_Filter->OnClick = [this] {
    if (Busy) return;
    ::SetFocus(Img_S().Hwnd());
    win::ProcessPendingMessages();
    Img_S().SetFilter(Chp_Filter->Checked() ? win::ZoomFilter::Lanczos3 : win::ZoomFilter::Nearest);
  };
  // Both buttons only hide the dashboard; F5 brings it back through ToggleDashboard.
  LMDSpeedButton1->OnClick = [this] { Panel1->SetVisible(false); };
  Nbt_Exit2->OnClick = [this] { Panel1->SetVisible(false); };
  TTb_Magic->OnChange = [this] { TTb_MagicChange(); };
  // The track bar tells when the mouse lets go of it.
  toleranceHook_.Attach(TTb_Magic->Hwnd(), [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The track bar handles the release itself first, so the wand is reapplied with the value the
    // bar has settled on.
    const LRESULT r = win::Subclass::Next(hwnd, msg, wp, lp);
    if (msg == WM_LBUTTONUP)
      win::Firewall(0, [&] {
        TTb_MagicMouseUp();
        return 0;
      });
    return r;
  });
  // The dashboard's panels and labels drag it around.
  for (win::Control* part :
       {Panel1, Pan_Fd, RzPanel1, Lab_Cap, Pan_Sel, RzLabel3, RzLabel1, Lab_Z, Pan_Sel2, Lab_CapSel, RzLabel4, Lab_Plus,
        Pan_M, Lab_Tol, Pan_Esc, Lab_Esc, RzPanel2, Lab_Souris, Lab_Y})
    dragHooks_.emplace_back(part->Hwnd(), [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_LBUTTONDOWN) {
        ::ReleaseCapture();
        ::SendMessageW(Panel1->Hwnd(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        return 0;
      }
      if (msg == WM_MOUSEMOVE) {
        win::Firewall(0, [&] {
          KeepPanelOnScreen();
          return 0;
        });
      } else if (msg == WM_NCHITTEST) {
        // Static labels let the mouse through unless told otherwise.
        const LRESULT hit = win::Subclass::Next(hwnd, msg, wp, lp);
        // Without this, a press on a label would pass through to the control beneath it and never
        // start the drag.
        return hit == HTTRANSPARENT ? HTCLIENT : hit;
      }
      return win::Subclass::Next(hwnd, msg, wp, lp);
    });

  win::ImageView& view = Img_S();
  view.OnMouseDown = [this](int button, int x, int y, WPARAM) { ImgMouseDown(button, x, y); };
  view.OnMouseUp = [this](int button, int x, int y, WPARAM) { ImgMouseUp(button, x, y); };
  view.OnMouseMove = [this](int x, int y, WPARAM) { ImgMouseMove(x, y); };
  view.OnMouseLeave = [this] { ImgMouseLeave(); };
  view.OnSelectionChange = [this] { ImgSelectionChange(); };
  view.OnZoomWheel = [this] {
    // Turning the timer off and on restarts its 50 ms countdown on every wheel step.
    Tmr_Zoom.SetEnabled(false);
    Tmr_Zoom.SetEnabled(true);
  };
}

// In object mode the region rows are hidden, and mouse interaction and wheel zoom are turned off,
// so a click only reaches ImgMouseUp as a pick. In region mode the rectangle tool is the starting
// tool.
void TFrm_CapNewSel::Prepare(int kind) {
  CaptureKind = kind;
  win::ImageView& view = Img_S();
  if (ObjectMode()) {
    for (win::Control* part : {Pan_Sel, Pan_Sel2, Lab_Z}) part->SetVisible(false);
    RzLabel3->SetVisible(true);
    Nbt_Exit2->SetVisible(true);
    Lab_Cap->SetText(LoadResString(IDS_DASHBOARD));
    view.Interaction = win::MouseInteraction::None;
    view.WheelZoom = false;
  } else {
    SelectTool(L"Nbt_SelRect");
  }
  LayoutDashboard();
}

void TFrm_CapNewSel::OnLanguageChanged() {
  // The dashboard's title is set by code: the object prompt or the tool's hint.
  if (!Lab_Cap || Lab_Cap->Text().empty()) return;  // not built or not prepared yet
  if (ObjectMode())
    Lab_Cap->SetText(LoadResString(IDS_DASHBOARD));
  else if (const win::Control* tool = Find(tool_))
    Lab_Cap->SetText(tool->Hint());
}

void TFrm_CapNewSel::LayoutDashboard() {
  // Edges are scaled, so the rows stay flush inside the panel at every DPI.
  auto row = [this](win::Control* panel, int top, int height) {
    // Height is Scale(top + height) - Scale(top) rather than Scale(height), so one row's rounded
    // bottom edge is exactly the next row's top.
    panel->SetBounds(0, Scale(top), Scale(kDashWidth), Scale(top + height) - Scale(top));
  };
  // Without the region parts the lower panels move up.
  const int lowered = ObjectMode() ? 76 : 181;
  row(Pan_Esc, lowered, 44);
  row(RzPanel2, lowered + 46, 25);
  // The outer panel first: the inner one follows it by its anchors.
  const int height = ObjectMode() ? kDashObjectHeight : kDashHeight;
  const RECT r = Panel1->Bounds();
  // Keeps the panel where it is and changes only its size.
  Panel1->SetBounds(r.left, r.top, Scale(kDashWidth), Scale(height));
  row(Pan_Fd, 0, height);
}

// Each tool button is checked or unchecked to match the name. With a name not in the table, every
// button ends unchecked while tool_, the caption and the interaction keep the previous tool.
void TFrm_CapNewSel::SelectTool(const wchar_t* button) {
  static const struct {
    const wchar_t* button;
    win::Control* TFrm_CapNewSel::*control;
    win::MouseInteraction interaction;
    LPCWSTR cursor;
  } tools[] = {{L"Nbt_SelRect", &TFrm_CapNewSel::Nbt_SelRect, win::MouseInteraction::SelectRect, IDC_CROSS},
               {L"Nbt_Lasso", &TFrm_CapNewSel::Nbt_Lasso, win::MouseInteraction::SelectLasso, IDC_ARROW},
               {L"Nbt_Poly", &TFrm_CapNewSel::Nbt_Poly, win::MouseInteraction::SelectPolygon, IDC_CROSS},
               {L"Nbt_Cercle", &TFrm_CapNewSel::Nbt_Cercle, win::MouseInteraction::SelectEllipse, IDC_CROSS},
               {L"Nbt_Magic", &TFrm_CapNewSel::Nbt_Magic, win::MouseInteraction::SelectMagicWand, IDC_ARROW}};
  for (const auto& t : tools) {
    // A string comparison, so a name from Control::Name() matches the table's literal.
    const bool on = ::lstrcmpW(t.button, button) == 0;
    win::Control* control = this->*t.control;
    control->SetChecked(on);
    if (!on) continue;
    // tool_ keeps the table's literal, which has static storage, and never the caller's pointer.
    tool_ = t.button;
    Lab_Cap->SetText(control->Hint());
    Img_S().Interaction = t.interaction;
    Img_S().SetCursor(::LoadCursorW(nullptr, t.cursor));
  }
  Lab_Plus->SetVisible(::lstrcmpW(tool_, L"Nbt_Poly") == 0);
  Pan_M->SetVisible(::lstrcmpW(tool_, L"Nbt_Magic") == 0);
  // Any tool change drops the wand seed, so a later tolerance change cannot reapply an old
  // selection.
  MagicSeedX = MagicSeedY = -1;
}

void TFrm_CapNewSel::Nbt_InvClick() {
  win::ImageView& view = Img_S();
  if (Busy || !view.HasSelection()) return;
  // An open polygon is closed first, so the whole shape is inverted.
  if (view.PolygonInProgress()) view.FinishPolygon();
  view.InvertSelection();
}

void TFrm_CapNewSel::ZoomBy(double points) {
  Img_S().SetZoom(Img_S().Zoom() + points);
  UpdateScrollBars();
}

void TFrm_CapNewSel::ZoomToFit() {
  Img_S().Fit();
  UpdateScrollBars();
}

void TFrm_CapNewSel::UpdateScrollBars() {
  // Turning the timer off stops a pending wheel update from running again.
  Tmr_Zoom.SetEnabled(false);
  Img_S().SetScrollBars(Img_S().Zoom() > ScrollZoomThreshold ? win::ScrollBarSetting::Both
                                                             : win::ScrollBarSetting::None);
}

void TFrm_CapNewSel::ToggleDashboard() {
  Panel1->SetVisible(!Panel1->Visible());
  if (Panel1->Visible()) KeepPanelOnScreen();
}

// Keeps the panel 5 pixels inside the primary screen. With a 1920-wide screen, a 300-wide panel at
// left 1700 ends at 2000, past 1915, so it moves to left 1615. The right and bottom checks run
// last, so they win for a panel larger than the screen.
void TFrm_CapNewSel::KeepPanelOnScreen() {
  RECT r = Panel1->Bounds();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  int left = r.left, top = r.top;
  if (left < 5) left = 5;
  if (top < 5) top = 5;
  if (left + w > screenW - 5) left = screenW - w - 5;
  if (top + h > screenH - 5) top = screenH - h - 5;
  if (left != r.left || top != r.top) Panel1->SetBounds(left, top, w, h);
}

void TFrm_CapNewSel::TTb_MagicChange() {
  if (!Busy) Img_S().MagicWandTolerance = TTb_Magic->Value();
}

// Redoes the wand from the stored seed with the new tolerance, replacing the selection. This needs
// both a seed from ImgMouseDown and a current selection.
void TFrm_CapNewSel::TTb_MagicMouseUp() {
  win::ImageView& view = Img_S();
  if (Busy || !view.HasSelection() || MagicSeedX < 0) return;
  view.MagicWandConnected = true;
  view.MagicWandAt(MagicSeedX, MagicSeedY, TTb_Magic->Value(), img::SelectOp::Replace);
}

void TFrm_CapNewSel::Timer1Timer() {
  // One shot. The screen was shown without activation, so here it takes the foreground and the
  // view takes the focus; the cursor it sets replaces the tool's cursor.
  Timer1.SetEnabled(false);
  ::SetForegroundWindow(Hwnd());
  FocusControlRetry(imgS_, 10);
  Img_S().SetCursor(::LoadCursorW(nullptr, ObjectMode() ? IDC_HELP : IDC_CROSS));
}

void TFrm_CapNewSel::ImgMouseDown(int, int x, int y) {
  if (Busy) return;
  const POINT p = Img_S().ViewToPicture(x, y);
  const img::Image& bmp = Img_S().Bitmap();
  // Picture pixels run from 0 to Width-1, so on a 3840-wide picture x = 3840 is already off it.
  const bool onPicture = p.x >= 0 && p.y >= 0 && p.x < bmp.Width() && p.y < bmp.Height();
  // A seed is kept only for a press on the picture with the wand tool checked; any other press
  // clears it, so TTb_MagicMouseUp then does nothing.
  if (Nbt_Magic->Checked() && onPicture) {
    MagicSeedX = p.x;
    MagicSeedY = p.y;
  } else {
    MagicSeedX = MagicSeedY = -1;
  }
}

void TFrm_CapNewSel::ImgMouseUp(int button, int x, int y) {
  win::ImageView& view = Img_S();
  if (ObjectMode()) {
    if (button != 0) return;
    // Where the button was released, not where the pointer is by now: the
    // desktop point the picture shows there, as it may show every monitor
    // reduced onto this one. Without a picture, the screen point itself.
    POINT p{x, y};
    if (view.Bitmap().Empty()) {
      ::ClientToScreen(view.Hwnd(), &p);
    } else {
      p = view.ViewToPicture(x, y);
      // With a monitor left of the primary one, PictureOrigin.x might be -1920, so picture x 100
      // maps to desktop x -1820.
      p.x += PictureOrigin.x;
      p.y += PictureOrigin.y;
    }
    PickX = p.x;
    PickY = p.y;
    SetModalResult(win::mrOk);
    return;
  }
  // Button code 1 with a selection accepts it, closing an open polygon first.
  if (button == 1 && view.HasSelection()) {
    if (view.PolygonInProgress()) view.FinishPolygon();
    SetModalResult(win::mrOk);
    return;
  }
  const POINT p = view.ViewToPicture(x, y);
  const img::Image& bmp = view.Bitmap();
  // Releasing outside the picture closes a polygon that is being drawn.
  if (view.PolygonInProgress() && (p.x < 0 || p.y < 0 || p.x >= bmp.Width() || p.y >= bmp.Height()))
    view.FinishPolygon();
}

void TFrm_CapNewSel::ImgMouseMove(int x, int y) {
  FocusControlRetry(imgS_, 10);
  int px = x, py = y;
  PointOnImage(Img_S(), px, py, true, 0);
  std::wstring text = std::to_wstring(px) + L" / " + std::to_wstring(py);
  const int h = SelectionHeight(Img_S());
  // The height check guards the division; the ratio appears only while a selection exists.
  if (Img_S().HasSelection() && h != 0)
    text += L"  ( " + LoadResString(IDS_HOMOTHETIE) + L" : " + Ratio(double(SelectionWidth(Img_S())) / h) + L" )";
  Lab_Y->SetText(text);
}

void TFrm_CapNewSel::ImgMouseLeave() {
  // Leaving the view closes an open polygon.
  if (!Busy && Img_S().PolygonInProgress()) Img_S().FinishPolygon();
}

void TFrm_CapNewSel::ImgSelectionChange() {
  // An emptied selection drops the wand seed.
  if (!Busy && !Img_S().HasSelection()) MagicSeedX = MagicSeedY = -1;
}

bool TFrm_CapNewSel::PreviewKey(const MSG& msg) {
  // Space and Enter also arrive as characters; returning true for those keeps them from reaching
  // the focused control.
  if (msg.message != WM_KEYDOWN) return msg.message == WM_CHAR && (msg.wParam == L' ' || msg.wParam == L'\r');
  switch (msg.wParam) {
    case VK_RETURN:
    case VK_SPACE:
      // Accepts only in region mode with a selection; the key is consumed either way.
      if (!ObjectMode() && Img_S().HasSelection()) SetModalResult(win::mrOk);
      return true;
    case VK_ESCAPE:
      SetModalResult(win::mrCancel);
      return true;
    case VK_UP:
    case VK_ADD:
      // Up or plus zooms in by 2 points, Down or minus zooms out by 2; the scroll bars follow at
      // once.
      ZoomBy(2);
      return true;
    case VK_DOWN:
    case VK_SUBTRACT:
      ZoomBy(-2);
      return true;
    case VK_F2:
      ZoomToFit();
      return true;
    case VK_F5:
      ToggleDashboard();
      return true;
    default:
      return Form::PreviewKey(msg);
  }
}

// WindowFromPoint gives the deepest window at the point. The child search then skips hidden and
// transparent children and keeps the window itself when no child is hit. The window's outer
// rectangle is cut to the virtual desktop; if nothing is left, hwnd stays null.
PickedObject PickObjectAt(POINT screen) {
  PickedObject picked;
  HWND hwnd = ::WindowFromPoint(screen);
  if (!hwnd) return picked;
  // A child is looked for in its parent's client coordinates.
  POINT client = screen;
  ::ScreenToClient(hwnd, &client);
  if (HWND child = ::ChildWindowFromPointEx(hwnd, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT)) hwnd = child;
  RECT r{};
  if (!::GetWindowRect(hwnd, &r)) return picked;
  const RECT screenRect = win::CaptureRect(win::CaptureSource::Desktop);
  if (!::IntersectRect(&picked.rect, &r, &screenRect)) return picked;
  picked.hwnd = hwnd;
  return picked;
}

img::Image GrabSettledScreen(const RECT& area, HWND owner) {
  // Two round trips through the owner's thread: the first lets it take the
  // repaint the departed screen left it, the second returns once painted.
  HWND root = owner ? ::GetAncestor(owner, GA_ROOT) : nullptr;
  // With no owner, or no root window for it, the round trips are skipped.
  for (int i = 0; root && i < 2; ++i) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(root, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &ignored);
    win::ProcessPendingMessages();
  }
  // A composing desktop shows the new pixels a frame later: wait until two
  // reads agree (a blinking caret may keep them apart; then the last one).
  img::Image shot = win::CaptureScreenArea(area);
  // At most 10 re-reads, 30 ms apart. It stops as soon as two reads in a row match, and an empty
  // re-read is returned at once. An empty first read gets no retries.
  for (int tries = 0; tries < 10 && !shot.Empty(); ++tries) {
    WaitPumping(30);
    img::Image again = win::CaptureScreenArea(area);
    if (again.Empty()) return again;
    const bool same = again == shot;
    shot = std::move(again);
    if (same) break;
  }
  return shot;
}

namespace {
// The picked object's picture, taken once the selection screen is gone:
// other programs' windows cannot always be read directly, so the pixels come
// from the screen itself.
std::optional<win::Capture> TakeObjectPicture(POINT pick, bool* grabFailed) {
  const PickedObject picked = PickObjectAt(pick);
  const int w = picked.rect.right - picked.rect.left, h = picked.rect.bottom - picked.rect.top;
  // A missing window, or one under 3 pixels on either side, returns nothing without setting
  // grabFailed; grabFailed is set only when the screen read fails.
  if (!picked.hwnd || w < 3 || h < 3) return std::nullopt;
  img::Image shot = GrabSettledScreen(picked.rect, picked.hwnd);
  if (shot.Empty()) {
    if (grabFailed) *grabFailed = true;
    return std::nullopt;
  }
  win::Capture capture;
  capture.Mode = win::CaptureMode::Object;
  capture.Picture.Image = std::move(shot);
  return capture;
}
}  // namespace

std::optional<win::Capture> ShowCapNewSel(int kind, bool* grabFailed) {
  // The screen takes the activation; the window that had it gets it back
  // before an object is taken, so the desktop looks as the user left it.
  HWND activeBefore = ::GetForegroundWindow();
  auto form = std::make_unique<TFrm_CapNewSel>();
  std::optional<win::Capture> result;
  // Reset first so every return path leaves a defined value.
  if (grabFailed) *grabFailed = false;
  if (!form->Build()) return result;
  form->Prepare(kind);
  // Cleared only after Build and Prepare, so no event fires a handler during setup.
  form->Busy = false;
  form->StartFirstShowTimer();
  const bool ok = win::ShowModal(*form) == win::mrOk;
  // Read before the form is destroyed, since the pick is needed afterwards.
  const bool object = form->ObjectMode();
  const POINT pick{form->PickX, form->PickY};
  if (ok) {
    win::ProcessPendingMessages();
    // An OK in region mode without a selection gives no result.
    if (!object && form->Img_S().HasSelection()) {
      win::ImageView& s = form->Img_S();
      const ColorRef face = ::GetSysColor(COLOR_BTNFACE);
      result.emplace();
      result->Mode = win::CaptureMode::Region;
      result->Rectangular = IsSelectionRectangular(s);
      // Pixels outside the selection are filled with a colour built from the button-face colour.
      result->Picture.Image = img::CopySelection(s.Bitmap(), s.Selection(),
                                                 img::Argb(0, RedOf(face), GreenOf(face), BlueOf(face)));
    }
  }
  win::ProcessPendingMessages();
  // The screen must be gone, and the old window active again, before any object pixels are read
  // from the screen.
  form.reset();
  if (activeBefore && ::IsWindow(activeBefore) && ::IsWindowVisible(activeBefore))
    ::SetForegroundWindow(activeBefore);
  win::ProcessPendingMessages();
  if (ok && object) result = TakeObjectPicture(pick, grabFailed);
  return result;
}

}  // namespace vexa
