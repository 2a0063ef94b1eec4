/*
 * Converts shortcut codes to and from the hotkey control's word and RegisterHotKey's flags, checks
 * stored values, applies the editors' rules and names keys for menus. Each conversion splits a
 * code with ShortcutKey and ShortcutModifiers and rebuilds it with MakeShortcut, which drops any
 * bit outside the three modifiers.
 */
#include "core/HotkeyCodes.h"

#include <algorithm>

namespace vexa {

namespace {
// Virtual-key codes used below (winuser.h values).
constexpr std::uint8_t kVkCancel = 0x03, kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D;
constexpr std::uint8_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14;
constexpr std::uint8_t kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkDown = 0x28, kVkSnapshot = 0x2C;
constexpr std::uint8_t kVkInsert = 0x2D, kVkDelete = 0x2E, kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D;
constexpr std::uint8_t kVkNumpad0 = 0x60, kVkNumpad9 = 0x69, kVkDivide = 0x6F, kVkF1 = 0x70, kVkF24 = 0x87;
constexpr std::uint8_t kVkNumLock = 0x90, kVkScroll = 0x91, kVkLShift = 0xA0, kVkRMenu = 0xA5;
constexpr std::uint8_t kVkBrowserBack = 0xA6, kVkLaunchApp2 = 0xB7;

// These are the bits between the key byte and the modifier bits; a stored value with any of them
// set is refused.
constexpr ShortcutCode kStrayBits = 0x1F00;

bool IsMouseButton(std::uint8_t vk) { return vk == 0x01 || vk == 0x02 || (vk >= 0x04 && vk <= 0x06); }

struct NamedKey {
  std::uint8_t vk;
  const wchar_t* name;
};
// Keys whose names are not derived from their code.
constexpr NamedKey kNames[] = {
    {kVkCancel, L"Break"},     {kVkBack, L"BkSp"},          {kVkTab, L"Tab"},
    {kVkClear, L"Clear"},      {kVkReturn, L"Enter"},       {kVkPause, L"Pause"},
    {kVkCapital, L"Caps Lock"}, {kVkEscape, L"Esc"},        {kVkSpace, L"Space"},
    {0x21, L"PgUp"},           {0x22, L"PgDn"},             {0x23, L"End"},
    {0x24, L"Home"},           {0x25, L"Left"},             {0x26, L"Up"},
    {0x27, L"Right"},          {0x28, L"Down"},             {kVkSnapshot, L"Print Screen"},
    {kVkInsert, L"Ins"},       {kVkDelete, L"Del"},         {kVkApps, L"Application"},
    {0x6A, L"Num *"},          {0x6B, L"Num +"},            {0x6D, L"Num -"},
    {0x6E, L"Num Del"},        {kVkDivide, L"Num /"},       {kVkNumLock, L"Num Lock"},
    {kVkScroll, L"Scroll Lock"}, {0xBA, L";"},              {0xBB, L"="},
    {0xBC, L","},              {0xBD, L"-"},                {0xBE, L"."},
    {0xBF, L"/"},              {0xC0, L"`"},                {0xDB, L"["},
    {0xDC, L"\\"},             {0xDD, L"]"},                {0xDE, L"'"},
};
}  // namespace

bool IsModifierKey(std::uint8_t vk) {
  return vk == kVkShift || vk == kVkControl || vk == kVkMenu || vk == kVkLWin || vk == kVkRWin ||
         (vk >= kVkLShift && vk <= kVkRMenu);
}

// Example: the default 49220 is 0xC044, which fits in 16 bits, has no stray bit and has key 'D',
// so it is usable. Negative, zero and wider values fail before the cast could truncate them.
bool IsUsableShortcut(long long value) {
  if (value <= 0 || value > 0xFFFF) return false;
  const auto code = static_cast<ShortcutCode>(value);
  if (code & kStrayBits) return false;
  const std::uint8_t vk = ShortcutKey(code);
  return vk != 0 && vk != 0xFF && !IsMouseButton(vk) && !IsModifierKey(vk);
}

bool IsExtendedKey(std::uint8_t vk) {
  return vk == kVkCancel || (vk >= kVkPrior && vk <= kVkDown) || vk == kVkSnapshot || vk == kVkInsert ||
         vk == kVkDelete || vk == kVkLWin || vk == kVkRWin || vk == kVkApps || vk == kVkDivide ||
         vk == kVkNumLock || (vk >= kVkBrowserBack && vk <= kVkLaunchApp2);
}

std::uint16_t ShortcutToHotkeyWord(ShortcutCode code) {
  const std::uint8_t vk = ShortcutKey(code);
  if (vk == 0) return 0;
  std::uint8_t flags = 0;
  if (code & kScShift) flags |= kHotkeyfShift;
  if (code & kScCtrl) flags |= kHotkeyfControl;
  if (code & kScAlt) flags |= kHotkeyfAlt;
  if (IsExtendedKey(vk)) flags |= kHotkeyfExt;
  // Example: Ctrl+Alt+Del, code 0xC02E, gets the Ctrl, Alt and extended flags, 0x0E, which gives
  // the word 0x0E2E.
  return static_cast<std::uint16_t>(flags << 8 | vk);
}

ShortcutCode HotkeyWordToShortcut(std::uint16_t word) {
  const auto vk = static_cast<std::uint8_t>(word & 0xFF);
  // A word without a key reads as 0 even when flags are set, because 0 means no key.
  if (vk == 0) return 0;
  const auto flags = static_cast<std::uint8_t>(word >> 8);
  ShortcutCode mods = 0;
  if (flags & kHotkeyfShift) mods |= kScShift;
  if (flags & kHotkeyfControl) mods |= kScCtrl;
  if (flags & kHotkeyfAlt) mods |= kScAlt;
  return MakeShortcut(vk, mods);
}

ShortcutCode ApplyEditorRule(ShortcutCode code) {
  const std::uint8_t vk = ShortcutKey(code);
  if (vk == 0 || IsModifierKey(vk)) return 0;
  ShortcutCode mods = ShortcutModifiers(code);
  // Only no modifiers or Shift alone are replaced, so Ctrl+Shift and Alt+Shift stay as given. A
  // modifier key used as the key gives 0 whatever modifiers it has.
  if (mods == 0 || mods == kScShift) mods = kScCtrl | kScAlt;
  return MakeShortcut(vk, mods);
}

bool HotkeyEditRefused(ShortcutCode value, ShortcutCode showKey, std::span<const ShortcutCode> otherEditors) {
  // Codes are compared whole, so Ctrl+D and Ctrl+Alt+D do not conflict.
  return value == showKey || std::find(otherEditors.begin(), otherEditors.end(), value) != otherEditors.end();
}

SystemHotkey ShortcutToSystemHotkey(ShortcutCode code) {
  SystemHotkey k;
  k.vk = ShortcutKey(code);
  if (code & kScAlt) k.modifiers |= kModAlt;
  if (code & kScCtrl) k.modifiers |= kModControl;
  if (code & kScShift) k.modifiers |= kModShift;
  return k;
}

ShortcutCode SystemHotkeyToShortcut(unsigned modifiers, unsigned vk) {
  // A vk wider than one byte does not fit in the key byte, so the pair has no code.
  if (vk == 0 || vk > 0xFF) return 0;
  ShortcutCode mods = 0;
  if (modifiers & kModAlt) mods |= kScAlt;
  if (modifiers & kModControl) mods |= kScCtrl;
  if (modifiers & kModShift) mods |= kScShift;
  return MakeShortcut(static_cast<std::uint8_t>(vk), mods);
}

std::wstring KeyName(std::uint8_t vk) {
  // The virtual-key codes of digits and capital letters equal their characters, so the code itself
  // is the name.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::wstring(1, static_cast<wchar_t>(vk));
  // Numpad digits and F keys are numbered in a row, so an offset gives the name: kVkNumpad0 + 3 is
  // "Num 3" and kVkF1 + 2 is "F3".
  if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return L"Num " + std::wstring(1, static_cast<wchar_t>(L'0' + vk - kVkNumpad0));
  if (vk >= kVkF1 && vk <= kVkF24) return L"F" + std::to_wstring(vk - kVkF1 + 1);
  // A linear search; a code that is in no branch and no table entry has no name, and then
  // ShortcutText is empty too.
  for (const NamedKey& k : kNames)
    if (k.vk == vk) return k.name;
  return {};
}

std::wstring ShortcutText(ShortcutCode code) {
  std::wstring name = KeyName(ShortcutKey(code));
  if (name.empty()) return {};
  std::wstring text;
  // The prefixes always come in the order Shift, Ctrl, Alt, whatever the bit order, and only when
  // the key has a name.
  if (code & kScShift) text += L"Shift+";
  if (code & kScCtrl) text += L"Ctrl+";
  if (code & kScAlt) text += L"Alt+";
  return text + name;
}

}  // namespace vexa
