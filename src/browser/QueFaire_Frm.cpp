/*
 * Asks what to do with a file that is already at the destination and returns the answer as a code,
 * leaving the copy or move to the caller. ShowQueFaire builds the dialog, places it on the owner's
 * monitor, names the file, then focuses the button that matches the code the caller carries in.
 * Each action button stores its code in Choice and closes with Ok. The caller adds qfForAll to
 * that code when the box is ticked. The file name and the caller's caption are kept in fields so a
 * language switch can put them back over the design's texts.
 */
#include "browser/QueFaire_Frm.h"

#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/WinTools.h"

namespace vexa {

using win::Kind;

namespace {

constexpr int kClientW = 500, kClientH = 159;
constexpr UINT kFocusMessage = WM_APP + 1;

const win::ControlDesign kDesign[] = {
    {Kind::Label, L"Lab_Mess", nullptr, 8, 8, 484, 34,
     L"Le fichier \" \u00A70 \" \nexiste d\u00E9j\u00E0 dans le dossier de destination...", L"", win::akTopLeft,
     win::kfCentre | win::kfWordWrap},
    {Kind::Label, L"Lab_Quoi", nullptr, 8, 46, 484, 18, L"Que souhaitez-vous faire ?", L"", win::akTopLeft,
     win::kfCentre},
    {Kind::Button, L"Nbt_Rename", nullptr, 8, 70, 156, 28, L"Cr\u00E9er une copie de...",
     L"Renomme automatiquement le nouveau fichier \u00E0 l'aide du suffixe \"Copie de\""},
    {Kind::Button, L"Nbt_Replace", nullptr, 172, 70, 156, 28, L"Remplacer",
     L"Mettre le fichier existant \u00E0 la corbeille et le remplacer par le nouveau fichier"},
    {Kind::Button, L"Nbt_Sauter", nullptr, 336, 70, 156, 28, L"Sauter ce fichier",
     L"Ne rien faire. Ce fichier ne sera ni copi\u00E9 ni d\u00E9plac\u00E9 vers le dossier de destination"},
    {Kind::CheckBox, L"Chp_Tous", nullptr, 8, 108, 320, 20, L"Appliquer ce choix \u00E0 tous les fichiers suivants",
     L"Si vous cochez cette option le programme ne vous posera plus de question et appliquera automatiquement le "
     L"m\u00EAme choix au prochain conflit rencontr\u00E9"},
    {Kind::Button, L"Nbt_Cancel", nullptr, 336, 104, 156, 28, L"Abandonner",
     L"Abandonner tous les enregistrements restant \u00E0 effectuer ( ESC )"},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, 139, kClientW, 20},
};

}  // namespace

const win::FormTexts& TFrm_QueFaire::Texts() {
  static const win::FormTexts texts{L"Frm_QueFaire", L"  Confirmation...", {kDesign}};
  return texts;
}

TFrm_QueFaire::TFrm_QueFaire(win::Form& owner) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle, kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), help::ExistingFile);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  Bind({{Lab_Mess, L"Lab_Mess"},
        {Lab_Quoi, L"Lab_Quoi"},
        {Nbt_Rename, L"Nbt_Rename"},
        {Nbt_Replace, L"Nbt_Replace"},
        {Nbt_Sauter, L"Nbt_Sauter"},
        {Chp_Tous, L"Chp_Tous"},
        {Nbt_Cancel, L"Nbt_Cancel"}});
  // The question, the apply-to-all box and the cancel button are drawn in red so they stand out
  // from the other buttons.
  const ColorRef red = MakeColor(200, 0, 0);
  Lab_Quoi->SetFont(L"Arial", 13, true);
  Lab_Quoi->SetFontColor(red);
  Chp_Tous->SetFont(L"Arial", 13, true);
  Chp_Tous->SetFontColor(red);
  Nbt_Cancel->SetFontColor(red);
  const std::pair<win::Control*, int> actions[] = {
      {Nbt_Sauter, qfSkip}, {Nbt_Replace, qfReplace}, {Nbt_Rename, qfCopy}};
  // Each action button stores its own code, which ShowQueFaire later turns into the caller's
  // answer; the code is captured by value so each lambda keeps its own.
  for (const auto& [button, code] : actions)
    button->OnClick = [this, code = code] {
      Choice = code;
      SetModalResult(win::mrOk);
    };
  Nbt_Cancel->OnClick = [this] { SetModalResult(win::mrCancel); };
  // The box leaves no focus behind it, so Enter does not tick it again.
  Chp_Tous->OnClick = [this] {
    ::SetFocus(Hwnd());
    win::ProcessPendingMessages();
  };
}

