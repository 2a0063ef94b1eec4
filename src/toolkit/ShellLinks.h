// Shell links (.lnk files, desktop shortcuts) and the few process helpers the
// program needs to find or end another program by its file name. Main thread;
// nothing here reports to the user or throws.
#pragma once
#include <windows.h>
#include <shtypes.h>

#include <string>
#include <vector>

namespace vexa {

// Writes `linkFile`. showKind 1 starts minimised without activation, 2
// maximised, anything else normally; hotKey 0 leaves the link without one.
// True when the link file was saved.
bool CreateShellLink(const std::wstring& linkFile, const std::wstring& target, const std::wstring& description,
                     LPCITEMIDLIST idList, int showKind, WORD hotKey, int iconIndex, const std::wstring& iconFile,
                     const std::wstring& arguments, const std::wstring& workFolder);
// `folder`\`name`.lnk to `target`, with the target's icon and folder.
bool CreateShortcut(const std::wstring& name, const std::wstring& folder, const std::wstring& target,
                    const std::wstring& arguments, const std::wstring& description);
// Replaces the link `name` on the common and/or the user's desktop; the old
// link goes to the recycle bin. The result of the last link written, false
// when none was asked for.
bool CreateDesktopShortcut(const std::wstring& name, const std::wstring& target, const std::wstring& description,
                           bool onUserDesktop, bool onCommonDesktop);

// File names of the running processes, in the system's order, duplicates kept.
std::vector<std::wstring> ListProcessNames();
// The process of that file name: the system's first entry matches in any case,
// the others only in the same case, and the last match wins. 0 when none.
DWORD FindProcessId(const std::wstring& exeName);
// Ends the process of that file name (any case); its exit code is its own id.
void KillProcessByName(const std::wstring& exeName);

}  // namespace vexa
