/*
 * Checks the shortcut-code helpers. A ShortcutCode holds a virtual-key code in its low byte and
 * modifier bits above it. The tests turn such codes into menu text, into the hotkey control's word
 * and into the modifier and key pair used for system registration, and then back again. Other
 * tests cover how an editor adjusts a typed value, when leaving an editor is refused, and which
 * stored numbers name a real key. Each case table is walked in a loop that streams the code on
 * failure, so the failing row can be told apart.
 */
#include "core/HotkeyCodes.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/TextTools.h"

using namespace vexa;

namespace {
// Ctrl and Alt together, the pair the default hotkeys in the first test carry; several cases add
// kScShift to it for three modifiers.
constexpr ShortcutCode kCtrlAlt = kScCtrl | kScAlt;
}

// The constants must equal the numbers kept in settings so that a stored value maps back to the
// same key; for example 49220 is 0xC000 plus 0x44, the letter D, in the low byte.
TEST(HotkeyCodes, DefaultsAreTheStoredNumbers) {
  struct Case {
    ShortcutCode code;
    unsigned stored;
    const wchar_t* text;
  } cases[] = {{kDefaultHotkeyD, 49220, L"Ctrl+Alt+D"}, {kDefaultHotkeyW, 49239, L"Ctrl+Alt+W"},
               {kDefaultHotkeyI, 49225, L"Ctrl+Alt+I"}, {kDefaultHotkeyO, 49231, L"Ctrl+Alt+O"},
               {kDefaultHotkeyR, 49234, L"Ctrl+Alt+R"}, {kShowHotkey, 49227, L"Ctrl+Alt+K"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, c.stored);
    EXPECT_EQ(ShortcutText(c.code), c.text);
    // Each default must also pass the same check that values read from settings go through.
    EXPECT_TRUE(IsUsableShortcut(c.stored));
  }
}

