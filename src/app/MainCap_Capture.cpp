// The capture commands of the main window: the direct sequence (desktop,
// active window, its inside) with its delay countdown, and the global
// hotkeys that start them.
#include "app/MainCap_Frm.h"

#include <commctrl.h>

#include <array>

#include "capture/CapNewSel_Frm.h"
#include "core/CaptureTimeline.h"
#include "core/HotkeyCodes.h"
#include "core/ScopeGuard.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Settings.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/ResStrings.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"
#include "win/ScreenCapture.h"
#include "win/Sounds.h"

namespace vexa {

namespace {
// Sound numbers handed to win::PlayToolSound: the horn marks a refused hotkey, the tick an
// interactive capture that gave no picture, and the waiting beep each second of a delay countdown.
constexpr int kSoundHorn = 3;
constexpr int kSoundTick = 4;
constexpr int kSoundWaitingBeep = 9;
}  // namespace

// The five capture hotkeys, each with its editor on the configuration page, its setting and its
// default. LoadHotkeys and Chk_Exit both walk this array, so they share one order and one set of
// slots; HK_Show is not in it and gets its fixed key in LoadHotkeys.
std::array<TFrm_MainCap::HotkeySlot, 5> TFrm_MainCap::CaptureHotkeys() {
  // Registration order: D, O, W, I, R.
  return {{{&HK_D, Chk_D, &setting::HotkeyD, kDefaultHotkeyD},
           {&HK_O, Chk_O, &setting::HotkeyO, kDefaultHotkeyO},
           {&HK_W, Chk_W, &setting::HotkeyW, kDefaultHotkeyW},
           {&HK_I, Chk_I, &setting::HotkeyI, kDefaultHotkeyI},
           {&HK_R, Chk_R, &setting::HotkeyR, kDefaultHotkeyR}}};
}

// Each hotkey gets its command before it is activated, so a key pressed as soon as it is
// registered already has something to run.
void TFrm_MainCap::LoadHotkeys() {
  HK_D.OnKeyDown = [this] { RunDirectCapture(win::CaptureSource::Desktop); };
  HK_W.OnKeyDown = [this] { RunDirectCapture(win::CaptureSource::Window); };
  HK_I.OnKeyDown = [this] { RunDirectCapture(win::CaptureSource::Client); };
  HK_O.OnKeyDown = [this] { RunInteractiveCapture(kCaptureKindObject); };
  HK_R.OnKeyDown = [this] { RunInteractiveCapture(kCaptureKindRegion); };
  HK_Show.OnKeyDown = [this] { ToggleTray(); };
  for (const HotkeySlot& slot : CaptureHotkeys()) {
    const int stored = setting::ReadInt(*slot.key);
    // A stored 0 (or a value no key can have) means not stored: the default.
    if (stored != 0 && IsUsableShortcut(stored)) {
      slot.component->SetKey(static_cast<ShortcutCode>(stored));
    } else {
      slot.component->SetKey(slot.defaultKey);
      // The default is written back, so the settings file holds a key from the first start on.
      setting::Write(*slot.key, static_cast<int>(slot.defaultKey));
    }
    slot.component->Activate();
    win::Control& editor = *slot.editor;
    ::SendMessageW(editor.Hwnd(), HKM_SETRULES, kEditorInvalidCombos, MAKELPARAM(kEditorReplacementFlags, 0));
    editor.SetHotKeyCode(ShortcutToHotkeyWord(slot.component->Key()));
    editor.OnEnter = [this] { Chk_Enter(); };
    // A copy of the slot: the array CaptureHotkeys returned is gone once the loop ends, while the
    // lambda lives on in the editor.
    const HotkeySlot s = slot;
    editor.OnExit = [this, s] { Chk_Exit(s); };
  }
  HK_Show.SetKey(kShowHotkey);
  HK_Show.Activate();
  ShowHotkeyTexts(true);
}

void TFrm_MainCap::SetHotkeysActive(bool on) {
  for (win::GlobalHotKey* hk : {&HK_D, &HK_O, &HK_W, &HK_I, &HK_R, &HK_Show}) {
    if (on)
      hk->Activate();
    else
      hk->Deactivate();
  }
  ShowHotkeyTexts(on);
}

ShortcutCode TFrm_MainCap::EditorValue(const win::Control& editor) const {
  return ApplyEditorRule(HotkeyWordToShortcut(editor.HotKeyCode()));
}

void TFrm_MainCap::Chk_Enter() {
  // The user may then press a combination in use without starting a capture.
  if (CommandGuard()) SetHotkeysActive(false);
}

// Runs when a hotkey editor loses focus. The new key is compared with HK_Show's key and with what
// the other four editors show now, not with their stored keys; once accepted, all hotkeys come
// back on and the editor redisplays the key as stored.
void TFrm_MainCap::Chk_Exit(const HotkeySlot& slot) {
  if (!CommandGuard()) return;
  const ShortcutCode k = EditorValue(*slot.editor);
  std::vector<ShortcutCode> others;
  for (const HotkeySlot& other : CaptureHotkeys())
    if (other.component != slot.component) others.push_back(EditorValue(*other.editor));
  win::Control& editor = *slot.editor;
  if (!HotkeyEditRefused(k, HK_Show.Key(), others)) {
    slot.component->SetKey(k);
    SetHotkeysActive(true);
    setting::Write(*slot.key, static_cast<int>(k));
    editor.SetHotKeyCode(ShortcutToHotkeyWord(k));
    return;
  }
  // Refused: the hotkeys stay off until an editor is left with a good key.
  win::PlayToolSound(kSoundHorn);
  ShowNotice(*this,
             LoadResString(IDS_HOTKEY_TAKEN),
             3);
  // The editor goes back to the key the hotkey still holds, and the focus returns to it.
  editor.SetHotKeyCode(ShortcutToHotkeyWord(slot.component->Key()));
  FocusControlRetry(&editor, 10);
}

// Called once directly when a delay starts, then by Tmr_Mouche at each 1000 ms tick until
// RunDirectCapture turns the timer off, so the user hears about one beep a second while waiting.
void TFrm_MainCap::Tmr_MoucheTimer() {
  win::PlayToolSound(kSoundWaitingBeep);
  if (!Tmr_Mouche.Enabled()) Tmr_Mouche.SetEnabled(true);
}

void TFrm_MainCap::RunDirectCapture(win::CaptureSource source) {
  // Ready is 0 before Tmr_Init ends start-up and once quitting has begun; Busy blocks a second
  // capture while this one runs.
  if (Busy || Ready == 0) return;
  {
    FlagScope busy(Busy);
    CaptureTimeline::Start("handler");
    MinimizeToTray();
    // The window leaves the screen and the previous window gets the foreground back.
    WaitPumping(150);
    CaptureTimeline::Mark("wait");
    const int delay = Settings.Delay;
    if (delay != 0) {
      Tmr_MoucheTimer();
      WaitPumping(delay * 1000);
      Tmr_Mouche.SetEnabled(false);
    }
    constexpr win::CaptureMode kModes[] = {win::CaptureMode::Desktop, win::CaptureMode::Window,
                                           win::CaptureMode::Client};
    win::Capture capture;
    // kModes is indexed by the source's integer value, so it follows the enum's order Desktop,
    // Window, Client.
    capture.Mode = kModes[static_cast<int>(source)];
    capture.Picture.Image = win::CaptureScreen(source);
    CaptureTimeline::Mark("grab");
    // Without a foreground window there is nothing worth a file.
    if (!capture.Picture.Image.Empty()) SaveCapture(std::move(capture));
    if (Tmb_I().Count() > 0) ShowCapturesPage();
    RestoreFromTray();
  }
  UpdateCommandStates();
  win::ProcessPendingMessages();
  CaptureTimeline::Flush("restore");
}

void TFrm_MainCap::RunInteractiveCapture(int kind) {
  if (Busy || Ready == 0) return;
  // Whether the window was on screen before: a cancelled pick started from the tray leaves it in
  // the tray.
  const bool wasShown = !InTray;
  bool grabFailed = false;
  std::optional<win::Capture> capture;
  {
    FlagScope busy(Busy);
    MinimizeToTray();
    WaitPumping(300);
    try {
      capture = ShowCapNewSel(kind, &grabFailed);
    } catch (const std::exception&) {
      win::TraceDroppedError(__func__);
      capture.reset();
    }
    if (capture) {
      SaveCapture(std::move(*capture));
      if (Tmb_I().Count() > 0) ShowCapturesPage();
    }
    if (capture || wasShown)
      RestoreFromTray();
    else
      SetHotkeysActive(true);
  }
  win::ProcessPendingMessages();
  UpdateCommandStates();
  if (!capture) {
    win::PlayToolSound(kSoundTick);
    // A pick the screen would not give is no cancel: always say so.
    if (grabFailed)
      ShowNotice(*this, LoadResString(IDS_OBJECT_NOT_GRABBED));
    else if (Settings.MessageOnCancel)
      ShowNotice(*this,
                 LoadResString(IDS_CAPTURE_CANCELLED),
                 2);
  }
}

void TFrm_MainCap::ShowCapturesPage() {
  win::Control& pages = *Pgc_1;
  pages.SetPageVisible(Tab_Cap, true);
  pages.SetActivePage(Tab_Cap);
}

}  // namespace vexa
