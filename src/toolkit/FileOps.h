// Every file-system change made for the user: deletions, copies and moves
// through the shell (silent; user files to the recycle bin, the program's own
// working files for good), copy names, extension case, name and folder checks.
#pragma once
#include <functional>
#include <string>

namespace vexa {

struct TFileOpeResult {
  bool Done = false;
  std::wstring Path;  // destination actually used; empty when not Done
};

enum class TFileOpKind { fokCopy, fokRename, fokMove, fokDelete };

enum TFileOpOption : unsigned {
  foFilesOnly = 1u << 0,
  foNoConfirmation = 1u << 1,
  foNoConfirmMkDir = 1u << 2,
  foRenameOnCollision = 1u << 3,
  foNoErrorUI = 1u << 4,
  foSilent = 1u << 5,
  foSimpleProgress = 1u << 6,
  foAllowUndo = 1u << 7,
};
constexpr unsigned QuietFileOps = foNoConfirmation | foNoConfirmMkDir | foNoErrorUI | foSilent;

extern int ExtCaseMode;              // 0 ".Jpg", 1 ".JPG", 2 ".jpg"
extern std::wstring RefusedFolders;  // "folder," for each folder found unwritable this run

// Asked, with the file's path, when a user's file cannot go to the recycle
// bin: true deletes it for good. Unset, such a file is never deleted.
extern std::function<bool(const std::wstring& path)> ConfirmDeleteForGood;

// Sends a user's file to the recycle bin and makes sure it got there: the
// shell deletes for good, without a word, what the bin cannot take (a drive
// without a bin, a full or disabled one). A link to the file is kept aside
// meanwhile, so when the bin did not take it ConfirmDeleteForGood decides,
// and a refusal puts the file back.
enum class RecycleOutcome { Recycled, DeletedForGood, Kept };
RecycleOutcome RecycleFile(const std::wstring& path);

unsigned ShellFlagsOf(unsigned options);
bool ShellFileOp(const std::wstring& from, const std::wstring& to, TFileOpKind kind, unsigned options);
// True when the file is gone; a single user's file going to the recycle bin
// goes through RecycleFile.
bool DeleteFileSafe(const std::wstring& path, bool toRecycle, bool isWork);
bool DeleteFolder(const std::wstring& folder, bool toRecycle, bool isWork);
struct CopyOptions {
  bool Unique = false;     // a free copy name rather than replacing a file there
  bool ToRecycle = false;  // a replaced file goes to the recycle bin whatever the folder
  bool IsWork = false;     // the program's own working files: replaced files go for good
};
TFileOpeResult CopyFileOrFolder(const std::wstring& source, const std::wstring& destination,
                                const CopyOptions& options = {});
TFileOpeResult MoveFileOrFolder(const std::wstring& source, const std::wstring& destination,
                                const CopyOptions& options = {});
std::wstring UniqueCopyName(const std::wstring& path);
std::wstring ApplyExtCase(const std::wstring& path);
// The cleaned name, or empty when the application folder's file system refuses it.
std::wstring ValidFileName(const std::wstring& name);
bool FolderIsWritable(const std::wstring& folder);
std::wstring SiblingFolder(const std::wstring& folder, const std::wstring& newName);
bool ShellOpenFile(const std::wstring& file, const std::wstring& parameters, bool minimized, bool mustExist);

}  // namespace vexa
