// The main window: the program's only long-lived window, built in a fixed
// order of start-up steps and opened to commands 150 ms after it exists.
#pragma once
#include <string>
#include <vector>

#include <array>

#include "core/HotkeyCodes.h"
#include "core/SkinText.h"
#include "toolkit/QVStore.h"
#include "toolkit/Settings.h"
#include "win/CommandBar.h"
#include "win/Form.h"
#include "win/GlobalHotKey.h"
#include "win/ImageView.h"
#include "win/PopupMenu.h"
#include "win/ScreenCapture.h"
#include "win/ThumbStrip.h"
#include "win/TrayIcon.h"

namespace vexa {

constexpr wchar_t kAppTitle[] = L"Vexa Capture";
constexpr wchar_t kMainWindowClass[] = L"TFrm_MainCap";

class TFrm_MainCap : public win::Form {
 public:
  TFrm_MainCap();
  ~TFrm_MainCap() override;

  // The texts of its design, for the language files.
  static const win::FormTexts& Texts();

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
  // The settings the window runs on; the page's fields show them.
  AppSettings Settings;

  // Restores the window and brings it to the front (asked by a second start).
  void BringForward();
  // Shows the window out of the tray, or sends it there (tray icon click, Ctrl+Alt+K).
  void ToggleTray();
  void MinimizeToTray();
  void RestoreFromTray();
  // Registers (on) or unregisters every global hotkey; the tray menu shows
  // the capture keys only while they are on.
  void SetHotkeysActive(bool on);
  // The desktop, active-window and interior captures.
  void RunDirectCapture(win::CaptureSource source);
  // The object (kind 4) and region (kind 0) captures, on the selection screen.
  void RunInteractiveCapture(int kind);
  // The first trip to the tray showed its balloon (at most once a run).
  bool Tmr_StartHintShown() const { return Tmr_StartHint.Tag == 1; }
  // Enables the commands that apply to the captures shown.
  void UpdateCommandStates();

  // Writes a capture as the next numbered one in DestFolder, puts it at the
  // head of the history and the strip and shows it in the viewer. False,
  // with a notice and nothing changed but the viewer, when it cannot be
  // written.
  bool SaveCapture(win::Capture capture);
  // Shows a capture file in the viewer.
  void ShowCapture(const std::wstring& path);
  // The capture journal (Tools menu, tray menu, Ctrl+J); a capture chosen
  // there is shown by ShowJournalCapture.
  void Dxb_JournalClick();
  // Brings the window forward on its captures page showing `path`: selected
  // in the strip when the strip lists it, else in the viewer alone, with the
  // strip's selection cleared so no command acts on another file.
  void ShowJournalCapture(const std::wstring& path);
  // Chooses the destination folder of the captures (also Ctrl+F).
  void Nbt_DirClick();
  // The prefix check, when the prefix field loses the focus.
  void Chp_NomExit();
  // Refuses characters no file name may hold in the prefix field.
  bool PreviewKey(const MSG& msg) override;

  // The skin in force: the file of the settings, or the built-in one.
  Skin Skn_Main;

  // The captures viewer and thumbnail strip of the captures page.
  win::ImageView& Img_I() const;
  win::ThumbStrip& Tmb_I() const;
  // The captures page's command bar and the commands of its menus.
  win::CommandBar& Bar_Cap() const;
  win::MenuItem& Command(const std::wstring& name) const;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  const wchar_t* WindowClassName() const override { return kMainWindowClass; }

 private:
  void FormCreate();
  void LoadLocales();
  void RunInstallHandOver();
  // The skin named in the settings, or the built-in one (MainCap_Skin.cpp).
  void LoadSkin();
  // The window's own colours from the skin's window colour.
  void Skn_MainAfterSkinForm();
  void PrepareViews();
  void LoadCaptureSettings();
  void PrepareConfigPage();
  // The capture keys of a settings file lost to a crash, from the newest
  // capture of the history; false when there is none to go by.
  bool RebuildCaptureSettings();
  // Work files crashed runs left in the folders the program writes to.
  void ClearLeftovers();
  void LoadHistory();
  // Writes History to its file; a failure is told once a run.
  void SaveHistory();
  std::wstring HistoryFile() const;
  void ShowImageSize();
  // The texts of kCodeTexts on the bar, the menus and the tray, in the
  // language in force.
  void ApplyCodeTexts();
  void OnLanguageChanged() override;
  // Shows a capture's picture in the viewer, fitted; the picture moves there.
  void ShowTaken(win::Capture& capture);
  void Tmb_IImageSelect(int index);

