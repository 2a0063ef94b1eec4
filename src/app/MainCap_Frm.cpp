#include "app/MainCap_Frm.h"

#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"

namespace vexa {

using win::akAll;
using win::akBottom;
using win::akLeft;
using win::akRight;
using win::akTop;
using win::Kind;

namespace {

// Drawn for a client area of 683 x 511, the client of the 699 x 550 window on
// a standard frame; anchors adapt it to the real frame.
constexpr int kDesignClientW = 683, kDesignClientH = 511;

const win::ControlDesign kDesign[] = {
    {Kind::PageControl, L"Pgc_1", nullptr, 0, 0, 683, 491, L"", L"", akAll, win::kfTabsBottom},
    {Kind::TabSheet, L"Tab_Cap", L"Pgc_1", 0, 0, 675, 455, L" Captures "},
    {Kind::ThumbStrip, L"Tmb_I", L"Tab_Cap", 0, 26, 186, 403, L"", L"", akLeft | akTop | akBottom},
    {Kind::ImageView, L"Img_I", L"Tab_Cap", 188, 26, 487, 403, L"",
     L"Zoom actif sur la molette de la souris. Recadrage possible en s\u00E9lectionnant une zone de l'image", akAll},
    {Kind::TabSheet, L"Tab_Conf", L"Pgc_1", 0, 0, 675, 455, L" Configuration "},
    {Kind::Button, L"Nbt_Mini", nullptr, 478, 465, 95, 24, L"R\u00E9duire",
     L"R\u00E9duire le programme de capture ( ESC )", akRight | akBottom},
    {Kind::Button, L"Nbt_Kit", nullptr, 580, 465, 95, 24, L"Quitter", L"Fermer le programme de capture",
     akRight | akBottom},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, 491, 683, 20},
};

}  // namespace

UINT ActivateInstanceMessage() {
  static const UINT msg = ::RegisterWindowMessageW(L"VexaCapture.ActivateInstance");
  return msg;
}

TFrm_MainCap::TFrm_MainCap() : Tmr_Init(*this, 150), Tmr_StartHint(*this, 2500) {
  Tmr_Init.OnTimer = [this] { Tmr_InitTimer(); };
  Tmr_StartHint.OnTimer = [this] { Tmr_StartHintTimer(); };
}

TFrm_MainCap::~TFrm_MainCap() = default;

bool TFrm_MainCap::Create() {
  if (!CreateForm(kAppTitle, 699, 550)) return false;
  SetAppMainWindow(Hwnd());
  SetMinTrackSize(699, 550);
  SetDesignClientSize(kDesignClientW, kDesignClientH);
  Build(kDesign);
  win::Control& bar = (*this)[L"Stb_1"];
  bar.SetFont(L"Arial", 11);
  SetHintBar(&bar);
  // The two buttons sit over the tab strip of the page control.
  (*this)[L"Nbt_Kit"].BringToFront();
  (*this)[L"Nbt_Mini"].BringToFront();
  (*this)[L"Nbt_Mini"].OnClick = [this] { Nbt_MiniClick(); };
  (*this)[L"Nbt_Kit"].OnClick = [this] { Nbt_KitClick(); };
  FormCreate();
  return true;
}

void TFrm_MainCap::FormCreate() {
  Busy = true;
  CloseCornerHit = false;
  InitAppFolders(L"");
  SetSettingsFile(AppFolder + L"Vexa.Ini");
  DefaultDestFolder = AppFolder + L"Captures\\";
  LanguageCode = ReadSettingStr(L"GENERAL", L"MAINLANG", L"NTV");
  ForceFolders(DataFolder);
  ForceFolders(WorkTempFolder);
  ForceFolders(DefaultDestFolder);
  CreateImgTools();
  DoubleBufferTree((*this)[L"Pgc_1"].Hwnd());
  InTray = false;
  History.clear();
  PrepareViews();
  DestFolder = AddSlash(ReadSettingFolder(L"CAPTURE", L"DEST", DefaultDestFolder));
  win::Control& pages = (*this)[L"Pgc_1"];
  pages.SetActivePage(&(*this)[L"Tab_Conf"]);
  pages.SetPageVisible(&(*this)[L"Tab_Cap"], !History.empty());
  if (!History.empty()) pages.SetActivePage(&(*this)[L"Tab_Cap"]);
  Tmr_Init.SetEnabled(true);
}

win::ImageView& TFrm_MainCap::Img_I() const { return (*this)[L"Img_I"].As<win::ImageView>(); }

win::ThumbStrip& TFrm_MainCap::Tmb_I() const { return (*this)[L"Tmb_I"].As<win::ThumbStrip>(); }

void TFrm_MainCap::PrepareViews() {
  win::ThumbStrip& strip = Tmb_I();
  strip.SetLayout({150, 150, 8, 8, 2, 2});
  strip.SetLabelFont(L"Small Fonts", 7);
  strip.SelectionColor = 213;
  strip.AutoScroll = true;
  strip.AutoScrollStep = 10;
  strip.AutoScrollMargin = 10;
  strip.SetColor(::GetSysColor(COLOR_BTNFACE));

  win::ImageView& view = Img_I();
  view.Interaction = win::MouseInteraction::SelectRect;
  view.SetZoomLimits(0.01, 3000);
  view.WheelZoom = true;
  view.ShowGridPixel = true;
  view.GridDisablesFilter = true;
  view.DelayZoomFilter = true;
  view.AutoScroll = true;
  view.AutoScrollStep = 3;
  view.AutoScrollMargin = 10;
  view.SetBackgroundColor(::GetSysColor(COLOR_BTNFACE));
  view.SetBackgroundStyle(win::BackgroundStyle::PhotoLike);
  // The commands keep their own undo pictures.
  view.UndoLimit = 10;
}

void TFrm_MainCap::Tmr_InitTimer() {
  Tmr_Init.SetEnabled(false);
  Busy = false;
  Ready = 1;
  ShowHint(Caption());
}

void TFrm_MainCap::Tmr_StartHintTimer() {
  Tmr_StartHint.SetEnabled(false);
  SetWindowTopmost(Hwnd(), false);
  Tmr_StartHint.Tag = 1;
}

void TFrm_MainCap::Nbt_MiniClick() {
  if (!CommandGuard()) return;
  Show(SW_MINIMIZE);
}

void TFrm_MainCap::Nbt_KitClick() {
  if (!CommandGuard()) return;
  Ready = 0;
  ::PostMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

void TFrm_MainCap::BringForward() {
  if (::IsIconic(Hwnd()) || !::IsWindowVisible(Hwnd())) Show(SW_RESTORE);
  Show(SW_SHOW);
  ::SetForegroundWindow(Hwnd());
}

LRESULT TFrm_MainCap::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == ActivateInstanceMessage()) {
    BringForward();
    return 1;
  }
  switch (msg) {
    case WM_CLOSE:
      Ready = 0;
      Busy = true;
      break;
    case WM_DESTROY:
      Tmr_Init.SetEnabled(false);
      Tmr_StartHint.SetEnabled(false);
      CloseImgTools();
      SetAppMainWindow(nullptr);
      ::PostQuitMessage(0);
      break;
    default:
      break;
  }
  return Form::HandleMessage(msg, wp, lp);
}

}  // namespace vexa
