/*
 * Routes context-help requests from forms to topics of a compiled HTML help file, calling the
 * HtmlHelpW entry of a library loaded on first use. StartHelpRouter registers HandleRequest with
 * the window layer. Each control is mapped to a topic by the windows' own context-help ids, then
 * by the table of control names, then by its top-level window's id. SelectHelpLanguage must run
 * first, since every display call checks HelpFile(). A seam set by SetHtmlHelpSeam replaces the
 * library for all calls, the final close included.
 */
#include "toolkit/HelpRouter.h"

#include <htmlhelp.h>

#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ResStrings.h"
#include "win/Form.h"
#include "win/PopupMenu.h"

namespace vexa {

namespace {

// Controls with a topic of their own, by the topic of their window: a
// control without one takes its nearest container's, then its window's.
struct ControlTopic {
  // window is the context-help id of the top-level window; control is a control's name as its form
  // reports it.
  int window;
  const wchar_t* control;
  int topic;
};
// Searched linearly; the first entry matching both window and name wins, so a duplicated pair
// keeps its first topic.
constexpr ControlTopic kControlTopics[] = {
    // The main window.
    {help::MainWindow, L"Tab_Cap", help::CapturesPage},
    {help::MainWindow, L"Tmb_I", help::Strip},
    {help::MainWindow, L"Bar_Cap", help::CommandBar},
    {help::MainWindow, L"Tab_Conf", help::ConfigPage},
    {help::MainWindow, L"Chk_D", help::Hotkeys},
    {help::MainWindow, L"Chk_W", help::Hotkeys},
    {help::MainWindow, L"Chk_I", help::Hotkeys},
    {help::MainWindow, L"Chk_O", help::Hotkeys},
    {help::MainWindow, L"Chk_R", help::Hotkeys},
    {help::MainWindow, L"Chp_Mini", help::Settings},
    {help::MainWindow, L"Chp_Delai", help::Settings},
    {help::MainWindow, L"Chp_Ext", help::Settings},
    {help::MainWindow, L"Chp_Clip", help::Settings},
    {help::MainWindow, L"Chp_Casse", help::Settings},
    {help::MainWindow, L"Chp_Nom", help::Settings},
    {help::MainWindow, L"Chp_MessCancel", help::Settings},
    {help::MainWindow, L"Nbt_Dir", help::Destination},
    {help::MainWindow, L"Pan_Dossier", help::Destination},
    {help::MainWindow, L"Nbt_Mini", help::Tray},
    {help::MainWindow, L"Nbt_Kit", help::Tray},
    // The selection screen carries the main window's topic.
    {help::MainWindow, L"Img_S", help::SelectionView},
    {help::MainWindow, L"Panel1", help::Dashboard},
    // The save-as dialog.
    {help::SaveAs, L"Lab_Nom", help::SaveAsName},
    {help::SaveAs, L"Chp_Nom", help::SaveAsName},
    {help::SaveAs, L"Nbt_Prefix", help::SaveAsName},
    {help::SaveAs, L"Chp_OkIndice", help::SaveAsName},
    {help::SaveAs, L"Pan_Taille", help::SaveAsSize},
    {help::SaveAs, L"Lab_Formats", help::SaveAsFormats},
    {help::SaveAs, L"Chp_Format", help::SaveAsFormats},
    {help::SaveAs, L"Pan_BMP", help::SaveAsFormats},
    {help::SaveAs, L"Pan_Pdf", help::SaveAsFormats},
    {help::SaveAs, L"Dir_T", help::SaveAsFolders},
    {help::SaveAs, L"Nbt_HistoDir", help::SaveAsFolders},
    {help::SaveAs, L"Nbt_Home", help::SaveAsFolders},
    {help::SaveAs, L"Nbt_NewDir", help::SaveAsFolders},
};

// Empty until SelectHelpLanguage finds the target file, and emptied again when a later call does
// not find it.
std::wstring& CurrentHelpFile() {
  static std::wstring file;
  return file;
}

// When set, Ask hands every call to it and the library is never loaded.
std::function<HWND(const HelpCall&)>& Seam() {
  static std::function<HWND(const HelpCall&)> seam;
  return seam;
}

using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

struct HtmlHelpControl {
  std::wstring library = L"hhctrl.ocx";
  HMODULE module = nullptr;
  HtmlHelpProc proc = nullptr;
  // tried limits loading to one attempt: a library that fails to load leaves proc null until
  // SetHtmlHelpLibrary resets the state.
  bool tried = false;
};

HtmlHelpControl& Control() {
  static HtmlHelpControl control;
  return control;
}

// Loaded once, at the first request; kept for the run, as its windows live in it.
HtmlHelpProc HtmlHelpEntry() {
  HtmlHelpControl& c = Control();
  if (!c.tried) {
    c.tried = true;
    c.module = ::LoadLibraryW(c.library.c_str());
    // A module without HtmlHelpW stays loaded with proc null, so every request then returns null.
    if (c.module)
      c.proc = reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(::GetProcAddress(c.module, "HtmlHelpW")));
  }
  return c.proc;
}

HWND Ask(const HelpCall& call) {
  if (Seam()) return Seam()(call);
  const HtmlHelpProc htmlHelp = HtmlHelpEntry();
  if (!htmlHelp) return nullptr;
  // A text popup passes an HH_POPUP by address, with the topic as its string id; -1 colours and
  // margins ask for the help control's defaults.
  if (call.command == HH_DISPLAY_TEXT_POPUP) {
    HH_POPUP popup{};
    popup.cbStruct = sizeof popup;
    popup.idString = static_cast<UINT>(call.topic);
    popup.pt = call.at;
    popup.clrForeground = popup.clrBackground = static_cast<COLORREF>(-1);
    popup.rcMargins = {-1, -1, -1, -1};
    return htmlHelp(call.caller, call.file.c_str(), call.command, reinterpret_cast<DWORD_PTR>(&popup));
  }
  // Other commands pass the topic itself as data; an empty file name goes as null, as for
  // HH_CLOSE_ALL.
  return htmlHelp(call.caller, call.file.empty() ? nullptr : call.file.c_str(), call.command,
                  static_cast<DWORD_PTR>(call.topic));
}

// The Form of the control's top-level window, or null when that window is not a Form.
win::Form* FormOf(HWND hwnd) { return dynamic_cast<win::Form*>(win::Window::FromHwnd(::GetAncestor(hwnd, GA_ROOT))); }

int TableTopic(int window, const std::wstring& control) {
  for (const ControlTopic& t : kControlTopics)
    if (t.window == window && control == t.control) return t.topic;
  // 0 means no entry, which callers treat as no topic.
  return 0;
}

bool HandleRequest(win::Form& form, const win::HelpRequest& request) {
  switch (request.ask) {
    // Topic and popup requests are reported handled even when no help file or topic exists.
    case win::HelpAsk::Topic: ShowHelpTopic(form.Hwnd(), TopicOfControl(request.control)); return true;
    case win::HelpAsk::Popup: ShowHelpPopup(form.Hwnd(), TopicOfControl(request.control), request.at); return true;
    case win::HelpAsk::Menu: {
      // Our own controls (views, strips, bars) keep their right click.
      const win::Control* c = form.ControlOf(request.control);
      // Only a plain control, with a help file loaded and a topic of its own, gets the menu; false
      // leaves the request unhandled here.
      if (!c || c->Custom() || HelpFile().empty()) return false;
      const int topic = OwnTopicOfControl(request.control);
      if (topic == 0) return false;
      win::PopupMenu menu;
      const HWND caller = form.Hwnd();
      const POINT at = request.at;
      // The menu's single item captures caller, topic and point by value.
      menu.Add(L"WhatsThis", LoadResString(IDS_WHATS_THIS), [caller, topic, at] { ShowHelpPopup(caller, topic, at); });
      menu.Popup(caller, at);
      return true;
    }
  }
  return false;
}

}  // namespace

