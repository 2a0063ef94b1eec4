// The main window: the program's only long-lived window, built in a fixed
// order of start-up steps and opened to commands 150 ms after it exists.
#pragma once
#include <string>
#include <vector>

#include "win/Form.h"
#include "win/ImageView.h"
#include "win/ThumbStrip.h"

namespace vexa {

constexpr wchar_t kAppTitle[] = L"Vexa Capture";
constexpr wchar_t kMainWindowClass[] = L"TFrm_MainCap";

class TFrm_MainCap : public win::Form {
 public:
  TFrm_MainCap();
  ~TFrm_MainCap() override;

  // Creates the window and runs FormCreate; false when the window could not be made.
  bool Create();

  // The command guard: commands run only when this holds.
  bool CommandGuard() const { return !Busy && Ready != 0; }

  bool Busy = true;
  int Ready = 0;
  bool InTray = false;
  bool CloseCornerHit = false;
  bool Selecting = false;
  std::wstring DestFolder, DefaultDestFolder;
  std::vector<std::wstring> History;  // full paths of the captures, newest first

  // Restores the window and brings it to the front (asked by a second start).
  void BringForward();

  // Writes the picture of Img_I as the next numbered capture in DestFolder
  // (keepFormat false: as PNG) and puts it at the head of the history and
  // the strip. False, with a notice and nothing changed, when it cannot be
  // written.
  bool SaveCapture(bool keepFormat);
  // Shows a capture file in the viewer.
  void ShowCapture(const std::wstring& path);
  // Chooses the destination folder of the captures (also Ctrl+F).
  void Nbt_DirClick();
  // The prefix check, when the prefix field loses the focus.
  void Chp_NomExit();
  // Refuses characters no file name may hold in the prefix field.
  bool PreviewKey(const MSG& msg) override;

  // The captures viewer and thumbnail strip of the captures page.
  win::ImageView& Img_I() const;
  win::ThumbStrip& Tmb_I() const;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  const wchar_t* WindowClassName() const override { return kMainWindowClass; }

 private:
  void FormCreate();
  void PrepareViews();
  void LoadCaptureSettings();
  void PrepareConfigPage();
  void LoadHistory();
  std::wstring HistoryFile() const;
  void ShowImageSize();
  void Tmb_IImageSelect(int index);
  void Tmr_InitTimer();
  void Tmr_StartHintTimer();
  void Nbt_MiniClick();
  void Nbt_KitClick();

  win::Timer Tmr_Init;
  win::Timer Tmr_StartHint;
};

// The message a second start posts to the running instance.
UINT ActivateInstanceMessage();

}  // namespace vexa
