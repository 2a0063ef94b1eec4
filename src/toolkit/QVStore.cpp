/*
 * Implements holders of regional format settings that start as copies of the process-wide
 * FormatSettings returned by ProcessFormat() and can later impose their own values on them. Every
 * property change goes through Changed(), which clears sysDefault_ and recomputes the texts
 * through the virtual UpdateText. Texts are formatted on a copy of the process-wide settings with
 * the instance's values laid over it, so showing them alters nothing shared. Only ApplyToSystem
 * writes the process-wide settings, and Load calls it once, after the stored values are given, and
 * only for a configured instance. TNameList reports each of its changes to its owner through
 * OnChange.
 */
#include "toolkit/QVStore.h"

#include <algorithm>
#include <utility>

#include "core/ScopeGuard.h"
#include "toolkit/ImgStores.h"
#include "toolkit/SysFormats.h"

namespace vexa {

// ------------------------------------------------------------------- base

void TLocaleStorage::SetSysDefault(bool value) {
  // LoadFromSystem runs first, so true replaces any configured values with the current
  // process-wide ones before the instance counts as mirroring again; false reloads nothing and
  // only marks the instance as configured.
  if (value) LoadFromSystem();
  sysDefault_ = value;
}

void TLocaleStorage::Changed() {
  sysDefault_ = false;
  UpdateText();
}

void TLocaleStorage::Load(const std::function<void()>& stored) {
  {
    // `stored` runs inside this block, while Loading() holds, so setters it calls store their
    // values without formatting any text; the block ends before the decision below.
    FlagScope loading(loading_);
    if (stored) stored();
  }
  // If no setter changed anything during `stored`, sysDefault_ is still true and the process-wide
  // settings stay untouched.
  if (sysDefault_) return;
  ApplyToSystem();
  UpdateFormatSettings = false;
}

// ------------------------------------------------------------- name lists

void TNameList::Notify() {
  // OnChange may be empty, for instance while LoadFromSystem has detached it.
  if (OnChange) OnChange();
}

void TNameList::Assign(const std::vector<std::wstring>& items) {
  items_ = items;
  Notify();
}

void TNameList::Add(const std::wstring& item) {
  items_.push_back(item);
  Notify();
}

void TNameList::Put(int index, const std::wstring& item) {
  // at() throws std::out_of_range for a bad index before anything is stored, so nothing changes
  // and no notification is sent.
  items_.at(static_cast<std::size_t>(index)) = item;
  Notify();
}

void TNameList::Clear() {
  items_.clear();
  Notify();
}

// ------------------------------------------------------------- date, time

TDateTimeStorage::TDateTimeStorage() {
  // The texts show the value held from the start, so it comes first.
  value_ = NowDateTime();
  // This runs before the OnChange handlers are attached, so filling in the system values leaves
  // sysDefault_ true; value_ is already set for the texts it formats.
  LoadFromSystem();
  for (TNameList* list : {&shortMonthNames_, &longMonthNames_, &shortDayNames_, &longDayNames_})
    list->OnChange = [this] { Changed(); };
}

void TDateTimeStorage::SetValue(double value) {
  value_ = value;
  UpdateText();
}

void TDateTimeStorage::LoadFromSystem() {
  const FormatSettings& fs = ProcessFormat();
  shortDateFormat_ = fs.ShortDateFormat;
  longDateFormat_ = fs.LongDateFormat;
  dateSeparator_ = fs.DateSeparator;
  timeSeparator_ = fs.TimeSeparator;
  timeAMString_ = fs.TimeAMString;
  timePMString_ = fs.TimePMString;
  shortTimeFormat_ = fs.ShortTimeFormat;
  longTimeFormat_ = fs.LongTimeFormat;
  // Straight into the lists: reading the settings configures nothing.
  auto load = [](TNameList& list, const auto& names) {
    // The handler is detached so Assign's Notify cannot reach Changed, which would clear
    // sysDefault_; it is put back even when it was empty.
    const auto notify = std::exchange(list.OnChange, nullptr);
    list.Assign(std::vector<std::wstring>(names.begin(), names.end()));
    list.OnChange = notify;
  };
  load(shortMonthNames_, fs.ShortMonthNames);
  load(longMonthNames_, fs.LongMonthNames);
  load(shortDayNames_, fs.ShortDayNames);
  load(longDayNames_, fs.LongDayNames);
  // The texts are formatted once, after all four lists are filled.
  UpdateText();
}

void TDateTimeStorage::ApplyTo(FormatSettings& fs) const {
  fs.ShortDateFormat = shortDateFormat_;
  fs.LongDateFormat = longDateFormat_;
  fs.DateSeparator = dateSeparator_;
  fs.TimeSeparator = timeSeparator_;
  fs.TimeAMString = timeAMString_;
  fs.TimePMString = timePMString_;
  fs.ShortTimeFormat = shortTimeFormat_;
  fs.LongTimeFormat = longTimeFormat_;
  // NameAt gives an empty name past a list's end, so a list of 10 short month names leaves
  // November and December empty; entries past 12 or 7 are ignored.
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = shortMonthNames_.NameAt(i);
    fs.LongMonthNames[i] = longMonthNames_.NameAt(i);
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = shortDayNames_.NameAt(i);
    fs.LongDayNames[i] = longDayNames_.NameAt(i);
  }
}

// Writes straight into the process-wide settings, which ProcessFormat returns by reference.
void TDateTimeStorage::ApplyToSystem() { ApplyTo(ProcessFormat()); }

