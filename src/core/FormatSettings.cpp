/*
 * Turns numbers, currency amounts and date-time values into text, and reads numbers back, under a
 * FormatSettings value that defaults to the process-wide one. Fixed, grouped and currency text all
 * go through MagnitudeText, which rounds the absolute value digit by digit and inserts the
 * separators; the sign, or the currency pattern the sign picks, is added afterwards. FloatToText
 * and TextToFloat work on the shortest round-trip text, with only the decimal point swapped. The
 * date functions first copy the settings into a DateTimeFormat.
 */
#include "core/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/TextTools.h"

namespace vexa {

// Built once on the first call and kept until exit; the reference lets start-up code change the
// very object that every later defaulted call reads.
FormatSettings& ProcessFormat() {
  static FormatSettings settings;
  return settings;
}

namespace {
constexpr int MaxDecimals = 18;

// "$" stands for the currency string, "n" for the number.
constexpr const wchar_t* PositiveCurrency[4] = {L"$n", L"n$", L"$ n", L"n $"};
// Indexed directly by NegCurrFormat, so the order must follow codes 0 to 15; each entry supplies
// its own minus sign or parentheses around the magnitude.
constexpr const wchar_t* NegativeCurrency[16] = {L"($n)", L"-$n",  L"$-n",  L"$n-",  L"(n$)",  L"-n$",
                                                 L"n-$",  L"n$-",  L"-n $", L"-$ n", L"n $-",  L"$ n-",
                                                 L"$ -n", L"n- $", L"($ n)", L"(n $)"};

std::wstring NonFinite(double value) {
  if (std::isnan(value)) return L"NAN";
  return value < 0 ? L"-INF" : L"INF";
}

// The magnitude's digits rounded half away from zero: integer part and
// `decimals` fraction digits. Rounds on digits cut from the exact expansion
// (far more than a double can hold), so no value is rounded twice.
void RoundedDigits(double magnitude, int decimals, std::string& whole, std::string& fraction) {
  char buf[420];
  // The forty extra digits put the rounding digit far past any digit to_chars would round itself.
  // Example: 2.675 is stored as exactly 2.67499999..., so with 2 decimals the digit after "67" is
  // 4 and the result is "2" and "67".
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals + 40);
  if (res.ec != std::errc()) throw std::runtime_error("number too long to format");
  std::string text(buf, res.ptr);
  const std::size_t dot = text.find('.');
  std::string digits = text.substr(0, dot) + text.substr(dot + 1, static_cast<std::size_t>(decimals));
  const bool up = text[dot + 1 + static_cast<std::size_t>(decimals)] >= '5';
  // Carry example: 99.5 with 0 decimals gives the digits "99" and the next digit '5'; both 9s
  // become 0, a '1' goes in front, and the whole part is "100".
  if (up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  const std::size_t wholeCount = digits.size() - static_cast<std::size_t>(decimals);
  whole = digits.substr(0, wholeCount);
  fraction = digits.substr(wholeCount);
}

// The magnitude as text; `zero` tells whether every digit shown is 0, so
// that a negative value rounded to nothing is written without its sign.
std::wstring MagnitudeText(double value, int decimals, bool group, const FormatSettings& fs, bool& zero) {
  // Out-of-range counts are clamped, not refused: -1 gives 0 decimals and 30 gives 18.
  decimals = std::clamp(decimals, 0, MaxDecimals);
  std::string whole, fraction;
  RoundedDigits(std::fabs(value), decimals, whole, fraction);
  zero = whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
  std::wstring out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Example: "1234567" gets a separator before digits 1 and 4, where the count of digits left is
    // a multiple of three, giving "1,234,567".
    if (group && fs.ThousandSeparator != L'\0' && i > 0 && (whole.size() - i) % 3 == 0) out += fs.ThousandSeparator;
    out += static_cast<wchar_t>(whole[i]);
  }
  if (!fraction.empty()) {
    out += fs.DecimalSeparator;
    out.append(fraction.begin(), fraction.end());
  }
  return out;
}

std::wstring Signed(double value, int decimals, bool group, const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  bool zero = false;
  std::wstring text = MagnitudeText(value, decimals, group, fs, zero);
  // Example: -0.004 with 2 decimals gives "0.00", not "-0.00"; negative zero is caught by signbit
  // and dropped the same way.
  return std::signbit(value) && !zero ? L"-" + text : text;
}

bool IsPictureLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'\''; }