void SelectHelpLanguage(const std::wstring& languageCode) {
  std::wstring source = HelpFolder + L"Vexa.chm";
  // ENG in any case chooses the English file when it is present; any other code, or a missing
  // English file, uses Vexa.chm.
  if (SameTextI(languageCode, L"ENG") && FileExists(HelpFolder + L"VexaENG.chm")) source = HelpFolder + L"VexaENG.chm";
  const std::wstring target = HelpFolder + kHelpFileName;
  // Copied as it is: the name the help system opens keeps its spelling,
  // whatever case the user chose for extensions. A file held open by a help
  // window stays as it was.
  if (FileExists(source)) ::CopyFileW(source.c_str(), target.c_str(), FALSE);
  // With no source file, an earlier copy already at the target still counts as found.
  HelpFileFound = FileExists(target);
  CurrentHelpFile() = HelpFileFound ? target : std::wstring();
}

std::wstring HelpFile() { return CurrentHelpFile(); }

void StartHelpRouter() { win::SetContextHelpHandler(HandleRequest); }

void StopHelpRouter() {
  // Unregistered before closing, so no new request is routed to help windows being closed.
  win::SetContextHelpHandler(nullptr);
  CloseHelpWindows();
}

int OwnTopicOfControl(HWND control) {
  if (!control) return 0;
  const HWND root = ::GetAncestor(control, GA_ROOT);
  // A context-help id set on the control or any ancestor below its top-level window wins over the
  // table.
  for (HWND h = control; h && h != root; h = ::GetParent(h))
    if (const DWORD id = ::GetWindowContextHelpId(h)) return static_cast<int>(id);
  const win::Form* form = FormOf(control);
  if (!form) return 0;
  const int window = static_cast<int>(::GetWindowContextHelpId(form->Hwnd()));
  // Otherwise the table is searched under the window's id, for the control and then each of its
  // containers in turn.
  for (const win::Control* c = form->ControlOf(control); c; c = c->Parent())
    if (const int topic = TableTopic(window, c->Name())) return topic;
  return 0;
}