// Fills the label's current text, which on a fresh dialog or after a language switch is the
// design's template with its placeholder.
void TFrm_QueFaire::ShowFileName(const std::wstring& fileName) {
  fileName_ = fileName;
  Lab_Mess->SetText(FillPlaceholders(Lab_Mess->Text(), fileName));
}

void TFrm_QueFaire::SetCallerCaption(const std::wstring& caption) {
  callerCaption_ = caption;
  // A blank caption keeps the design's caption, but it is still stored, so OnLanguageChanged
  // passes it back here after a switch.
  if (!IsBlank(caption)) SetCaption(caption);
}

void TFrm_QueFaire::OnLanguageChanged() {
  // The switch put the design's texts back: the message's template and caption.
  if (!Lab_Mess) return;  // at Build, before the controls are bound
  ShowFileName(fileName_);
  SetCallerCaption(callerCaption_);
}

bool TFrm_QueFaire::PreviewKey(const MSG& msg) {
  // Escape cancels from any control and is consumed, so it never reaches the focused button.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    SetModalResult(win::mrCancel);
    return true;
  }
  return false;
}

bool ShowQueFaire(win::Form& owner, const std::wstring& filePath, int& choice, const std::wstring& caption, int top,
                  int left) {
  TFrm_QueFaire dlg(owner);
  const HWND h = dlg.Hwnd();
  FitControlsToForm(dlg, 4);
  dlg.SetCallerCaption(caption);
  // The screen is the owner's monitor: with several, the question opens
  // where the user works, whichever side of the primary one that is.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromWindow(owner.Hwnd(), MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT screen = mi.rcMonitor;
  // Centres the window inside the monitor rectangle, not the work area. For example, a 1920-wide
  // monitor at left -1920 and a 506-wide window give x = -1920 + (1920 - 506) / 2 = -1213.
  auto centreOnScreen = [&] {
    RECT r{};
    ::GetWindowRect(h, &r);
    const int x = screen.left + ((screen.right - screen.left) - (r.right - r.left)) / 2;
    const int y = screen.top + ((screen.bottom - screen.top) - (r.bottom - r.top)) / 2;
    ::SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  centreOnScreen();
  RECT r{};
  ::GetWindowRect(h, &r);
  ::SetWindowPos(h, nullptr, left != 0 ? left : r.left, top != 0 ? top : r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::GetWindowRect(h, &r);
  // Off the desktop: a monitor may lie left of or above 0,0.
  if (r.top < ::GetSystemMetrics(SM_YVIRTUALSCREEN) - 3 || r.left < ::GetSystemMetrics(SM_XVIRTUALSCREEN) - 3)
    centreOnScreen();
  KeepOnMonitor(h);
  dlg.ShowFileName(ExtractFileName(filePath));
  dlg.ShowHint(dlg.Caption());
  // The button can take the focus only once the dialog is on screen.
  win::Control* button = choice == qfSkip ? dlg.Nbt_Sauter : choice == qfReplace ? dlg.Nbt_Replace : dlg.Nbt_Rename;
  // The timer turns itself off before focusing, so the focus is set only once, after the modal
  // loop has shown the dialog.
  win::Timer focusLater(dlg, 1, [&] {
    focusLater.SetEnabled(false);
    FocusControlRetry(button, 10);
  });
  focusLater.SetEnabled(true);
  // Choice stays 0 unless an action button was pressed, so an Ok result without one counts as a
  // cancel and leaves `choice` untouched.
  const bool ok = win::ShowModal(dlg) == win::mrOk && dlg.Choice != 0;
  // For example, Replace with the box ticked gives 2 + 10 = 12, which stops the caller from asking
  // again.
  if (ok) choice = dlg.Choice + (dlg.Chp_Tous->Checked() ? qfForAll : 0);
  ReturnToOwner(owner);
  return ok;
}

}  // namespace vexa
