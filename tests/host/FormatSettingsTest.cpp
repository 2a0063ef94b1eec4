/*
 * Tests the text conversions driven by FormatSettings: currency laid out by the Windows pattern
 * codes, grouped and plain numbers rounded half away from zero, floats read back with a chosen
 * decimal separator, and dates written from pictures. Each test builds its own settings, so unset
 * fields keep the struct defaults. For example, a default-built FormatSettings writes 0.5 as
 * "0.5".
 */
#include "core/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace vexa {
namespace {

// The settings the main window installs for the whole program.
FormatSettings EuroSettings() {
  FormatSettings fs;
  fs.CurrencyString = L"\u20AC";
  // Code 3 puts the symbol after the number with a space; in the table tested below it gives
  // "1,234.5 $".
  fs.CurrencyFormat = 3;
  // Code 8 puts the minus first and the symbol last after a space, matching "-1.5 $" in the
  // negative table.
  fs.NegCurrFormat = 8;
  fs.ThousandSeparator = L'\u00A0';
  fs.DecimalSeparator = L'.';
  fs.CurrencyDecimals = 2;
  return fs;
}

TEST(FormatCurrency, TheProgramsSettings) {
  const FormatSettings fs = EuroSettings();
  EXPECT_EQ(FormatCurrency(1234.5, fs), L"1\u00A0234.50 \u20AC");
  EXPECT_EQ(FormatCurrency(-3, fs), L"-3.00 \u20AC");
  EXPECT_EQ(FormatCurrency(-1234567.891, fs), L"-1\u00A0234\u00A0567.89 \u20AC");
  // Rounded to nothing, a negative value loses its sign.
  EXPECT_EQ(FormatCurrency(-0.001, fs), L"0.00 \u20AC");
}

TEST(FormatCurrency, EveryPatternOfTheWindowsTables) {
  FormatSettings fs;
  fs.CurrencyString = L"$";
  fs.ThousandSeparator = L',';
  fs.CurrencyDecimals = 1;
  const wchar_t* positive[4] = {L"$1,234.5", L"1,234.5$", L"$ 1,234.5", L"1,234.5 $"};
  // The array index is the pattern code: four layouts for positive amounts and sixteen for
  // negative ones.
  for (int code = 0; code < 4; ++code) {
    fs.CurrencyFormat = static_cast<std::uint8_t>(code);
    EXPECT_EQ(FormatCurrency(1234.5, fs), positive[code]) << code;
  }
  const wchar_t* negative[16] = {L"($1.5)", L"-$1.5",  L"$-1.5",  L"$1.5-",  L"(1.5$)",  L"-1.5$",
                                 L"1.5-$",  L"1.5$-",  L"-1.5 $", L"-$ 1.5", L"1.5 $-",  L"$ 1.5-",
                                 L"$ -1.5", L"1.5- $", L"($ 1.5)", L"(1.5 $)"};
  for (int code = 0; code < 16; ++code) {
    fs.NegCurrFormat = static_cast<std::uint8_t>(code);
    EXPECT_EQ(FormatCurrency(-1.5, fs), negative[code]) << code;
  }
  // One past the last code in either table throws out_of_range rather than falling back to a
  // layout.
  fs.NegCurrFormat = 16;
  EXPECT_THROW(FormatCurrency(1, fs), std::out_of_range);
  fs.NegCurrFormat = 0;
  fs.CurrencyFormat = 4;
  EXPECT_THROW(FormatCurrency(1, fs), std::out_of_range);
}

TEST(FormatNumber, SeparatorsDecimalsAndRounding) {
  FormatSettings comma;
  comma.DecimalSeparator = L',';
  comma.ThousandSeparator = L' ';
  FormatSettings none;
  // A null thousand separator turns grouping off, so both columns must match.
  none.ThousandSeparator = L'\0';
  const FormatSettings euro = EuroSettings();
  struct Case {
    double value;
    int decimals;
    // A reference, so the cases share the three settings objects declared above.
    const FormatSettings& fs;
    const wchar_t* number;  // grouped
    const wchar_t* fixed;   // not grouped
  } cases[] = {
      {1234.5, 2, euro, L"1\u00A0234.50", L"1234.50"},
      {1234567.25, 1, comma, L"1 234 567,3", L"1234567,3"},  // half away from zero
      {0.125, 2, comma, L"0,13", L"0,13"},
      {-0.125, 2, comma, L"-0,13", L"-0,13"},
      {2.675, 2, comma, L"2,67", L"2,67"},  // 2.67499999... as a double
      {999.96, 1, comma, L"1 000,0", L"1000,0"},
      {-999999.5, 0, comma, L"-1 000 000", L"-1000000"},
      {123456, 0, none, L"123456", L"123456"},
      {0.5, 0, none, L"1", L"1"},
      {1e21, 0, comma, L"1 000 000 000 000 000 000 000", L"1000000000000000000000"},
      {1.0 / 3, 18, none, L"0.333333333333333315", L"0.333333333333333315"},
      {-0.0, 2, none, L"0.00", L"0.00"},
  };
  // Trace of 999.96 at one decimal: it rounds to 1000.0 before grouping, giving "1 000,0", so a
  // carry can add a group.
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.decimals, c.fs), c.number) << c.value;
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.fs), c.fixed) << c.value;
  }
  // Values that are not finite are written as words rather than digits.
  EXPECT_EQ(FormatFixed(std::nan(""), 2, none), L"NAN");
  EXPECT_EQ(FormatFixed(-HUGE_VAL, 2, none), L"-INF");
}