void TDateTimeStorage::UpdateText() {
  // The instance's settings over a copy of the process-wide ones: those stay
  // as they are.
  FormatSettings fs = ProcessFormat();
  ApplyTo(fs);
  text_ = DateTimeToText(value_, fs);
  textDate_ = DateToText(value_, fs);
  textTime_ = TimeToText(value_, fs);
}

// --------------------------------------------------------------- currency

namespace {
// The first ten characters, never half of a surrogate pair.
std::wstring CutCurrencyString(const std::wstring& s) {
  // A string that fits is kept whole; "ABCDEFGHI" followed by a surrogate pair (11 units) has a
  // high surrogate at index 9, so n drops from 10 to 9.
  std::size_t n = std::min(s.size(), TCurrencyStorage::MaxCurrencyString);
  if (n < s.size() && n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return s.substr(0, n);
}
}  // namespace

TCurrencyStorage::TCurrencyStorage() {
  // LoadFromSystem formats a text, but a new instance starts with an empty Text anyway.
  LoadFromSystem();
  text_.clear();
}

std::wstring TCurrencyStorage::FormatValue(const std::wstring& currencyString, std::uint8_t currencyFormat,
                                           std::uint8_t negCurrFormat, wchar_t thousandSeparator,
                                           wchar_t decimalSeparator, std::uint8_t currencyDecimals,
                                           double value) const {
  // During Load nothing is formatted, so a setter called from `stored` cannot throw and leaves
  // Text empty.
  if (Loading()) return std::wstring();
  FormatSettings fs = ProcessFormat();
  fs.CurrencyString = currencyString;
  fs.CurrencyFormat = currencyFormat;
  fs.NegCurrFormat = negCurrFormat;
  fs.ThousandSeparator = thousandSeparator;
  fs.DecimalSeparator = decimalSeparator;
  fs.CurrencyDecimals = currencyDecimals;
  return FormatCurrency(value, fs);
}

// Each setter formats with the new value first, so a value the formatting
// refuses throws before it is stored.
void TCurrencyStorage::SetCurrencyString(const std::wstring& value) {
  // The cut string is both formatted and stored, so CurrencyString never holds more than
  // MaxCurrencyString units.
  const std::wstring cut = CutCurrencyString(value);
  text_ = FormatValue(cut, currencyFormat_, negCurrFormat_, thousandSeparator_, decimalSeparator_, currencyDecimals_,
                      value_);
  currencyString_ = cut;
  Changed();
}

void TCurrencyStorage::SetCurrencyFormat(std::uint8_t value) {
  text_ = FormatValue(currencyString_, value, negCurrFormat_, thousandSeparator_, decimalSeparator_,
                      currencyDecimals_, value_);
  currencyFormat_ = value;
  Changed();
}

void TCurrencyStorage::SetNegCurrFormat(std::uint8_t value) {
  text_ = FormatValue(currencyString_, currencyFormat_, value, thousandSeparator_, decimalSeparator_,
                      currencyDecimals_, value_);
  negCurrFormat_ = value;
  Changed();
}

void TCurrencyStorage::SetThousandSeparator(wchar_t value) {
  text_ = FormatValue(currencyString_, currencyFormat_, negCurrFormat_, value, decimalSeparator_, currencyDecimals_,
                      value_);
  thousandSeparator_ = value;
  Changed();
}

void TCurrencyStorage::SetDecimalSeparator(wchar_t value) {
  text_ = FormatValue(currencyString_, currencyFormat_, negCurrFormat_, thousandSeparator_, value, currencyDecimals_,
                      value_);
  decimalSeparator_ = value;
  Changed();
}

void TCurrencyStorage::SetCurrencyDecimals(std::uint8_t value) {
  text_ = FormatValue(currencyString_, currencyFormat_, negCurrFormat_, thousandSeparator_, decimalSeparator_, value,
                      value_);
  currencyDecimals_ = value;
  Changed();
}

// No Changed() here, so setting the value leaves SysDefault alone; a refused value throws before
// value_ changes.
void TCurrencyStorage::SetValue(double value) {
  text_ = FormatValue(currencyString_, currencyFormat_, negCurrFormat_, thousandSeparator_, decimalSeparator_,
                      currencyDecimals_, value);
  value_ = value;
}

void TCurrencyStorage::UpdateText() {
  text_ = FormatValue(currencyString_, currencyFormat_, negCurrFormat_, thousandSeparator_, decimalSeparator_,
                      currencyDecimals_, value_);
}

void TCurrencyStorage::LoadFromSystem() {
  const FormatSettings& fs = ProcessFormat();
  // The system's string is cut the same way a setter would cut it.
  currencyString_ = CutCurrencyString(fs.CurrencyString);
  currencyFormat_ = fs.CurrencyFormat;
  negCurrFormat_ = fs.NegCurrFormat;
  thousandSeparator_ = fs.ThousandSeparator;
  decimalSeparator_ = fs.DecimalSeparator;
  currencyDecimals_ = fs.CurrencyDecimals;
  UpdateText();
}

void TCurrencyStorage::ApplyToSystem() {
  // A reference, so these assignments change the process-wide settings for the whole program.
  FormatSettings& fs = ProcessFormat();
  fs.CurrencyString = currencyString_;
  fs.CurrencyFormat = currencyFormat_;
  fs.NegCurrFormat = negCurrFormat_;
  fs.ThousandSeparator = thousandSeparator_;
  fs.DecimalSeparator = decimalSeparator_;
  fs.CurrencyDecimals = currencyDecimals_;
}

}  // namespace vexa
