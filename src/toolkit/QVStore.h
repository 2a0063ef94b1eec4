// Non-visual components of a window that hold a set of regional format
// settings. Left at its defaults an instance mirrors the process-wide
// settings and changes nothing; once configured, it imposes its values on
// them when its window has loaded it, and the application stops following
// the system's regional settings from then on.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/FormatSettings.h"

namespace vexa {

class TLocaleStorage {
 public:
  TLocaleStorage() = default;
  TLocaleStorage(const TLocaleStorage&) = delete;
  TLocaleStorage& operator=(const TLocaleStorage&) = delete;
  virtual ~TLocaleStorage() = default;

  bool SysDefault() const { return sysDefault_; }
  // True first reloads the process-wide settings into the instance.
  void SetSysDefault(bool value);
  const std::wstring& Text() const { return text_; }

  // Recomputes the texts.
  virtual void UpdateText() {}
  // Copies the process-wide settings into the properties, then UpdateText.
  virtual void LoadFromSystem() { UpdateText(); }
  // Copies the properties into the process-wide settings.
  virtual void ApplyToSystem() {}

  // The owning window loads the instance once, after making it: `stored`
  // gives it the values kept with the window (while Loading() holds). Then a
  // configured instance applies them to the process-wide settings and
  // switches off UpdateFormatSettings, so later changes of the regional
  // settings leave them alone.
  void Load(const std::function<void()>& stored);
  bool Loading() const { return loading_; }

 protected:
  // A property changed: the instance is configured; its texts follow.
  void Changed();

  std::wstring text_;

 private:
  bool sysDefault_ = true;
  bool loading_ = false;
};

// The names of months or days an instance owns; every change tells OnChange
// once.
class TNameList {
 public:
  std::function<void()> OnChange;

  const std::vector<std::wstring>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::wstring& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
  // Entry `index` as the settings take it: empty past the last line.
  std::wstring NameAt(int index) const { return index < Count() ? (*this)[index] : std::wstring(); }
  void Assign(const std::vector<std::wstring>& items);
  void Add(const std::wstring& item);
  void Put(int index, const std::wstring& item);
  void Clear();

 private:
  void Notify();
  std::vector<std::wstring> items_;
};

// Date and time formats and names; Text, TextDate and TextTime show Value
// with them, whatever the process-wide settings, which they leave as they
// were. Pictures use the Windows syntax of FormatSettings.
class TDateTimeStorage : public TLocaleStorage {
 public:
  TDateTimeStorage();

  const std::wstring& ShortDateFormat() const { return shortDateFormat_; }
  const std::wstring& LongDateFormat() const { return longDateFormat_; }
  wchar_t DateSeparator() const { return dateSeparator_; }
  wchar_t TimeSeparator() const { return timeSeparator_; }
  const std::wstring& TimeAMString() const { return timeAMString_; }
  const std::wstring& TimePMString() const { return timePMString_; }
  const std::wstring& ShortTimeFormat() const { return shortTimeFormat_; }
  const std::wstring& LongTimeFormat() const { return longTimeFormat_; }
  // A value that differs makes the instance configured.
  void SetShortDateFormat(const std::wstring& value) { SetIfChanged(shortDateFormat_, value); }
  void SetLongDateFormat(const std::wstring& value) { SetIfChanged(longDateFormat_, value); }
  void SetDateSeparator(wchar_t value) { SetIfChanged(dateSeparator_, value); }
  void SetTimeSeparator(wchar_t value) { SetIfChanged(timeSeparator_, value); }
  void SetTimeAMString(const std::wstring& value) { SetIfChanged(timeAMString_, value); }
  void SetTimePMString(const std::wstring& value) { SetIfChanged(timePMString_, value); }
  void SetShortTimeFormat(const std::wstring& value) { SetIfChanged(shortTimeFormat_, value); }
  void SetLongTimeFormat(const std::wstring& value) { SetIfChanged(longTimeFormat_, value); }

