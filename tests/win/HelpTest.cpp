// The program's help: which file and topic F1, WM_HELP and "Qu'est-ce que
// c'est ?" ask for, through a recorder in place of HTML Help; and one real
// HtmlHelpW call on a compiled help file.
#include <htmlhelp.h>

#include "AppTestUtil.h"
#include "browser/SoveImage_Frm.h"
#include "core/TextTools.h"
#include "toolkit/HelpRouter.h"

namespace vexa {
namespace {

// Every help request of a test, instead of HTML Help.
class HelpRecorder {
 public:
  // Installs the seam for the recorder's lifetime and copies each request into calls. It returns a
  // non-null window handle, as HtmlHelpW does when it opens a window. The lambda captures this, so
  // a request must not arrive after the recorder is gone.
  HelpRecorder() {
    SetHtmlHelpSeam([this](const HelpCall& call) {
      calls.push_back(call);
      return reinterpret_cast<HWND>(1);
    });
  }
  // Clears the seam again so that later tests go back through the library path.
  ~HelpRecorder() { SetHtmlHelpSeam(nullptr); }
  std::vector<HelpCall> calls;
};

// A help file the router can find, in the program folder's Help\.
void PutHelpFiles(std::initializer_list<const wchar_t*> names) {
  ForceFolders(HelpFolder);
  for (const wchar_t* name : names) ASSERT_TRUE(test::WriteBytes(HelpFolder + name, ToUtf8(name)));
}

void ClearHelpFolder() { test::RemoveTree(FolderNoSlash(HelpFolder)); }

// Posts both key messages and then pumps the queue, so F1 arrives the way a keyboard sends it.
// lParam 1 means a repeat count of one. 0xC0000001 also sets the previous-state and transition
// bits that a key release carries.
void PressF1On(HWND control) {
  ::SetFocus(control);
  ::PostMessageW(control, WM_KEYDOWN, VK_F1, 1);
  ::PostMessageW(control, WM_KEYUP, VK_F1, 0xC0000001);
  win::ProcessPendingMessages();
}

class Help : public ::testing::Test {
 protected:
  // Resets the main window state and the folders before HelpFolder is used. It then leaves only
  // Vexa.chm, so every test starts with the French help alone.
  void SetUp() override {
    test::MainWindow::Clean();
    InitAppFolders(L"");
    ClearHelpFolder();
    PutHelpFiles({L"Vexa.chm"});
  }
  void TearDown() override { ClearHelpFolder(); }
};

TEST_F(Help, F1AsksForTheTopicOfTheFocusedControlOrOfTheWindow) {
  HelpRecorder recorder;
  test::MainWindow w;
  TFrm_MainCap& f = w.form;
  // Uses HTML Help's file>window form, which names the file and then the window called main.
  const std::wstring file = HelpFolder + L"VexaCap.chm>main";
  const struct {
    const wchar_t* control;  // nullptr: the window itself has the focus
    int topic;
  } cases[] = {
      {L"Chp_Nom", help::Settings},    {L"Chp_Clip", help::Settings}, {L"Chk_D", help::Hotkeys},
      {L"Nbt_Dir", help::Destination}, {L"Nbt_Kit", help::Tray},      {nullptr, help::MainWindow},
  };
  // Clears the recorder for each case, so a count of exactly one shows that one F1 makes one
  // request.
  for (const auto& c : cases) {
    recorder.calls.clear();
    PressF1On(c.control ? f[c.control].Hwnd() : f.Hwnd());
    ASSERT_EQ(recorder.calls.size(), 1u) << (c.control ? c.control : L"window");
    EXPECT_EQ(recorder.calls[0].file, file);
    EXPECT_EQ(recorder.calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
    EXPECT_EQ(recorder.calls[0].topic, c.topic) << (c.control ? c.control : L"window");
  }
  // A WM_HELP as the system sends it asks the same.
  recorder.calls.clear();
  // This is a window-type HELPINFO with control id 0 and the handle of Chk_R. It is sent to the
  // form rather than to the control, so the topic must come from hItemHandle.
  HELPINFO info{sizeof info, HELPINFO_WINDOW, 0, f[L"Chk_R"].Hwnd(), 0, {10, 10}};
  ::SendMessageW(f.Hwnd(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].topic, help::Hotkeys);
}

TEST_F(Help, TheStartCopiesTheFrenchHelpOverTheFileTheHelpOpens) {
  test::MainWindow w;
  // The file's content is "Vexa.chm", which shows that the start copied the French file.
  EXPECT_EQ(test::ReadBytes(HelpFolder + kHelpFileName), "Vexa.chm");
  EXPECT_EQ(HelpFile(), HelpFolder + kHelpFileName);
}

TEST_F(Help, EachLanguageCopiesItsFileAndEnglishFallsBackOnTheFrenchOne) {
  const struct {
    std::initializer_list<const wchar_t*> present;
    const wchar_t* code;
    const char* opened;  // nullptr: no help file
  } cases[] = {
      {{L"Vexa.chm", L"VexaENG.chm"}, L"NTV", "Vexa.chm"},
      {{L"Vexa.chm", L"VexaENG.chm"}, L"ENG", "VexaENG.chm"},
      {{L"Vexa.chm"}, L"ENG", "Vexa.chm"},
      {{}, L"NTV", nullptr},
  };
  for (const auto& c : cases) {
    // Empties the folder for each case, so a copy left by an earlier case cannot satisfy a later
    // one.
    ClearHelpFolder();
    PutHelpFiles(c.present);
    SelectHelpLanguage(c.code);
    if (!c.opened) {
      EXPECT_TRUE(HelpFile().empty());
      EXPECT_FALSE(FileExists(HelpFolder + kHelpFileName));
      continue;
    }
    EXPECT_EQ(test::ReadBytes(HelpFolder + kHelpFileName), c.opened) << c.code;
  }
}

TEST_F(Help, WhatsThisOnARightClickShowsTheControlsPopUp) {
  HelpRecorder recorder;
  test::MainWindow w;
  TFrm_MainCap& f = w.form;
  const HWND box = f[L"Chp_Delai"].Hwnd();
  RECT r{};
  ::GetWindowRect(box, &r);
  // Takes the centre of the box in screen coordinates, which is what WM_CONTEXTMENU carries in
  // lParam.
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Answers the menu with Down and then Return. The expected popup shows that this picks the
  // "what's this" entry.
  test::MenuDriver driver(
      {[](HWND, HMENU) { test::TapKeys({VK_DOWN}); }, [](HWND, HMENU) { test::TapKeys({VK_RETURN}); }});
  ::SendMessageW(f.Hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), MAKELPARAM(at.x, at.y));
  win::ProcessPendingMessages();
  EXPECT_TRUE(driver.SawMenu());
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].command, static_cast<UINT>(HH_DISPLAY_TEXT_POPUP));
  // The popup text is read from CSHelp.txt inside the compiled file, addressed with the ::/ form.
  EXPECT_EQ(recorder.calls[0].file, HelpFolder + L"VexaCap.chm::/CSHelp.txt");
  EXPECT_EQ(recorder.calls[0].topic, help::Settings);
}

