// Hotkey values as the program stores and compares them: a 16-bit shortcut
// code with the virtual-key code in the low byte and the modifiers in the top
// bits (Shift 0x2000, Ctrl 0x4000, Alt 0x8000); 0 means no key. Also the
// conversions to the Windows hotkey control and to RegisterHotKey, the
// editors' rules and the text shown beside menu items. No OS header here: the
// Windows values are restated below.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace vexa {

using ShortcutCode = std::uint16_t;

constexpr ShortcutCode kScShift = 0x2000;
constexpr ShortcutCode kScCtrl = 0x4000;
constexpr ShortcutCode kScAlt = 0x8000;
constexpr ShortcutCode kScModifiers = kScShift | kScCtrl | kScAlt;

constexpr ShortcutCode MakeShortcut(std::uint8_t vk, ShortcutCode modifiers) {
  return static_cast<ShortcutCode>((modifiers & kScModifiers) | vk);
}
constexpr std::uint8_t ShortcutKey(ShortcutCode code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr ShortcutCode ShortcutModifiers(ShortcutCode code) { return code & kScModifiers; }

// The six hotkeys' defaults: Ctrl+Alt+D, W, I, O, R and the fixed show/hide key Ctrl+Alt+K.
constexpr ShortcutCode kDefaultHotkeyD = MakeShortcut('D', kScCtrl | kScAlt);  // 49220
constexpr ShortcutCode kDefaultHotkeyW = MakeShortcut('W', kScCtrl | kScAlt);  // 49239
constexpr ShortcutCode kDefaultHotkeyI = MakeShortcut('I', kScCtrl | kScAlt);  // 49225
constexpr ShortcutCode kDefaultHotkeyO = MakeShortcut('O', kScCtrl | kScAlt);  // 49231
constexpr ShortcutCode kDefaultHotkeyR = MakeShortcut('R', kScCtrl | kScAlt);  // 49234
constexpr ShortcutCode kShowHotkey = MakeShortcut('K', kScCtrl | kScAlt);      // 49227

// True for the virtual-key codes of Shift, Ctrl, Alt (either side) and the
// Windows keys: they modify a shortcut but are never its key.
bool IsModifierKey(std::uint8_t vk);

// A value read from the settings file that can serve as a hotkey: it fits
// in 16 bits, carries no bit besides the key and the three modifiers, and
// names a key that is not itself a modifier. 0 is not usable (no key).
bool IsUsableShortcut(long long value);

// The Windows hotkey control (HKM_GETHOTKEY / HKM_SETHOTKEY): the key in the
// low byte, HOTKEYF_* flags in the high byte.
constexpr std::uint8_t kHotkeyfShift = 0x01;
constexpr std::uint8_t kHotkeyfControl = 0x02;
constexpr std::uint8_t kHotkeyfAlt = 0x04;
constexpr std::uint8_t kHotkeyfExt = 0x08;

// Extended keys (arrows, navigation block, numpad "/", ...) carry
// HOTKEYF_EXT so that the control names them as on the keyboard ("Del", not
// "Num Del"). Reading back ignores HOTKEYF_EXT: the code keeps only the key.
std::uint16_t ShortcutToHotkeyWord(ShortcutCode code);
ShortcutCode HotkeyWordToShortcut(std::uint16_t word);
bool IsExtendedKey(std::uint8_t vk);

// The editors' rules, for HKM_SETRULES: a key pressed alone, or with Shift
// alone, is replaced by Ctrl+Alt plus the key.
constexpr std::uint16_t kHkcombNone = 0x0001;
constexpr std::uint16_t kHkcombS = 0x0002;
constexpr std::uint16_t kEditorInvalidCombos = kHkcombNone | kHkcombS;
constexpr std::uint16_t kEditorReplacementFlags = kHotkeyfControl | kHotkeyfAlt;

// The same rule on a shortcut code, as the control applies it: the invalid
// modifiers are replaced, not added to, so Shift+F8 becomes Ctrl+Alt+F8
// without Shift. Combinations with Ctrl or Alt stay as they are. A value
// without a key (modifiers only, or a modifier key as the key) is empty: 0.
ShortcutCode ApplyEditorRule(ShortcutCode code);

// The conflict rule when leaving an editor: the value is refused when it
// equals the show/hide key or the value of any other editor, compared as
// whole codes. An empty editor counts as 0, so two empty editors conflict.
bool HotkeyEditRefused(ShortcutCode value, ShortcutCode showKey, std::span<const ShortcutCode> otherEditors);

// RegisterHotKey's modifier flags and key.
constexpr unsigned kModAlt = 0x0001;
constexpr unsigned kModControl = 0x0002;
constexpr unsigned kModShift = 0x0004;

struct SystemHotkey {
  unsigned modifiers = 0;  // kMod* flags
  unsigned vk = 0;
  bool operator==(const SystemHotkey&) const = default;
};
SystemHotkey ShortcutToSystemHotkey(ShortcutCode code);
ShortcutCode SystemHotkeyToShortcut(unsigned modifiers, unsigned vk);

// English key names as menus show them: letters and digits as themselves,
// "F1".."F24", "BkSp", "Tab", "Enter", "Esc", "Space", "PgUp", "PgDn", "End",
// "Home", "Left", "Up", "Right", "Down", "Ins", "Del", numpad keys as "Num 0",
// "Num +"..., punctuation as on a US keyboard. Empty for a code without a name.
std::wstring KeyName(std::uint8_t vk);

// "Shift+", "Ctrl+", "Alt+" in that order, then the key's name:
// "Ctrl+Alt+D", "Shift+Ctrl+Alt+Num +". Empty for 0 or a key without a name.
std::wstring ShortcutText(ShortcutCode code);

}  // namespace vexa
