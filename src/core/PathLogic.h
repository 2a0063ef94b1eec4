// Path composition and comparison. Paths are Windows paths (backslashes,
// case-insensitive). Helpers whose result depends on what exists on disk take
// the file system as an argument, so they can be tested without one.
#pragma once
#include <string>

namespace vexa {

class FileSystemView {
 public:
  virtual ~FileSystemView() = default;
  virtual bool FolderExists(const std::wstring& path) const = 0;
  virtual bool FileExists(const std::wstring& path) const = 0;
};

// Pure string parts, as the classic RTL names them.
std::wstring ExtractFilePath(const std::wstring& path);  // up to the last '\' or ':'
std::wstring ExtractFileName(const std::wstring& path);
std::wstring ExtractFileExt(const std::wstring& path);   // with its dot, or empty
std::wstring ChangeFileExt(const std::wstring& path, const std::wstring& ext);

std::wstring AddSlash(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path, const FileSystemView& fs);
std::wstring FolderNoSlash(const std::wstring& path, const FileSystemView& fs);
std::wstring FileNameOf(const std::wstring& path, const FileSystemView& fs);
std::wstring BareFileName(const std::wstring& path);
bool SameString(const std::wstring& a, const std::wstring& b, bool caseSensitive);
bool SameFolder(const std::wstring& a, const std::wstring& b, const FileSystemView& fs);
bool FolderContains(const std::wstring& parent, const std::wstring& path, const FileSystemView& fs);
bool IsInAppTree(const std::wstring& folder, const std::wstring& appFolder,
                 const std::wstring& appDesktopFolder, const FileSystemView& fs);
bool IsDevelopmentInstall(const std::wstring& appFolder);

// Where a deletion or a replaced file goes when the caller did not ask for the
// recycle bin: drive roots and user folders use it, the program's own folders
// and declared working files do not.
bool UseRecycleBin(const std::wstring& folder, bool isWork, const std::wstring& appFolder,
                   const std::wstring& workTempFolder, const FileSystemView& fs);

// 0 ".Jpg", 1 ".JPG", 2 ".jpg", anything else leaves the extension as it is.
std::wstring ApplyExtCase(const std::wstring& path, int extCaseMode, const FileSystemView& fs);

// The first free " - Copie" name for an existing file; a path that does not
// exist only gets its extension case.
std::wstring UniqueCopyName(const std::wstring& path, const std::wstring& copySuffix,
                            const std::wstring& copySuffixNumbered, int extCaseMode,
                            const FileSystemView& fs);

// Files the program writes beside a file before putting them in its place
// ("~NAME.<pid>.<tick>.tmp"), and the link that keeps a previous version
// while it goes to the recycle bin ("~NAME.<pid>.<tick>.keep"). The process
// number tells, after a crash, whether their maker is gone.
enum class WorkFileKind { Temp, Keep };
struct WorkFileName {
  std::wstring Original;  // the name of the file it stands beside for
  unsigned long Process = 0;
  WorkFileKind Kind = WorkFileKind::Temp;
};
std::wstring MakeWorkFileName(const std::wstring& name, unsigned long process, unsigned long tick, WorkFileKind kind);
// False for any name the program did not make that way.
bool ParseWorkFileName(const std::wstring& fileName, WorkFileName& parsed);

// Characters a typed name may not contain, in their fixed order.
extern const std::wstring ForbiddenNameChars;
// The key, or L'\0' when it is refused (chars empty: ForbiddenNameChars).
wchar_t NameCharFilter(wchar_t key, const std::wstring& chars = std::wstring());
// The name without forbidden characters and trailing blanks.
std::wstring CleanFileName(const std::wstring& name);
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension.
bool IsReservedDeviceName(const std::wstring& name);

}  // namespace vexa
