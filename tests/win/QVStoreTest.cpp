// The locale storage components against the process-wide format settings,
// which each test gives back as it found them.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "toolkit/QVStore.h"
#include "toolkit/SysFormats.h"

using namespace vexa;

namespace {
// Gtest builds a new fixture for each test, so these const members snapshot the process-wide
// format settings and the update flag before the test body runs. TearDown writes them back, which
// lets every test change ProcessFormat and UpdateFormatSettings freely.
class LocaleStorageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ProcessFormat() = saved;
    UpdateFormatSettings = savedUpdate;
  }
  const FormatSettings saved = ProcessFormat();
  const bool savedUpdate = UpdateFormatSettings;
};

// A date that cannot be encoded is recorded as a non-fatal failure, and 0 is returned so the test
// can go on.
double Date(int y, int m, int d) {
  double v = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, m, d}, v));
  return v;
}

// The settings the main window's Locales stores.
void StoreLocales(TCurrencyStorage& c) {
  // The later tests depend on these values: together they make 1234.5 show as "1 234.50 €" with a
  // no-break space, and -3 show as "-3.00 €".
  c.SetSysDefault(false);
  c.SetCurrencyString(L"\u20AC");
  c.SetCurrencyFormat(3);
  c.SetNegCurrFormat(8);
  c.SetThousandSeparator(L'\u00A0');
  c.SetDecimalSeparator(L'.');
  c.SetCurrencyDecimals(2);
}
}  // namespace

TEST_F(LocaleStorageTest, InstancesAtTheirDefaultsChangeNothingAtLoad) {
  // A non-default separator makes the check meaningful, because a currency instance at its
  // defaults must then report the process's ',' rather than a value of its own.
  ProcessFormat().DecimalSeparator = L',';
  const FormatSettings before = ProcessFormat();
  TDateTimeStorage dates;
  TCurrencyStorage currency;
  dates.Load({});
  currency.Load({});
  EXPECT_EQ(ProcessFormat(), before);
  EXPECT_TRUE(UpdateFormatSettings);
  EXPECT_TRUE(dates.SysDefault());
  EXPECT_TRUE(currency.SysDefault());
  EXPECT_EQ(currency.DecimalSeparator(), L',');
  EXPECT_EQ(currency.Text(), L"");  // cleared once built
  EXPECT_EQ(dates.ShortDateFormat(), before.ShortDateFormat);
}

TEST_F(LocaleStorageTest, AnyPropertyConfiguresTheInstanceAndSysDefaultReloads) {
  // Unlike the date setters checked further down, a currency setter configures the instance even
  // when it is given the value it already holds.
  const std::vector<std::function<void(TCurrencyStorage&)>> currencySetters = {
      [](TCurrencyStorage& c) { c.SetCurrencyString(c.CurrencyString()); },  // even the same value
      [](TCurrencyStorage& c) { c.SetCurrencyFormat(2); },
      [](TCurrencyStorage& c) { c.SetNegCurrFormat(8); },
      [](TCurrencyStorage& c) { c.SetThousandSeparator(L' '); },
      [](TCurrencyStorage& c) { c.SetDecimalSeparator(L'.'); },
      [](TCurrencyStorage& c) { c.SetCurrencyDecimals(3); },
  };
  // Each setter gets a fresh instance so that no setter can hide another's effect, and the
  // streamed index names the setter that failed.
  for (std::size_t i = 0; i < currencySetters.size(); ++i) {
    TCurrencyStorage c;
    // The value is set first. A non-empty Text afterwards then shows that configuring the instance
    // rebuilds its text.
    c.SetValue(2.5);
    currencySetters[i](c);
    EXPECT_FALSE(c.SysDefault()) << i;
    EXPECT_FALSE(c.Text().empty()) << i;
  }
  const std::vector<std::function<void(TDateTimeStorage&)>> dateSetters = {
      [](TDateTimeStorage& d) { d.SetShortDateFormat(L"yyyy-MM-dd"); },
      [](TDateTimeStorage& d) { d.SetTimeSeparator(L'h'); },
      [](TDateTimeStorage& d) { d.SetLongMonthNames({L"janvier"}); },
      [](TDateTimeStorage& d) { d.ShortDayNames().Put(0, L"dim."); },  // on the list itself
  };
  for (std::size_t i = 0; i < dateSetters.size(); ++i) {
    TDateTimeStorage d;
    // The last setter changes the day-name list in place instead of calling a setter, and that
    // must still mark the instance as configured.
    dateSetters[i](d);
    EXPECT_FALSE(d.SysDefault()) << i;
  }
  // A date setter given the value it holds changes nothing; Value never
  // configures.
  TDateTimeStorage same;
  same.SetShortDateFormat(same.ShortDateFormat());
  same.SetValue(Date(2024, 3, 5));
  EXPECT_TRUE(same.SysDefault());

  TCurrencyStorage c;
  StoreLocales(c);
  TDateTimeStorage d;
  d.SetShortDateFormat(L"yyyy-MM-dd");
  // The process currency is changed before the reload. Seeing "CHF" afterwards shows that
  // SetSysDefault(true) copies the current process values over the stored euro.
  ProcessFormat().CurrencyString = L"CHF";
  c.SetSysDefault(true);
  d.SetSysDefault(true);
  EXPECT_TRUE(c.SysDefault());
  EXPECT_EQ(c.CurrencyString(), L"CHF");
  EXPECT_EQ(c.DecimalSeparator(), ProcessFormat().DecimalSeparator);
  EXPECT_EQ(d.ShortDateFormat(), ProcessFormat().ShortDateFormat);
  EXPECT_TRUE(d.SysDefault());
}