TEST_F(Help, WithoutAHelpFileOrHtmlHelpNothingIsAsked) {
  {
    HelpRecorder recorder;
    ClearHelpFolder();
    test::MainWindow w;
    EXPECT_TRUE(HelpFile().empty());
    PressF1On(w.form[L"Chp_Nom"].Hwnd());
    // No "what's this" either: there is nothing to show.
    const HWND box = w.form[L"Chp_Clip"].Hwnd();
    // A return of 0 means the form showed no menu when there is no help file.
    EXPECT_EQ(::SendMessageW(w.form.Hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box), MAKELPARAM(5, 5)), 0);
    EXPECT_TRUE(recorder.calls.empty());
  }
  // The file is there but the HTML Help control is not.
  SetHtmlHelpLibrary(L"no-such-hhctrl.ocx");
  PutHelpFiles({L"Vexa.chm"});
  test::MainWindow w;
  EXPECT_FALSE(HelpFile().empty());
  EXPECT_FALSE(ShowHelpTopic(w.form.Hwnd(), help::MainWindow));
  PressF1On(w.form[L"Chp_Nom"].Hwnd());
  EXPECT_TRUE(::IsWindow(w.form.Hwnd()));
  SetHtmlHelpLibrary(L"hhctrl.ocx");
}

TEST_F(Help, F1InTheSaveAsDialogAsksForItsTopics) {
  HelpRecorder recorder;
  test::MainWindow w;
  // Writes a capture into the destination folder so that the save dialog has a picture to work on.
  const std::wstring capture = w.form.DestFolder + L"Help_00001.png";
  test::WritePicture(capture);
  std::vector<std::pair<const wchar_t*, int>> asked;
  // Runs once the modal dialog is up and records -1 for any control that did not give exactly one
  // request. It ends by cancelling, which lets ShowSoveImage return.
  win::SetModalShownHook([&](win::Form& dialog) {
    for (const wchar_t* name : {L"Chp_Nom", L"Chp_Lrg", L"Dir_T", L"Nbt_Cancel"}) {
      recorder.calls.clear();
      PressF1On(dialog[name].Hwnd());
      asked.emplace_back(name, recorder.calls.size() == 1 ? recorder.calls[0].topic : -1);
    }
    dialog.SetModalResult(win::mrCancel);
  });
  std::wstring written;
  ShowSoveImage(w.form, capture, FolderOf(capture), L"", true, written);
  win::SetModalShownHook(nullptr);
  const std::vector<std::pair<const wchar_t*, int>> expected{{L"Chp_Nom", help::SaveAsName},
                                                             {L"Chp_Lrg", help::SaveAsSize},
                                                             {L"Dir_T", help::SaveAsFolders},
                                                             {L"Nbt_Cancel", help::SaveAs}};
  ASSERT_EQ(asked.size(), expected.size());
  for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].second, expected[i].second) << expected[i].first;
}

// The help file the build made, beside the program as a user unpacks it.
TEST_F(Help, HtmlHelpOpensItsWindowOnARealHelpFile) {
  // Builds a path relative to the test program's folder. The assertion fails the test, rather than
  // skipping it, when the build has made no help file.
  const std::wstring built = test::ProgramFolder() + L"..\\..\\out\\Help\\Vexa.chm";
  ASSERT_TRUE(FileExists(built));
  ClearHelpFolder();
  ForceFolders(HelpFolder);
  ASSERT_TRUE(::CopyFileW(built.c_str(), (HelpFolder + L"Vexa.chm").c_str(), FALSE));
  test::MainWindow w;
  // Makes a real HtmlHelpW call. The windows are then closed and messages pumped, so no help
  // window outlives the test.
  ASSERT_TRUE(ShowHelpTopic(w.form.Hwnd(), help::SaveAs));
  CloseHelpWindows();
  win::ProcessPendingMessages();
}

}  // namespace
}  // namespace vexa
