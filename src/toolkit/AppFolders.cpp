#include "toolkit/AppFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/IniText.h"
#include "core/TextTools.h"
#include "toolkit/ResStrings.h"
#include "toolkit/TextFiles.h"
#include "win/FileStore.h"
#include "win/Handles.h"

namespace vexa {

std::wstring AppFolder, DataFolder, HelpFolder, RtfFolder, MiniSkinFolder, AppDesktopFolder, WorkTempFolder,
    UserDesktopFolder, CommonDesktopFolder, PicturesFolder, MusicFolder, DefaultWorkFolder;
std::wstring SettingsFile, ShellCommandFile, ComputerName, CopySuffix, CopySuffixNumbered;
std::wstring LanguageCode = L"NTV";
bool LocalizerStarted = false;
bool HelpFileFound = false;
std::wstring SkinFile;

namespace {
class RealDisk : public FileSystemView {
 public:
  bool FolderExists(const std::wstring& p) const override {
    if (IsBlank(p)) return false;
    DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool FileExists(const std::wstring& p) const override {
    if (IsBlank(p) || p.find_first_of(L"*?") != std::wstring::npos) return false;
    DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
};

std::wstring ReadComputerName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!::GetComputerNameW(buf, &n)) return LoadResString(IDS_UNKNOWN_COMPUTER);
  return std::wstring(buf, n).substr(0, 15);
}
}  // namespace

const FileSystemView& Disk() {
  static const RealDisk disk;
  return disk;
}
bool FolderExists(const std::wstring& p) { return Disk().FolderExists(p); }
bool FileExists(const std::wstring& p) { return Disk().FileExists(p); }

bool ForceFolders(const std::wstring& folder) {
  std::wstring f = folder;
  while (!f.empty() && f.back() == L'\\') f.pop_back();
  if (f.empty()) return false;
  if (FolderExists(f)) return true;
  const std::wstring parent = ExtractFilePath(f);
  if (!parent.empty() && parent.size() < f.size() && !(parent.size() <= 3 && parent.back() == L':'))
    ForceFolders(parent);
  return ::CreateDirectoryW(f.c_str(), nullptr) || FolderExists(f);
}

std::wstring FolderOf(const std::wstring& p) { return FolderOf(p, Disk()); }
std::wstring FolderNoSlash(const std::wstring& p) { return FolderNoSlash(p, Disk()); }
std::wstring FileNameOf(const std::wstring& p) { return FileNameOf(p, Disk()); }
bool SameFolder(const std::wstring& a, const std::wstring& b) { return SameFolder(a, b, Disk()); }
bool FolderContains(const std::wstring& parent, const std::wstring& p) { return FolderContains(parent, p, Disk()); }
bool IsInAppTree(const std::wstring& folder) { return IsInAppTree(folder, AppFolder, AppDesktopFolder, Disk()); }
bool IsDevelopmentInstall() { return IsDevelopmentInstall(AppFolder); }

bool IsLocalFolder(const std::wstring& folder) {
  const std::wstring f = FolderOf(folder);
  if (f.empty() || !FolderExists(f)) return false;
  std::wstring root = f;
  if (f.size() >= 2 && f[1] == L':') root = f.substr(0, 2) + L"\\";
  switch (::GetDriveTypeW(root.c_str())) {
    case DRIVE_FIXED: return true;
    case DRIVE_REMOTE: return StartsWithI(f, L"\\\\" + ComputerName) && !ComputerName.empty();
    default:
      // A UNC path of this computer reports no drive type of its own.
      return StartsWithI(f, L"\\\\" + ComputerName + L"\\") && !ComputerName.empty();
  }
}

std::wstring SpecialFolderPath(int csidl) {
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) return std::wstring();
  wchar_t buf[MAX_PATH] = L"";
  const bool ok = ::SHGetPathFromIDListW(pidl, buf) != 0;
  ::CoTaskMemFree(pidl);
  return ok ? std::wstring(buf) : std::wstring();
}

std::wstring ExecutablePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::wstring();
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

void InitAppFolders(const std::wstring& tag) {
  HelpFileFound = false;
  SkinFile.clear();
  CopySuffix = LoadResString(IDS_COPY_SUFFIX);
  CopySuffixNumbered = LoadResString(IDS_COPY_SUFFIX_NUMBERED);
  AppFolder = AddSlash(ExtractFilePath(ExecutablePath()));
  SetSettingsFile(L"");
  UserDesktopFolder = AddSlash(SpecialFolderPath(CSIDL_DESKTOP));
  CommonDesktopFolder = AddSlash(SpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY));
  PicturesFolder = AddSlash(SpecialFolderPath(CSIDL_MYPICTURES));
  MusicFolder = AddSlash(SpecialFolderPath(CSIDL_MYMUSIC));
  wchar_t temp[MAX_PATH + 1] = L"";
  DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring tempFolder = AddSlash(n > 0 && n <= MAX_PATH ? std::wstring(temp, n) : std::wstring());
  WorkTempFolder = (FolderExists(tempFolder) ? tempFolder : AppFolder) + tag + L"_TMP\\";
  DataFolder = AppFolder + L"Datas\\";
  HelpFolder = AppFolder + L"Help\\";
  RtfFolder = AppFolder + L"Rtf\\";
  MiniSkinFolder = AppFolder + L"SkinsMini\\";
  AppDesktopFolder = AppFolder + L"Desktop\\";
  ComputerName = ReadComputerName();
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  ShellCommandFile = FileExists(AppFolder + L"Vexa.scf") ? AppFolder + L"Vexa.scf" : std::wstring();
}