// Modifiers are always named Shift, Ctrl, Alt in that order. Keys without a printable character
// get short labels such as Num +, PgUp and BkSp, and a code with no key or an unnamed key gives
// empty text.
TEST(HotkeyCodes, MenuTextNamesModifiersInOrderThenTheKey) {
  struct Case {
    ShortcutCode code;
    const wchar_t* text;
  } cases[] = {
      {MakeShortcut(0x77, kCtrlAlt), L"Ctrl+Alt+F8"},
      {MakeShortcut(0x6B, kScShift | kCtrlAlt), L"Shift+Ctrl+Alt+Num +"},
      {MakeShortcut(0x2E, kCtrlAlt), L"Ctrl+Alt+Del"},
      {MakeShortcut('7', kScShift | kScAlt), L"Shift+Alt+7"},
      {MakeShortcut(0x87, kScCtrl), L"Ctrl+F24"},
      {MakeShortcut(0x70, 0), L"F1"},
      {MakeShortcut(0x60, kCtrlAlt), L"Ctrl+Alt+Num 0"},
      {MakeShortcut(0x69, kCtrlAlt), L"Ctrl+Alt+Num 9"},
      {MakeShortcut(0x25, kScShift), L"Shift+Left"},
      {MakeShortcut(0x21, kCtrlAlt), L"Ctrl+Alt+PgUp"},
      {MakeShortcut(0x20, kScCtrl), L"Ctrl+Space"},
      {MakeShortcut(0x08, kScAlt), L"Alt+BkSp"},
      {MakeShortcut(0x1B, kScShift), L"Shift+Esc"},
      {MakeShortcut(0x2D, kCtrlAlt), L"Ctrl+Alt+Ins"},
      {MakeShortcut(0xBA, kCtrlAlt), L"Ctrl+Alt+;"},
      {MakeShortcut(0xDC, kCtrlAlt), L"Ctrl+Alt+\\"},
      {MakeShortcut(0x2C, kCtrlAlt), L"Ctrl+Alt+Print Screen"},
      // No key, or a key without a name: nothing to show.
      {0, L""},
      {kCtrlAlt, L""},
      {MakeShortcut(0xE7, kCtrlAlt), L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortcutText(c.code), c.text) << c.code;
}

// The hotkey control keeps modifiers in the high byte of a 16-bit word with its own flag values,
// so each conversion swaps every kSc bit for its kHotkeyf bit.
TEST(HotkeyCodes, HotkeyControlWordSwapsTheModifierEncoding) {
  constexpr std::uint8_t ca = kHotkeyfControl | kHotkeyfAlt;
  struct Case {
    ShortcutCode code;
    std::uint16_t word;
  } cases[] = {
      {kDefaultHotkeyD, ca << 8 | 'D'},
      {MakeShortcut('D', kScShift), kHotkeyfShift << 8 | 'D'},
      {MakeShortcut(0x77, kScShift | kCtrlAlt), (kHotkeyfShift | ca) << 8 | 0x77},
      {MakeShortcut(0x77, 0), 0x77},
      // Extended keys carry HOTKEYF_EXT so the control names them right.
      {MakeShortcut(0x2E, kCtrlAlt), (ca | kHotkeyfExt) << 8 | 0x2E},
      {MakeShortcut(0x26, kScAlt), (kHotkeyfAlt | kHotkeyfExt) << 8 | 0x26},
      {MakeShortcut(0x6F, kScCtrl), (kHotkeyfControl | kHotkeyfExt) << 8 | 0x6F},
      {MakeShortcut(0x6E, kScCtrl), kHotkeyfControl << 8 | 0x6E},
      {0, 0},
  };
  // Both directions are checked on every row, so a row passes only if the conversion round-trips.
  // This means the extended flag must appear exactly for the keys that take it: 0x6F gets it, but
  // its neighbour 0x6E does not.
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutToHotkeyWord(c.code), c.word) << c.code;
    EXPECT_EQ(HotkeyWordToShortcut(c.word), c.code) << c.word;
  }
  // The extended flag alone changes nothing; modifiers without a key are no key.
  EXPECT_EQ(HotkeyWordToShortcut(ca << 8 | 'D'), HotkeyWordToShortcut((ca | kHotkeyfExt) << 8 | 'D'));
  // A word with modifiers and a zero key byte gives 0, and ShortcutToHotkeyWord likewise drops
  // modifiers that come without a key.
  EXPECT_EQ(HotkeyWordToShortcut(ca << 8), 0);
  EXPECT_EQ(ShortcutToHotkeyWord(kCtrlAlt), 0);
}

// Registration takes the kMod modifier flags and the key as separate values. Comparing whole
// SystemHotkey values with EXPECT_EQ needs an equality operator for that type.
TEST(HotkeyCodes, SystemRegistrationUsesModFlags) {
  struct Case {
    ShortcutCode code;
    SystemHotkey sys;
  } cases[] = {
      {kDefaultHotkeyD, {kModControl | kModAlt, 'D'}},
      {MakeShortcut(0x77, kScShift | kCtrlAlt), {kModShift | kModControl | kModAlt, 0x77}},
      {MakeShortcut('K', kScShift), {kModShift, 'K'}},
      {MakeShortcut(0x13, 0), {0, 0x13}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutToSystemHotkey(c.code), c.sys) << c.code;
    EXPECT_EQ(SystemHotkeyToShortcut(c.sys.modifiers, c.sys.vk), c.code) << c.code;
  }
  // A zero key gives no shortcut even with Ctrl set, and so does 0x141, a key value that does not
  // fit in the low byte.
  EXPECT_EQ(SystemHotkeyToShortcut(kModControl, 0), 0);
  EXPECT_EQ(SystemHotkeyToShortcut(kModControl, 0x141), 0);
}

