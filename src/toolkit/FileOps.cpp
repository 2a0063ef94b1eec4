/*
 * Carries out file-system changes through the shell's SHFileOperationW. ShellFlagsOf translates
 * the caller's option bits, and ShellList turns every path into a full, double-null list.
 * Deletions, copies and moves first decide whether a removed or replaced file may be undone
 * through the recycle bin. A single file bound for the bin goes through RecycleFile, which keeps a
 * second name for its data until the bin's item count shows it arrived. The name and folder checks
 * write and remove a small probe file, and unwritable folders are remembered in RefusedFolders for
 * the rest of the run.
 */
#include "toolkit/FileOps.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/WinTools.h"
#include "win/FileStore.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa {

// Read by UniqueCopyName and ApplyExtCase on each call, so a change takes effect at the next copy
// name or extension.
int ExtCaseMode = 2;
std::wstring RefusedFolders;
std::function<bool(const std::wstring& path)> ConfirmDeleteForGood;

namespace {

// Binds the folder rule to the application folder, the work folder and the disk; every recycle
// decision below, other than an explicit toRecycle, comes from here.
bool UseRecycle(const std::wstring& folder, bool isWork) {
  return UseRecycleBin(folder, isWork, AppFolder, WorkTempFolder, Disk());
}

// A shell path list: full paths, double-null terminated.
std::wstring ShellList(const std::wstring& s) {
  // A string that already holds a null is taken as a ready list: one more null, with the one c_str
  // adds, closes it. An empty string becomes an empty list.
  if (s.find(L'\0') != std::wstring::npos) return s + L'\0';
  if (s.empty()) return std::wstring(2, L'\0');
  // The first call asks for the buffer size, terminator included; the second returns the length
  // without it. A result above n, or any failure, keeps s as given.
  DWORD n = ::GetFullPathNameW(s.c_str(), 0, nullptr, nullptr);
  std::wstring full = s;
  if (n) {
    std::vector<wchar_t> buf(n + 1);
    DWORD got = ::GetFullPathNameW(s.c_str(), n + 1, buf.data(), nullptr);
    if (got && got <= n) full.assign(buf.data(), got);
  }
  return full + L'\0' + L'\0';
}

// True when the pattern matches at least one entry that is not a folder; folders alone, or no
// match at all, give false.
bool MatchesAnyFile(const std::wstring& pattern) {
  WIN32_FIND_DATAW fd;
  win::UniqueFind h(::FindFirstFileW(pattern.c_str(), &fd));
  if (!h) return false;
  bool found = false;
  do found = !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  while (!found && ::FindNextFileW(h.get(), &fd));
  return found;
}

bool HasWildcard(const std::wstring& s) { return s.find_first_of(L"*?") != std::wstring::npos; }

// Writes a small probe file that did not exist before and removes it again;
// an existing file of that name is never touched.
bool ProbeWrite(const std::wstring& path) {
  // CREATE_NEW fails when the name exists, so an existing file is never opened, written or removed
  // here; share mode 0 keeps others out while probing.
  win::UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  static const char text[] = "xxx\r\n";
  DWORD written = 0;
  // The five bytes of text without its terminating zero; success needs all of them written.
  const bool ok = ::WriteFile(file.get(), text, sizeof text - 1, &written, nullptr) && written == sizeof text - 1;
  file.reset();  // closed before it is deleted
  ::DeleteFileW(path.c_str());
  return ok;
}

TFileOpeResult CopyOrMove(const std::wstring& source, const std::wstring& destination, bool unique,
                          bool toRecycle, bool isWork, TFileOpKind kind) {
  TFileOpeResult res;
  try {
    // The first branch takes an existing file or a wildcard name matching at least one file;
    // anything else is treated as a folder further down.
    const bool wildcard = HasWildcard(ExtractFileName(source));
    if (FileExists(source) || (wildcard && MatchesAnyFile(source))) {
      // Blank parts of the destination default to the source's: destination "D:\Out\" with source
      // "C:\a.jpg" gives "D:\Out\a.jpg". A wildcard source drops the name so the target is the
      // folder.
      std::wstring d = FolderOf(destination), n = FileNameOf(destination);
      if (IsBlank(n)) n = FileNameOf(source);
      if (IsBlank(d)) d = FolderOf(source);
      if (wildcard) n.clear();
      std::wstring t = d + n;
      // Copying or moving a file onto itself without asking for a new name does nothing and
      // reports not done.
      if (SameTextI(source, t) && !unique) return res;
      const bool recycle = toRecycle || UseRecycle(d, isWork);
      const std::wstring tFolder = ExtractFilePath(t);
      // A missing target folder is created first; if it cannot be created the result is not done.
      if (!tFolder.empty() && !FolderExists(tFolder) && !ForceFolders(tFolder)) return res;
      if (!IsBlank(t)) {
        // unique picks a free name; otherwise a file already at the target is deleted first, to
        // the bin or for good as decided above.
        if (unique)
          t = UniqueCopyName(t);
        else if (FileExists(t))
          DeleteFileSafe(t, recycle, isWork);
      }
      unsigned options = QuietFileOps | (unique ? foRenameOnCollision : 0u) | (recycle ? foAllowUndo : 0u);
      // The extension case is applied after the unique name is chosen, so Path reports the exact
      // name handed to the shell.
      t = ApplyExtCase(t);
      if (ShellFileOp(source, t, kind, options)) {
        res.Done = true;
        res.Path = t;
      }
      return res;
    }
    const bool recycle = toRecycle || UseRecycle(destination, isWork);
    // Folder branch: the source must be an existing folder and the destination must not be an
    // existing file.
    if (!FolderExists(source) || FileExists(destination)) return res;
    const std::wstring destNoSlash = FolderNoSlash(destination);
    const std::wstring parent = ExtractFilePath(destNoSlash);
    if (!parent.empty() && !FolderExists(parent) && !ForceFolders(parent)) return res;
    unsigned options = QuietFileOps | (unique ? foRenameOnCollision : 0u) | (recycle ? foAllowUndo : 0u);
    // The shell gets both folders without their trailing slash; the result's Path gets one back.
    if (ShellFileOp(FolderNoSlash(source), destNoSlash, kind, options)) {
      res.Done = true;
      res.Path = AddSlash(destination);
    }
  } catch (...) {
    // Any exception is traced and turned into a not-done result, so callers only ever see Done and
    // Path.
    win::TraceDroppedError(__func__);
    res = TFileOpeResult{};
  }
  return res;
}

}  // namespace