// ------------------------------------------------------------------ settings

void SetSettingsFile(const std::wstring& path) {
  SettingsFile = IsBlank(path) ? ChangeFileExt(ExecutablePath(), L".Ini") : path;
}

namespace {
const std::wstring& CurrentSettingsFile() {
  if (IsBlank(SettingsFile)) SetSettingsFile(L"");
  return SettingsFile;
}

// The file as UTF-16LE with a byte-order mark, so folder names outside the
// ANSI code page survive, and the system's profile functions still read it.
bool WriteSettingsText(const std::wstring& file, const std::wstring& text) {
  std::string bytes("\xFF\xFE", 2);
  bytes.reserve(2 + text.size() * 2);
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return ReplaceFileContents(file, bytes.data(), bytes.size());
}
}  // namespace

std::wstring ReadSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
  std::wstring text;
  if (!ReadText(CurrentSettingsFile(), text)) return def;
  return IniValue(text, section, key).value_or(def);
}

// The whole file is written again beside the old one and put in its place:
// a crash while a setting is written leaves the settings as they were.
bool WriteSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  const std::wstring& file = CurrentSettingsFile();
  std::wstring text;
  if (!ReadText(file, text) && ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // Zeros left by a crash of an older writer are no text worth keeping.
  text.erase(std::remove(text.begin(), text.end(), L'\0'), text.end());
  return WriteSettingsText(file, SetIniValue(text, section, key, value));
}

SettingsRepair RepairSettingsFile() {
  const std::wstring& file = CurrentSettingsFile();
  std::wstring text;
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return SettingsRepair::Missing;
  if (ReadText(file, text) && IniTextUsable(text)) return SettingsRepair::Sound;
  // The newest copy a crashed run wrote beside it that is whole.
  const std::wstring folder = ExtractFilePath(file), name = ExtractFileName(file);
  WIN32_FIND_DATAW fd;
  std::wstring best;
  FILETIME bestTime{};
  win::UniqueFind find(::FindFirstFileW((folder + L"~" + name + L".*").c_str(), &fd));
  if (find) {
    do {
      WorkFileName work;
      std::wstring candidate;
      if (!ParseWorkFileName(fd.cFileName, work) || work.Kind != WorkFileKind::Temp ||
          !SameTextI(work.Original, name) || ProcessIsRunning(work.Process) ||
          !ReadText(folder + fd.cFileName, candidate) || !IniTextUsable(candidate) ||
          (!best.empty() && ::CompareFileTime(&fd.ftLastWriteTime, &bestTime) <= 0))
        continue;
      best = folder + fd.cFileName;
      bestTime = fd.ftLastWriteTime;
    } while (::FindNextFileW(find.get(), &fd));
  }
  if (!best.empty() && ::MoveFileExW(best.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return SettingsRepair::Restored;
  return SettingsRepair::Damaged;
}

namespace {
bool ReadNumber(const std::wstring& section, const std::wstring& key, long long& value) {
  // A sentinel that cannot be a number tells an absent key from a stored one.
  const std::wstring text = ReadSettingStr(section, key, L"\x01");
  return text != L"\x01" && TryParseInt(text, value);
}
}  // namespace

bool ReadSettingBool(const std::wstring& section, const std::wstring& key, bool def) {
  long long v = 0;
  return ReadNumber(section, key, v) ? v != 0 : def;
}

bool WriteSettingBool(const std::wstring& section, const std::wstring& key, bool value) {
  return WriteSettingStr(section, key, value ? L"1" : L"0");
}

int ReadSettingInt(const std::wstring& section, const std::wstring& key, int def) {
  long long v = 0;
  if (!ReadNumber(section, key, v) || v < INT_MIN || v > INT_MAX) return def;
  return static_cast<int>(v);
}

bool WriteSettingInt(const std::wstring& section, const std::wstring& key, int value) {
  return WriteSettingStr(section, key, std::to_wstring(value));
}

std::wstring ReadSettingFolder(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
  std::wstring fallback = FolderExists(def) ? def : PicturesFolder;
  std::wstring folder = ReadSettingStr(UpperCase(section), UpperCase(key), fallback);
  if (!FolderExists(folder)) folder = fallback;
  return IsBlank(folder) ? folder : AddSlash(folder);
}

void WriteSettingFolder(const std::wstring& section, const std::wstring& key, const std::wstring& folder,
                        bool force) {
  const std::wstring f = FolderOf(folder);
  if (IsLocalFolder(f) && (force || !IsInAppTree(f))) WriteSettingStr(section, key, f);
}

}  // namespace vexa
