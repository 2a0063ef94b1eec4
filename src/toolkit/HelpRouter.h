// The program's help: the compiled HTML help file of the language in force,
// opened through the HTML Help control loaded at run time, and the context
// help of every form (F1, the title bar's help button, "Qu'est-ce que
// c'est ?" on a right click). Help is never required: without the file or
// the control, a request does nothing.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace vexa {

// The topic numbers the help files map (their [MAP] sections).
namespace help {
constexpr int MainWindow = 90000;  // the main window and the selection screen
constexpr int CapturesPage = 90100;
constexpr int CommandBar = 90110;
constexpr int Strip = 1030;
constexpr int ConfigPage = 90200;
constexpr int Hotkeys = 90210;
constexpr int Settings = 90220;
constexpr int Destination = 90230;
constexpr int Tray = 90300;
constexpr int SelectionView = 2000;
constexpr int Dashboard = 2010;
constexpr int SaveAs = 5041;
constexpr int SaveAsName = 5042;
constexpr int SaveAsSize = 5043;
constexpr int SaveAsFormats = 5044;
constexpr int SaveAsFolders = 5045;
constexpr int ExistingFile = 5050;
constexpr int PrefixList = 5060;
constexpr int FolderChooser = 1000;
constexpr int FolderHistory = 1010;
constexpr int NewFolder = 1020;
constexpr int MessageDialog = 1040;
}  // namespace help

// The file the help opens, in HelpFolder.
constexpr wchar_t kHelpFileName[] = L"VexaCap.chm";

// Copies the help file of a language ("NTV": "Vexa.chm"; "ENG": "VexaENG.chm",
// or "Vexa.chm" without it) over "VexaCap.chm", then takes "VexaCap.chm" as
// the help file when it exists. Errors are ignored.
void SelectHelpLanguage(const std::wstring& languageCode);
// HelpFolder + "VexaCap.chm" when that file was there at the last
// SelectHelpLanguage, otherwise empty (help shows nothing).
std::wstring HelpFile();

// Makes the router the forms' context-help handler (none before).
void StartHelpRouter();
void StopHelpRouter();

// The topic of a control: its own, else its nearest container's, else its
// window's (the window's context help id); 0 when none of them has one.
int TopicOfControl(HWND control);
// A control's own topic, or one of its containers', 0 without.
int OwnTopicOfControl(HWND control);

// Opens the help window on a topic, or shows a topic's pop-up text (from
// "CSHelp.txt" in the help file) at a screen point. False when nothing
// could be asked: no help file, no topic, no HTML Help control.
bool ShowHelpTopic(HWND caller, int topic);
bool ShowHelpPopup(HWND caller, int topic, POINT at);
// Closes every help window the program opened.
void CloseHelpWindows();

// What a request asks of HTML Help. Tests replace the control with a
// recorder; the returned window stands for what HtmlHelpW returns.
struct HelpCall {
  HWND caller;
  std::wstring file;  // with its window type or internal file, as HtmlHelpW takes it
  UINT command;       // HH_HELP_CONTEXT, HH_DISPLAY_TEXT_POPUP or HH_CLOSE_ALL
  int topic;
  POINT at;
};
void SetHtmlHelpSeam(std::function<HWND(const HelpCall&)> seam);
// The library HtmlHelpW is loaded from ("hhctrl.ocx"); tests name a missing one.
void SetHtmlHelpLibrary(const std::wstring& name);

}  // namespace vexa