TEST_F(LocaleStorageTest, ACurrencyStringOfTwelveCharactersKeepsTen) {
  TCurrencyStorage c;
  // Twelve characters go in and only the first ten are kept.
  c.SetCurrencyString(L"ABCDEFGHIJKL");
  EXPECT_EQ(c.CurrencyString(), L"ABCDEFGHIJ");
}

TEST_F(LocaleStorageTest, DateTextsUseTheInstancesFormatsAndLeaveTheProcessOnes) {
  const std::wstring shortDate = ProcessFormat().ShortDateFormat;
  TDateTimeStorage d;
  d.SetShortDateFormat(L"yyyy-MM-dd");
  d.SetLongTimeFormat(L"HH:mm");
  // 0.75 of a day is 18 hours, so "HH:mm" gives "18:00", and Text joins the date and the time with
  // one space.
  d.SetValue(Date(2024, 3, 5) + 0.75);
  d.UpdateText();
  EXPECT_EQ(d.TextDate(), L"2024-03-05");
  EXPECT_EQ(d.TextTime(), L"18:00");
  EXPECT_EQ(d.Text(), L"2024-03-05 18:00");
  // The instance formats with its own patterns and does not write them into ProcessFormat.
  EXPECT_EQ(ProcessFormat().ShortDateFormat, shortDate);
}

TEST_F(LocaleStorageTest, TextIsEmptyWhileTheWindowLoadsTheInstance) {
  TCurrencyStorage c;
  c.Load([&] {
    // The callback runs while Loading() is true, and no text is built during that time, even after
    // SetValue.
    EXPECT_TRUE(c.Loading());
    StoreLocales(c);
    c.SetValue(1234.5);
    EXPECT_EQ(c.Text(), L"");
  });
  EXPECT_FALSE(c.Loading());
  // After loading ends, setting the value again builds the text.
  c.SetValue(1234.5);
  EXPECT_EQ(c.Text(), L"1\u00A0234.50 \u20AC");
  c.SetValue(-3);
  EXPECT_EQ(c.Text(), L"-3.00 \u20AC");
}

TEST_F(LocaleStorageTest, AConfiguredInstanceImposesItsSettingsAndRegionalChangesNoLongerReachThem) {
  // Before: a change of the regional settings is followed.
  UpdateFormatSettings = true;
  ProcessFormat().DecimalSeparator = L'x';
  // The lParam carries a wide string, as in a setting-change message. While updates are on, "intl"
  // reloads ProcessFormat from the system and returns true, and other sections return false.
  EXPECT_TRUE(FormatSettingsChanged(reinterpret_cast<LPARAM>(L"intl")));
  EXPECT_EQ(ProcessFormat(), SystemFormatSettings());
  EXPECT_FALSE(FormatSettingsChanged(reinterpret_cast<LPARAM>(L"Environment")));

  ProcessFormat().DecimalSeparator = L',';
  TCurrencyStorage c;
  // Loading a configured instance copies its settings into ProcessFormat and switches
  // UpdateFormatSettings off.
  c.Load([&] { StoreLocales(c); });
  EXPECT_FALSE(UpdateFormatSettings);
  EXPECT_EQ(ProcessFormat().DecimalSeparator, L'.');
  EXPECT_EQ(ProcessFormat().ThousandSeparator, L'\u00A0');
  EXPECT_EQ(FormatCurrency(1234.5), L"1\u00A0234.50 \u20AC");
  // Plain numbers follow the imposed '.' as well.
  EXPECT_EQ(FloatToText(0.5), L"0.5");
  // With updates off, a regional change is ignored and the imposed separator stays.
  EXPECT_FALSE(FormatSettingsChanged(reinterpret_cast<LPARAM>(L"intl")));
  EXPECT_EQ(ProcessFormat().DecimalSeparator, L'.');
  // Later changes of the instance stay its own.
  c.SetDecimalSeparator(L',');
  EXPECT_EQ(ProcessFormat().DecimalSeparator, L'.');
}

TEST_F(LocaleStorageTest, AFormatTheTablesRefuseThrowsAndChangesNothing) {
  TCurrencyStorage c;
  StoreLocales(c);
  const FormatSettings before = ProcessFormat();
  // A negative format of 16 is refused, while the 8 stored by StoreLocales is accepted.
  EXPECT_THROW(c.FormatValue(L"\u20AC", 3, 16, L' ', L'.', 2, 1), std::out_of_range);
  EXPECT_THROW(c.SetNegCurrFormat(16), std::out_of_range);
  EXPECT_THROW(c.SetCurrencyFormat(4), std::out_of_range);
  // Setters that throw keep the earlier values.
  EXPECT_EQ(c.NegCurrFormat(), 8);
  EXPECT_EQ(c.CurrencyFormat(), 3);
  EXPECT_EQ(ProcessFormat(), before);
}
