// The stores of the image toolkit module, each kept in a text file of the
// data folder: the prefix table (the last index given out for each name
// prefix, so numbered names go on where they stopped), the moved-file history
// (to find a file again under its new name) and file lists mended through it.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "core/MemTable.h"

namespace vexa {

// Pref (text, 128), Idx (text, 19: the last index as decimal digits).
// Reads "Prefix.txt" when opened; every post and delete writes it again.
extern MemTable Memd_Prefix;
// Orig, Dest (texts, 255), Date (in the process-wide date and time format).
// Reads "HistoGes.txt" when opened and drops its leading records older than
// 90 days; every post writes it again.
extern MemTable Memd_HistoGes;

// A store's file could not be written (read-only data folder, full disk);
// the table holds the change, the file is as it was.
class StoreWriteError : public std::runtime_error {
 public:
  explicit StoreWriteError(const std::wstring& path);
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The user's short date and long time pictures, names and AM/PM marks.
DateTimeFormat SystemDateTimeFormat();
// The local date and time now.
double NowDateTime();

// Open the table when it is closed; errors reading its file are ignored.
void OpenPrefixTable();
void OpenHistoGes();
// Closes both tables (the image toolkit module's close).
void CloseStores();

// Makes the prefix's row current (ignoring case); when there is none, the
// row of the prefix current before, else the first row.
void GotoPrefix(const std::wstring& prefix);
// prefix + "_" + the prefix's next index with at least 5 digits. Unless
// peek, the index is stored (the row is added on first use, its Pref takes
// the caller's spelling). A stored index that is not a number counts as 0:
// callers check the name against the disk anyway. Throws StoreWriteError.
void NextIndexedName(const std::wstring& prefix, bool peek, std::wstring& name);
// The name without a trailing "_" and 4 or 5 digits worth more than 0.
void StripNameIndex(const std::wstring& name, std::wstring& stripped);
// Follows the history from a missing file to where it went, oldest record
// first; a record leading back to a path already reached ends the search.
// path keeps the last path reached; true when a file exists there.
bool ResolveMovedFile(std::wstring& path);
struct FileListOptions {
  bool SaveIfChanged = false;  // write the list back when an entry was mended or dropped
  bool DropMissing = false;    // drop entries whose file is gone and not found through the history
  bool Dedupe = false;         // a path seen nearer the end removes the earlier one
};
// The lines of fileName, from the last to the first: a missing file is
// mended through the history, or dropped when DropMissing; with Dedupe a
// path seen nearer the end removes the earlier one. Written back when an
// entry was mended or dropped and SaveIfChanged. joined: the entries joined
// by "|".
void LoadFileList(std::vector<std::wstring>& list, const std::wstring& fileName, const FileListOptions& options,
                  std::wstring& joined);

}  // namespace vexa
