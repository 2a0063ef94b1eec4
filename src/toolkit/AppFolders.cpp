#include "toolkit/AppFolders.h"

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/TextTools.h"
#include "toolkit/ResStrings.h"

namespace vexa {

std::wstring AppFolder, DataFolder, HelpFolder, RtfFolder, MiniSkinFolder, AppDesktopFolder, WorkTempFolder,
    UserDesktopFolder, CommonDesktopFolder, PicturesFolder, MusicFolder, DefaultWorkFolder;
std::wstring SettingsFile, ShellCommandFile, ComputerName, CopySuffix, CopySuffixNumbered;
std::wstring LanguageCode = L"NTV";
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

// A new settings file starts as UTF-16LE with a byte-order mark, so that the
// profile functions keep folder names outside the ANSI code page.
bool PrepareSettingsFile(const std::wstring& file) {
  if (FileExists(file)) return true;
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_EXISTS;
  static const unsigned char bom[2] = {0xFF, 0xFE};
  DWORD written = 0;
  const bool ok = ::WriteFile(h, bom, 2, &written, nullptr) && written == 2;
  ::CloseHandle(h);
  return ok;
}
}  // namespace

std::wstring ReadSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& def) {
  const std::wstring& file = CurrentSettingsFile();
  std::vector<wchar_t> buf(1024);
  for (;;) {
    DWORD n = ::GetPrivateProfileStringW(section.c_str(), key.c_str(), def.c_str(), buf.data(),
                                         static_cast<DWORD>(buf.size()), file.c_str());
    if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return std::wstring(buf.data(), n);
    buf.resize(buf.size() * 4);
  }
}

bool WriteSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  const std::wstring& file = CurrentSettingsFile();
  if (!PrepareSettingsFile(file)) return false;
  return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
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