int TopicOfControl(HWND control) {
  if (const int own = OwnTopicOfControl(control)) return own;
  // Last resort: the top-level window's own id; 0 when the control is null or no id is set.
  return control ? static_cast<int>(::GetWindowContextHelpId(::GetAncestor(control, GA_ROOT))) : 0;
}

bool ShowHelpTopic(HWND caller, int topic) {
  const std::wstring file = HelpFile();
  if (file.empty() || topic == 0 || !FileExists(file)) return false;
  // ">main" names the help file's window type; success means the help control returned a window.
  return Ask({caller, file + L">main", HH_HELP_CONTEXT, topic, {}}) != nullptr;
}

bool ShowHelpPopup(HWND caller, int topic, POINT at) {
  const std::wstring file = HelpFile();
  if (file.empty() || topic == 0 || !FileExists(file)) return false;
  // Reported true once the file exists, whatever the popup call returns.
  Ask({caller, file + L"::/CSHelp.txt", HH_DISPLAY_TEXT_POPUP, topic, at});
  return true;
}

void CloseHelpWindows() {
  // Nothing to close when the control was never loaded.
  if (!Seam() && !Control().module) return;
  Ask({nullptr, L"", HH_CLOSE_ALL, 0, {}});
}

void SetHtmlHelpSeam(std::function<HWND(const HelpCall&)> seam) { Seam() = std::move(seam); }

void SetHtmlHelpLibrary(const std::wstring& name) {
  HtmlHelpControl& c = Control();
  // The loaded module is freed and every field reset, so the next request loads the new library
  // with a fresh single attempt.
  if (c.module) ::FreeLibrary(c.module);
  c = HtmlHelpControl{};
  c.library = name;
}

}  // namespace vexa
