/*
 * Tests the INI text helpers on an in-memory file. IniValue looks a key up as leniently as the
 * Windows profile functions do. SetIniValue rewrites one value while leaving comments, blank
 * lines, line ends and other sections untouched. IniTextUsable decides whether text read from disk
 * can be used at all.
 */
#include <gtest/gtest.h>

#include "core/IniText.h"

using namespace vexa;

namespace {
// Mixes CRLF ends, a comment, blanks around a value, a quoted value and an unrelated section, so
// every rewrite can be checked for side effects.
const std::wstring kFile =
    L"; written by hand\r\n"
    L"[GENERAL]\r\n"
    L"MAINLANG = ENG \r\n"
    L"\r\n"
    L"[Capture]\r\n"
    L"PREFIX=\"  Shot \"\r\n"
    L"INDICE=12\r\n"
    L"; a comment in the section\r\n"
    L"\r\n"
    L"[OTHER TOOL]\r\n"
    L"Key=kept\r\n";
}  // namespace

// Section and key names match regardless of case and surrounding blanks, and unquoted values are
// trimmed. When a section name appears twice, the look-up goes on into the later copy: J is found
// under [a].
TEST(IniText, ValuesAreFoundAsTheProfileFunctionsFindThem) {
  EXPECT_EQ(IniValue(kFile, L"general", L"mainlang"), L"ENG");
  EXPECT_EQ(IniValue(kFile, L"CAPTURE", L"PREFIX"), L"  Shot ");  // quotes keep inner blanks
  EXPECT_EQ(IniValue(kFile, L" Capture ", L"Indice"), L"12");
  EXPECT_EQ(IniValue(kFile, L"CAPTURE", L"MAINLANG"), std::nullopt);
  EXPECT_EQ(IniValue(kFile, L"NONE", L"Key"), std::nullopt);
  EXPECT_EQ(IniValue(L"[A]\nK=1\n[B]\nK=2\n[a]\nJ=3", L"A", L"J"), L"3");  // a section may come twice
}

TEST(IniText, ChangingAKeyKeepsEveryOtherLine) {
  struct Case {
    const char* what;
    std::wstring text, section, key, value, expected;
  } cases[] = {
      {"an existing key is replaced in its line", kFile, L"CAPTURE", L"INDICE", L"13",
       L"; written by hand\r\n[GENERAL]\r\nMAINLANG = ENG \r\n\r\n[Capture]\r\nPREFIX=\"  Shot \"\r\nINDICE=13\r\n"
       L"; a comment in the section\r\n\r\n[OTHER TOOL]\r\nKey=kept\r\n"},
      {"a new key follows the section's last key", kFile, L"capture", L"DELAI", L"2",
       L"; written by hand\r\n[GENERAL]\r\nMAINLANG = ENG \r\n\r\n[Capture]\r\nPREFIX=\"  Shot \"\r\nINDICE=12\r\n"
       L"DELAI=2\r\n; a comment in the section\r\n\r\n[OTHER TOOL]\r\nKey=kept\r\n"},
      {"a new section goes at the end", kFile, L"HOTKEY", L"CHK_D", L"1603",
       kFile + L"[HOTKEY]\r\nCHK_D=1603\r\n"},
      {"an empty file", L"", L"A", L"K", L"v", L"[A]\r\nK=v\r\n"},
      {"a last line without its end", L"[A]\r\nK=1", L"A", L"J", L"2", L"[A]\r\nK=1\r\nJ=2\r\n"},
      {"a section header on the last line", L"x=1\n[A]", L"A", L"J", L"2", L"x=1\n[A]\r\nJ=2\r\n"},
      {"LF line ends stay", L"[A]\nK=1\n", L"A", L"K", L"", L"[A]\nK=\n"},
  };
  for (const Case& c : cases) {
    const std::wstring out = SetIniValue(c.text, c.section, c.key, c.value);
    EXPECT_EQ(out, c.expected) << c.what;
    // Each rewritten text must also return the value that was set, including an empty one, so
    // writing and reading agree.
    EXPECT_EQ(IniValue(out, c.section, c.key), c.value) << c.what;
  }
}

// Empty text, all NUL characters, NULs at the end, or text without any section header must each
// count as unusable.
TEST(IniText, TextLeftByACrashIsNotUsable) {
  EXPECT_TRUE(IniTextUsable(kFile));
  EXPECT_TRUE(IniTextUsable(L"[A]"));
  EXPECT_FALSE(IniTextUsable(L""));
  EXPECT_FALSE(IniTextUsable(std::wstring(64, L'\0')));
  EXPECT_FALSE(IniTextUsable(L"[A]\r\nK=1\r\n" + std::wstring(8, L'\0')));
  EXPECT_FALSE(IniTextUsable(L"just words\r\n"));
}
