#include "core/MemTable.h"

#include <cmath>
#include <cstdlib>

#include "core/FormatSettings.h"
#include "core/TextTools.h"

namespace vexa {

// ------------------------------------------------------------ date and time

namespace {
constexpr std::int64_t MsPerDay = 86400000;
constexpr std::int64_t EpochShift = 25569;  // days from 30/12/1899 to 01/01/1970

// Days since 01/01/1970 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

bool IsLooseBlank(wchar_t c) { return c <= L' ' || c == 0xA0 || c == 0x202F; }

// One piece of a picture: a run of one field letter, or literal text.
struct PictureToken {
  wchar_t Letter = 0;  // 0 for literal text
  int Count = 0;
  std::wstring Literal;
};

bool IsPictureLetter(wchar_t c) {
  return c == L'd' || c == L'M' || c == L'y' || c == L'h' || c == L'H' || c == L'm' || c == L's' || c == L't' ||
         c == L'g';
}

std::vector<PictureToken> TokenizePicture(std::wstring_view picture) {
  std::vector<PictureToken> tokens;
  auto literal = [&](wchar_t c) {
    if (tokens.empty() || tokens.back().Letter != 0) tokens.emplace_back();
    tokens.back().Literal += c;
  };
  for (std::size_t i = 0; i < picture.size();) {
    const wchar_t c = picture[i];
    if (c == L'\'') {
      // Quoted text; two quotes inside stand for one.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == L'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == L'\'') {
            literal(L'\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(picture[i++]);
      }
    } else if (IsPictureLetter(c)) {
      std::size_t j = i;
      while (j < picture.size() && picture[j] == c) ++j;
      PictureToken t;
      t.Letter = c;
      t.Count = static_cast<int>(j - i);
      tokens.push_back(std::move(t));
      i = j;
    } else {
      literal(c);
      ++i;
    }
  }
  return tokens;
}

std::wstring Pad2(int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); }

bool IsNumberToken(const PictureToken& t) {
  switch (t.Letter) {
    case L'd':
    case L'M': return t.Count <= 2;
    case L'y':
    case L'h':
    case L'H':
    case L'm':
    case L's': return true;
    default: return false;
  }
}

// The longest name matching the text at pos, ignoring case; -1 when none.
template <std::size_t N>
int MatchName(std::wstring_view text, std::size_t pos, const std::array<std::wstring, N>& names, std::size_t& length) {
  int best = -1;
  length = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::wstring& n = names[i];
    if (n.empty() || n.size() <= length || pos + n.size() > text.size()) continue;
    if (SameTextI(std::wstring(text.substr(pos, n.size())), n)) {
      best = static_cast<int>(i);
      length = n.size();
    }
  }
  return best;
}

struct ParsedParts {
  int Year = -1, YearDigits = 0, Month = -1, Day = -1;
  int Hour = -1, Minute = -1, Second = -1;
  int Pm = -1;  // 0 AM, 1 PM, -1 none written
};

bool ReadNumber(std::wstring_view text, std::size_t& pos, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (pos < text.size() && digits < maxDigits && text[pos] >= L'0' && text[pos] <= L'9') {
    value = value * 10 + (text[pos] - L'0');
    ++pos;
    ++digits;
  }
  return digits > 0;
}

