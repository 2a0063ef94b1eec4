/*
 * Describes each stored setting as a section, a key, a value type and a default, collects them all
 * in one table, and reads or writes them through the generic settings functions. Defaults are
 * functions, so each one is built at read time; the capture prefix, for instance, comes from the
 * resources. AppSettings::Load gathers a few of these settings into one value and clamps the
 * delay.
 */
#include "toolkit/Settings.h"

#include <algorithm>

#include "toolkit/AppFolders.h"
#include "toolkit/ResStrings.h"

namespace vexa {

namespace setting {
namespace {
// Default factories shared by settings of each kind: no text, false or zero, and true or one.
std::wstring None() { return std::wstring(); }
std::wstring Zero() { return L"0"; }
std::wstring One() { return L"1"; }
}  // namespace

const SettingDef MainLang{L"GENERAL", L"MAINLANG", SettingType::Text, [] { return std::wstring(L"NTV"); }};
const SettingDef ExtCase{L"GENERAL", L"EXTCASSE", SettingType::Integer, Zero};
const SettingDef Skin{L"CONFIG", L"QVKURSKIN", SettingType::Text, None};
// 0: not stored, the hotkey's own default applies.
const SettingDef HotkeyD{L"HOTKEY", L"CHK_D", SettingType::Integer, Zero};
const SettingDef HotkeyW{L"HOTKEY", L"CHK_W", SettingType::Integer, Zero};
const SettingDef HotkeyI{L"HOTKEY", L"CHK_I", SettingType::Integer, Zero};
const SettingDef HotkeyO{L"HOTKEY", L"CHK_O", SettingType::Integer, Zero};
const SettingDef HotkeyR{L"HOTKEY", L"CHK_R", SettingType::Integer, Zero};
const SettingDef Delay{L"CAPTURE", L"DELAI", SettingType::Integer, Zero};
const SettingDef Format{L"CAPTURE", L"FORMAT", SettingType::Integer, Zero};
const SettingDef ToClipboard{L"CAPTURE", L"TOCLIP", SettingType::Boolean, Zero};
// The prefix default is loaded from the resources each time it is read.
const SettingDef Prefix{L"CAPTURE", L"PREFIX", SettingType::Text, [] { return LoadResString(IDS_CAPTURE_PREFIX); }};
const SettingDef Index{L"CAPTURE", L"INDICE", SettingType::Integer, Zero};
const SettingDef MessageOnCancel{L"CAPTURE", L"MESSCANCEL", SettingType::Boolean, One};
const SettingDef Dest{L"CAPTURE", L"DEST", SettingType::Folder, None};
const SettingDef Minimize{L"CAPTURE", L"MINIMIZE", SettingType::Boolean, Zero};
const SettingDef OtherPath{L"CAPTURE", L"OTREPAT", SettingType::Folder, None};
const SettingDef MarkOuter{L"VEXACAP", L"OUTER", SettingType::Boolean, One};
const SettingDef RenameLastPrefix{L"RENAME", L"LASTPREFIX", SettingType::Text, [] { return std::wstring(L"Prefix"); }};
const SettingDef SaveImagePath{L"SOVEIMG", L"PATH", SettingType::Folder, None};
// The table is static, so the returned span stays valid for the whole run; it holds 20 entries.
std::span<const SettingDef* const> AllSettings() {
  // The folder chooser's keys of section PATHS are named by each caller's purpose.
  static const SettingDef* const table[] = {
      &MainLang, &ExtCase,  &Skin,      &HotkeyD,         &HotkeyW,        &HotkeyI,       &HotkeyO,
      &HotkeyR,  &Delay,    &Format,    &ToClipboard,     &Prefix,         &Index,         &MessageOnCancel,
      &Dest,     &Minimize, &OtherPath, &MarkOuter,       &RenameLastPrefix, &SaveImagePath};
  return table;
}

std::wstring ReadText(const SettingDef& def) { return ReadSettingStr(def.Section, def.Key, def.Default()); }

// The default goes through std::stoi, so an Integer setting needs a default made of digits, as
// Zero gives.
int ReadInt(const SettingDef& def) { return ReadSettingInt(def.Section, def.Key, std::stoi(def.Default())); }

// Any default other than "0" means true: One gives true and Zero gives false.
bool ReadBool(const SettingDef& def) { return ReadSettingBool(def.Section, def.Key, def.Default() != L"0"); }

// Folder settings take their default from the caller's fallback, not from def.Default().
std::wstring ReadFolder(const SettingDef& def, const std::wstring& fallback) {
  return ReadSettingFolder(def.Section, def.Key, fallback);
}

bool Write(const SettingDef& def, const std::wstring& value) { return WriteSettingStr(def.Section, def.Key, value); }
bool Write(const SettingDef& def, int value) { return WriteSettingInt(def.Section, def.Key, value); }
bool Write(const SettingDef& def, bool value) { return WriteSettingBool(def.Section, def.Key, value); }

// Writes through WriteSettingFolder with false as its last argument, as ShowSelDir does for PATHS.
void WriteFolder(const SettingDef& def, const std::wstring& folder) {
  WriteSettingFolder(def.Section, def.Key, folder, false);
}

}  // namespace setting

AppSettings AppSettings::Load() {
  using namespace setting;
  AppSettings s;
  s.MainLang = ReadText(setting::MainLang);
  s.Skin = ReadText(setting::Skin);
  s.ExtCase = ReadInt(setting::ExtCase);
  // The delay is clamped to the range 0 to 10, so a stored 25 reads as 10 and a stored -3 as 0.
  s.Delay = std::clamp(ReadInt(setting::Delay), 0, 10);
  s.Format = ReadInt(setting::Format);
  s.ToClipboard = ReadBool(setting::ToClipboard);
  s.MessageOnCancel = ReadBool(setting::MessageOnCancel);
  s.Minimize = ReadBool(setting::Minimize);
  return s;
}

}  // namespace vexa