  // Twelve months from January, seven days from Sunday. Any change of a
  // list, through its setter or on the list itself, configures the instance.
  TNameList& ShortMonthNames() { return shortMonthNames_; }
  TNameList& LongMonthNames() { return longMonthNames_; }
  TNameList& ShortDayNames() { return shortDayNames_; }
  TNameList& LongDayNames() { return longDayNames_; }
  void SetShortMonthNames(const std::vector<std::wstring>& names) { shortMonthNames_.Assign(names); }
  void SetLongMonthNames(const std::vector<std::wstring>& names) { longMonthNames_.Assign(names); }
  void SetShortDayNames(const std::vector<std::wstring>& names) { shortDayNames_.Assign(names); }
  void SetLongDayNames(const std::vector<std::wstring>& names) { longDayNames_.Assign(names); }

  // Days since 30/12/1899 and the fraction of the day; setting it leaves
  // SysDefault alone.
  double Value() const { return value_; }
  void SetValue(double value);
  const std::wstring& TextDate() const { return textDate_; }
  const std::wstring& TextTime() const { return textTime_; }

  void UpdateText() override;
  void LoadFromSystem() override;
  void ApplyToSystem() override;

 private:
  template <typename T>
  void SetIfChanged(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Changed();
  }
  // The instance's values put into a set of settings.
  void ApplyTo(FormatSettings& fs) const;

  std::wstring shortDateFormat_, longDateFormat_;
  wchar_t dateSeparator_ = L'/', timeSeparator_ = L':';
  std::wstring timeAMString_, timePMString_, shortTimeFormat_, longTimeFormat_;
  TNameList shortMonthNames_, longMonthNames_, shortDayNames_, longDayNames_;
  double value_ = 0;
  std::wstring textDate_, textTime_;
};

// Currency and number formats; Text shows Value as currency with them.
class TCurrencyStorage : public TLocaleStorage {
 public:
  static constexpr std::size_t MaxCurrencyString = 10;

  TCurrencyStorage();

  const std::wstring& CurrencyString() const { return currencyString_; }
  std::uint8_t CurrencyFormat() const { return currencyFormat_; }
  std::uint8_t NegCurrFormat() const { return negCurrFormat_; }
  wchar_t ThousandSeparator() const { return thousandSeparator_; }
  wchar_t DecimalSeparator() const { return decimalSeparator_; }
  std::uint8_t CurrencyDecimals() const { return currencyDecimals_; }
  // Every assignment, even of the same value, configures the instance. A
  // value the formatting refuses (a code outside the Windows tables) throws
  // std::out_of_range and is not stored. The currency string keeps its first
  // ten characters.
  void SetCurrencyString(const std::wstring& value);
  void SetCurrencyFormat(std::uint8_t value);
  void SetNegCurrFormat(std::uint8_t value);
  void SetThousandSeparator(wchar_t value);
  void SetDecimalSeparator(wchar_t value);
  void SetCurrencyDecimals(std::uint8_t value);

  // Setting it leaves SysDefault alone.
  double Value() const { return value_; }
  void SetValue(double value);

  // value as currency with the given settings; empty while the owning window
  // loads the instance. The process-wide settings are not touched.
  std::wstring FormatValue(const std::wstring& currencyString, std::uint8_t currencyFormat,
                           std::uint8_t negCurrFormat, wchar_t thousandSeparator, wchar_t decimalSeparator,
                           std::uint8_t currencyDecimals, double value) const;

  void UpdateText() override;
  void LoadFromSystem() override;
  void ApplyToSystem() override;

 private:
  std::wstring currencyString_;
  std::uint8_t currencyFormat_ = 0, negCurrFormat_ = 0;
  wchar_t thousandSeparator_ = L',', decimalSeparator_ = L'.';
  std::uint8_t currencyDecimals_ = 2;
  double value_ = 0;
};

}  // namespace vexa