bool ParsePicture(std::wstring_view text, std::size_t& pos, std::wstring_view picture, const DateTimeFormat& fmt,
                  ParsedParts& out) {
  const std::vector<PictureToken> tokens = TokenizePicture(picture);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const PictureToken& t = tokens[k];
    if (t.Letter == 0) {
      for (wchar_t c : t.Literal) {
        if (IsLooseBlank(c)) {
          while (pos < text.size() && IsLooseBlank(text[pos])) ++pos;
        } else if (pos < text.size() && LowerChar(text[pos]) == LowerChar(c)) {
          ++pos;
        } else {
          return false;
        }
      }
      continue;
    }
    const bool numberFollows = k + 1 < tokens.size() && IsNumberToken(tokens[k + 1]);
    int v = 0, digits = 0;
    std::size_t len = 0;
    switch (t.Letter) {
      case L'd':
        if (t.Count <= 2) {
          if (!ReadNumber(text, pos, 2, v, digits)) return false;
          out.Day = v;
        } else {
          // The day's name says nothing the date does not; skip it.
          if (MatchName(text, pos, fmt.LongDayNames, len) < 0) MatchName(text, pos, fmt.ShortDayNames, len);
          pos += len;
        }
        break;
      case L'M':
        if (t.Count >= 3) {
          int m = MatchName(text, pos, fmt.LongMonthNames, len);
          std::size_t shortLen = 0;
          const int s = MatchName(text, pos, fmt.ShortMonthNames, shortLen);
          if (s >= 0 && shortLen > len) {
            m = s;
            len = shortLen;
          }
          if (m >= 0) {
            pos += len;
            out.Month = m + 1;
            break;
          }
        }
        if (!ReadNumber(text, pos, 2, v, digits)) return false;
        out.Month = v;
        break;
      case L'y':
        if (!ReadNumber(text, pos, t.Count <= 2 && numberFollows ? 2 : 4, v, digits)) return false;
        out.Year = v;
        out.YearDigits = digits;
        break;
      case L'h':
      case L'H':
        if (!ReadNumber(text, pos, 2, v, digits)) return false;
        out.Hour = v;
        break;
      case L'm':
        if (!ReadNumber(text, pos, 2, v, digits)) return false;
        out.Minute = v;
        break;
      case L's':
        if (!ReadNumber(text, pos, 2, v, digits)) return false;
        out.Second = v;
        break;
      case L't': {
        std::array<std::wstring, 2> marks{fmt.AmDesignator, fmt.PmDesignator};
        if (t.Count == 1)
          for (auto& m : marks) m = m.substr(0, 1);
        const int which = MatchName(text, pos, marks, len);
        if (which >= 0) {
          out.Pm = which;
          pos += len;
        }
        break;
      }
      default:  // era: written as nothing
        break;
    }
  }
  return true;
}
}  // namespace

bool TryEncodeDateTime(const DateTimeParts& p, double& value) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
      p.Day > DaysInMonth(p.Year, p.Month) || p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 ||
      p.Second < 0 || p.Second > 59 || p.Millisecond < 0 || p.Millisecond > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + EpochShift);
  const double time =
      static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) / MsPerDay;
  value = days >= 0 ? days + time : days - time;
  return true;
}

bool DecodeDateTime(double value, DateTimeParts& p) {
  // Years 1 to 9999, with room for the rounding to milliseconds.
  if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0) return false;
  const std::int64_t totalMs = std::llround(value * static_cast<double>(MsPerDay));
  const std::int64_t days = totalMs / MsPerDay;  // towards zero, like the RTL
  std::int64_t ms = totalMs % MsPerDay;
  if (ms < 0) ms = -ms;
  int y = 0, m = 0, d = 0;
  const std::int64_t unixDays = days - EpochShift;
  CivilFromDays(unixDays, y, m, d);
  if (y < 1 || y > 9999) return false;
  p.Year = y;
  p.Month = m;
  p.Day = d;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  p.DayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7);
  return true;
}

std::wstring FormatDatePicture(std::wstring_view picture, const DateTimeParts& p, const DateTimeFormat& fmt) {
  std::wstring out;
  const int dow = p.DayOfWeek >= 0 && p.DayOfWeek < 7 ? p.DayOfWeek : 0;
  const int month = p.Month >= 1 && p.Month <= 12 ? p.Month : 1;
  for (const PictureToken& t : TokenizePicture(picture)) {
    switch (t.Letter) {
      case 0: out += t.Literal; break;
      case L'd':
        out += t.Count == 1   ? std::to_wstring(p.Day)
               : t.Count == 2 ? Pad2(p.Day)
               : t.Count == 3 ? fmt.ShortDayNames[dow]
                              : fmt.LongDayNames[dow];
        break;
      case L'M':
        out += t.Count == 1   ? std::to_wstring(p.Month)
               : t.Count == 2 ? Pad2(p.Month)
               : t.Count == 3 ? fmt.ShortMonthNames[month - 1]
                              : fmt.LongMonthNames[month - 1];
        break;
      case L'y':
        out += t.Count == 1 ? std::to_wstring(p.Year % 100) : t.Count == 2 ? Pad2(p.Year % 100) : ZeroPad(p.Year, 4);
        break;
      case L'h': {
        const int h12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
        out += t.Count == 1 ? std::to_wstring(h12) : Pad2(h12);
        break;
      }
      case L'H': out += t.Count == 1 ? std::to_wstring(p.Hour) : Pad2(p.Hour); break;
      case L'm': out += t.Count == 1 ? std::to_wstring(p.Minute) : Pad2(p.Minute); break;
      case L's': out += t.Count == 1 ? std::to_wstring(p.Second) : Pad2(p.Second); break;
      case L't': {
        const std::wstring& mark = p.Hour < 12 ? fmt.AmDesignator : fmt.PmDesignator;
        out += t.Count == 1 ? mark.substr(0, 1) : mark;
        break;
      }
      default: break;
    }
  }
  return out;
}

