// Process-wide folders of the program, the path helpers over the real disk,
// and the settings file, read and written one key at a time.
#pragma once
#include <string>

#include "core/PathLogic.h"

namespace vexa {

// Folders end with a backslash, or are empty when the system has none.
extern std::wstring AppFolder, DataFolder, HelpFolder, RtfFolder, MiniSkinFolder, AppDesktopFolder,
    WorkTempFolder, UserDesktopFolder, CommonDesktopFolder, PicturesFolder, MusicFolder, DefaultWorkFolder;
extern std::wstring SettingsFile;
extern std::wstring ShellCommandFile;  // AppFolder + "Vexa.scf" when it existed at start-up
extern std::wstring ComputerName;
extern std::wstring CopySuffix, CopySuffixNumbered;
extern std::wstring LanguageCode;  // "NTV" (built-in French) or "ENG"
extern bool LocalizerStarted;      // the localizer has been set up in this run
extern bool HelpFileFound;
extern std::wstring SkinFile;

// Sets every variable above from the executable's location; creates nothing.
void InitAppFolders(const std::wstring& tag = std::wstring());

// The disk as the path helpers see it.
const FileSystemView& Disk();
bool FolderExists(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Creates a folder and its missing parents; true when it exists afterwards.
bool ForceFolders(const std::wstring& folder);

std::wstring FolderOf(const std::wstring& path);
std::wstring FolderNoSlash(const std::wstring& path);
std::wstring FileNameOf(const std::wstring& path);
bool SameFolder(const std::wstring& a, const std::wstring& b);
bool FolderContains(const std::wstring& parent, const std::wstring& path);
bool IsInAppTree(const std::wstring& folder);
bool IsDevelopmentInstall();
// Fixed disks, and shares of this very computer.
bool IsLocalFolder(const std::wstring& folder);
std::wstring SpecialFolderPath(int csidl);
std::wstring ExecutablePath();

// A blank path selects the executable's path with the extension ".Ini".
void SetSettingsFile(const std::wstring& path);
std::wstring ReadSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& def);
bool WriteSettingStr(const std::wstring& section, const std::wstring& key, const std::wstring& value);
bool ReadSettingBool(const std::wstring& section, const std::wstring& key, bool def);
bool WriteSettingBool(const std::wstring& section, const std::wstring& key, bool value);
int ReadSettingInt(const std::wstring& section, const std::wstring& key, int def);
bool WriteSettingInt(const std::wstring& section, const std::wstring& key, int value);
// At start, before anything is read: a settings file left empty or
// unreadable (by a crash of an older writer, or a damaged disk) is replaced
// by the newest whole copy a crashed write left beside it. Damaged: there
// was none, so the caller may rebuild what it can from its own files.
enum class SettingsRepair { Sound, Missing, Restored, Damaged };
SettingsRepair RepairSettingsFile();
// An existing folder with a trailing backslash: the stored one, else `def`,
// else the pictures folder.
std::wstring ReadSettingFolder(const std::wstring& section, const std::wstring& key, const std::wstring& def);
// Stores only local folders, and folders of the program's own tree only when forced.
void WriteSettingFolder(const std::wstring& section, const std::wstring& key, const std::wstring& folder,
                        bool force);

}  // namespace vexa
