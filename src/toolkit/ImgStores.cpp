#include "toolkit/ImgStores.h"

#include <windows.h>

#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/SysFormats.h"
#include "toolkit/TextFiles.h"

namespace vexa {

MemTable Memd_Prefix;
MemTable Memd_HistoGes;

StoreWriteError::StoreWriteError(const std::wstring& path)
    : std::runtime_error("cannot write " + ToUtf8(path)), path_(path) {}

namespace {
constexpr int PrefSize = 128;
// Room for any index a 64-bit number holds: past 9999 nothing is cut.
constexpr int IdxSize = 19;
constexpr int PathSize = 255;
constexpr double HistoryDays = 90;

std::wstring PrefixFile() { return DataFolder + L"Prefix.txt"; }
// Other programs of the family spell it "Histoges.txt"; Windows names agree
// whatever their case.
std::wstring HistoryFile() { return DataFolder + L"HistoGes.txt"; }

void WriteStore(const MemTable& table, const std::wstring& file) {
  if (!WriteTextLines(file, table.SaveToLines())) throw StoreWriteError(file);
}

// Reading errors leave the table with what was read before them.
void ReadStore(MemTable& table, const std::wstring& file) {
  table.Delimiter = L';';
  table.DateFormat = DateTimeFormatOf(ProcessFormat());
  try {
    std::wstring text;
    if (ReadText(file, text)) table.LoadFromText(text);
  } catch (const std::exception&) {
  }
  table.First();
}

void PurgeHistory(MemTable& table) {
  const double limit = NowDateTime() - HistoryDays;
  bool purged = false;
  table.First();
  while (table.RecordCount() > 0 && !table.Eof() && limit > table.AsDateTime(L"Date")) {
    table.Delete();
    purged = true;
  }
  // A failure here is not worth stopping the start-up for: the old records
  // go at the next opening.
  if (purged) WriteTextLines(HistoryFile(), table.SaveToLines());
}

struct StoresSetup {
  StoresSetup() {
    Memd_Prefix.AddField(L"Pref", FieldKind::Text, PrefSize);
    Memd_Prefix.AddField(L"Idx", FieldKind::Text, IdxSize);
    Memd_Prefix.OnOpen = [](MemTable& t) { ReadStore(t, PrefixFile()); };
    Memd_Prefix.AfterPost = [](MemTable& t) { WriteStore(t, PrefixFile()); };
    Memd_Prefix.AfterDelete = [](MemTable& t) { WriteStore(t, PrefixFile()); };

    Memd_HistoGes.AddField(L"Orig", FieldKind::Text, PathSize);
    Memd_HistoGes.AddField(L"Dest", FieldKind::Text, PathSize);
    Memd_HistoGes.AddField(L"Date", FieldKind::DateTime);
    Memd_HistoGes.OnOpen = [](MemTable& t) {
      ReadStore(t, HistoryFile());
      PurgeHistory(t);
    };
    Memd_HistoGes.AfterPost = [](MemTable& t) { WriteStore(t, HistoryFile()); };
  }
};
const StoresSetup storesSetup;

// The stored index as a number: damaged text reads loosely, anything else
// (blank, negative) as 0, and never so high that the next one overflows.
std::int64_t StoredIndex(const std::wstring& text) {
  long long n = 0;
  if (!TryParseInt(text, n)) n = LooseStrToInt(text);
  if (n < 0) return 0;
  return n >= std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max() - 1 : n;
}

// Five digits at least; a larger index is written whole, never cut.
std::wstring IndexText(std::int64_t index) {
  const std::wstring digits = std::to_wstring(index);
  return digits.size() < 5 ? ZeroPad(index, 5) : digits;
}

bool IsIndexTail(const std::wstring& name, std::size_t digits) {
  const std::size_t n = name.size();
  if (n < digits + 1 || name[n - digits - 1] != L'_') return false;
  bool nonZero = false;
  for (std::size_t i = n - digits; i < n; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return false;
    nonZero = nonZero || name[i] != L'0';
  }
  return nonZero;
}
}  // namespace

DateTimeFormat SystemDateTimeFormat() { return DateTimeFormatOf(SystemFormatSettings()); }

double NowDateTime() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  DateTimeParts p;
  p.Year = st.wYear;
  p.Month = st.wMonth;
  p.Day = st.wDay;
  p.Hour = st.wHour;
  p.Minute = st.wMinute;
  p.Second = st.wSecond;
  p.Millisecond = st.wMilliseconds;
  double now = 0;
  TryEncodeDateTime(p, now);
  return now;
}

void OpenPrefixTable() {
  if (!Memd_Prefix.Active()) Memd_Prefix.Open();
}

void OpenHistoGes() {
  if (!Memd_HistoGes.Active()) Memd_HistoGes.Open();
}

void CloseStores() {
  Memd_Prefix.Close();
  Memd_HistoGes.Close();
}

void GotoPrefix(const std::wstring& prefix) {
  OpenPrefixTable();
  const std::wstring previous = Memd_Prefix.AsString(L"Pref");
  if (Memd_Prefix.Locate(L"Pref", prefix.substr(0, PrefSize))) return;
  if (!previous.empty() && Memd_Prefix.Locate(L"Pref", previous)) return;
  Memd_Prefix.First();
}

