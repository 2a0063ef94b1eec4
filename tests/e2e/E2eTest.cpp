// Starts the real VexaCap.exe from fresh folders and drives it from outside.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "imaging/ImageFiles.h"
#include "win/ScreenCapture.h"

namespace {

using vexa::test::Exists;
using vexa::test::ScratchFolder;
using vexa::test::WaitUntil;

std::wstring g_exe;  // the built program, given on the command line

struct WindowSearch {
  DWORD pid;
  std::wstring cls, text;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  wchar_t cls[64], text[64];
  DWORD owner = 0;
  ::GetWindowThreadProcessId(h, &owner);
  ::GetClassNameW(h, cls, 64);
  ::GetWindowTextW(h, text, 64);
  if ((!s->pid || owner == s->pid) && ::lstrcmpiW(cls, s->cls.c_str()) == 0 && s->text == text) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

HWND FindMainWindow(DWORD pid) {
  WindowSearch s{pid, L"TFrm_MainCap", L"Vexa Capture", nullptr};
  ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FindButton(HWND parent, const std::wstring& text) {
  WindowSearch s{0, L"Button", text, nullptr};
  ::EnumChildWindows(parent, &MatchWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

int CountProcesses(const wchar_t* name) {
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  int n = 0;
  for (BOOL ok = ::Process32FirstW(snap, &pe); ok; ok = ::Process32NextW(snap, &pe))
    if (::lstrcmpiW(pe.szExeFile, name) == 0) ++n;
  ::CloseHandle(snap);
  return n;
}

// One run of the program from its own folder; ended when the test ends.
class Instance {
 public:
  explicit Instance(const std::wstring& folder, const wchar_t* environment = nullptr) {
    const std::wstring exe = folder + L"VexaCap.exe";
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started_ = ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE,
                                environment ? CREATE_UNICODE_ENVIRONMENT : 0,
                                const_cast<wchar_t*>(environment), folder.c_str(), &si, &pi_) != 0;
  }
  ~Instance() {
    if (!started_) return;
    if (::WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(pi_.hProcess, 99);
      ::WaitForSingleObject(pi_.hProcess, 5000);
    }
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
  }
  bool Started() const { return started_; }
  // The main window once it is shown, that is once its start-up steps ran.
  HWND WaitWindow(int timeoutMs = 15000) {
    HWND h = nullptr;
    WaitUntil([&] { return (h = FindMainWindow(pi_.dwProcessId)) != nullptr && ::IsWindowVisible(h); }, timeoutMs);
    return h && ::IsWindowVisible(h) ? h : nullptr;
  }
  // The exit code, or -1 while it still runs after the wait.
  int WaitExit(int timeoutMs) {
    if (::WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

// A folder holding a copy of the program, as a user unpacks it.
std::wstring Unpack(const ScratchFolder& scratch, const std::wstring& sub = L"App") {
  const std::wstring folder = scratch / (sub + L"\\");
  ::CreateDirectoryW(folder.c_str(), nullptr);
  EXPECT_TRUE(::CopyFileW(g_exe.c_str(), (folder + L"VexaCap.exe").c_str(), FALSE)) << g_exe;
  return folder;
}

void QuitWithButton(HWND main) {
  HWND quit = FindButton(main, L"Quitter");
  ASSERT_NE(quit, nullptr);
  // Commands are refused until the window has been open 150 ms.
  WaitUntil([] { return false; }, 400);
  ::PostMessageW(quit, BM_CLICK, 0, 0);
}

TEST(Startup, FirstStartLaysOutItsFoldersAndQuits) {
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  Instance run(app);
  ASSERT_TRUE(run.Started());
  HWND main = run.WaitWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(Exists(app + L"Datas"));
  EXPECT_TRUE(Exists(app + L"Datas\\ImgNotFound.Jpg"));
  EXPECT_TRUE(Exists(app + L"Captures"));
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  EXPECT_TRUE(Exists(std::wstring(temp) + L"_TMP"));

  RECT wr;
  ::GetWindowRect(main, &wr);
  EXPECT_EQ(wr.right - wr.left, 776);
  EXPECT_EQ(wr.bottom - wr.top, 509);
  EXPECT_NE(FindButton(main, L"R\u00E9duire"), nullptr);

  QuitWithButton(main);
  EXPECT_EQ(run.WaitExit(10000), 0);
}

TEST(Startup, SecondStartBringsTheFirstForwardAndEnds) {
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  Instance first(app);
  HWND main = first.WaitWindow();
  ASSERT_NE(main, nullptr);

  for (int how : {SW_MINIMIZE, SW_HIDE}) {  // minimised, or hidden as in the tray
    ::ShowWindow(main, how);
    ASSERT_TRUE(WaitUntil([&] { return how == SW_HIDE ? !::IsWindowVisible(main) : ::IsIconic(main) != 0; }, 3000));
    Instance second(app);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitExit(15000), 0);
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 5000)) << how;
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == main; }, 5000)) << how;
    EXPECT_EQ(CountProcesses(L"VexaCap.exe"), 1);
  }
  QuitWithButton(main);
  EXPECT_EQ(first.WaitExit(10000), 0);
}

TEST(Startup, BadSettingsAndFoldersStillStart) {
  ScratchFolder scratch(L"e2e");
  struct Case {
    const wchar_t* name;
    std::string ini;
    bool readOnly;
  } cases[] = {
      {L"Damaged", std::string("\xFF\x00[GENERAL\r\nMAINLANG\r\n=\x01\x02", 22), false},
      {L"ReadOnly", "[GENERAL]\r\nMAINLANG=NTV\r\n", true},
      {L"Capt \u0141\u00F3d\u017A \u65E5\u672C", "", false},  // a folder outside the ANSI code page
  };
  for (const auto& c : cases) {
    const std::wstring app = Unpack(scratch, c.name);
    if (!c.ini.empty()) {
      ASSERT_TRUE(vexa::test::WriteBytes(app + L"Vexa.Ini", c.ini));
      if (c.readOnly) ::SetFileAttributesW((app + L"Vexa.Ini").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    Instance run(app);
    HWND main = run.WaitWindow();
    ASSERT_NE(main, nullptr) << c.name;
    EXPECT_TRUE(Exists(app + L"Datas")) << c.name;
    EXPECT_TRUE(Exists(app + L"Captures")) << c.name;
    QuitWithButton(main);
    EXPECT_EQ(run.WaitExit(10000), 0) << c.name;
    if (c.readOnly) {
      // Windows refuses the first start's hotkey writes; Wine, running as
      // root here, lets them through. Either way what was there stays.
      EXPECT_NE(vexa::test::ReadBytes(app + L"Vexa.Ini").find("MAINLANG=NTV"), std::string::npos);
      ::SetFileAttributesW((app + L"Vexa.Ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
}

TEST(Startup, MissingTemporaryFolderUsesTheApplicationFolder) {
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  // This environment with TMP and TEMP pointing nowhere.
  std::wstring env;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring var = p;
    if (_wcsnicmp(p, L"TMP=", 4) == 0 || _wcsnicmp(p, L"TEMP=", 5) == 0) continue;
    env += var + L'\0';
  }
  ::FreeEnvironmentStringsW(block);
  env += L"TMP=C:\\no\\such\\temp";
  env += L'\0';
  env += L"TEMP=C:\\no\\such\\temp";
  env += L'\0';
  Instance run(app, env.c_str());
  HWND main = run.WaitWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(Exists(app + L"_TMP"));
  QuitWithButton(main);
  EXPECT_EQ(run.WaitExit(10000), 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Used by the run script: wait until a main window is shown.
  if (argc == 2 && std::wstring(argv[1]) == L"--wait-main-window") {
    return WaitUntil([] {
             HWND h = ::FindWindowW(L"TFrm_MainCap", L"Vexa Capture");
             return h && ::IsWindowVisible(h);
           }, 60000)
               ? 0
               : 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: e2e_tests [gtest options] PATH-TO-VexaCap.exe\n");
    return 2;
  }
  g_exe = vexa::test::WinPathOf(argv[1]);
  return RUN_ALL_TESTS();
}

namespace {
// Ctrl+Alt+key pressed for real, as global hotkeys need.
void PressCtrlAlt(WORD key) {
  INPUT in[6]{};
  const WORD keys[3] = {VK_CONTROL, VK_MENU, key};
  for (int i = 0; i < 3; ++i) {
    in[i].type = in[5 - i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = in[5 - i].ki.wVk = keys[i];
    in[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ::SendInput(6, in, sizeof(INPUT));
}
}  // namespace

TEST(Capture, HotkeysCaptureAndShowHideWhileAnotherWindowIsActive) {
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  Instance run(app);
  HWND main = run.WaitWindow();
  ASSERT_NE(main, nullptr);
  WaitUntil([] { return false; }, 400);  // open to commands after 150 ms
  // Ctrl+Alt+K hides the window to the tray and shows it again.
  PressCtrlAlt('K');
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 3000));
  PressCtrlAlt('K');
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 3000));
  // Ctrl+Alt+D writes the first capture and brings the window back.
  PressCtrlAlt('D');
  EXPECT_TRUE(WaitUntil([&] { return Exists(app + L"Captures\\CAPTURE_00001.Jpg"); }, 5000));
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 3000));
  EXPECT_TRUE(Exists(app + L"Datas\\HistoCap.txt"));
  QuitWithButton(main);
  EXPECT_EQ(run.WaitExit(10000), 0);
}

TEST(Capture, StartingInTheTrayShowsOnlyTheIcon) {
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  ASSERT_TRUE(vexa::test::WriteBytes(app + L"Vexa.Ini", "[CAPTURE]\r\nMINIMIZE=1\r\n"));
  Instance run(app);
  // The window exists but stays hidden until Ctrl+Alt+K.
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FindMainWindow(0)) != nullptr; }, 15000));
  WaitUntil([] { return false; }, 600);
  EXPECT_FALSE(::IsWindowVisible(main));
  PressCtrlAlt('K');
  EXPECT_TRUE(WaitUntil([&] { return ::IsWindowVisible(main) != FALSE; }, 3000));
  QuitWithButton(main);
  EXPECT_EQ(run.WaitExit(10000), 0);
}

