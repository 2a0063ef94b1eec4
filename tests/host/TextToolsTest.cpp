#include <gtest/gtest.h>

#include "core/ColorTools.h"
#include "core/TextTools.h"

using namespace vexa;

TEST(ReplaceAllOf, CaseAndNoRescan) {
  EXPECT_EQ(ReplaceAllOf(L"aAa", L"a", L"b", false), L"bbb");
  EXPECT_EQ(ReplaceAllOf(L"aAa", L"a", L"b", true), L"bAb");
  EXPECT_EQ(ReplaceAllOf(L"aaa", L"aa", L"a", true), L"aa");
  EXPECT_EQ(ReplaceAllOf(L"abc", L"", L"x", true), L"abc");
  // Copied pieces keep their case; accented capitals fold too.
  EXPECT_EQ(ReplaceAllOf(L"Été ÉTÉ", L"été", L"x", false), L"x x");
}

TEST(FillPlaceholders, Cases) {
  EXPECT_EQ(FillPlaceholders(L"§0 et §1", L"X"), L"X et ");
  EXPECT_EQ(FillPlaceholders(L"§0", L""), L"");
  EXPECT_EQ(FillPlaceholders(L"100§", L"X"), L"100§");
  EXPECT_EQ(FillPlaceholders(L" - Copie (§0)", L"2"), L" - Copie (2)");
  EXPECT_EQ(FillPlaceholders(L"§1/§0 §0", std::vector<std::wstring>{L"a", L"b"}), L"b/a a");
  EXPECT_EQ(FillPlaceholders(L"§0\nCe dossier existe déjà...", L"C:\\x"),
            L"C:\\x\nCe dossier existe déjà...");
  // A value holding a placeholder is plain text, but the clean-up still runs.
  EXPECT_EQ(FillPlaceholders(L"[§0]", L"§1"), L"[]");
}

TEST(SplitJoin, Cases) {
  struct Case {
    const wchar_t* text;
    bool keepEmptyLast;
    std::vector<std::wstring> items;
  } cases[] = {
      {L"a,,b,", false, {L"a", L"", L"b"}},
      {L"a,,b,", true, {L"a", L"", L"b", L""}},
      {L",a", false, {L"", L"a"}},
      {L"   ", true, {}},
      {L"a,,,", false, {L"a"}},
      {L" a , b", false, {L" a ", L" b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> list{L"stale"};
    SplitToList(c.text, L',', list, c.keepEmptyLast);
    EXPECT_EQ(list, c.items) << c.text << " keep=" << c.keepEmptyLast;
  }
  EXPECT_EQ(JoinList({L"a", L"", L"b"}, L'|'), L"a||b");
  EXPECT_EQ(JoinList({}, L'|'), L"");
}

TEST(Padding, Cases) {
  EXPECT_EQ(PadLeftTo(L"7", L'0', 3), L"007");
  EXPECT_EQ(PadLeftTo(L"12345", L'0', 3), L"123");
  EXPECT_EQ(PadLeftTo(L"7", L'\0', 3), L"  7");
  EXPECT_EQ(ZeroPad(42, 5), L"00042");
  EXPECT_EQ(ZeroPad(123456, 5), L"12345");
  EXPECT_EQ(RepeatChar(L'x', 3), L"xxx");
  EXPECT_EQ(RepeatChar(L'x', -1), L"");
  EXPECT_EQ(StripChars(L"a:b*c", L":*"), L"abc");
}

TEST(LooseNumbers, Table) {
  struct Case {
    const wchar_t* text;
    long double value;
  } cases[] = {
      {L"12,5", 125},  {L"1.234,5", 1.2345L}, {L"-12", -12}, {L"12-", 12}, {L"x7y", 7},
      {L"abc", 0},     {L"1e3", 13},          {L"-", 0},     {L"+", 0},    {L"  ", 0},
      {L"1.2.3", 123}, {L".5", 0.5},          {L"--5", 5},   {L"-x", 0},   {L"1 000", 1000},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(static_cast<double>(LooseStrToFloat(c.text)), static_cast<double>(c.value), 1e-12)
        << c.text;
  EXPECT_EQ(LooseStrToInt(L"2.5"), 2);
  EXPECT_EQ(LooseStrToInt(L"3.5"), 4);
  EXPECT_EQ(LooseStrToInt(L"-2.5"), -2);
  EXPECT_EQ(LooseStrToInt(L"99999999999999999999999"), INT64_MAX);
}

TEST(TryParseInt, Cases) {
  long long v = 0;
  EXPECT_TRUE(TryParseInt(L" -42 ", v));
  EXPECT_EQ(v, -42);
  EXPECT_TRUE(TryParseInt(L"-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  for (const wchar_t* bad : {L"", L"-", L"12a", L"9223372036854775808", L"1 2"})
    EXPECT_FALSE(TryParseInt(bad, v)) << bad;
}

TEST(Utf8, RoundTripAndDamage) {
  const std::wstring text = L"Réduire \u0141\u00F3d\u017A \u65E5\u672C";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(FromUtf8("a\xC3"), L"a\uFFFD");
  EXPECT_EQ(FromUtf8("\xE2\x82"), L"\uFFFD\uFFFD");
}

TEST(BlendColor, Cases) {
  const ColorRef white = MakeColor(255, 255, 255), black = 0, theme = 0xFFEEDD;
  EXPECT_EQ(BlendColor(white, theme, 3, 0), theme);
  EXPECT_EQ(BlendColor(white, theme, 0, 8), white);
  EXPECT_EQ(BlendColor(white, black, 1, 2), MakeColor(128, 128, 128));  // 127.5 -> 128
  EXPECT_EQ(BlendColor(MakeColor(1, 0, 0), MakeColor(0, 0, 0), 1, 2), MakeColor(0, 0, 0));  // 0.5 -> 0
  EXPECT_EQ(BlendColor(white, theme, 8, 8), theme);
  EXPECT_EQ(BlendColor(white, theme, 4, 8), MakeColor(0xEE, 0xF6, 0xFF));
}
