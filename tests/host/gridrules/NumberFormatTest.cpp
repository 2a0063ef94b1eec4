#include "core/grid/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexa::grid;

namespace {
constexpr wchar_t kNbsp = L'\u00A0';
}

TEST(NumberFormat, PicturesOfTheGrid) {
  struct Case {
    const wchar_t* picture;
    double value;
    std::wstring text;
  } cases[] = {
      {L",#0.00", 1234.5, std::wstring(L"1") + kNbsp + L"234.50"},
      {L",#0.00", -1234567.891, std::wstring(L"-1") + kNbsp + L"234" + kNbsp + L"567.89"},
      {L",#0.00", 0, L"0.00"},
      {L",#0.00", 999.995, std::wstring(L"1") + kNbsp + L"000.00"},
      {L",#0.00", 7.5, L"7.50"},
      {L" #0 Préfixes", 12, L" 12 Préfixes"},
      {L" #0 Préfixes", 0, L" 0 Préfixes"},
      {L" #0 Préfixes", 1234, L" 1234 Préfixes"},
      {L" #0 Préfixes", -3, L" -3 Préfixes"},
      {L"#0", 1234, L"1234"},
      {L"#0", 7.5, L"8"},
      {L"#0.00", 3 * 2.5, L"7.50"},
      {L"0.00", -0.001, L"0.00"},  // no "-0.00"
      {L"#.##", 5, L"5"},
      {L"#.##", 5.1, L"5.1"},
      {L"#.##", 0, L""},
      {L"000", 7, L"007"},
      {L"00-00", 1234, L"12-34"},
      {L"0.0#", 2.5, L"2.5"},
      {L"0.0#", 2.456, L"2.46"},
      {L"'#'0", 5, L"#5"},
      {L"\"Total : \"0.0", 5, L"Total : 5.0"},
      {L"0.00;(0.00);zéro", 5, L"5.00"},
      {L"0.00;(0.00);zéro", -5, L"(5.00)"},
      {L"0.00;(0.00);zéro", 0, L"zéro"},
      {L"0.00;(0.00);zéro", -0.001, L"zéro"},
      {L"0.00;;zéro", -5, L"-5.00"},  // an empty negative section: the positive one, signed
      {L"0.00E+00", 12345, L"1.23E+04"},
      {L"0.00E+00", 0.00012345, L"1.23E-04"},
      {L"0.0e-0", 12345, L"1.2e4"},
      {L"0.0E+00", 9.99e9, L"1.0E+10"},
      {L"0.00E+00", 0, L"0.00E+00"},
      {L".00", 1.5, L"1.50"},
      {L"0%", 25, L"25%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value), c.text) << c.picture << " " << c.value;
}

TEST(NumberFormat, RoundsHalfAwayFromZeroOnTheExactValue) {
  struct Case {
    const wchar_t* picture;
    double value;
    const wchar_t* text;
  } cases[] = {
      {L"0", 2.5, L"3"},         {L"0", -2.5, L"-3"},         {L"0", 0.5, L"1"},
      {L"0.00", 0.125, L"0.13"}, {L"0.00", -0.125, L"-0.13"}, {L"0.00", 1.005, L"1.00"},  // 1.005 is stored just below
      {L"0.0", 0.25, L"0.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value), c.text) << c.picture << " " << c.value;
}

TEST(NumberFormat, SeparatorsAreGiven) {
  EXPECT_EQ(FormatFloat(L",#0.00", 1234.5, {L' ', L','}), L"1 234,50");
  EXPECT_EQ(FormatFloat(L",#0.00", 1234.5, {L'\0', L'.'}), L"1234.50");
  EXPECT_EQ(FormatFloat(L"#0.00", 1234.5, {L',', L'.'}), L"1234.50");  // no "," in the picture
  EXPECT_EQ(FormatFloat(L"", 1234.5, {kNbsp, L','}), L"1234,5");
}

TEST(NumberFormat, EmptyPictureAndNonFiniteValues) {
  EXPECT_EQ(FormatFloat(L"", 0.1), L"0.1");
  EXPECT_EQ(FormatFloat(L"", -7), L"-7");
  EXPECT_EQ(FormatFloat(L"0.00", std::numeric_limits<double>::quiet_NaN()), L"NAN");
  EXPECT_EQ(FormatFloat(L"0.00", -std::numeric_limits<double>::infinity()), L"-INF");
}

TEST(NumberFormat, ExtremesStayWhole) {
  const std::wstring big = FormatFloat(L",#0.00", 1e300, {L'\0', L'.'});
  EXPECT_EQ(big.size(), 301u + 3u);
  EXPECT_EQ(big.substr(0, 2), L"10");
  // More places than a double holds: zeros, not noise.
  EXPECT_EQ(FormatFloat(L"0." + std::wstring(30, L'0'), 0.5), L"0.5" + std::wstring(29, L'0'));
  EXPECT_EQ(FormatFloat(L"0.00E+00", 1.7976931348623157e308), L"1.80E+308");
}

TEST(NumberFormat, CompiledPictureIsReusable) {
  const NumberPicture picture(L",#0.00");
  EXPECT_EQ(picture.MaxDecimals(), 2);
  std::wstring out = L"old";
  picture.FormatTo(12.345, out);
  EXPECT_EQ(out, L"12.35");
  picture.FormatTo(-1, out);
  EXPECT_EQ(out, L"-1.00");
}

TEST(NumberFormat, RoundHalfAwayIsTheFormulaRounding) {
  struct Case {
    double x;
    int decimals;
    double expected;
  } cases[] = {{0.125, 2, 0.13}, {-0.125, 2, -0.13},      {2.5, 0, 3},      {-2.5, 0, -3}, {7.5, 2, 7.5},
               {0, 2, 0},        {1234.5678, 2, 1234.57}, {1e300, 2, 1e300}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundHalfAway(c.x, c.decimals), c.expected) << c.x;
  EXPECT_FALSE(std::signbit(RoundHalfAway(-0.001, 2)));
}
