/*
 * Creates shell link files through the shell's COM link object, and finds or ends processes by
 * their executable name through a Toolhelp snapshot. CreateShortcut and CreateDesktopShortcut
 * build a link path and pass fixed choices to CreateShellLink, which is the only function here
 * that uses COM. KillProcessByName first looks up the exact spelling of the name with
 * ListProcessNames, then passes that spelling to FindProcessId; both walk the process list through
 * WalkProcesses. Each public function catches every exception, traces it and returns a neutral
 * result.
 */
#include "toolkit/ShellLinks.h"

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa {

namespace {

// Maps the header's showKind codes to ShowWindow commands: 1 is minimised without activation, 2 is
// maximised, and any other value, including the 0 that CreateShortcut passes, is normal.
int ShowCmdOf(int showKind) {
  switch (showKind) {
    case 1: return SW_SHOWMINNOACTIVE;
    case 2: return SW_SHOWMAXIMIZED;
    default: return SW_SHOWNORMAL;
  }
}

// Every trailing backslash is stripped before one is added, so "C:\Desk\" or "C:\Desk" with the
// name "App" both give "C:\Desk\App.lnk".
std::wstring LinkFileIn(const std::wstring& folder, const std::wstring& name) {
  // Desktop folders come with their backslash, other callers without.
  std::wstring f = folder;
  while (!f.empty() && f.back() == L'\\') f.pop_back();
  return f + L'\\' + name + L".lnk";
}

bool ReplaceDesktopLink(const std::wstring& desktop, const std::wstring& name, const std::wstring& target,
                        const std::wstring& description) {
  // The desktop path is joined without a separator, so it must already end in a backslash. The old
  // link is removed before the new one is written under the same name.
  const std::wstring old = desktop + name + L".lnk";
  if (FileExists(old)) DeleteFileSafe(old, false, false);
  return CreateShortcut(name, desktop, target, L"", description);
}

// Walks a fresh snapshot of every process; `visit` returns false to stop.
// False when the snapshot or its first entry cannot be had.
template <typename Visit>
bool WalkProcesses(Visit visit) {
  // TH32CS_SNAPALL puts processes, threads, heaps and modules into one snapshot; only the process
  // entries are read.
  win::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!::Process32FirstW(snapshot.get(), &entry)) return false;
  bool first = true;
  do {
    if (!visit(entry, first)) break;
    first = false;
    // dwSize is set again before each Process32NextW call, so the size field the API reads keeps
    // its required value.
    entry.dwSize = sizeof entry;
  } while (::Process32NextW(snapshot.get(), &entry));
  // True even when the visitor stopped early; both callers ignore this result.
  return true;
}

}  // namespace

bool CreateShellLink(const std::wstring& linkFile, const std::wstring& target, const std::wstring& description,
                     LPCITEMIDLIST idList, int showKind, WORD hotKey, int iconIndex, const std::wstring& iconFile,
                     const std::wstring& arguments, const std::wstring& workFolder) {
  try {
    // Declared first so that it outlives the interfaces below.
    const win::ComInit com;
    win::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.put_void())) ||
        !link)
      return false;
    // The same COM object saves itself through IPersistFile; without that interface no link can be
    // written.
    const auto file = link.As<IPersistFile>(IID_IPersistFile);
    if (!file) return false;
    // The setters' results are not checked. Only Save decides the result, so a link whose setting
    // was ignored can still report true.
    link->SetPath(target.c_str());
    if (idList) link->SetIDList(idList);
    link->SetDescription(description.c_str());
    link->SetWorkingDirectory(workFolder.c_str());
    link->SetArguments(arguments.c_str());
    link->SetIconLocation(iconFile.c_str(), iconIndex);
    if (hotKey != 0) link->SetHotkey(hotKey);
    link->SetShowCmd(ShowCmdOf(showKind));
    // TRUE makes linkFile the object's current file after the save.
    return SUCCEEDED(file->Save(linkFile.c_str(), TRUE));
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

bool CreateShortcut(const std::wstring& name, const std::wstring& folder, const std::wstring& target,
                    const std::wstring& arguments, const std::wstring& description) {
  try {
    // The fixed choices are no ID list, a normal window, no hotkey, the target's icon at index 0,
    // and the target's own folder as the working folder.
    return CreateShellLink(LinkFileIn(folder, name), target, description, nullptr, 0, 0, 0, target, arguments,
                           ExtractFilePath(target));
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

bool CreateDesktopShortcut(const std::wstring& name, const std::wstring& target, const std::wstring& description,
                           bool onUserDesktop, bool onCommonDesktop) {
  try {
    // When both desktops are asked for, the user desktop is written last, so only its result is
    // returned.
    bool result = false;
    // A system without that desktop gets no link rather than one at a drive root.
    if (onCommonDesktop && !IsBlank(CommonDesktopFolder))
      result = ReplaceDesktopLink(CommonDesktopFolder, name, target, description);
    if (onUserDesktop && !IsBlank(UserDesktopFolder))
      result = ReplaceDesktopLink(UserDesktopFolder, name, target, description);
    return result;
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

std::vector<std::wstring> ListProcessNames() {
  std::vector<std::wstring> names;
  try {
    WalkProcesses([&](const PROCESSENTRY32W& e, bool) {
      names.push_back(ExtractFileName(e.szExeFile));
      return true;
    });
  } catch (...) {
    win::TraceDroppedError(__func__);
    // A failure part way through returns an empty list rather than a partial one.
    names.clear();
  }
  return names;
}

DWORD FindProcessId(const std::wstring& exeName) {
  DWORD pid = 0;
  try {
    WalkProcesses([&](const PROCESSENTRY32W& e, bool first) {
      const std::wstring name = ExtractFileName(e.szExeFile);
      // Only the system's first entry is compared ignoring case, and a match there stops the walk.
      // Later entries need the exact case and keep overwriting pid, so the last match is returned.
      if (first) {
        if (!SameTextI(name, exeName)) return true;
        pid = e.th32ProcessID;
        return false;
      }
      if (name == exeName) pid = e.th32ProcessID;
      return true;
    });
  } catch (...) {
    win::TraceDroppedError(__func__);
    pid = 0;
  }
  return pid;
}

void KillProcessByName(const std::wstring& exeName) {
  try {
    // The exact spelling found in the list is passed on, so FindProcessId's case-sensitive
    // comparison matches it. For example, asking for "app.exe" while "App.exe" runs looks up
    // "App.exe".
    std::wstring spelled;
    for (const auto& n : ListProcessNames())
      if (SameTextI(n, exeName)) {
        spelled = n;
        break;
      }
    if (spelled.empty()) return;
    // pid is 0 when no process matched or the snapshot could not be taken.
    const DWORD pid = FindProcessId(spelled);
    if (pid == 0) return;
    // Terminate right only, not inheritable: a helper that ends a process
    // needs no more, and a child started meanwhile must not get the handle.
    win::UniqueKernelHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (!process) return;
    ::TerminateProcess(process.get(), pid);
  } catch (...) {
    win::TraceDroppedError(__func__);
  }
}

}  // namespace vexa