// The picture with "/" and ":" outside quoted text replaced by the settings'
// separators, quoted where they would read as a field.
std::wstring WithSeparators(const std::wstring& picture, const FormatSettings& fs) {
  std::wstring out;
  bool quoted = false;
  for (wchar_t c : picture) {
    if (c == L'\'') quoted = !quoted;
    // Inside quotes, "/" and ":" stay literal. A separator that is a letter is quoted so that it
    // reads as text and not as a field, and an apostrophe separator becomes a quoted pair rather
    // than ending the quote.
    const wchar_t sep = quoted ? 0 : c == L'/' ? fs.DateSeparator : c == L':' ? fs.TimeSeparator : 0;
    if (sep == 0)
      out += c;
    else if (IsPictureLetter(sep))
      out += sep == L'\'' ? L"''''" : std::wstring{L'\'', sep, L'\''};
    else
      out += sep;
  }
  return out;
}
}  // namespace

std::wstring FormatFixed(double value, int decimals, const FormatSettings& fs) {
  return Signed(value, decimals, false, fs);
}

std::wstring FormatNumber(double value, int decimals, const FormatSettings& fs) {
  return Signed(value, decimals, true, fs);
}

std::wstring FormatCurrency(double value, const FormatSettings& fs) {
  // Both codes are checked first, so a bad code throws even for NaN or for a sign whose table it
  // would not index.
  if (fs.CurrencyFormat > 3) throw std::out_of_range("currency format code out of range");
  if (fs.NegCurrFormat > 15) throw std::out_of_range("negative currency format code out of range");
  if (!std::isfinite(value)) return NonFinite(value);
  bool zero = false;
  const std::wstring number = MagnitudeText(value, fs.CurrencyDecimals, true, fs, zero);
  const wchar_t* pattern =
      std::signbit(value) && !zero ? NegativeCurrency[fs.NegCurrFormat] : PositiveCurrency[fs.CurrencyFormat];
  std::wstring out;
  for (const wchar_t* p = pattern; *p; ++p) {
    if (*p == L'$')
      out += fs.CurrencyString;
    else if (*p == L'n')
      out += number;
    else
      out += *p;
  }
  return out;
}

std::wstring FloatToText(double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::wstring out(buf, res.ptr);
  std::replace(out.begin(), out.end(), L'.', fs.DecimalSeparator);
  return out;
}

bool TextToFloat(std::wstring_view text, double& value, const FormatSettings& fs) {
  const std::wstring t = Trim(std::wstring(text));
  std::size_t i = 0;
  std::string ascii;
  // The sign is taken off here because std::from_chars accepts a leading minus but not a plus.
  if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) {
    if (t[i] == L'-') ascii += '-';
    ++i;
  }
  // One sign only: a second one would pass as the number's own.
  if (i == t.size() || !((t[i] >= L'0' && t[i] <= L'9') || t[i] == fs.DecimalSeparator)) return false;
  bool separator = false;
  for (; i < t.size(); ++i) {
    const wchar_t c = t[i];
    if (c == fs.DecimalSeparator && !separator) {
      separator = true;
      ascii += '.';
    } else if ((c >= L'0' && c <= L'9') || c == L'e' || c == L'E' || c == L'-' || c == L'+') {
      ascii += static_cast<char>(c);  // where a sign may stand, the parse below says
    } else {
      return false;
    }
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  double d = 0;
  const auto res = std::from_chars(first, last, d);
  // Out-of-range text such as "1e999" fails here, and value is left unchanged on every failure.
  if (res.ec != std::errc() || res.ptr != last || !std::isfinite(d)) return false;
  value = d;
  return true;
}

DateTimeFormat DateTimeFormatOf(const FormatSettings& fs) {
  DateTimeFormat f;
  // Only the short date picture and the long time picture are carried across, with the separators
  // already substituted.
  f.ShortDate = WithSeparators(fs.ShortDateFormat, fs);
  f.LongTime = WithSeparators(fs.LongTimeFormat, fs);
  f.AmDesignator = fs.TimeAMString;
  f.PmDesignator = fs.TimePMString;
  f.ShortMonthNames = fs.ShortMonthNames;
  f.LongMonthNames = fs.LongMonthNames;
  f.ShortDayNames = fs.ShortDayNames;
  f.LongDayNames = fs.LongDayNames;
  f.TwoDigitYearMax = fs.TwoDigitYearMax;
  return f;
}

std::wstring DateToText(double value, const FormatSettings& fs) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return std::wstring();
  const DateTimeFormat f = DateTimeFormatOf(fs);
  return FormatDatePicture(f.ShortDate, p, f);
}

std::wstring TimeToText(double value, const FormatSettings& fs) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return std::wstring();
  const DateTimeFormat f = DateTimeFormatOf(fs);
  return FormatDatePicture(f.LongTime, p, f);
}

std::wstring DateTimeToText(double value, const FormatSettings& fs) { return DateTimeToText(value, DateTimeFormatOf(fs)); }

}  // namespace vexa