namespace {
// Another program's window, started beside the tests and ended with the test.
class PickTarget {
 public:
  PickTarget(int x, int y) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = self;
    exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"pick_target.exe";
    std::wstring cmd = L"\"" + exe + L"\" " + std::to_wstring(x) + L" " + std::to_wstring(y);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
    WindowSearch s{pi_.dwProcessId, L"VexaPickTarget", L"Cible du test", nullptr};
    WaitUntil([&] {
      ::EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&s));
      return s.found && ::IsWindowVisible(s.found);
    }, 10000);
    hwnd = s.found;
    child = hwnd ? ::FindWindowExW(hwnd, nullptr, L"VexaPickChild", nullptr) : nullptr;
  }
  ~PickTarget() {
    if (!pi_.hProcess) return;
    ::TerminateProcess(pi_.hProcess, 0);
    ::WaitForSingleObject(pi_.hProcess, 5000);
    ::CloseHandle(pi_.hThread);
    ::CloseHandle(pi_.hProcess);
  }
  HWND hwnd = nullptr, child = nullptr;

 private:
  PROCESS_INFORMATION pi_{};
};

// The program's full-screen selection screen, once shown.
HWND WaitSelectionScreen(int timeoutMs) {
  HWND found = nullptr;
  WaitUntil([&] {
    HWND fg = ::GetForegroundWindow();
    RECT r{};
    if (fg && ::GetWindowRect(fg, &r) && r.right - r.left == ::GetSystemMetrics(SM_CXSCREEN) &&
        r.bottom - r.top == ::GetSystemMetrics(SM_CYSCREEN))
      found = fg;
    return found != nullptr;
  }, timeoutMs);
  return found;
}

