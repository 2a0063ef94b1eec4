// Starts the real VexaCap.exe from fresh folders and drives it from outside.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
  // Commands are refused until the window has been open 150 ms, which a
  // slow first start under Wine can take long to reach: click again until
  // the window goes.
  WaitUntil([] { return false; }, 400);
  for (int i = 0; i < 5 && ::IsWindow(main); ++i) {
    ::PostMessageW(quit, BM_CLICK, 0, 0);
    WaitUntil([&] { return !::IsWindow(main); }, 2000);
  }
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

namespace {
// The journal's list as the grid shows it, read from outside through its
// contents message.
class GridReader {
 public:
  GridReader() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexaE2eGridReader";
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~GridReader() { ::DestroyWindow(hwnd_); }
  // The lines of the grid, or none when it did not answer.
  std::vector<std::wstring> Lines(HWND grid) {
    text_.clear();
    ::SendMessageTimeoutW(grid, ::RegisterWindowMessageW(L"TdxDBGridQV.Contents"), reinterpret_cast<WPARAM>(hwnd_), 0,
                          SMTO_NORMAL, 5000, nullptr);
    std::vector<std::wstring> lines;
    for (size_t at = 0, end; (end = text_.find(L"\r\n", at)) != std::wstring::npos; at = end + 2)
      lines.push_back(text_.substr(at, end - at));
    return lines;
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (data->dwData == 0x56474431) text_.assign(static_cast<const wchar_t*>(data->lpData));
      return TRUE;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
  }
  static inline std::wstring text_;
  HWND hwnd_ = nullptr;
};

std::vector<std::wstring> Cells(const std::wstring& line) {
  std::vector<std::wstring> out;
  size_t at = 0;
  for (size_t tab; (tab = line.find(L'\t', at)) != std::wstring::npos; at = tab + 1) out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

// A byte count as the journal writes it: groups of three by a no-break space.
std::wstring Grouped(unsigned long long n) {
  std::wstring digits = std::to_wstring(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += L'\u00A0';
    out += digits[i];
  }
  return out;
}

unsigned long long FileBytes(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Ctrl+J with the main window in front, as a user types it.
HWND OpenJournal(HWND main, DWORD pid) {
  ::SetForegroundWindow(main);
  WaitUntil([&] { return ::GetForegroundWindow() == main; }, 2000);
  INPUT in[4]{};
  const WORD keys[2] = {VK_CONTROL, 'J'};
  for (int i = 0; i < 2; ++i) {
    in[i].type = in[3 - i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = in[3 - i].ki.wVk = keys[i];
    in[3 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ::SendInput(4, in, sizeof(INPUT));
  WindowSearch s{pid, L"", L"Journal des captures", nullptr};
  WaitUntil([&] {
    s.found = nullptr;
    for (HWND h = ::GetTopWindow(nullptr); h && !s.found; h = ::GetWindow(h, GW_HWNDNEXT)) {
      wchar_t text[64] = L"";
      DWORD owner = 0;
      ::GetWindowThreadProcessId(h, &owner);
      ::GetWindowTextW(h, text, 64);
      if (owner == pid && s.text == text && ::IsWindowVisible(h)) s.found = h;
    }
    return s.found != nullptr;
  }, 5000);
  return s.found;
}

HWND GridOf(HWND journal) {
  WindowSearch s{0, L"TdxDBGridQV", L"", nullptr};
  ::EnumChildWindows(journal, &MatchWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

DWORD PidOf(HWND h) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(h, &pid);
  return pid;
}
}  // namespace

// Three captures of three kinds: three lines under today, with their sizes
// and a count of 3; the one deleted since shows as missing; a sort chosen in
// the journal is there again after a restart.
TEST(Journal, CapturesOfTheDayWithTheirSizesAndTheMissingOneAcrossARestart) {
  // The journal's layout of earlier runs in this Wine prefix is not ours.
  const wchar_t* layoutKey = L"VexaCap\\GRILLES\\Frm_JournalCap_Dbg_Journal";
  ::RegDeleteTreeW(HKEY_CURRENT_USER, layoutKey);
  struct DropLayout {
    const wchar_t* key;
    ~DropLayout() { ::RegDeleteTreeW(HKEY_CURRENT_USER, key); }
  } dropLayout{layoutKey};
  ScratchFolder scratch(L"e2e");
  const std::wstring app = Unpack(scratch);
  const std::wstring shots = app + L"Captures\\";
  std::vector<unsigned long long> bytes;
  GridReader reader;
  {
    Instance run(app);
    HWND main = run.WaitWindow();
    ASSERT_NE(main, nullptr);
    WaitUntil([] { return false; }, 400);  // open to commands after 150 ms
    const WORD keys[] = {'D', 'W', 'I'};   // the desktop, the active window, its inside
    for (int i = 0; i < 3; ++i) {
      const std::wstring file = shots + L"CAPTURE_0000" + std::to_wstring(i + 1) + L".Jpg";
      ::SetForegroundWindow(main);
      PressCtrlAlt(keys[i]);
      ASSERT_TRUE(WaitUntil([&] { return Exists(file) && FileBytes(file) > 0; }, 5000)) << i;
      WaitUntil([] { return false; }, 300);
      bytes.push_back(FileBytes(file));
    }
    ASSERT_TRUE(::DeleteFileW((shots + L"CAPTURE_00002.Jpg").c_str()));

    HWND journal = OpenJournal(main, PidOf(main));
    ASSERT_NE(journal, nullptr);
    HWND grid = GridOf(journal);
    ASSERT_NE(grid, nullptr);
    const std::vector<std::wstring> lines = reader.Lines(grid);
    ASSERT_GE(lines.size(), 7u);
    // Headers, today's group line, its three captures newest first, its footer, the list's footer.
    const std::vector<std::wstring> headers = Cells(lines[0]);
    auto column = [&](const std::wstring& caption) {
      for (size_t i = 0; i < headers.size(); ++i)
        if (headers[i].rfind(caption, 0) == 0) return static_cast<int>(i);
      return -1;
    };
    const int state = column(L"\u00C9tat"), kind = column(L"Genre"), file = column(L"Fichier"),
              size = column(L"Octets");
    ASSERT_GE(std::min({state, kind, file, size}), 0) << lines[0];
    EXPECT_EQ(lines[1].rfind(L"Jour : ", 0), 0u) << lines[1];
    EXPECT_EQ(lines.size(), 7u);
    const wchar_t* kinds[] = {L"Bureau", L"Fen\u00EAtre", L"Int\u00E9rieur"};
    for (int i = 0; i < 3; ++i) {
      const std::vector<std::wstring> row = Cells(lines[static_cast<size_t>(4 - i)]);
      ASSERT_GT(row.size(), static_cast<size_t>(size)) << lines[static_cast<size_t>(4 - i)];
      EXPECT_EQ(row[static_cast<size_t>(file)], L"CAPTURE_0000" + std::to_wstring(i + 1) + L".Jpg");
      EXPECT_EQ(row[static_cast<size_t>(kind)], kinds[i]);
      EXPECT_EQ(row[static_cast<size_t>(size)], Grouped(bytes[static_cast<size_t>(i)]));
      EXPECT_EQ(row[static_cast<size_t>(state)], i == 1 ? L"Absent" : L"Pr\u00E9sent");
    }
    for (size_t footer : {5u, 6u}) {
      const std::vector<std::wstring> sums = Cells(lines[footer]);
      ASSERT_EQ(sums.front(), L"\u03A3") << lines[footer];
      EXPECT_EQ(sums[static_cast<size_t>(file) + 1], L"3 captures");
      EXPECT_EQ(sums[static_cast<size_t>(size) + 1], Grouped(bytes[0] + bytes[1] + bytes[2]));
    }

    // The user sorts the day's captures on their file name with a header click.
    int l = 0, t = 0, r = 0, b = 0;
    const std::wstring& header = headers[static_cast<size_t>(file)];
    ASSERT_EQ(swscanf(header.c_str() + header.find(L'@') + 1, L"%d,%d,%d,%d", &l, &t, &r, &b), 4) << header;
    const LPARAM at = MAKELPARAM((l + r) / 2, (t + b) / 2);
    ::PostMessageW(grid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(grid, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(WaitUntil([&] { return Cells(reader.Lines(grid)[0])[static_cast<size_t>(file)].find(L"[asc]") !=
                                       std::wstring::npos; }, 3000));
    ::PostMessageW(journal, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(journal); }, 3000));
    QuitWithButton(main);
    EXPECT_EQ(run.WaitExit(10000), 0);
  }
  Instance again(app);
  HWND main = again.WaitWindow();
  ASSERT_NE(main, nullptr);
  WaitUntil([] { return false; }, 400);
  HWND journal = OpenJournal(main, PidOf(main));
  ASSERT_NE(journal, nullptr);
  const std::vector<std::wstring> lines = reader.Lines(GridOf(journal));
  ASSERT_GE(lines.size(), 5u);
  EXPECT_NE(lines[0].find(L"Fichier [asc]"), std::wstring::npos) << lines[0];
  EXPECT_NE(lines[2].find(L"CAPTURE_00001.Jpg"), std::wstring::npos) << lines[2];
  ::PostMessageW(journal, WM_CLOSE, 0, 0);
  WaitUntil([&] { return !::IsWindow(journal); }, 3000);
  QuitWithButton(main);
  EXPECT_EQ(again.WaitExit(10000), 0);
}