// Bit i of options selects flags[i], in the order of TFileOpOption: QuietFileOps (bits 1, 2, 4, 5)
// becomes FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | FOF_SILENT. Bits above 7 are
// ignored.
unsigned ShellFlagsOf(unsigned options) {
  static const unsigned flags[8] = {FOF_FILESONLY, FOF_NOCONFIRMATION, FOF_NOCONFIRMMKDIR, FOF_RENAMEONCOLLISION,
                                    FOF_NOERRORUI, FOF_SILENT,         FOF_SIMPLEPROGRESS, FOF_ALLOWUNDO};
  unsigned out = 0;
  for (unsigned bit = 0; bit < 8; ++bit)
    if (options & (1u << bit)) out |= flags[bit];
  return out;
}

bool ShellFileOp(const std::wstring& from, const std::wstring& to, TFileOpKind kind, unsigned options) {
  // An empty source would make an empty list, so it is refused before the shell is called.
  if (from.empty()) return false;
  try {
    std::wstring f = ShellList(from), t = ShellList(to);
    SHFILEOPSTRUCTW op{};
    op.hwnd = nullptr;
    switch (kind) {
      case TFileOpKind::fokCopy: op.wFunc = FO_COPY; break;
      case TFileOpKind::fokRename: op.wFunc = FO_RENAME; break;
      case TFileOpKind::fokMove: op.wFunc = FO_MOVE; break;
      // For a delete the destination list is replaced by the source list; the passed destination
      // is not used.
      case TFileOpKind::fokDelete: op.wFunc = FO_DELETE; t = f; break;
    }
    op.pFrom = f.c_str();
    op.pTo = t.c_str();
    op.fFlags = static_cast<FILEOP_FLAGS>(ShellFlagsOf(options));
    op.lpszProgressTitle = L"";
    // Success needs both a zero return and no part cancelled, so a partly done operation counts as
    // failed.
    return ::SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

namespace {
// Items in the recycle bin of the path's drive; -1 when the system cannot tell.
long long BinItemCount(const std::wstring& path) {
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  // The first three characters of the file's folder, such as "C:\" for "C:\Pics\a.jpg", name the
  // drive whose bin is counted.
  const std::wstring root = ExtractFilePath(path).substr(0, 3);
  if (FAILED(::SHQueryRecycleBinW(root.c_str(), &info))) return -1;
  return info.i64NumItems;
}

// A second name for the file's data: a hard link where the disk has them,
// a copy otherwise.
bool KeepAside(const std::wstring& path, const std::wstring& keep) {
  // Copying is the fallback when no hard link can be made; TRUE makes the copy fail rather than
  // overwrite a file already at keep.
  return ::CreateHardLinkW(keep.c_str(), path.c_str(), nullptr) || ::CopyFileW(path.c_str(), keep.c_str(), TRUE);
}
}  // namespace

RecycleOutcome RecycleFile(const std::wstring& path) {
  const std::wstring keep = WorkFilePath(path, WorkFileKind::Keep);
  // Nothing is deleted that could not be kept meanwhile.
  if (!KeepAside(path, keep)) return RecycleOutcome::Kept;
  // The bin's item count before and after shows whether the file arrived: 12 before and 13 after
  // means recycled. A count of -1 before never counts as arrival.
  const long long before = BinItemCount(path);
  // The shell's result is not used; whether the file is still there decides.
  ShellFileOp(path, L"", TFileOpKind::fokDelete, QuietFileOps | foAllowUndo);
  const bool gone = ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (gone && before >= 0 && BinItemCount(path) > before) {
    ::DeleteFileW(keep.c_str());
    return RecycleOutcome::Recycled;
  }
  // Deleted for good only when a callback exists, agrees, and the kept name can be removed;
  // otherwise the steps below run.
  if (gone && ConfirmDeleteForGood && ConfirmDeleteForGood(path) && ::DeleteFileW(keep.c_str()))
    return RecycleOutcome::DeletedForGood;
  // Gone without consent: the kept name is moved back to the original path. Still there: the
  // delete failed and the kept name is dropped.
  if (gone)
    ::MoveFileW(keep.c_str(), path.c_str());
  else
    ::DeleteFileW(keep.c_str());
  return RecycleOutcome::Kept;
}

bool DeleteFileSafe(const std::wstring& path, bool toRecycle, bool isWork) {
  if (IsBlank(path)) return false;
  bool recycle = toRecycle;
  // The probe file name that FolderIsWritable uses skips the folder rule, so it is deleted for
  // good unless toRecycle asks for the bin.
  if (!toRecycle && UpperCase(ExtractFileName(path)) != L"GETDIRSTATE.TXT")
    recycle = UseRecycle(ExtractFilePath(path), isWork);
  // Only a single existing file without wildcards goes through RecycleFile; patterns and missing
  // files go straight to the shell with the undo flag.
  if (recycle && !HasWildcard(ExtractFileName(path)) && FileExists(path))
    return RecycleFile(path) != RecycleOutcome::Kept;
  return ShellFileOp(path, L"", TFileOpKind::fokDelete, QuietFileOps | (recycle ? foAllowUndo : 0u));
}

bool DeleteFolder(const std::wstring& folder, bool toRecycle, bool isWork) {
  if (IsBlank(folder)) return false;
  const std::wstring target = FolderNoSlash(folder);
  // A folder that strips down to nothing is refused.
  if (IsBlank(target)) return false;
  const bool recycle = toRecycle || UseRecycle(FolderOf(folder), isWork);
  return ShellFileOp(target, L"", TFileOpKind::fokDelete, QuietFileOps | (recycle ? foAllowUndo : 0u));
}

// Both wrappers share CopyOrMove and differ only in the shell operation.
TFileOpeResult CopyFileOrFolder(const std::wstring& source, const std::wstring& destination,
                                const CopyOptions& options) {
  return CopyOrMove(source, destination, options.Unique, options.ToRecycle, options.IsWork, TFileOpKind::fokCopy);
}

TFileOpeResult MoveFileOrFolder(const std::wstring& source, const std::wstring& destination,
                                const CopyOptions& options) {
  return CopyOrMove(source, destination, options.Unique, options.ToRecycle, options.IsWork, TFileOpKind::fokMove);
}

std::wstring UniqueCopyName(const std::wstring& path) {
  return UniqueCopyName(path, CopySuffix, CopySuffixNumbered, ExtCaseMode, Disk());
}

std::wstring ApplyExtCase(const std::wstring& path) { return ApplyExtCase(path, ExtCaseMode, Disk()); }

std::wstring ValidFileName(const std::wstring& name) {
  const std::wstring clean = CleanFileName(name);
  // An empty cleaned name or a reserved device name is rejected before the disk is touched.
  if (clean.empty() || IsReservedDeviceName(clean)) return std::wstring();
  // The name is tested as a real file in the application folder, with ".Txt" appended.
  const std::wstring probe = AppFolder + clean + L".Txt";
  // A file already there proves the name; it is not ours to overwrite.
  if (FileExists(probe)) return clean;
  return ProbeWrite(probe) ? clean : std::wstring();
}

bool FolderIsWritable(const std::wstring& folder) {
  const std::wstring f = FolderOf(folder);
  std::vector<std::wstring> refused;
  // Entries are compared case-insensitively with the folder; a match returns false without
  // touching the disk again.
  SplitToList(RefusedFolders, L',', refused, false);
  for (const auto& r : refused)
    if (SameTextI(r, f)) return false;
  // A blank or missing folder is refused without being added to RefusedFolders, so it is tried
  // again on the next call.
  if (f.empty() || !FolderExists(f)) return false;

  // Entering the folder as current directory tests that it can be opened; the previous directory
  // is restored at once.
  wchar_t previous[MAX_PATH + 1] = L"";
  ::GetCurrentDirectoryW(MAX_PATH + 1, previous);
  bool ok = ::SetCurrentDirectoryW(f.c_str()) != 0;
  if (ok) {
    ::SetCurrentDirectoryW(previous);
    std::wstring probe = f + L"GetDirState.txt";
    if (FileExists(probe))  // someone's file: probe under another name
      probe = f + L"GetDirState_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
              std::to_wstring(::GetTickCount()) + L".txt";
    ok = ProbeWrite(probe);
  }
  if (!ok) {
    // Remembered for the rest of the run, so later calls refuse it at the list check.
    RefusedFolders += f + L",";
    return false;
  }
  // Inside the application's tree, folders whose path does not contain CAPTURES in any case count
  // as writable only in a development install; this refusal is not added to RefusedFolders.
  if (UpperCase(f).find(L"CAPTURES") == std::wstring::npos && IsInAppTree(f)) return IsDevelopmentInstall();
  return true;
}

std::wstring SiblingFolder(const std::wstring& folder, const std::wstring& newName) {
  std::wstring result = folder;
  const std::wstring name = ValidFileName(newName);
  const std::wstring f = FolderNoSlash(folder);
  // The folder comes back unchanged when the name is invalid or blank, or when the folder is a
  // drive root such as "C:\", which strips to "C:".
  if (!IsBlank(f) && !IsBlank(name) && f.back() != L':') {
    std::vector<std::wstring> parts;
    SplitToList(f, L'\\', parts, true);
    if (!parts.empty()) {
      // The last component is replaced: "D:\Pics\Old\" with "New" gives "D:\Pics\New\".
      parts.back() = name;
      result = JoinList(parts, L'\\');
    }
  }
  return AddSlash(result);
}

bool ShellOpenFile(const std::wstring& file, const std::wstring& parameters, bool minimized, bool mustExist) {
  if (mustExist && !FileExists(file)) return false;
  // The wait cursor covers the launch and the pauses around it; the previous cursor is restored
  // afterwards, or the arrow when there was none.
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  WaitPumping(150);
  // The parameters go as one quoted argument, even when they are empty.
  const std::wstring params = L"\"" + parameters + L"\"";
  const INT_PTR r = reinterpret_cast<INT_PTR>(::ShellExecuteW(AppMainWindow(), L"OPEN", file.c_str(), params.c_str(),
                                                              nullptr, minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL));
  WaitPumping(1000);
  ::SetCursor(previous ? previous : ::LoadCursorW(nullptr, IDC_ARROW));
  // ShellExecuteW returns a value above 32 on success.
  return r > 32;
}

}  // namespace vexa
