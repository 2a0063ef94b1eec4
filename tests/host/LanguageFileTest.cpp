/*
 * Tests the language file format. A file is made of UTF-8 key=text lines, with comments starting
 * with ; or #, backslash escapes in the text, and numeric message keys written as @n.
 * ParseLanguageFile fills a map of texts and lists the line numbers it skipped. WriteLanguageFile
 * must produce text that parses back to the same map.
 */
#include <gtest/gtest.h>

#include "core/LanguageFile.h"

using namespace vexa;

TEST(LanguageFile, ReadsKeysTextsAndEscapes) {
  const std::string text =
      "\xEF\xBB\xBF; comment\r\n"
      "# another\n"
      "\n"
      "Frm_MainCap.Caption=Vexa Capture\r\n"
      "Frm_MainCap.Nbt_Mini.Hint= Minimize ( ESC ) \n"
      "Frm_MainCap.Chp_Casse.Items[0]=First letter\\tupper \\\\ case\n"
      "@12=Could not write in \xC2\xA7" "0\\nTry another folder\n"
      "Frm_SoveImage.Caption=Enregistrer l'image \xE2\x80\xA6";
  const LanguageFile f = ParseLanguageFile(text);
  EXPECT_TRUE(f.SkippedLines.empty());
  EXPECT_EQ(f.Texts.size(), 5u);
  EXPECT_EQ(f.Texts.at(L"Frm_MainCap.Caption"), L"Vexa Capture");
  EXPECT_EQ(f.Texts.at(L"Frm_MainCap.Nbt_Mini.Hint"), L" Minimize ( ESC ) ");
  EXPECT_EQ(f.Texts.at(L"Frm_MainCap.Chp_Casse.Items[0]"), L"First letter\tupper \\ case");
  EXPECT_EQ(f.Texts.at(MessageKey(12)), L"Could not write in \u00A70\nTry another folder");
  EXPECT_EQ(f.Texts.at(L"Frm_SoveImage.Caption"), L"Enregistrer l'image \u2026");
}

// Each malformed line goes alone; a key given twice keeps neither text.
TEST(LanguageFile, MalformedLinesAreSkippedAlone) {
  const std::string text =
      "Good.Caption=ok\n"          // 1
      "no equals sign\n"           // 2
      "=no key\n"                  // 3
      "Bad Key.Caption=space\n"    // 4
      "Bad.Escape=a\\qb\n"         // 5
      "Trailing.Escape=a\\\n"      // 6
      "Twice.Caption=one\n"        // 7
      "Other.Caption=two\n"        // 8
      "Twice.Caption=three\n";     // 9
  const LanguageFile f = ParseLanguageFile(text);
  EXPECT_EQ(f.SkippedLines, (std::vector<int>{2, 3, 4, 5, 6, 7, 9}));
  EXPECT_EQ(f.Texts, (std::map<std::wstring, std::wstring>{{L"Good.Caption", L"ok"}, {L"Other.Caption", L"two"}}));
}

TEST(LanguageFile, WhatIsWrittenReadsBackTheSame) {
  const std::map<std::wstring, std::wstring> texts{
      {TextKey(L"Frm_Dlg", L"", L"Caption"), L"Confirmation..."},
      {TextKey(L"Frm_Dlg", L"Nbt_0", L"Caption"), L"Oui"},
      {ItemKey(L"Frm_MainCap", L"Chp_Casse", L"Items", 2), L"Tout en minuscules"},
      {MessageKey(65120), L"Merci de votre patience...\n\t\\ \u00E9t\u00E9 = \u00A70"},
  };
  // The second argument passes two more strings, one with a line break; the written text must
  // still parse with no line skipped.
  const std::string written = WriteLanguageFile(texts, {L"Vexa Capture", L"two\nlines"});
  const LanguageFile f = ParseLanguageFile(written);
  EXPECT_TRUE(f.SkippedLines.empty());
  EXPECT_EQ(f.Texts, texts);
  // Confirms the key forms: ItemKey gives Form.Control.Property[index], and TextKey with an empty
  // control leaves that part out.
  EXPECT_EQ(texts.count(L"Frm_MainCap.Chp_Casse.Items[2]"), 1u);
  EXPECT_EQ(texts.count(L"Frm_Dlg.Caption"), 1u);
}
