// The message dialog: a Oui/Non question, a question with two buttons of the
// caller's wording, a notice that goes by itself or on any key, and a
// modeless wait message. At most one exists at a time.
#pragma once
#include <array>
#include <chrono>
#include <string>

#include "win/Form.h"

namespace vexa {

enum TDlgKind : int {
  dkYesNo = 0,
  dkNotice = 1,
  dkWait = 2,
  dkCopyMove = 3,
  dkOk = 4,
  dkChoice = 5,
  dkProgress = 6,
  dkAcknowledge = 7,
};

class TFrm_Dlg;

// The dialog now open, and the window that called the last routine.
extern TFrm_Dlg* ActiveDlg;
extern win::Form* DlgOwner;

// top, left: 0 and 0 centre on the owner; -1 in either on the main window;
// -2 in either on the desktop; otherwise the non-zero ones are screen pixels.
// focus: 0 or 5 Nbt_0, 1..3 that button, anything else no button.
bool AskYesNo(win::Form& owner, const std::wstring& text, const std::wstring& title = L"", int focus = 1, int top = 0,
              int left = 0, bool noBorderIcons = false);
bool AskTwoChoices(win::Form& owner, const std::wstring& text, const std::wstring& noCaption,
                   const std::wstring& yesCaption, const std::wstring& title = L"", int focus = 1, int top = 0,
                   int left = 0, bool noBorderIcons = false);
// delaySeconds -1: an "Ok" button and no time limit.
void ShowNotice(win::Form& owner, const std::wstring& text, int delaySeconds = -1, int top = 0, int left = 0,
                bool noBorderIcons = false);
void ShowWaitMessage(win::Form& owner, const std::wstring& text, const std::wstring& title = L"", int top = 0,
                     int left = 0, bool noBorderIcons = false);
void CloseWaitMessage(win::Form& owner, int minVisibleMs = 0);
void DiscardDialog(win::Form& owner);

// The form behind the routines above. Other units of the toolkit may show
// the kinds no routine covers (copy or move, choice, progress, acknowledge)
// by preparing one and running it through win::ShowModal.
class TFrm_Dlg : public win::Form {
 public:
  // Created hidden; its window is owned by the owner's window, or by the main
  // window while the owner has none.
  explicit TFrm_Dlg(win::Form& owner);
  ~TFrm_Dlg() override;

  // Lays the dialog out for a kind: buttons, size from the text (15 pixels a
  // line), caption, focus and place. delay: seconds before a notice closes
  // by itself, -1 for none. wide: room for four buttons.
  void Prepare(TDlgKind kind, const std::wstring& text, const std::wstring& title, int focus, int delay, int top,
               int left, bool wide);
  // Shows the bottom strip behind the buttons when a button row shows.
  void ShowContinueStrip();
  // No title-bar buttons (no close box).
  void RemoveBorderIcons();

  TDlgKind Kind = dkYesNo;
  int ButtonCode = 0;  // 1..3: the extra choice button pressed
  std::chrono::steady_clock::time_point ShownAt{};
  std::wstring Hint;

  win::Timer Tmr_Delai;  // closes a notice after its delay
  win::Timer Timer1;     // discards an acknowledged dialog

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  bool OnCloseQuery() override;
  bool PreviewKey(const MSG& msg) override;

 private:
  friend struct DlgRoutines;

  void ButtonClick(int index);
  void NoticeClick();
  void RequestClose(int result);
  void DiscardSelf();
  void OnShown();
  void DrawButton(const DRAWITEMSTRUCT& dis);
  int ButtonIndexOf(HWND hwnd) const;
  void SetClientSize(int designWidth, int designHeight);
  void AlignPanels();
  int MeasureWidest(const std::wstring& text) const;
  void Place(int top, int left);
  void KeepOnMonitor();
  // The owner the wait message disabled, enabled again; the hourglass ends.
  void DisableOwner();
  void RestoreOwner();

  win::Control* Button(int index) const;

  HWND ownerHwnd_ = nullptr;
  bool ownerDisabled_ = false;
  bool waitCursor_ = false;
  int border_ = 0;         // design pixels around the message panel
  int textLines_ = 0;      // lines the message takes in the memo
  bool buttonRow_ = true;  // the kind shows a row of buttons
  win::Control* focusTarget_ = nullptr;
  int pendingResult_ = 0;  // result once an acknowledged dialog goes
  std::array<int, 4> results_{};
  std::array<ColorRef, 4> buttonTextColor_{};
  ColorRef stripLineColor_ = 0;
};

}  // namespace vexa