TEST(FloatText, RoundTripWithTheDecimalSeparator) {
  FormatSettings comma;
  comma.DecimalSeparator = L',';
  EXPECT_EQ(FloatToText(0.5, FormatSettings()), L"0.5");
  EXPECT_EQ(FloatToText(0.5, comma), L"0,5");
  EXPECT_EQ(FloatToText(-1234.25, comma), L"-1234,25");
  // These values must come back bit for bit, so FloatToText writes enough digits to restore each
  // double exactly.
  for (double v : {0.1, -2.5e-9, 1e20, 123456789.125}) {
    double back = 0;
    EXPECT_TRUE(TextToFloat(FloatToText(v, comma), back, comma)) << v;
    EXPECT_EQ(back, v);
  }
  struct Case {
    const wchar_t* text;
    bool ok;
    double value;
  } cases[] = {
      {L" 12,5 ", true, 12.5}, {L"+3", true, 3},     {L"-,5", true, -0.5},  {L"1e3", true, 1000},
      {L"1,5e-1", true, 0.15}, {L"12.5", false, 0},  {L"1,2,3", false, 0},  {L"+-1", false, 0},
      {L"--1", false, 0},      {L"1-", false, 0},    {L"", false, 0},       {L"inf", false, 0},
      {L"1e999", false, 0},    {L"1\u00A0234", false, 0},
  };
  // With the separator set to comma, "12.5" is rejected. So are an infinity word, an overflowing
  // exponent and a no-break space inside the digits.
  for (const Case& c : cases) {
    double v = -7;
    EXPECT_EQ(TextToFloat(c.text, v, comma), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(DateText, PicturesSeparatorsAndNames) {
  double when = 0;
  // 2024-03-05 14:07:09; the parts are listed in year, month, day, hour, minute, second order.
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 5, 14, 7, 9}, when));
  FormatSettings fs;
  fs.ShortDateFormat = L"dd/MM/yyyy";
  fs.LongTimeFormat = L"HH:mm:ss";
  fs.DateSeparator = L'.';
  fs.TimeSeparator = L'h';  // a letter: written, not read as the hour
  // Index 2 is March, so the month names are indexed from zero.
  fs.LongMonthNames[2] = L"mars";
  EXPECT_EQ(DateToText(when, fs), L"05.03.2024");
  EXPECT_EQ(TimeToText(when, fs), L"14h07h09");
  EXPECT_EQ(DateTimeToText(when, fs), L"05.03.2024 14h07h09");
  // With the time part dropped, the date-time text leaves out the time entirely rather than
  // writing 00h00h00.
  EXPECT_EQ(DateTimeToText(std::floor(when), fs), L"05.03.2024");
  // The quoted slash is written as it stands and not replaced by the date separator, giving "5
  // mars 2024 /".
  fs.ShortDateFormat = L"d MMMM yyyy '/'";
  EXPECT_EQ(DateToText(when, fs), L"5 mars 2024 /");
  // A serial this large gives an empty string rather than a date.
  EXPECT_EQ(DateToText(1e9, fs), L"");
  // What the tables write, they read.
  fs.ShortDateFormat = L"dd/MM/yyyy";
  double back = 0;
  // DateTimeFormatOf builds the reading pattern from the same settings, so text written with a
  // letter as time separator still parses back to the same value.
  EXPECT_TRUE(TextToDateTime(DateTimeToText(when, fs), DateTimeFormatOf(fs), back));
  EXPECT_EQ(back, when);
}

}  // namespace
}  // namespace vexa
