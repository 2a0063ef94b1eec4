/*
 * Checks how links are written and how running programs are found and ended. Each link test saves
 * a link with the helpers under test, then reads it back with ReadLink, which goes through the
 * shell's own link object and takes the show command straight from the file's header.
 * ShellLinksTest gives each test a Tools folder holding a two-byte App.exe and an empty Links
 * folder; the desktop tests point the desktop folder globals at scratch folders or clean up the
 * real desktop and recycle bin afterwards. ProcessesTest starts two copies of an idle program
 * under a name of this run and checks the helpers against the order a system snapshot lists them
 * in.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "WinTestUtil.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ShellLinks.h"
#include "win/Handles.h"

using namespace vexa;
using vexa::test::Exists;
using vexa::test::InTrash;
using vexa::test::ScratchFolder;
using vexa::test::WriteBytes;

namespace {

// What a link file says, read back through the shell's own link object.
struct LinkFields {
  // loaded turns true only once every field, the header's show command included, has been read;
  // the -1 and 0xFFFF defaults match no value a test expects, so a field left unread fails its
  // check.
  bool loaded = false;
  std::wstring path, workFolder, description, arguments, iconFile;
  int iconIndex = -1, showCmd = -1;
  WORD hotKey = 0xFFFF;
};

// Any failure (creating the object, loading the file, a file under 64 bytes) returns early with
// loaded false; each getter fills its field only when it succeeds, so one failed getter leaves
// that field at its default.
LinkFields ReadLink(const std::wstring& file) {
  LinkFields out;
  // Declared before the link so it is destroyed after it: COM stays initialised while link and
  // persist still hold their objects.
  const win::ComInit com;
  win::ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
    return out;
  const auto persist = link.As<IPersistFile>(IID_IPersistFile);
  if (!persist || FAILED(persist->Load(file.c_str(), STGM_READ))) return out;
  // Counts given to the getters are in characters, matching this buffer of MAX_PATH * 2 wide
  // characters.
  wchar_t buf[MAX_PATH * 2];
  if (SUCCEEDED(link->GetPath(buf, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) out.path = buf;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH * 2))) out.workFolder = buf;
  if (SUCCEEDED(link->GetDescription(buf, MAX_PATH * 2))) out.description = buf;
  if (SUCCEEDED(link->GetArguments(buf, MAX_PATH * 2))) out.arguments = buf;
  if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH * 2, &out.iconIndex))) out.iconFile = buf;
  link->GetHotkey(&out.hotKey);
  // Wine's link object forgets the show command when it loads a link, so it is
  // read where every reader finds it: the 32-bit field at offset 60 of the header.
  const std::string bytes = test::ReadBytes(file);
  if (bytes.size() < 64) return out;
  // Little-endian: bytes 60 to 63 reading 01 00 00 00 give 1, SW_SHOWNORMAL; the top byte is
  // widened to unsigned before its shift of 24.
  out.showCmd = static_cast<int>(static_cast<unsigned char>(bytes[60]) | static_cast<unsigned char>(bytes[61]) << 8 |
                                 static_cast<unsigned char>(bytes[62]) << 16 |
                                 static_cast<unsigned>(static_cast<unsigned char>(bytes[63])) << 24);
  out.loaded = true;
  return out;
}

class ShellLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders();
    // target gets the two bytes "MZ" so a real file sits where every link points.
    ASSERT_TRUE(ForceFolders(tools));
    ASSERT_TRUE(ForceFolders(links));
    ASSERT_TRUE(WriteBytes(target, "MZ"));
  }
  void TearDown() override { InitAppFolders(); }
  ScratchFolder dir{L"links"};
  // dir is declared first, so it is built before tools and links, which are made from it.
  const std::wstring tools = dir / L"Tools\\", links = dir / L"Links\\";
  const std::wstring target = tools + L"App.exe";
};

TEST_F(ShellLinksTest, ShortcutPointsAtTheTargetFromItsOwnFolder) {
  // With or without the folder's backslash the link lands in the folder itself.
  // A \\?\ path is taken literally, so a doubled separator would fail there.
  for (const std::wstring& folder : {links, links.substr(0, links.size() - 1), L"\\\\?\\" + links}) {
    const std::wstring file = links + L"My App.lnk";
    ASSERT_TRUE(CreateShortcut(L"My App", folder, target, L"-tray \"C:\\a b\"", L"Vexa capture")) << folder;
    ASSERT_TRUE(Exists(file)) << folder;
    const LinkFields l = ReadLink(file);
    ASSERT_TRUE(l.loaded);
    EXPECT_TRUE(SameTextI(l.path, target)) << l.path;
    // The working folder is the target's folder with its trailing backslash.
    EXPECT_EQ(l.workFolder, tools);
    EXPECT_TRUE(SameTextI(l.iconFile, target)) << l.iconFile;
    EXPECT_EQ(l.iconIndex, 0);
    EXPECT_EQ(l.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(l.hotKey, 0);
    EXPECT_EQ(l.description, L"Vexa capture");
    EXPECT_EQ(l.arguments, L"-tray \"C:\\a b\"");
    ASSERT_TRUE(::DeleteFileW(file.c_str()));
  }
}

TEST_F(ShellLinksTest, ShowKindHotKeyAndIconAreKept) {
  const std::wstring icons = dir / L"Icons.dll";
  ASSERT_TRUE(WriteBytes(icons, "MZ"));
  // Low byte is the key, high byte the modifier flags.
  const WORD ctrlAltK = MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT);
  // showKind 0 gives a normal window, 1 minimised without activation, 2 maximised, and any other
  // kind, such as 5, normal.
  struct Case {
    int showKind;
    WORD hotKey;
    int iconIndex;
    int showCmd;
  } cases[] = {
      {0, 0, 0, SW_SHOWNORMAL},
      {1, ctrlAltK, 3, SW_SHOWMINNOACTIVE},
      {2, 0, 1, SW_SHOWMAXIMIZED},
      {5, ctrlAltK, 0, SW_SHOWNORMAL},  // not a kind of its own: normal
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case writes its own file, kind0 to kind3, so no case reads an earlier link.
    const std::wstring file = links + L"kind" + std::to_wstring(i++) + L".lnk";
    ASSERT_TRUE(CreateShellLink(file, target, L"d", nullptr, c.showKind, c.hotKey, c.iconIndex, icons, L"", tools))
        << c.showKind;
    const LinkFields l = ReadLink(file);
    ASSERT_TRUE(l.loaded) << c.showKind;
    EXPECT_EQ(l.showCmd, c.showCmd) << c.showKind;
    EXPECT_EQ(l.hotKey, c.hotKey) << c.showKind;
    EXPECT_EQ(l.iconIndex, c.iconIndex) << c.showKind;
    EXPECT_TRUE(SameTextI(l.iconFile, icons)) << l.iconFile;
  }
}

TEST_F(ShellLinksTest, AnItemListOverridesThePath) {
  const std::wstring other = tools + L"Other.exe";
  ASSERT_TRUE(WriteBytes(other, "MZ"));
  const win::ComInit com;
  PIDLIST_ABSOLUTE pidl = ::ILCreateFromPathW(other.c_str());
  ASSERT_NE(pidl, nullptr);
  const std::wstring file = links + L"byid.lnk";
  // pidl is freed before the result is asserted, so a failed save does not leak it.
  const bool made = CreateShellLink(file, target, L"", pidl, 0, 0, 0, target, L"", tools);
  ::ILFree(pidl);
  ASSERT_TRUE(made);
  // The link was given App.exe as its path, yet reads back Other.exe: the item list wins.
  EXPECT_TRUE(SameTextI(ReadLink(file).path, other)) << ReadLink(file).path;
}

TEST_F(ShellLinksTest, AFailedSaveIsReported) {
  // The Missing folder is never created, so both saves must fail and leave no file.
  const std::wstring file = dir / L"Missing\\x.lnk";
  EXPECT_FALSE(CreateShellLink(file, target, L"", nullptr, 0, 0, 0, target, L"", tools));
  EXPECT_FALSE(CreateShortcut(L"x", dir / L"Missing\\", target, L"", L""));
  EXPECT_FALSE(Exists(file));
}

// Removes the desktop link and what the recycle bin kept of it, whatever happens.
struct DesktopLinkCleanup {
  std::wstring name;
  // Runs even when an ASSERT ends the test early; with no recycle bin folder only the desktop link
  // is removed. The name* pattern catches the bin's entries in both its files and info folders.
  ~DesktopLinkCleanup() {
    ::DeleteFileW((UserDesktopFolder + name + L".lnk").c_str());
    const std::wstring trash = test::TrashFilesFolder();
    if (trash.empty()) return;
    for (const std::wstring& folder : {trash, trash + L"..\\info\\"}) {
      WIN32_FIND_DATAW fd;
      HANDLE h = ::FindFirstFileW((folder + name + L"*").c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) continue;
      do ::DeleteFileW((folder + fd.cFileName).c_str());
      while (::FindNextFileW(h, &fd));
      ::FindClose(h);
    }
  }
};

TEST_F(ShellLinksTest, ADesktopShortcutReplacesTheOldOneThroughTheRecycleBin) {
  ASSERT_FALSE(UserDesktopFolder.empty());
  ASSERT_TRUE(ForceFolders(UserDesktopFolder));
  // Process id and tick count keep this link apart from anything already on the real desktop.
  const std::wstring name =
      L"VexaLink_" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(::GetTickCount());
  const DesktopLinkCleanup cleanup{name};
  const std::wstring file = UserDesktopFolder + name + L".lnk";

  ASSERT_TRUE(CreateDesktopShortcut(name, target, L"first", true, false));
  ASSERT_EQ(ReadLink(file).description, L"first");
  EXPECT_FALSE(InTrash(name + L".lnk"));
  // Saving again under the same name sends the first link to the recycle bin and leaves the new
  // description in place.
  ASSERT_TRUE(CreateDesktopShortcut(name, target, L"second", true, false));
  EXPECT_EQ(ReadLink(file).description, L"second");
  EXPECT_TRUE(InTrash(name + L".lnk"));
  EXPECT_FALSE(Exists(CommonDesktopFolder + name + L".lnk"));
}

TEST_F(ShellLinksTest, TheLastDesktopWrittenGivesTheResult) {
  const std::wstring user = dir / L"User\\", common = dir / L"Common\\", missing = dir / L"Gone\\";
  ASSERT_TRUE(ForceFolders(user));
  ASSERT_TRUE(ForceFolders(common));
  // The result is that of the last desktop written, the user's coming after the common one: with
  // the user's folder missing the common link is still made but the result is false.
  struct Case {
    bool onUser, onCommon;
    std::wstring userFolder, commonFolder;
    bool result, inUser, inCommon;
  } cases[] = {
      {false, false, user, common, false, false, false},
      {true, false, user, common, true, true, false},
      {false, true, user, common, true, false, true},
      {true, true, user, common, true, true, true},
      {true, true, user, missing, true, true, false},   // the user's desktop comes last
      {true, true, missing, common, false, false, true},
  };
  int i = 0;
  for (const auto& c : cases) {
    // These globals are set again by InitAppFolders in TearDown.
    UserDesktopFolder = c.userFolder;
    CommonDesktopFolder = c.commonFolder;
    const std::wstring name = L"Case" + std::to_wstring(i++);
    EXPECT_EQ(CreateDesktopShortcut(name, target, L"", c.onUser, c.onCommon), c.result) << name;
    EXPECT_EQ(Exists(user + name + L".lnk"), c.inUser) << name;
    EXPECT_EQ(Exists(common + name + L".lnk"), c.inCommon) << name;
  }
}

// Two instances of a small idle program under a name of this run.
class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name = L"VexaIdle" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
    const std::wstring exe = dir / name;
    const std::wstring source = ExtractFilePath(ExecutablePath()) + L"idle_child.exe";
    ASSERT_TRUE(::CopyFileW(source.c_str(), exe.c_str(), FALSE)) << source;
    // Only the process handle is kept; the thread handle is closed at once.
    for (auto& child : children) {
      STARTUPINFOW si{};
      si.cb = sizeof si;
      std::wstring command = L"\"" + exe + L"\"";
      // CreateProcessW may write into its command line, so it gets the buffer of a non-const
      // string.
      ASSERT_TRUE(::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   dir.Path().c_str(), &si, &child));
      ::CloseHandle(child.hThread);
    }
  }
  void TearDown() override {
    for (auto& child : children) {
      // children starts zeroed, so an instance SetUp never started has a null handle and is
      // skipped.
      if (!child.hProcess) continue;
      ::TerminateProcess(child.hProcess, 1);
      ::WaitForSingleObject(child.hProcess, 5000);
      ::CloseHandle(child.hProcess);
    }
  }
  bool Running(const PROCESS_INFORMATION& child) const {
    // A zero timeout: WAIT_TIMEOUT means the process has not ended.
    return ::WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT;
  }
  // Our instances in the order the system lists them.
  std::vector<DWORD> SnapshotOrder() const {
    std::vector<DWORD> order;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    // Keeps only the two children's ids, in the order the snapshot walks the process list.
    for (BOOL more = ::Process32FirstW(snapshot, &e); more; more = ::Process32NextW(snapshot, &e))
      for (const auto& child : children)
        if (e.th32ProcessID == child.dwProcessId) order.push_back(e.th32ProcessID);
    ::CloseHandle(snapshot);
    return order;
  }
  ScratchFolder dir{L"procs"};
  std::wstring name;
  PROCESS_INFORMATION children[2]{};
};

std::wstring Upper(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(::towupper(c)); });
  return s;
}

TEST_F(ProcessesTest, RunningProgramsAreListedAndFoundByTheirName) {
  const auto names = ListProcessNames();
  // The name carries this run's process id, so exactly the two children match it.
  EXPECT_EQ(std::count(names.begin(), names.end(), name), 2);
  const auto self = ExtractFileName(ExecutablePath());
  EXPECT_NE(std::find_if(names.begin(), names.end(), [&](const auto& n) { return SameTextI(n, self); }),
            names.end());

  const auto order = SnapshotOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(FindProcessId(name), order.back());  // the last one listed
  EXPECT_EQ(FindProcessId(Upper(name)), 0u);     // past the first entry the case counts
  EXPECT_EQ(FindProcessId(L"VexaNotRunning.exe"), 0u);
}

TEST_F(ProcessesTest, KillEndsTheLastInstanceWhateverTheCase) {
  KillProcessByName(L"VexaNotRunning.exe");
  EXPECT_TRUE(Running(children[0]));
  EXPECT_TRUE(Running(children[1]));

  const auto order = SnapshotOrder();
  ASSERT_EQ(order.size(), 2u);
  KillProcessByName(Upper(name));
  // The instance killed is the one listed last; the other is told apart by address.
  const auto& killed = children[0].dwProcessId == order.back() ? children[0] : children[1];
  const auto& spared = &killed == &children[0] ? children[1] : children[0];
  ASSERT_EQ(::WaitForSingleObject(killed.hProcess, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(killed.hProcess, &code));
  // The expected exit code is the process id, unlike TearDown's 1, so it shows the kill came from
  // KillProcessByName.
  EXPECT_EQ(code, killed.dwProcessId);
  EXPECT_TRUE(Running(spared));
}

}  // namespace
