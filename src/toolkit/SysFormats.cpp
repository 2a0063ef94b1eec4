/*
 * Builds format settings from the user's locale through GetLocaleInfoW and GetCalendarInfoW,
 * keeping the FormatSettings defaults wherever the system returns nothing or an out-of-range code.
 * A namespace-scope initialiser stores the result in ProcessFormat() when this unit is
 * initialised. FormatSettingsChanged reloads it on a WM_SETTINGCHANGE for "intl", but only while
 * UpdateFormatSettings is set.
 */
#include "toolkit/SysFormats.h"

namespace vexa {

bool UpdateFormatSettings = true;

namespace {
std::wstring LocaleText(LCTYPE type) {
  wchar_t buf[256];
  // The count includes the terminating null, so 0 (failure) and 1 (empty value) both give an empty
  // string.
  const int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 256);
  return n > 1 ? std::wstring(buf, static_cast<std::size_t>(n - 1)) : std::wstring();
}

void SetIfAny(std::wstring& target, const std::wstring& value) {
  if (!value.empty()) target = value;
}

// The first character; an empty setting keeps `fallback`.
wchar_t LocaleChar(LCTYPE type, wchar_t fallback) {
  const std::wstring s = LocaleText(type);
  return s.empty() ? fallback : s[0];
}

void SetCode(std::uint8_t& target, LCTYPE type, DWORD highest) {
  DWORD n = 0;
  // With LOCALE_RETURN_NUMBER the value comes back as a DWORD in the buffer, whose size is counted
  // in wchar_t, here 2. A failed call or a code above highest leaves target unchanged; for
  // example, a currency format of 4 against highest 3 keeps the default.
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&n),
                       sizeof n / sizeof(wchar_t)) &&
      n <= highest)
    target = static_cast<std::uint8_t>(n);
}

// The process starts with the user's settings, before any window formats a
// number.
[[maybe_unused]] const bool systemLoaded = (ProcessFormat() = SystemFormatSettings(), true);
}  // namespace

FormatSettings SystemFormatSettings() {
  FormatSettings f;
  SetIfAny(f.CurrencyString, LocaleText(LOCALE_SCURRENCY));
  SetCode(f.CurrencyFormat, LOCALE_ICURRENCY, 3);
  SetCode(f.NegCurrFormat, LOCALE_INEGCURR, 15);
  // An empty thousands separator is a setting of its own: no grouping.
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, nullptr, 0) > 0)
    f.ThousandSeparator = LocaleChar(LOCALE_STHOUSAND, L'\0');
  f.DecimalSeparator = LocaleChar(LOCALE_SDECIMAL, f.DecimalSeparator);
  SetCode(f.CurrencyDecimals, LOCALE_ICURRDIGITS, 18);
  SetIfAny(f.ShortDateFormat, LocaleText(LOCALE_SSHORTDATE));
  SetIfAny(f.LongDateFormat, LocaleText(LOCALE_SLONGDATE));
  f.DateSeparator = LocaleChar(LOCALE_SDATE, f.DateSeparator);
  f.TimeSeparator = LocaleChar(LOCALE_STIME, f.TimeSeparator);
  // The AM and PM designators are assigned even when empty, unlike most fields here, so an empty
  // designator replaces the default.
  f.TimeAMString = LocaleText(LOCALE_S1159);
  f.TimePMString = LocaleText(LOCALE_S2359);
  SetIfAny(f.ShortTimeFormat, LocaleText(LOCALE_SSHORTTIME));
  SetIfAny(f.LongTimeFormat, LocaleText(LOCALE_STIMEFORMAT));
  for (int m = 0; m < 12; ++m) {
    SetIfAny(f.LongMonthNames[m], LocaleText(LOCALE_SMONTHNAME1 + m));
    SetIfAny(f.ShortMonthNames[m], LocaleText(LOCALE_SABBREVMONTHNAME1 + m));
  }
  for (int d = 0; d < 7; ++d) {
    // Index 0 of the day arrays is Sunday. For example, d 0 reads LOCALE_SDAYNAME7 and d 1 reads
    // LOCALE_SDAYNAME1.
    const int fromMonday = d == 0 ? 6 : d - 1;  // the system starts its week on Monday
    SetIfAny(f.LongDayNames[d], LocaleText(LOCALE_SDAYNAME1 + fromMonday));
    SetIfAny(f.ShortDayNames[d], LocaleText(LOCALE_SABBREVDAYNAME1 + fromMonday));
  }
  // Only a two-digit-year limit from 99 to 9999 replaces the default; a failed call keeps it.
  DWORD yearMax = 0;
  if (::GetCalendarInfoW(LOCALE_USER_DEFAULT, CAL_GREGORIAN, CAL_ITWODIGITYEARMAX | CAL_RETURN_NUMBER, nullptr, 0,
                         &yearMax) &&
      yearMax >= 99 && yearMax <= 9999)
    f.TwoDigitYearMax = static_cast<int>(yearMax);
  return f;
}

bool FormatSettingsChanged(LPARAM lp) {
  const auto* area = reinterpret_cast<const wchar_t*>(lp);
  // lParam may be null or name another area; either case leaves ProcessFormat() as it is and
  // returns false.
  if (!UpdateFormatSettings || !area || ::lstrcmpiW(area, L"intl") != 0) return false;
  ProcessFormat() = SystemFormatSettings();
  return true;
}

}  // namespace vexa
