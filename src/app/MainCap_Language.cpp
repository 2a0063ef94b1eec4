// The language of the program: chosen at start-up from the settings and
// switched from the configuration page without a restart.
#include <windows.h>

#include "app/MainCap_Frm.h"
#include "core/ScopeGuard.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/HelpRouter.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"
#include "win/Localizer.h"

namespace vexa {

namespace {
constexpr wchar_t kEnglish[] = L"ENG";

bool EnglishFilesPresent() {
  return FileExists(AppFolder + L"VexaCap.ntv.lng") && FileExists(AppFolder + L"VexaCap.Eng.lng");
}
}  // namespace

// The English box is usable only when both language files are in the program's folder. Any other
// stored code, or English without its files, starts in the native language and does not touch the
// localizer. Only a start in English initialises it, and LocalizerStarted tells SwitchLanguage
// whether Init is still due.
void TFrm_MainCap::ChooseStartLanguage() {
  Chp_ENG->SetEnabled(EnglishFilesPresent());
  if (LanguageCode != kEnglish || !Chp_ENG->Enabled()) {
    Chp_French->SetChecked(true);
    Chp_ENG->SetChecked(false);
    LanguageCode = win::Localizer::kNative;  // the setting keeps what it holds
    SelectHelpLanguage(LanguageCode);
    return;
  }
  LocalizerStarted = true;
  Chp_ENG->SetChecked(true);
  Chp_French->SetChecked(false);
  win::Localizer& lang = win::Localizer::Instance();
  lang.Init(AppFolder);
  lang.Switch(kEnglish);
  SelectHelpLanguage(kEnglish);
}

void TFrm_MainCap::Chp_FrenchClick() { SwitchLanguage(*Chp_French, *Chp_ENG, win::Localizer::kNative); }

void TFrm_MainCap::Chp_ENGClick() { SwitchLanguage(*Chp_ENG, *Chp_French, kEnglish); }

void TFrm_MainCap::SwitchLanguage(win::Control& box, win::Control& other, const std::wstring& code) {
  if (!CommandGuard()) return;
  ClearFocus();
  // The two boxes are a choice of one: the language in force stays ticked.
  if (!box.Checked()) {
    // Reaching here means the click unticked the language in force. The box is ticked again under
    // FlagScope on Busy, and nothing else changes.
    FlagScope busy(Busy);
    box.SetChecked(true);
    return;
  }
  const bool english = code == kEnglish;
  // Asking for English while English is already in force skips the switch and only refreshes the
  // command states. A switch to English first handles the pending messages.
  if (!english || LanguageCode != kEnglish) {
    if (english) win::ProcessPendingMessages();
    FlagScope busy(Busy);
    other.SetChecked(false);
    // The translation gives the lists their items again.
    const int format = Chp_Ext->ItemIndex(), extCase = Chp_Casse->ItemIndex();
    ShowWaitMessage(*this, LoadResString(IDS_LANGUAGE_WAIT), {.noBorderIcons = true});
    win::ProcessPendingMessages();
    // The wait box is kept from redrawing while texts change. It is unlocked below only if that
    // same box is still the active dialog.
    const HWND wait = ActiveDlg ? ActiveDlg->Hwnd() : nullptr;
    if (wait) BeginRedrawLock(wait);
    try {
      win::Localizer& lang = win::Localizer::Instance();
      if (!LocalizerStarted) lang.Init(AppFolder);
      if (lang.Switch(code)) {
        SelectHelpLanguage(code);
        LanguageCode = code;
        Settings.Set(&AppSettings::MainLang, setting::MainLang, LanguageCode);
        LocalizerStarted = true;
      }
      // When Switch fails, LanguageCode keeps its old value, so the old language is ticked again.
      // After an exception, these lines are skipped, but the restores below still run.
      box.SetChecked(LanguageCode == code);
      other.SetChecked(LanguageCode != code);
    } catch (...) {
      win::TraceDroppedError(__func__);
    }
    Chp_Dossier->SetText(DestFolder);
    Chp_Ext->SetItemIndex(format);
    Chp_Casse->SetItemIndex(extCase);
    const img::Image& shown = Img_I().Bitmap();
    // Example size label: the size text, then " : 1920 x 1080". Both labels stay empty when the
    // strip has no captures or the viewer has no picture.
    if (Tmb_I().Count() == 0 || shown.Empty()) {
      Lab_size->SetText(L"");
      Lab_NomImg->SetText(L"");
    } else {
      Lab_size->SetText(LoadResString(english ? IDS_IMAGE_SIZE : IDS_SIZE) + L" : " + std::to_wstring(shown.Width()) +
                        L" x " + std::to_wstring(shown.Height()));
      const int selected = Tmb_I().Selected();
      Lab_NomImg->SetText(selected >= 0 ? Tmb_I().PathOf(selected) : std::wstring());
    }
    if (wait && ActiveDlg && ActiveDlg->Hwnd() == wait) EndRedrawLock(wait);
    if (english) win::ProcessPendingMessages();
    CloseWaitMessage(*this, 1000);
  }
  UpdateCommandStates();
}

}  // namespace vexa