std::wstring DateTimeToText(double value, const DateTimeFormat& fmt) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return std::wstring();
  std::wstring out = FormatDatePicture(fmt.ShortDate, p, fmt);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0)
    out += L" " + FormatDatePicture(fmt.LongTime, p, fmt);
  return out;
}

bool TextToDateTime(std::wstring_view text, const DateTimeFormat& fmt, double& value) {
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && IsLooseBlank(text[pos])) ++pos;
  };
  skipBlanks();
  ParsedParts date;
  if (!ParsePicture(text, pos, fmt.ShortDate, fmt, date)) return false;
  if (date.Year < 0 || date.Month < 0 || date.Day < 0) return false;
  skipBlanks();
  ParsedParts time;
  if (pos < text.size()) {
    if (!ParsePicture(text, pos, fmt.LongTime, fmt, time)) return false;
    skipBlanks();
    if (pos < text.size() || time.Hour < 0) return false;
  }
  DateTimeParts p;
  p.Year = date.Year;
  if (date.YearDigits <= 2) {
    const int century = fmt.TwoDigitYearMax / 100 * 100;
    p.Year = century + date.Year % 100;
    if (p.Year > fmt.TwoDigitYearMax) p.Year -= 100;
  }
  p.Month = date.Month;
  p.Day = date.Day;
  p.Hour = time.Hour < 0 ? 0 : time.Hour;
  if (time.Pm >= 0) {
    if (p.Hour > 12) return false;
    p.Hour = p.Hour % 12 + (time.Pm == 1 ? 12 : 0);
  }
  p.Minute = time.Minute < 0 ? 0 : time.Minute;
  p.Second = time.Second < 0 ? 0 : time.Second;
  return TryEncodeDateTime(p, value);
}

// ------------------------------------------------------------------- table

int MemTable::AddField(const std::wstring& name, FieldKind kind, int size) {
  if (Active()) throw MemTableError("fields are defined while the table is closed");
  if (FieldIndex(name) >= 0) throw MemTableError("duplicate field name");
  fields_.push_back(FieldDef{name, kind, size < 0 ? 0 : size});
  return FieldCount() - 1;
}

const FieldDef& MemTable::Field(int index) const {
  if (index < 0 || index >= FieldCount()) throw MemTableError("field index out of range");
  return fields_[static_cast<std::size_t>(index)];
}