// A key typed with no modifier or with Shift alone becomes the same key with Ctrl+Alt, and any
// other modifier set is kept as typed. A modifier key used as the key itself, or no key at all,
// gives 0.
TEST(HotkeyCodes, EditorTurnsALoneKeyOrShiftIntoCtrlAlt) {
  struct Case {
    ShortcutCode typed;
    ShortcutCode result;
  } cases[] = {
      {MakeShortcut(0x77, 0), MakeShortcut(0x77, kCtrlAlt)},                // plain F8
      {MakeShortcut(0x77, kScShift), MakeShortcut(0x77, kCtrlAlt)},         // Shift is replaced, not kept
      {MakeShortcut('D', kScCtrl), MakeShortcut('D', kScCtrl)},             // Ctrl alone is allowed
      {MakeShortcut('D', kScAlt), MakeShortcut('D', kScAlt)},
      {MakeShortcut('D', kScShift | kScCtrl), MakeShortcut('D', kScShift | kScCtrl)},
      {MakeShortcut('D', kScShift | kScAlt), MakeShortcut('D', kScShift | kScAlt)},
      {MakeShortcut('D', kScShift | kCtrlAlt), MakeShortcut('D', kScShift | kCtrlAlt)},
      {kDefaultHotkeyW, kDefaultHotkeyW},
      {0, 0},                                                                // empty editor
      {kCtrlAlt, 0},                                                         // modifiers held, no key
      {MakeShortcut(0x10, kScShift), 0},                                     // Shift as its own key
      {MakeShortcut(0xA2, kScCtrl), 0},                                      // left Ctrl
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyEditorRule(c.typed), c.result) << c.typed;
}

// The new value is compared as a whole code with the show/hide key and with each other editor's
// value. Zero is refused only because another editor is already empty.
TEST(HotkeyCodes, LeavingAnEditorRefusesTheShowKeyAndAnotherEditorsValue) {
  // The four other editors as they stand: one of them empty.
  const std::vector<ShortcutCode> others = {kDefaultHotkeyW, kDefaultHotkeyI, 0, kDefaultHotkeyR};
  struct Case {
    ShortcutCode value;
    bool refused;
  } cases[] = {
      {kDefaultHotkeyD, false},  // unchanged
      {kDefaultHotkeyW, true},   // held by the window capture
      {kShowHotkey, true},       // the show/hide key
      {MakeShortcut(0x77, kCtrlAlt), false},
      {MakeShortcut('W', kScShift | kCtrlAlt), false},  // compared as whole codes
      {0, true},                 // a second empty editor
  };
  for (const Case& c : cases) EXPECT_EQ(HotkeyEditRefused(c.value, kShowHotkey, others), c.refused) << c.value;
  // With no other editor empty, emptying this one is accepted.
  const std::vector<ShortcutCode> allSet = {kDefaultHotkeyW, kDefaultHotkeyI, kDefaultHotkeyO, kDefaultHotkeyR};
  // With all four other editors set, no comparison matches zero, so clearing this editor is
  // allowed.
  EXPECT_FALSE(HotkeyEditRefused(0, kShowHotkey, allSet));
}

// The argument is a long long so that out-of-range numbers from a settings file can be rejected.
// Negatives, values above 16 bits, unknown modifier bits, a modifier or mouse button used as the
// key, and 0xFF are all refused.
TEST(HotkeyCodes, StoredValuesMustNameARealKey) {
  struct Case {
    long long value;
    bool usable;
  } cases[] = {
      {49220, true},
      {0x77, true},          // a plain key is a valid shortcut
      {0, false},
      {-49220, false},
      {65536 + 49220, false},
      {0xC000, false},       // modifiers only
      {0xC100 | 'D', false}, // a bit that no modifier uses
      {0xC000 | 0x11, false},  // Ctrl as the key
      {0xC000 | 0x01, false},  // a mouse button
      {0xC000 | 0xFF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUsableShortcut(c.value), c.usable) << c.value;
}
