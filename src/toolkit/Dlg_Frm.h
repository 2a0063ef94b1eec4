// The message dialog: a Oui/Non question, a question with two buttons of the
// caller's wording, a notice that goes by itself or on any key, and a
// modeless wait message. At most one exists at a time.
#pragma once
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "win/Form.h"
#include "win/Subclass.h"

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

// Where a message dialog opens; it is then moved wholly onto its monitor.
struct DlgPlace {
  enum class On {
    Owner,       // centred on the owner, or on the main window when that leaves it
                 // within 80 pixels of its monitor's top or left edge
    MainWindow,  // centred on the main window
    Desktop,     // centred on the primary monitor
    Screen,      // at `left`, `top` in screen pixels; an axis without one stays centred on the owner
  };
  On on = On::Owner;
  std::optional<int> top = {}, left = {};
};

// What the routines below take after their text, for designated initialisers:
// AskYesNo(form, text, {.focus = 0, .place = {.on = DlgPlace::On::MainWindow}}).
struct DlgOptions {
  std::wstring title = {};  // blank: the kind's own caption
  int focus = 1;            // questions: the button focused, 0..3 (Nbt_0..Nbt_3; 5 is Nbt_0 too), others none
  DlgPlace place = {};
  bool noBorderIcons = false;  // no close box
};

bool AskYesNo(win::Form& owner, const std::wstring& text, const DlgOptions& options = {});
bool AskTwoChoices(win::Form& owner, const std::wstring& text, const std::wstring& noCaption,
                   const std::wstring& yesCaption, const DlgOptions& options = {});
// delaySeconds -1: an "Ok" button and no time limit. The notice focuses its
// button, the wait message none: their options' focus does not count.
void ShowNotice(win::Form& owner, const std::wstring& text, int delaySeconds = -1, const DlgOptions& options = {});
void ShowWaitMessage(win::Form& owner, const std::wstring& text, const DlgOptions& options = {});
void CloseWaitMessage(win::Form& owner, int minVisibleMs = 0);
void DiscardDialog(win::Form& owner);

// The form behind the routines above. Other units of the toolkit may show
// the kinds no routine covers (copy or move, choice, progress, acknowledge)
// by preparing one and running it through win::ShowModal.
class TFrm_Dlg : public win::Form {
 public:
  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();
  // Created hidden; its window is owned by the owner's window, or by the main
  // window while the owner has none.
  explicit TFrm_Dlg(win::Form& owner);
  ~TFrm_Dlg() override;

  // Lays the dialog out for a kind: buttons, size from the text (15 pixels a
  // line), caption, focus (as DlgOptions::focus) and place. delay: seconds
  // before a notice closes by itself, -1 for none. wide: room for four buttons.
  void Prepare(TDlgKind kind, const std::wstring& text, const std::wstring& title, int focus, int delay,
               const DlgPlace& place, bool wide);
  // Shows the bottom strip behind the buttons when a button row shows.
  void ShowContinueStrip();
  // No title-bar buttons (no close box).
  void RemoveBorderIcons();

  TDlgKind Kind = dkYesNo;
  int ButtonCode = 0;  // 1..3: the extra choice button pressed
  std::chrono::steady_clock::time_point ShownAt{};
  std::wstring Hint;

  win::Control* Pan_Fd = nullptr;     // the background
  win::Control* Nbt_Bidon = nullptr;  // out of sight: holds the focus when no button shows
  win::Control* Nbt_3 = nullptr;
  win::Control* Nbt_2 = nullptr;
  win::Control* Nbt_1 = nullptr;
  win::Control* Nbt_0 = nullptr;
  win::Control* Pan_Text = nullptr;
  win::Control* Chp_Text = nullptr;  // the message
  win::Control* Lab_Mess = nullptr;  // measures the message
  win::Control* Pan_NePlus = nullptr;
  win::Control* Chp_NePlus = nullptr;
  win::Control* Pan_GGE = nullptr;  // the progress strip
  win::Control* gge_1 = nullptr;
  win::Control* Lab_Continue = nullptr;

  win::Timer Tmr_Delai;     // closes a notice after its delay
  win::Timer Timer1;        // discards an acknowledged dialog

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
  void Place(const DlgPlace& place);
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
  win::Subclass stripHook_, memoHook_;  // the continue strip's border line; a click on a notice's text
  win::Subclass ownerCursor_;           // the hourglass over the owner a wait message disables
};

}  // namespace vexa
