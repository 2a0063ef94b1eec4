// The format settings every conversion of a number, a currency, a date or a
// time to text goes through, with the fields the classic run-time library
// keeps: one process-wide set the program fixes at start-up, and values of
// the same type for a conversion with settings of its own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/MemTable.h"

namespace vexa {

struct FormatSettings {
  // The Windows currency codes: CurrencyFormat 0 "$1", 1 "1$", 2 "$ 1",
  // 3 "1 $"; NegCurrFormat 0 to 15 the negative patterns of the same table
  // (8 is "-1 $").
  std::wstring CurrencyString = L"\u00A4";
  std::uint8_t CurrencyFormat = 0;
  std::uint8_t NegCurrFormat = 0;
  wchar_t ThousandSeparator = L',';  // L'\0': no grouping
  wchar_t DecimalSeparator = L'.';
  std::uint8_t CurrencyDecimals = 2;
  // Pictures in the Windows locale syntax (see DateTimeFormat); "/" and ":"
  // in them stand for DateSeparator and TimeSeparator.
  std::wstring ShortDateFormat = L"MM/dd/yyyy";
  std::wstring LongDateFormat = L"dddd, dd MMMM yyyy";
  wchar_t DateSeparator = L'/';
  wchar_t TimeSeparator = L':';
  std::wstring TimeAMString = L"AM";
  std::wstring TimePMString = L"PM";
  std::wstring ShortTimeFormat = L"HH:mm";
  std::wstring LongTimeFormat = L"HH:mm:ss";
  std::array<std::wstring, 12> ShortMonthNames = DateTimeFormat().ShortMonthNames;  // January first
  std::array<std::wstring, 12> LongMonthNames = DateTimeFormat().LongMonthNames;
  std::array<std::wstring, 7> ShortDayNames = DateTimeFormat().ShortDayNames;  // Sunday first
  std::array<std::wstring, 7> LongDayNames = DateTimeFormat().LongDayNames;
  int TwoDigitYearMax = 2029;

  bool operator==(const FormatSettings&) const = default;
};

// The process-wide settings (main thread only). Until the program loads the
// user's regional settings they are those above, the invariant ones.
FormatSettings& ProcessFormat();

// A fixed number of decimals (0 to 18), rounded half away from zero, with the
// decimal separator; FormatNumber also groups the integer digits by three.
// Infinities and NaN read "INF", "-INF" and "NAN".
std::wstring FormatFixed(double value, int decimals, const FormatSettings& fs = ProcessFormat());
std::wstring FormatNumber(double value, int decimals, const FormatSettings& fs = ProcessFormat());
// The value with CurrencyDecimals decimals, grouped, in the currency pattern.
// Throws std::out_of_range for a format code outside the tables.
std::wstring FormatCurrency(double value, const FormatSettings& fs = ProcessFormat());
// The shortest text that reads back as the same value, with the decimal
// separator and no grouping ("0.5", "1e+20").
std::wstring FloatToText(double value, const FormatSettings& fs = ProcessFormat());
// Reads what FloatToText writes: optional sign, digits with the decimal
// separator, optional exponent, blanks around. False for anything else and
// for values out of range.
bool TextToFloat(std::wstring_view text, double& value, const FormatSettings& fs = ProcessFormat());

// The date and time pictures and names of the settings, for the date
// conversions and the tables' text form.
DateTimeFormat DateTimeFormatOf(const FormatSettings& fs);
// The short date; the long time; both (the time left out at midnight). Empty
// for a value outside years 1 to 9999.
std::wstring DateToText(double value, const FormatSettings& fs = ProcessFormat());
std::wstring TimeToText(double value, const FormatSettings& fs = ProcessFormat());
std::wstring DateTimeToText(double value, const FormatSettings& fs = ProcessFormat());

}  // namespace vexa