  // The captures page (MainCap_Browser.cpp).
  void BuildCommandBar();
  void PrepareBrowserEvents();
  bool CapturesShown() const;
  bool HasSelectedCapture() const;
  void ClearFocus();
  bool WriteBackCurrent(const img::Bytes* bytes = nullptr);
  bool FormKeyDown(WPARAM key);
  void FormResize();
  void FocusUnderMouse(const win::Window& control);
  void ShowPageMenu(LPARAM screenPoint);
  static std::wstring DesktopShortcutFile();
  void dxBarSubItem1Popup();
  void Dxb_RakClick();
  void Nbt_SaveClick();
  void Nbt_ToClipClick();
  void Nbt_BestClick(bool fromMenu);
  void Nbt_DeleteClick();
  void Nbt_CropClick();
  void Nbt_UndoClick();
  void OpenInEditor(const std::wstring& program);

  // A capture hotkey with its editor, settings key and default.
  struct HotkeySlot {
    win::GlobalHotKey* component;
    win::Control* editor;
    const SettingDef* key;
    ShortcutCode defaultKey;
  };
  std::array<HotkeySlot, 5> CaptureHotkeys();
  void LoadHotkeys();
  void ShowHotkeyTexts(bool on);
  ShortcutCode EditorValue(const win::Control& editor) const;
  void Chk_Enter();
  void Chk_Exit(const HotkeySlot& slot);
  void Tmr_MoucheTimer();
  void ShowCapturesPage();
  void CreateTray();
  void Tray_MainMinimizeApp();
  void Tray_MainRestoreApp();
  void TrackCloseCorner();
  void FormClose();
  bool OnCloseQuery() override;
  void Tmr_InitTimer();
  // The language (MainCap_Language.cpp).
  void ChooseStartLanguage();
  void Chp_FrenchClick();
  void Chp_ENGClick();
  void SwitchLanguage(win::Control& box, win::Control& other, const std::wstring& code);
  void Tmr_StartHintTimer();
  void Nbt_MiniClick();
  void Nbt_KitClick();

  bool SettingsRebuilt = false;
  bool HistoryFailureTold = false;
  win::Timer Tmr_Init;
  win::Timer Tmr_StartHint;
  win::Timer Tmr_Mouche;  // the delay countdown, once a second
  win::Timer Timer1;      // to the tray 200 ms after a "Réduire" answer

  // The controls the code reaches, bound once the design is built.
  win::Control *Chp_French = nullptr, *Chp_ENG = nullptr, *Pan_Conf = nullptr;
  win::Control *Chk_D = nullptr, *Chk_I = nullptr, *Chk_O = nullptr, *Chk_R = nullptr, *Chk_W = nullptr,
               *Chp_Casse = nullptr, *Chp_Clip = nullptr, *Chp_Delai = nullptr, *Chp_Dossier = nullptr,
               *Chp_Ext = nullptr, *Chp_MessCancel = nullptr, *Chp_Mini = nullptr, *Chp_Nom = nullptr,
               *Lab_Autres = nullptr, *Lab_CasTit = nullptr, *Lab_NomImg = nullptr, *Lab_NoteHK = nullptr,
               *Lab_Raccourcis = nullptr, *Lab_TitD = nullptr, *Lab_TitI = nullptr, *Lab_TitO = nullptr,
               *Lab_TitR = nullptr, *Lab_TitW = nullptr, *Lab_size = nullptr, *Nbt_C = nullptr, *Nbt_Dir = nullptr,
               *Nbt_Kit = nullptr, *Nbt_Mini = nullptr, *Nbt_U = nullptr, *Pgc_1 = nullptr, *Stb_1 = nullptr,
               *Tab_Cap = nullptr, *Tab_Conf = nullptr;
  win::ImageView* view_ = nullptr;
  win::ThumbStrip* strip_ = nullptr;
  win::CommandBar* bar_ = nullptr;

 public:
  win::TrayIcon Tray_Main;
  win::PopupMenu Pop_Restore;
  // The program's number format, whatever the regional settings: "." and
  // the no-break space. Loaded when the window is created.
  TDateTimeStorage DateTimeStorage1;
  TCurrencyStorage Locales;
  win::GlobalHotKey HK_D, HK_W, HK_I, HK_O, HK_R, HK_Show;
};

// The skin of the window's design, in force without a usable skin file.
Skin BuiltInSkin();

// The message a second start posts to the running instance.
UINT ActivateInstanceMessage();

}  // namespace vexa
