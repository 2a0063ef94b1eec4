// Every key of the settings file in one table: section, key, type and
// default. Reads and writes go through the file each time (the file is the
// truth and every change is on disk at once); the typed value the program
// runs on is loaded from it at start and changed through Set, which writes
// the one key.
#pragma once
#include <span>
#include <string>

namespace vexa {

enum class SettingType { Text, Integer, Boolean, Folder };

struct SettingDef {
  const wchar_t* Section;
  const wchar_t* Key;
  SettingType Type;
  // The value a missing key stands for, as its text; folders: empty for the
  // caller's own default.
  std::wstring (*Default)();
};

namespace setting {
extern const SettingDef MainLang, ExtCase, Skin;
extern const SettingDef HotkeyD, HotkeyW, HotkeyI, HotkeyO, HotkeyR;
extern const SettingDef Delay, Format, ToClipboard, Prefix, Index, MessageOnCancel, Dest, Minimize, OtherPath;
extern const SettingDef MarkOuter, RenameLastPrefix, SaveImagePath;

// The whole table, in the file's order of sections.
std::span<const SettingDef* const> AllSettings();

std::wstring ReadText(const SettingDef& def);
int ReadInt(const SettingDef& def);
bool ReadBool(const SettingDef& def);
// An existing folder with a trailing backslash: the stored one, else
// `fallback`, else the pictures folder.
std::wstring ReadFolder(const SettingDef& def, const std::wstring& fallback);
bool Write(const SettingDef& def, const std::wstring& value);
inline bool Write(const SettingDef& def, const wchar_t* value) { return Write(def, std::wstring(value)); }
bool Write(const SettingDef& def, int value);
bool Write(const SettingDef& def, bool value);
// Only local folders outside the program's tree are stored.
void WriteFolder(const SettingDef& def, const std::wstring& folder);
}  // namespace setting

// The settings the main window runs on; loading writes nothing back.
struct AppSettings {
  std::wstring MainLang;
  std::wstring Skin;  // skin file, empty for the built-in skin; never written
  int ExtCase = 0;
  int Delay = 0;   // seconds, 0 to 10
  int Format = 0;  // item of the format list; another value selects none
  bool ToClipboard = false;
  bool MessageOnCancel = true;
  bool Minimize = false;

  static AppSettings Load();
  // Changes a member and writes its key, in one step.
  template <class T>
  void Set(T AppSettings::*member, const SettingDef& def, T value) {
    this->*member = value;
    setting::Write(def, value);
  }
};

}  // namespace vexa