void NextIndexedName(const std::wstring& prefix, bool peek, std::wstring& name) {
  OpenPrefixTable();
  // The row holds the prefix cut to its field: look for it that way, or a
  // long prefix would start again at 1 and add a row at every call.
  const int row = Memd_Prefix.FindRecord(L"Pref", prefix.substr(0, PrefSize));
  const std::int64_t index =
      (row >= 0 ? StoredIndex(Memd_Prefix.TextAt(row, Memd_Prefix.FieldIndex(L"Idx"))) : 0) + 1;
  name = prefix + L"_" + IndexText(index);
  if (peek) return;
  if (row >= 0) {
    Memd_Prefix.MoveTo(row);
    Memd_Prefix.Edit();
  } else {
    Memd_Prefix.Append();
  }
  Memd_Prefix.SetString(L"Pref", prefix);
  Memd_Prefix.SetString(L"Idx", std::to_wstring(index));
  Memd_Prefix.Post();
}

void StripNameIndex(const std::wstring& name, std::wstring& stripped) {
  stripped = name;
  if (IsBlank(name)) return;
  if (IsIndexTail(name, 5))
    stripped = name.substr(0, name.size() - 6);
  else if (IsIndexTail(name, 4))
    stripped = name.substr(0, name.size() - 5);
}

namespace {
// Each path is looked at on disk once: a long list of moved files costs a
// few checks per entry, not one per step of the search and again at its end.
template <class ExistsFn>
bool FollowMoves(std::wstring& path, bool exists, ExistsFn&& fileExists) {
  OpenHistoGes();
  const int destField = Memd_HistoGes.FieldIndex(L"Dest");
  std::unordered_set<std::wstring> reached{LowerCase(path)};
  while (!exists) {
    const int row = Memd_HistoGes.FindRecord(L"Orig", path);
    if (row < 0) break;
    const std::wstring dest = Memd_HistoGes.TextAt(row, destField);
    if (!reached.insert(LowerCase(dest)).second) break;
    path = dest;
    exists = fileExists(path);
  }
  return exists;
}

// Whether files exist, from one listing of each folder: thousands of paths
// in a few folders cost a few directory reads rather than a look-up each
// (which, where names ignore case on a disk whose names do not, means a
// read of the folder for every name that is not there).
class FolderListings {
 public:
  bool FileExists(const std::wstring& path) {
    const std::wstring folder = ExtractFilePath(path), name = ExtractFileName(path);
    if (IsBlank(folder) || IsBlank(name) || name.find_first_of(L"*?") != std::wstring::npos)
      return vexa::FileExists(path);
    auto it = folders_.find(LowerCase(folder));
    if (it == folders_.end()) it = folders_.emplace(LowerCase(folder), List(folder)).first;
    // A folder that cannot be listed is asked name by name.
    return it->second.first ? it->second.second.count(LowerCase(name)) != 0 : vexa::FileExists(path);
  }

 private:
  using Names = std::unordered_set<std::wstring>;
  static std::pair<bool, Names> List(const std::wstring& folder) {
    std::pair<bool, Names> listed{false, {}};
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileExW((AddSlash(folder) + L"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                     nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return listed;
    listed.first = true;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) listed.second.insert(LowerCase(fd.cFileName));
    } while (::FindNextFileW(find, &fd));
    ::FindClose(find);
    return listed;
  }
  std::unordered_map<std::wstring, std::pair<bool, Names>> folders_;
};
}  // namespace

bool ResolveMovedFile(std::wstring& path) {
  return FollowMoves(path, FileExists(path), [](const std::wstring& p) { return FileExists(p); });
}

void LoadFileList(std::vector<std::wstring>& list, const std::wstring& fileName, const FileListOptions& options,
                  std::wstring& joined) {
  list.clear();
  joined.clear();
  bool changed = false;
  if (FileExists(fileName)) {
    try {
      std::unordered_set<std::wstring> seen;
      FolderListings listings;
      ReadTextLines(fileName, list);
      // Entries are marked and the list compacted once: erasing in place
      // would make a long list quadratic.
      std::vector<char> dropped(list.size(), 0);
      const auto compact = [&] {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
          if (dropped[k]) continue;
          if (kept != k) list[kept] = std::move(list[k]);
          ++kept;
        }
        list.resize(kept);
      };
      try {
        for (std::size_t k = list.size(); k-- > 0;) {
          bool handled = false;
          if (!listings.FileExists(list[k])) {
            std::wstring moved = list[k];
            if (FollowMoves(moved, false, [&](const std::wstring& p) { return listings.FileExists(p); })) {
              list[k] = moved;
              changed = handled = true;
            } else if (options.DropMissing) {
              dropped[k] = 1;
              changed = handled = true;
            }
          }
          if (!handled && options.Dedupe && !seen.insert(LowerCase(list[k])).second) dropped[k] = 1;
        }
      } catch (const std::exception&) {
        compact();
        throw;
      }
      compact();
    } catch (const std::exception&) {
    }
  }
  // The list is complete in memory even when its file cannot be rewritten.
  if (changed && options.SaveIfChanged) WriteTextLines(fileName, list);
  if (!list.empty()) joined = JoinList(list, L'|');
}

}  // namespace vexa