vexa::img::Image ReadPicture(const std::wstring& path) {
  const std::string data = vexa::test::ReadBytes(path);
  return vexa::img::ReadImageData(
      vexa::img::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}
}  // namespace

TEST(Capture, ObjectPickInAnotherProgramIsItsOnScreenRectangle) {
  // The target sits under the selection screen's dashboard, so a picture
  // taken before the desktop repaints would show it.
  PickTarget target(200, 60);
  ASSERT_NE(target.hwnd, nullptr);
  ASSERT_NE(target.child, nullptr);
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  // PNG, so the pictures compare pixel for pixel; started in the tray.
  ASSERT_TRUE(vexa::test::WriteBytes(app + L"Vexa.Ini", "[CAPTURE]\r\nMINIMIZE=1\r\nFORMAT=2\r\n"));
  Instance run(app);
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (main = FindMainWindow(0)) != nullptr; }, 15000));
  WaitUntil([] { return false; }, 600);

  RECT frame, child, client;
  ::GetWindowRect(target.hwnd, &frame);
  ::GetWindowRect(target.child, &child);
  ::GetClientRect(target.hwnd, &client);
  ::MapWindowPoints(target.hwnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
  const struct {
    const char* what;
    POINT at;
    RECT expected;
  } cases[] = {
      {"child control", {(child.left + child.right) / 2, (child.top + child.bottom) / 2}, child},
      {"title bar", {(frame.left + frame.right) / 2, frame.top + (client.top - frame.top) / 2}, frame},
      {"client area", {client.left + 20, client.bottom - 20}, frame},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The program's window goes back to the tray; the target is the active window.
    if (::IsWindowVisible(main)) {
      PressCtrlAlt('K');
      ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(main); }, 3000));
    }
    ::SetForegroundWindow(target.hwnd);
    WaitUntil([] { return false; }, 400);
    const vexa::img::Image expected = vexa::win::CaptureScreenArea(c.expected);
    PressCtrlAlt('O');
    ASSERT_NE(WaitSelectionScreen(5000), nullptr);
    WaitUntil([] { return false; }, 400);  // its first-show actions
    ASSERT_TRUE(vexa::test::MoveCursorTo(c.at));
    vexa::test::ClickAt(c.at);
    const std::wstring file = app + L"Captures\\CAPTURE_0000" + std::to_wstring(++index) + L".Png";
    ASSERT_TRUE(WaitUntil([&] { return Exists(file); }, 5000));
    WaitUntil([] { return false; }, 300);
    const vexa::img::Image got = ReadPicture(file);
    ASSERT_EQ(got.Width(), c.expected.right - c.expected.left);
    ASSERT_EQ(got.Height(), c.expected.bottom - c.expected.top);
    EXPECT_TRUE(got == expected);
  }
  QuitWithButton(main);
  EXPECT_EQ(run.WaitExit(10000), 0);
}