int MemTable::FieldIndex(const std::wstring& name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameTextI(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int MemTable::FieldOrThrow(const std::wstring& name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw MemTableError("unknown field");
  return i;
}

void MemTable::CheckActive() const {
  if (!Active()) throw MemTableError("the table is closed");
}

void MemTable::CheckBrowseMode() {
  CheckActive();
  if (state_ == TableState::Edit || state_ == TableState::Insert) Post();
}

void MemTable::CheckEditing() const {
  if (state_ != TableState::Edit && state_ != TableState::Insert) throw MemTableError("the table is not being edited");
}

void MemTable::Open() {
  if (Active()) return;
  state_ = TableState::Browse;
  records_.clear();
  index_.clear();
  nextRecId_ = 1;
  cur_ = -1;
  eof_ = bof_ = true;
  if (OnOpen) OnOpen(*this);
}

void MemTable::Close() {
  state_ = TableState::Inactive;
  records_.clear();
  unreadLines_.clear();
  index_.clear();
  buffer_ = Record{};
  cur_ = -1;
  eof_ = bof_ = true;
}

void MemTable::First() {
  CheckBrowseMode();
  cur_ = records_.empty() ? -1 : 0;
  eof_ = records_.empty();
  bof_ = true;
}

void MemTable::Last() {
  CheckBrowseMode();
  cur_ = RecordCount() - 1;
  eof_ = true;
  bof_ = records_.empty();
}

void MemTable::Next() {
  CheckBrowseMode();
  bof_ = records_.empty();
  if (cur_ + 1 < RecordCount()) {
    ++cur_;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void MemTable::Prior() {
  CheckBrowseMode();
  eof_ = records_.empty();
  if (cur_ > 0) {
    --cur_;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void MemTable::MoveTo(int index) {
  CheckBrowseMode();
  if (records_.empty()) return;
  cur_ = index < 0 ? 0 : index >= RecordCount() ? RecordCount() - 1 : index;
  eof_ = bof_ = false;
}

int MemTable::FindRecord(const std::wstring& field, const std::wstring& value, int from) const {
  const int f = FieldOrThrow(field);
  if (from <= 0) {
    // A search from the top goes through an index of the field, so a caller
    // looking up every row of a long table stays linear.
    auto built = index_.find(f);
    if (built == index_.end()) {
      built = index_.emplace(f, std::unordered_map<std::wstring, int>{}).first;
      built->second.reserve(records_.size());
      for (int i = 0; i < RecordCount(); ++i) built->second.emplace(LowerCase(TextAt(i, f)), i);
    }
    const auto hit = built->second.find(LowerCase(value));
    return hit == built->second.end() ? -1 : hit->second;
  }
  for (int i = from; i < RecordCount(); ++i)
    if (SameTextI(TextAt(i, f), value)) return i;
  return -1;
}

bool MemTable::Locate(const std::wstring& field, const std::wstring& value) {
  CheckBrowseMode();
  const int i = FindRecord(field, value);
  if (i < 0) return false;
  cur_ = i;
  eof_ = bof_ = false;
  return true;
}

void MemTable::Append() {
  CheckBrowseMode();
  buffer_ = Record{};
  buffer_.Values.assign(fields_.size(), FieldValue{});
  state_ = TableState::Insert;
}

void MemTable::Edit() {
  CheckActive();
  if (state_ != TableState::Browse) return;
  if (cur_ < 0) {
    Append();
    return;
  }
  buffer_ = records_[static_cast<std::size_t>(cur_)];
  state_ = TableState::Edit;
}

void MemTable::Post() {
  CheckActive();
  if (state_ == TableState::Insert) {
    buffer_.RecId = nextRecId_++;
    records_.push_back(std::move(buffer_));
    cur_ = RecordCount() - 1;
  } else if (state_ == TableState::Edit) {
    records_[static_cast<std::size_t>(cur_)] = std::move(buffer_);
  } else {
    return;
  }
  buffer_ = Record{};
  index_.clear();
  state_ = TableState::Browse;
  eof_ = bof_ = false;
  if (AfterPost) AfterPost(*this);
}

void MemTable::Cancel() {
  CheckActive();
  buffer_ = Record{};
  state_ = TableState::Browse;
}

void MemTable::Delete() {
  CheckActive();
  if (state_ == TableState::Insert) {
    Cancel();
    return;
  }
  if (records_.empty()) throw MemTableError("the table is empty");
  if (state_ == TableState::Edit) Cancel();
  records_.erase(records_.begin() + cur_);
  index_.clear();
  for (auto& kept : unreadLines_)
    if (kept.first > static_cast<std::size_t>(cur_)) --kept.first;
  if (cur_ >= RecordCount()) cur_ = RecordCount() - 1;
  eof_ = bof_ = records_.empty();
  if (AfterDelete) AfterDelete(*this);
}

void MemTable::EmptyTable() {
  CheckActive();
  buffer_ = Record{};
  records_.clear();
  unreadLines_.clear();
  index_.clear();
  state_ = TableState::Browse;
  cur_ = -1;
  eof_ = bof_ = true;
}

const FieldValue& MemTable::CurrentValue(int field) const {
  static const FieldValue empty;
  if (state_ == TableState::Edit || state_ == TableState::Insert)
    return buffer_.Values[static_cast<std::size_t>(field)];
  if (cur_ < 0 || !Active()) return empty;
  return records_[static_cast<std::size_t>(cur_)].Values[static_cast<std::size_t>(field)];
}

std::int64_t MemTable::RecId() const {
  if (state_ == TableState::Edit || state_ == TableState::Insert) return buffer_.RecId;
  return cur_ < 0 ? 0 : records_[static_cast<std::size_t>(cur_)].RecId;
}

bool MemTable::IsNull(const std::wstring& field) const {
  return std::holds_alternative<std::monostate>(CurrentValue(FieldOrThrow(field)));
}

std::wstring MemTable::AsString(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  return ValueToText(f, CurrentValue(f));
}

std::int64_t MemTable::AsInteger(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  const FieldValue& v = CurrentValue(f);
  if (auto i = std::get_if<std::int64_t>(&v)) return *i;
  if (auto d = std::get_if<double>(&v)) return std::llround(*d);
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto s = std::get_if<std::wstring>(&v)) {
    long long n = 0;
    if (!TryParseInt(*s, n)) throw MemTableError("not an integer");
    return n;
  }
  return 0;
}

double MemTable::AsFloat(const std::wstring& field) const {
  const FieldValue& v = CurrentValue(FieldOrThrow(field));
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (auto b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  if (auto s = std::get_if<std::wstring>(&v)) {
    double d = 0;
    if (!TextToFloat(*s, d)) throw MemTableError("not a number");
    return d;
  }
  return 0;
}

bool MemTable::AsBoolean(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  const FieldValue& v = CurrentValue(f);
  if (auto b = std::get_if<bool>(&v)) return *b;
  if (auto i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (auto d = std::get_if<double>(&v)) return *d != 0;
  return false;
}

double MemTable::AsDateTime(const std::wstring& field) const {
  const FieldValue& v = CurrentValue(FieldOrThrow(field));
  if (auto s = std::get_if<std::wstring>(&v)) {
    double d = 0;
    if (!TextToDateTime(*s, DateFormat, d)) throw MemTableError("not a date");
    return d;
  }
  return AsFloat(field);
}

void MemTable::SetValue(int field, FieldValue value) {
  CheckEditing();
  const FieldDef& def = fields_[static_cast<std::size_t>(field)];
  if (auto s = std::get_if<std::wstring>(&value)) {
    if (def.Size > 0 && s->size() > static_cast<std::size_t>(def.Size)) s->resize(static_cast<std::size_t>(def.Size));
    if (s->empty()) value = std::monostate{};
  }
  buffer_.Values[static_cast<std::size_t>(field)] = std::move(value);
}

void MemTable::SetString(const std::wstring& field, const std::wstring& text) {
  const int f = FieldOrThrow(field);
  CheckEditing();
  FieldValue v;
  if (!TextToValue(f, text, v)) throw MemTableError("the text does not fit the field");
  SetValue(f, std::move(v));
}

void MemTable::SetInteger(const std::wstring& field, std::int64_t value) {
  const int f = FieldOrThrow(field);
  switch (fields_[static_cast<std::size_t>(f)].Kind) {
    case FieldKind::Integer: SetValue(f, value); break;
    case FieldKind::Text: SetValue(f, std::to_wstring(value)); break;
    case FieldKind::Boolean: SetValue(f, value != 0); break;
    default: SetFloat(field, static_cast<double>(value)); break;
  }
}

void MemTable::SetFloat(const std::wstring& field, double value) {
  const int f = FieldOrThrow(field);
  const FieldDef& def = fields_[static_cast<std::size_t>(f)];
  // A value the text form cannot carry would make the file unreadable.
  DateTimeParts parts;
  if (!std::isfinite(value) || (def.Kind == FieldKind::DateTime && !DecodeDateTime(value, parts)))
    throw MemTableError("value out of range");
  switch (def.Kind) {
    case FieldKind::Float:
    case FieldKind::DateTime: SetValue(f, value); break;
    case FieldKind::Integer:
      if (std::fabs(value) >= 9.2e18) throw MemTableError("value out of range");
      SetValue(f, static_cast<std::int64_t>(std::llround(value)));
      break;
    case FieldKind::Boolean: SetValue(f, value != 0); break;
    case FieldKind::Text: SetValue(f, ValueToText(f, value)); break;
  }
}

void MemTable::SetBoolean(const std::wstring& field, bool value) {
  const int f = FieldOrThrow(field);
  switch (fields_[static_cast<std::size_t>(f)].Kind) {
    case FieldKind::Boolean: SetValue(f, value); break;
    case FieldKind::Text: SetValue(f, std::wstring(value ? L"True" : L"False")); break;
    default: throw MemTableError("not a boolean field");
  }
}

void MemTable::SetDateTime(const std::wstring& field, double value) {
  const int f = FieldOrThrow(field);
  if (fields_[static_cast<std::size_t>(f)].Kind == FieldKind::Text) {
    CheckEditing();
    DateTimeParts parts;
    if (!DecodeDateTime(value, parts)) throw MemTableError("value out of range");
    SetValue(f, DateTimeToText(value, DateFormat));
    return;
  }
  SetFloat(field, value);
}

void MemTable::SetNull(const std::wstring& field) { SetValue(FieldOrThrow(field), std::monostate{}); }

std::int64_t MemTable::RecIdAt(int index) const {
  if (index < 0 || index >= RecordCount()) throw MemTableError("record index out of range");
  return records_[static_cast<std::size_t>(index)].RecId;
}

const FieldValue& MemTable::ValueAt(int index, int field) const {
  if (index < 0 || index >= RecordCount()) throw MemTableError("record index out of range");
  Field(field);
  return records_[static_cast<std::size_t>(index)].Values[static_cast<std::size_t>(field)];
}

std::wstring MemTable::TextAt(int index, int field) const { return ValueToText(field, ValueAt(index, field)); }

std::wstring MemTable::ValueToText(int field, const FieldValue& value) const {
  const FieldDef& def = Field(field);
  if (auto s = std::get_if<std::wstring>(&value)) return *s;
  if (auto i = std::get_if<std::int64_t>(&value)) return std::to_wstring(*i);
  if (auto b = std::get_if<bool>(&value)) return *b ? L"True" : L"False";
  if (auto d = std::get_if<double>(&value)) {
    if (def.Kind == FieldKind::DateTime) return DateTimeToText(*d, DateFormat);
    return FloatToText(*d);
  }
  return std::wstring();
}

bool MemTable::TextToValue(int field, const std::wstring& text, FieldValue& value) const {
  const FieldDef& def = Field(field);
  if (text.empty()) {
    value = std::monostate{};
    return true;
  }
  switch (def.Kind) {
    case FieldKind::Text:
      value = def.Size > 0 && text.size() > static_cast<std::size_t>(def.Size)
                  ? text.substr(0, static_cast<std::size_t>(def.Size))
                  : text;
      return true;
    case FieldKind::Integer: {
      long long n = 0;
      if (!TryParseInt(text, n)) return false;
      value = static_cast<std::int64_t>(n);
      return true;
    }
    case FieldKind::Float: {
      double d = 0;
      if (!TextToFloat(text, d)) return false;
      value = d;
      return true;
    }
    case FieldKind::Boolean: {
      const std::wstring t = Trim(text);
      if (SameTextI(t, L"True")) {
        value = true;
        return true;
      }
      if (SameTextI(t, L"False")) {
        value = false;
        return true;
      }
      return false;
    }
    case FieldKind::DateTime: {
      double d = 0;
      if (!TextToDateTime(text, DateFormat, d)) return false;
      value = d;
      return true;
    }
  }
  return false;
}

std::vector<std::wstring> MemTable::SplitLine(const std::wstring& line) const {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(Delimiter, start);
    if (at == std::wstring::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

bool MemTable::LoadFromLines(const std::vector<std::wstring>& lines) {
  CheckActive();
  if (lines.empty()) return true;
  EmptyTable();  // also drops the look-up index
  std::vector<int> columns;
  for (const std::wstring& name : SplitLine(lines[0])) columns.push_back(FieldIndex(name));
  bool complete = true;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Record r;
    r.Values.assign(fields_.size(), FieldValue{});
    const std::vector<std::wstring> pieces = SplitLine(lines[i]);
    bool readable = true;
    for (std::size_t k = 0; k < pieces.size() && k < columns.size() && readable; ++k)
      if (columns[k] >= 0) readable = TextToValue(columns[k], pieces[k], r.Values[static_cast<std::size_t>(columns[k])]);
    if (!readable) {
      unreadLines_.emplace_back(records_.size(), lines[i]);
      complete = false;
      continue;
    }
    r.RecId = nextRecId_++;
    records_.push_back(std::move(r));
  }
  cur_ = records_.empty() ? -1 : 0;
  eof_ = bof_ = records_.empty();
  return complete;
}

std::vector<std::wstring> MemTable::SaveToLines() const {
  std::vector<std::wstring> lines;
  lines.reserve(records_.size() + 1);
  std::wstring header;
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    if (f > 0) header += Delimiter;
    header += fields_[f].Name;
  }
  lines.push_back(std::move(header));
  auto kept = unreadLines_.begin();
  for (std::size_t i = 0; i <= records_.size(); ++i) {
    for (; kept != unreadLines_.end() && kept->first == i; ++kept) lines.push_back(kept->second);
    if (i == records_.size()) break;
    std::wstring line;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (f > 0) line += Delimiter;
      line += ValueToText(static_cast<int>(f), records_[i].Values[f]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vexa
