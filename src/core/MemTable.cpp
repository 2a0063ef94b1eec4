/*
 * Holds two layers: date and time conversion, and an in-memory table stored by column. Dates are
 * day serials counted from 30/12/1899, with the time of day as the fraction. Pictures such as
 * "dd/MM/yyyy" are cut into tokens, used for both formatting and reading. MemTable keeps one
 * Column per field: a null bitset plus a typed vector, with texts as offsets and lengths into one
 * arena. A cursor walks the rows, and Edit or Append fill a buffer that only Post writes back.
 * Changes reach subscribed listeners through shared slots. Delimited text loads in parallel chunks
 * into Pieces appended in order, and unreadable lines keep their place for saving.
 */
#include "core/MemTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/FormatSettings.h"
#include "core/Parallel.h"
#include "core/TextTools.h"

namespace vexa {

// ------------------------------------------------------------ date and time

namespace {
// Milliseconds in one day, used to turn a serial's fraction into milliseconds and back.
constexpr std::int64_t MsPerDay = 86400000;
constexpr std::int64_t EpochShift = 25569;  // days from 30/12/1899 to 01/01/1970

// Days since 01/01/1970 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Floor division, so negative years land in the right era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March: March gives 0, January (m + 9 = 10) gives (1530 + 2) / 5
  // = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: day 0 gives 1970, 1, 1.
void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Floor division for days before the era start.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year before, so they add one back.
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; it indexes the table directly.
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Control characters, space, no-break space and narrow no-break space all count as blank when
// reading dates.
bool IsLooseBlank(wchar_t c) { return c <= L' ' || c == 0xA0 || c == 0x202F; }

// One piece of a picture: a run of one field letter, or literal text.
using PictureToken = CompiledDateFormat::Token;

bool IsPictureLetter(wchar_t c) {
  return c == L'd' || c == L'M' || c == L'y' || c == L'h' || c == L'H' || c == L'm' || c == L's' || c == L't' ||
         c == L'g';
}

// "dd/MM/yyyy" gives d×2, "/", M×2, "/" and y×4. Quoted text, and any character that is not a
// field letter, become literal text. Neighbouring literals merge into one token, and an unclosed
// quote runs to the end.
std::vector<PictureToken> TokenizePicture(std::wstring_view picture) {
  std::vector<PictureToken> tokens;
  auto literal = [&](wchar_t c) {
    // A new literal token starts only when the last token is a field letter.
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

// 7 gives "07"; values of 10 and over, such as 123, are not cut.
std::wstring Pad2(int v) { return (v < 10 ? L"0" : L"") + std::to_wstring(v); }

// The tokens read as digits: d and M only up to two letters, since longer runs are names. The t
// and g tokens are never digits.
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
  // A name is taken only when longer than the best so far, so with equal lengths the earlier name
  // wins. Empty names never match, and `length` is 0 when nothing does.
  int best = -1;
  length = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::wstring& n = names[i];
    if (n.empty() || n.size() <= length || pos + n.size() > text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < n.size() && same; ++k) same = LowerChar(text[pos + k]) == LowerChar(n[k]);
    if (same) {
      best = static_cast<int>(i);
      length = n.size();
    }
  }
  return best;
}

// Each part stays -1 when the picture has no token for it.
struct ParsedParts {
  int Year = -1, YearDigits = 0, Month = -1, Day = -1;
  int Hour = -1, Minute = -1, Second = -1;
  int Pm = -1;  // 0 AM, 1 PM, -1 none written
};

// Reads at most maxDigits digits with no sign; it fails only when no digit is there, leaving pos
// unmoved.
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

// Walks the tokens in order, moving pos. It returns true even if text remains after the last
// token, so callers check the end themselves.
bool ParsePicture(std::wstring_view text, std::size_t& pos, const std::vector<PictureToken>& tokens,
                  const DateTimeFormat& fmt, ParsedParts& out) {
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const PictureToken& t = tokens[k];
    if (t.Letter == 0) {
      for (wchar_t c : t.Literal) {
        // A blank in the picture matches any run of blanks, including none, so "1/2/2024" and "1 /
        // 2 / 2024" both fit a picture with spaces.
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
    // With "yyMMdd" the year must stop after two digits, or "240315" would give year 2403.
    // Elsewhere a y or yy token still takes up to four digits, so "2024" fits "dd/MM/yy".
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
        // Either spelling is accepted, and the longer match wins: with "March 3", the long name
        // takes five characters and the short "Mar" only three. With no name match, digits are
        // read instead.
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
        // A y or yy token directly followed by a number token reads two digits; any other y token
        // reads up to four.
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
        // A single t matches only the first letter of each designator. A missing designator is not
        // an error, so Pm stays -1.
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

// Fails on any part out of range, such as 29/02 in a year that is not a leap year. Otherwise it
// stores the days since 30/12/1899 plus the day's fraction.
bool TryEncodeDateTime(const DateTimeParts& p, double& value) {
  if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > DaysInMonth(p.Year, p.Month) ||
      p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
      p.Millisecond < 0 || p.Millisecond > 999)
    return false;
  const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) + EpochShift);
  // The largest sum, 23:59:59.999, is 86399999 ms, below MsPerDay, so the fraction stays below 1
  // and fits an int.
  const double time = static_cast<double>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000 + p.Millisecond) / MsPerDay;
  // Before 30/12/1899 the fraction moves away from zero: 29/12/1899 06:00 is days -1 and time
  // 0.25, giving -1.25.
  value = days >= 0 ? days + time : days - time;
  return true;
}

bool DecodeDateTime(double value, DateTimeParts& p) {
  // Years 1 to 9999, with room for the rounding to milliseconds.
  if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0) return false;
  const std::int64_t totalMs = std::llround(value * static_cast<double>(MsPerDay));
  // -1.25 gives -108000000 ms: days -1, and the remainder's magnitude of 21600000 ms is 06:00.
  // This matches the encoding above.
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
  // Day 0, 1970-01-01, was a Thursday and gives 4, so 0 is Sunday. The second "+ 7" fixes the
  // negative remainders of earlier days.
  p.DayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7);
  return true;
}

// Out-of-range weekday or month values fall back to index 0, so the name arrays are never read
// outside their bounds.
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
        // y gives the year mod 100 unpadded, yy gives it padded, and three or more letters give
        // four digits: 2005 gives "5", "05", "2005".
        out += t.Count == 1 ? std::to_wstring(p.Year % 100) : t.Count == 2 ? Pad2(p.Year % 100) : ZeroPad(p.Year, 4);
        break;
      case L'h': {
        // Hours 0 and 12 both show as 12; 15 shows as 3.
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
      // Era tokens write nothing.
      default: break;
    }
  }
  return out;
}

// Returns an empty text for a value DecodeDateTime refuses. The time is added only when nonzero,
// so midnight shows the date alone.
std::wstring DateTimeToText(double value, const DateTimeFormat& fmt) {
  DateTimeParts p;
  if (!DecodeDateTime(value, p)) return std::wstring();
  std::wstring out = FormatDatePicture(fmt.ShortDate, p, fmt);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0)
    out += L" " + FormatDatePicture(fmt.LongTime, p, fmt);
  return out;
}

// The pictures are cut into tokens once, so reading many cells does not repeat that work.
CompiledDateFormat::CompiledDateFormat(const DateTimeFormat& fmt)
    : fmt_(fmt), date_(TokenizePicture(fmt.ShortDate)), time_(TokenizePicture(fmt.LongTime)) {}

// The date picture must give year, month and day. Any text left after the blanks must fit the time
// picture, give an hour and be used up entirely.
bool CompiledDateFormat::Read(std::wstring_view text, double& value) const {
  const DateTimeFormat& fmt = fmt_;
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && IsLooseBlank(text[pos])) ++pos;
  };
  skipBlanks();
  ParsedParts date;
  if (!ParsePicture(text, pos, date_, fmt, date)) return false;
  if (date.Year < 0 || date.Month < 0 || date.Day < 0) return false;
  skipBlanks();
  ParsedParts time;
  if (pos < text.size()) {
    if (!ParsePicture(text, pos, time_, fmt, time)) return false;
    skipBlanks();
    if (pos < text.size() || time.Hour < 0) return false;
  }
  DateTimeParts p;
  p.Year = date.Year;
  // Years of one or two digits land in the hundred years ending at TwoDigitYearMax. With 2049,
  // "49" gives 2049 and "50" gives 2050, which is above 2049 and becomes 1950.
  if (date.YearDigits <= 2) {
    const int century = fmt.TwoDigitYearMax / 100 * 100;
    p.Year = century + date.Year % 100;
    if (p.Year > fmt.TwoDigitYearMax) p.Year -= 100;
  }
  p.Month = date.Month;
  p.Day = date.Day;
  p.Hour = time.Hour < 0 ? 0 : time.Hour;
  if (time.Pm >= 0) {
    // An hour above 12 cannot go with AM or PM. 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
    if (p.Hour > 12) return false;
    p.Hour = p.Hour % 12 + (time.Pm == 1 ? 12 : 0);
  }
  p.Minute = time.Minute < 0 ? 0 : time.Minute;
  p.Second = time.Second < 0 ? 0 : time.Second;
  // Range checks happen only here, so "31/02/2024" reads fine but fails at this point.
  return TryEncodeDateTime(p, value);
}

// Tokenizes the pictures on every call; loops should keep one CompiledDateFormat.
bool TextToDateTime(std::wstring_view text, const DateTimeFormat& fmt, double& value) {
  return CompiledDateFormat(fmt).Read(text, value);
}

// ------------------------------------------------------------------- table

struct TableSubscription::Slots {
  std::vector<std::pair<std::uint64_t, TableListener*>> List;
  std::uint64_t Next = 1;
  int Dispatching = 0;
};

TableSubscription::TableSubscription(TableSubscription&& other) noexcept
    : slots_(std::move(other.slots_)), id_(other.id_) {
  // The moved-from subscription is left inactive.
  other.id_ = 0;
}

TableSubscription& TableSubscription::operator=(TableSubscription&& other) noexcept {
  if (this != &other) {
    // The subscription held so far is dropped before the other's is taken over.
    Unsubscribe();
    slots_ = std::move(other.slots_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void TableSubscription::Unsubscribe() {
  // When the table is gone the lock fails and only the local state is cleared.
  if (auto slots = slots_.lock()) {
    for (auto it = slots->List.begin(); it != slots->List.end(); ++it) {
      if (it->first != id_) continue;
      // A listener leaving while the table calls them is only marked, so
      // the call loop's positions stay right.
      if (slots->Dispatching > 0)
        it->second = nullptr;
      else
        slots->List.erase(it);
      break;
    }
  }
  slots_.reset();
  id_ = 0;
}

bool TableSubscription::Active() const { return id_ != 0 && !slots_.expired(); }

namespace {

// Bit i sits in word i / 64 at position i % 64.
bool BitAt(const std::vector<std::uint64_t>& bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1u; }

void SetBit(std::vector<std::uint64_t>& bits, std::size_t i, bool on) {
  const std::uint64_t mask = std::uint64_t{1} << (i & 63);
  if (on)
    bits[i >> 6] |= mask;
  else
    bits[i >> 6] &= ~mask;
}

// Bit `count` (the new last one) of a vector holding `count` bits.
void PushBit(std::vector<std::uint64_t>& bits, std::size_t count, bool on) {
  if ((count & 63) == 0) bits.push_back(0);
  SetBit(bits, count, on);
}

// Takes bit i out of `count` bits; the bits above move down one place.
void EraseBit(std::vector<std::uint64_t>& bits, std::size_t i, std::size_t count) {
  const std::size_t w = i >> 6;
  const std::uint64_t low = (std::uint64_t{1} << (i & 63)) - 1;
  bits[w] = (bits[w] & low) | ((bits[w] >> 1) & ~low);
  for (std::size_t k = w + 1; k < bits.size(); ++k) {
    bits[k - 1] |= (bits[k] & 1u) << 63;
    bits[k] >>= 1;
  }
  bits.resize((count - 1 + 63) / 64);
}

std::wstring_view TrimView(std::wstring_view t) {
  while (!t.empty() && t.front() <= L' ') t.remove_prefix(1);
  while (!t.empty() && t.back() <= L' ') t.remove_suffix(1);
  return t;
}

// TryParseInt on a view.
bool ReadInt(std::wstring_view text, std::int64_t& value) {
  const std::wstring_view t = TrimView(text);
  if (t.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (t[0] == L'+' || t[0] == L'-') {
    neg = t[0] == L'-';
    i = 1;
  }
  if (i == t.size()) return false;
  unsigned long long acc = 0;
  const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
  for (; i < t.size(); ++i) {
    if (t[i] < L'0' || t[i] > L'9') return false;
    const unsigned d = static_cast<unsigned>(t[i] - L'0');
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  value = neg ? static_cast<std::int64_t>(0 - acc) : static_cast<std::int64_t>(acc);
  return true;
}

bool SameI(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// Null is an empty cell, Value a parsed one and Bad text that does not fit the field's kind.
enum class CellRead { Null, Value, Bad };

// Only the member for the field's kind is set. Text views the source line, so it must be copied
// before that line goes away.
struct CellValue {
  std::int64_t Int = 0;
  double Num = 0;
  bool Bool = false;
  std::wstring_view Text;
};

// The editing text of a field's kind, without allocating for texts,
// integers, booleans and dates.
CellRead ReadCell(const FieldDef& def, std::wstring_view text, const CompiledDateFormat& dates, CellValue& out) {
  if (text.empty()) return CellRead::Null;
  switch (def.Kind) {
    case FieldKind::Text:
      out.Text = def.Size > 0 && text.size() > static_cast<std::size_t>(def.Size)
                     ? text.substr(0, static_cast<std::size_t>(def.Size))
                     : text;
      return CellRead::Value;
    case FieldKind::Integer: return ReadInt(text, out.Int) ? CellRead::Value : CellRead::Bad;
    case FieldKind::Float: return TextToFloat(text, out.Num) ? CellRead::Value : CellRead::Bad;
    case FieldKind::Boolean: {
      const std::wstring_view t = TrimView(text);
      if (SameI(t, L"True")) {
        out.Bool = true;
        return CellRead::Value;
      }
      if (SameI(t, L"False")) {
        out.Bool = false;
        return CellRead::Value;
      }
      return CellRead::Bad;
    }
    case FieldKind::DateTime: return dates.Read(text, out.Num) ? CellRead::Value : CellRead::Bad;
  }
  return CellRead::Bad;
}

}  // namespace

// Records parsed from a run of lines, appended to the table in one go.
struct MemTable::Piece {
  std::vector<Column> Columns;
  std::size_t Rows = 0;
  std::vector<std::pair<std::size_t, std::wstring>> Unread;  // records of this piece before each
};

// Parses lines into a piece; one per chunk, each on its own thread.
struct TableLoader {
  const std::vector<FieldDef>& Fields;
  const std::vector<int>& Map;  // file column -> field, -1 skipped
  wchar_t Delimiter;
  const CompiledDateFormat& Dates;

  // A line that fails leaves nothing behind but itself, kept.
  void Line(std::wstring_view line, MemTable::Piece& piece) const {
    const std::size_t fieldCount = Fields.size();
    const std::size_t row = piece.Rows;
    CellValue values[64];
    CellRead reads[64];
    std::vector<CellValue> bigValues;
    std::vector<CellRead> bigReads;
    CellValue* v = values;
    CellRead* r = reads;
    if (fieldCount > 64) {
      bigValues.resize(fieldCount);
      bigReads.resize(fieldCount);
      v = bigValues.data();
      r = bigReads.data();
    }
    for (std::size_t f = 0; f < fieldCount; ++f) r[f] = CellRead::Null;
    std::size_t start = 0;
    for (std::size_t k = 0; k < Map.size(); ++k) {
      const std::size_t at = line.find(Delimiter, start);
      // The last cell runs to the end of the line.
      const std::wstring_view cell = line.substr(start, at == std::wstring_view::npos ? line.npos : at - start);
      const int f = Map[k];
      if (f >= 0) {
        const CellRead got = ReadCell(Fields[static_cast<std::size_t>(f)], cell, Dates, v[f]);
        if (got == CellRead::Bad) {
          piece.Unread.emplace_back(row, std::wstring(line));
          return;
        }
        // A field named twice in the header takes its last column.
        r[f] = got;
      }
      if (at == std::wstring_view::npos) break;
      start = at + 1;
    }
    for (std::size_t f = 0; f < fieldCount; ++f) PushCell(piece.Columns[f], Fields[f], r[f], v[f], row);
    ++piece.Rows;
  }

  // Row `row` of a column holding `row` rows.
  static void PushCell(MemTable::Column& c, const FieldDef& def, CellRead read, const CellValue& v, std::size_t row) {
    const bool value = read == CellRead::Value;
    PushBit(c.Null, row, !value);
    switch (def.Kind) {
      case FieldKind::Text:
        if (value) {
          c.TextOffset.push_back(static_cast<std::uint32_t>(c.Arena.size()));
          c.TextLength.push_back(static_cast<std::uint32_t>(v.Text.size()));
          c.Arena.insert(c.Arena.end(), v.Text.begin(), v.Text.end());
        } else {
          c.TextOffset.push_back(0);
          c.TextLength.push_back(0);
        }
        break;
      case FieldKind::Integer: c.Ints.push_back(value ? v.Int : 0); break;
      case FieldKind::Float:
      case FieldKind::DateTime: c.Nums.push_back(value ? v.Num : 0); break;
      case FieldKind::Boolean: c.Bools.push_back(value && v.Bool ? 1 : 0); break;
    }
  }

  // "\r", "\n" and "\r\n" each end one line. An empty line between two ends still reaches Line,
  // but a final line end adds no empty line after it.
  void Lines(std::wstring_view text, MemTable::Piece& piece) const {
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t j = i;
      while (j < text.size() && text[j] != L'\r' && text[j] != L'\n') ++j;
      Line(text.substr(i, j - i), piece);
      if (j < text.size() && text[j] == L'\r' && j + 1 < text.size() && text[j + 1] == L'\n') ++j;
      i = j + 1;
    }
  }
};

// The slots are created once with the table, and subscriptions keep only a weak reference to them.
MemTable::MemTable() : slots_(std::make_shared<TableSubscription::Slots>()) {}

MemTable::~MemTable() = default;

// The table stores only a pointer to the listener, so the listener must stay alive until the
// subscription is dropped or the table goes.
TableSubscription MemTable::Subscribe(TableListener& listener) const {
  const std::uint64_t id = slots_->Next++;
  slots_->List.emplace_back(id, &listener);
  return TableSubscription(slots_, id);
}

// Loops by index with the size read each time, so listeners added during the call are also called.
// Listeners removed meanwhile are null and passed over. Null entries are erased only when the
// outermost call ends normally; after an exception they stay until a later call finishes.
template <class F>
void MemTable::Notify(F&& f) {
  ++generation_;
  // Held here so a listener that drops the last subscription cannot free
  // the list under the loop.
  const std::shared_ptr<TableSubscription::Slots> slots = slots_;
  ++slots->Dispatching;
  try {
    for (std::size_t i = 0; i < slots->List.size(); ++i)
      if (TableListener* l = slots->List[i].second) f(*l);
  } catch (...) {
    --slots->Dispatching;
    throw;
  }
  if (--slots->Dispatching == 0) std::erase_if(slots->List, [](const auto& slot) { return slot.second == nullptr; });
}

void MemTable::NotifyReset() {
  Notify([](TableListener& l) { l.Reset(); });
}

// Only while closed. Names clash regardless of case, and a negative size becomes 0, which ReadCell
// and SetValue treat as no limit. Returns the new field's index.
int MemTable::AddField(const std::wstring& name, FieldKind kind, int size) {
  if (Active()) throw MemTableError("fields are defined while the table is closed");
  if (FieldIndex(name) >= 0) throw MemTableError("duplicate field name");
  fields_.push_back(FieldDef{name, kind, size < 0 ? 0 : size});
  columns_.emplace_back();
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

// Moving the cursor first posts any pending edit, so Post's listeners and AfterPost run before the
// move.
void MemTable::CheckBrowseMode() {
  CheckActive();
  if (state_ == TableState::Edit || state_ == TableState::Insert) Post();
}

void MemTable::CheckEditing() const {
  if (state_ != TableState::Edit && state_ != TableState::Insert) throw MemTableError("the table is not being edited");
}

// Keeps the fields and drops every row and the search index. No listener is told; callers notify
// themselves.
void MemTable::ClearRecords() {
  for (Column& c : columns_) c = Column{};
  recIds_.clear();
  index_.clear();
  ++generation_;
}

// Does nothing when already open. Record ids restart at 1, and OnOpen runs after listeners have
// seen the reset.
void MemTable::Open() {
  if (Active()) return;
  state_ = TableState::Browse;
  ClearRecords();
  nextRecId_ = 1;
  cur_ = -1;
  eof_ = bof_ = true;
  NotifyReset();
  if (OnOpen) OnOpen(*this);
}

// Runs even when already closed, and listeners are told each time.
void MemTable::Close() {
  state_ = TableState::Inactive;
  ClearRecords();
  unreadLines_.clear();
  buffer_ = Record{};
  cur_ = -1;
  eof_ = bof_ = true;
  NotifyReset();
}

void MemTable::First() {
  CheckBrowseMode();
  cur_ = recIds_.empty() ? -1 : 0;
  eof_ = recIds_.empty();
  bof_ = true;
}

// An empty table leaves cur_ at -1.
void MemTable::Last() {
  CheckBrowseMode();
  cur_ = RecordCount() - 1;
  eof_ = true;
  bof_ = recIds_.empty();
}

// At the last record the cursor stays put and only eof_ is set.
void MemTable::Next() {
  CheckBrowseMode();
  bof_ = recIds_.empty();
  if (cur_ + 1 < RecordCount()) {
    ++cur_;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void MemTable::Prior() {
  CheckBrowseMode();
  eof_ = recIds_.empty();
  if (cur_ > 0) {
    --cur_;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

// Clamps the index: -5 gives 0, and 100 with 10 records gives 9. An empty table leaves the cursor
// unchanged.
void MemTable::MoveTo(int index) {
  CheckBrowseMode();
  if (recIds_.empty()) return;
  cur_ = index < 0 ? 0 : index >= RecordCount() ? RecordCount() - 1 : index;
  eof_ = bof_ = false;
}

// Without a start row, it builds a lowercase-text index of the field on first use and keeps it.
// Post, Delete and ClearRecords discard it. emplace keeps the first row for equal texts, giving
// the same answer as a scan from the top. Null cells are indexed as empty text, so searching ""
// finds the first null or empty cell.
int MemTable::FindRecord(const std::wstring& field, const std::wstring& value, int from) const {
  const int f = FieldOrThrow(field);
  if (from <= 0) {
    // A search from the top goes through an index of the field, so a caller
    // looking up every row of a long table stays linear.
    auto built = index_.find(f);
    if (built == index_.end()) {
      built = index_.emplace(f, std::unordered_map<std::wstring, int>{}).first;
      built->second.reserve(recIds_.size());
      std::wstring text;
      for (int i = 0; i < RecordCount(); ++i) {
        CellText(i, f, text);
        built->second.emplace(LowerCase(text), i);
      }
    }
    const auto hit = built->second.find(LowerCase(value));
    return hit == built->second.end() ? -1 : hit->second;
  }
  std::wstring text;
  for (int i = from; i < RecordCount(); ++i) {
    CellText(i, f, text);
    if (SameTextI(text, value)) return i;
  }
  return -1;
}

// Any pending edit is posted before the search, so the new values count.
bool MemTable::Locate(const std::wstring& field, const std::wstring& value) {
  CheckBrowseMode();
  const int i = FindRecord(field, value);
  if (i < 0) return false;
  cur_ = i;
  eof_ = bof_ = false;
  return true;
}

// The new record exists only in the buffer, all null, until Post; the cursor does not move.
void MemTable::Append() {
  CheckBrowseMode();
  buffer_ = Record{};
  buffer_.Values.assign(fields_.size(), FieldValue{});
  state_ = TableState::Insert;
}

// Does nothing in Edit or Insert. On an empty table or with no current record it starts an insert.
// Otherwise the buffer takes a copy of the current row.
void MemTable::Edit() {
  CheckActive();
  if (state_ != TableState::Browse) return;
  if (cur_ < 0) {
    Append();
    return;
  }
  buffer_ = Record{};
  buffer_.RecId = recIds_[static_cast<std::size_t>(cur_)];
  for (int f = 0; f < FieldCount(); ++f) buffer_.Values.push_back(StoredValue(cur_, f));
  state_ = TableState::Edit;
}

// Rewrites the arena in row order without the dead texts, giving each row its new offset.
void MemTable::CompactArena(Column& c) {
  std::vector<wchar_t> arena;
  arena.reserve(c.Arena.size() - c.ArenaGarbage);
  for (std::size_t i = 0; i < c.TextOffset.size(); ++i) {
    const std::uint32_t at = c.TextOffset[i];
    c.TextOffset[i] = static_cast<std::uint32_t>(arena.size());
    arena.insert(arena.end(), c.Arena.begin() + at, c.Arena.begin() + at + c.TextLength[i]);
  }
  c.Arena = std::move(arena);
  c.ArenaGarbage = 0;
}

// With append the row goes after the last one, so this must run before recIds_ grows. Otherwise
// row `index` is overwritten. An updated text is appended to the arena and the old one counted as
// garbage. Compaction starts once garbage passes 4096 characters and half the arena: 5001 of 10000
// triggers it. `values` needs one entry per field.
void MemTable::StoreRow(int index, const std::vector<FieldValue>& values, bool append) {
  const std::size_t row = append ? recIds_.size() : static_cast<std::size_t>(index);
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    Column& c = columns_[f];
    const FieldValue& v = values[f];
    const bool null = std::holds_alternative<std::monostate>(v);
    if (append)
      PushBit(c.Null, row, null);
    else
      SetBit(c.Null, row, null);
    switch (fields_[f].Kind) {
      case FieldKind::Text: {
        const std::wstring* s = std::get_if<std::wstring>(&v);
        const std::uint32_t at = static_cast<std::uint32_t>(c.Arena.size());
        const std::uint32_t length = s ? static_cast<std::uint32_t>(s->size()) : 0;
        if (s) c.Arena.insert(c.Arena.end(), s->begin(), s->end());
        if (append) {
          c.TextOffset.push_back(at);
          c.TextLength.push_back(length);
        } else {
          c.ArenaGarbage += c.TextLength[row];
          c.TextOffset[row] = at;
          c.TextLength[row] = length;
          if (c.ArenaGarbage > 4096 && c.ArenaGarbage * 2 > c.Arena.size()) CompactArena(c);
        }
        break;
      }
      case FieldKind::Integer: {
        const std::int64_t* i = std::get_if<std::int64_t>(&v);
        if (append)
          c.Ints.push_back(i ? *i : 0);
        else
          c.Ints[row] = i ? *i : 0;
        break;
      }
      case FieldKind::Float:
      case FieldKind::DateTime: {
        const double* d = std::get_if<double>(&v);
        if (append)
          c.Nums.push_back(d ? *d : 0);
        else
          c.Nums[row] = d ? *d : 0;
        break;
      }
      case FieldKind::Boolean: {
        const bool* b = std::get_if<bool>(&v);
        if (append)
          c.Bools.push_back(b && *b ? 1 : 0);
        else
          c.Bools[row] = b && *b ? 1 : 0;
        break;
      }
    }
  }
}

// Must run before recIds_ shrinks, since EraseBit takes the row count including the erased row.
void MemTable::EraseRow(int index) {
  const std::size_t row = static_cast<std::size_t>(index);
  const std::size_t count = recIds_.size();
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    Column& c = columns_[f];
    EraseBit(c.Null, row, count);
    switch (fields_[f].Kind) {
      case FieldKind::Text:
        c.ArenaGarbage += c.TextLength[row];
        c.TextOffset.erase(c.TextOffset.begin() + index);
        c.TextLength.erase(c.TextLength.begin() + index);
        if (c.ArenaGarbage > 4096 && c.ArenaGarbage * 2 > c.Arena.size()) CompactArena(c);
        break;
      case FieldKind::Integer: c.Ints.erase(c.Ints.begin() + index); break;
      case FieldKind::Float:
      case FieldKind::DateTime: c.Nums.erase(c.Nums.begin() + index); break;
      case FieldKind::Boolean: c.Bools.erase(c.Bools.begin() + index); break;
    }
  }
  recIds_.erase(recIds_.begin() + index);
}

// An insert goes to the end, not at the cursor, which then moves onto it. An edit overwrites the
// current row. In Browse nothing happens and no listener is told. Listeners run with the state
// already Browse, and AfterPost runs after them.
void MemTable::Post() {
  CheckActive();
  int inserted = -1, updated = -1;
  if (state_ == TableState::Insert) {
    buffer_.RecId = nextRecId_++;
    StoreRow(0, buffer_.Values, true);
    recIds_.push_back(buffer_.RecId);
    cur_ = RecordCount() - 1;
    inserted = cur_;
  } else if (state_ == TableState::Edit) {
    StoreRow(cur_, buffer_.Values, false);
    updated = cur_;
  } else {
    return;
  }
  buffer_ = Record{};
  index_.clear();
  state_ = TableState::Browse;
  eof_ = bof_ = false;
  if (inserted >= 0)
    Notify([inserted](TableListener& l) { l.Inserted(inserted); });
  else
    Notify([updated](TableListener& l) { l.Updated(updated); });
  if (AfterPost) AfterPost(*this);
}

// Drops the buffer without telling listeners; the cursor stays where it was.
void MemTable::Cancel() {
  CheckActive();
  buffer_ = Record{};
  state_ = TableState::Browse;
}

// In Insert this only drops the new record. In Edit the pending changes are dropped and the
// current row is deleted.
void MemTable::Delete() {
  CheckActive();
  if (state_ == TableState::Insert) {
    Cancel();
    return;
  }
  if (recIds_.empty()) throw MemTableError("the table is empty");
  if (state_ == TableState::Edit) Cancel();
  const int deleted = cur_;
  EraseRow(cur_);
  index_.clear();
  // Kept lines after the deleted row move down one, staying between the same neighbours: a line
  // kept before row 3 sits before row 2 once row 2 is gone.
  for (auto& kept : unreadLines_)
    if (kept.first > static_cast<std::size_t>(cur_)) --kept.first;
  // The cursor stays on the same index, now the next record, or on the new last record when the
  // last one went.
  if (cur_ >= RecordCount()) cur_ = RecordCount() - 1;
  eof_ = bof_ = recIds_.empty();
  Notify([deleted](TableListener& l) { l.Deleted(deleted); });
  if (AfterDelete) AfterDelete(*this);
}

// nextRecId_ is not reset, so new records continue the id sequence.
void MemTable::EmptyTable() {
  CheckActive();
  buffer_ = Record{};
  ClearRecords();
  unreadLines_.clear();
  state_ = TableState::Browse;
  cur_ = -1;
  eof_ = bof_ = true;
  NotifyReset();
}

// While editing it reads the buffer, even if the field has not been set. A closed table or no
// current record gives null. `field` is not checked here.
FieldValue MemTable::CurrentValue(int field) const {
  if (state_ == TableState::Edit || state_ == TableState::Insert)
    return buffer_.Values[static_cast<std::size_t>(field)];
  if (cur_ < 0 || !Active()) return FieldValue{};
  return StoredValue(cur_, field);
}

std::int64_t MemTable::RecId() const {
  if (state_ == TableState::Edit || state_ == TableState::Insert) return buffer_.RecId;
  return cur_ < 0 ? 0 : recIds_[static_cast<std::size_t>(cur_)];
}

bool MemTable::IsNull(const std::wstring& field) const {
  return std::holds_alternative<std::monostate>(CurrentValue(FieldOrThrow(field)));
}

std::wstring MemTable::AsString(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  return ValueToText(f, CurrentValue(f));
}

// Doubles are rounded to the nearest integer, texts must parse as integers or throw, and null
// gives 0.
std::int64_t MemTable::AsInteger(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  const FieldValue v = CurrentValue(f);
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
  const FieldValue v = CurrentValue(FieldOrThrow(field));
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

// Texts and null give false.
bool MemTable::AsBoolean(const std::wstring& field) const {
  const int f = FieldOrThrow(field);
  const FieldValue v = CurrentValue(f);
  if (auto b = std::get_if<bool>(&v)) return *b;
  if (auto i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (auto d = std::get_if<double>(&v)) return *d != 0;
  return false;
}

// Texts are read with DateFormat; numbers are taken as day serials through AsFloat.
double MemTable::AsDateTime(const std::wstring& field) const {
  const FieldValue v = CurrentValue(FieldOrThrow(field));
  if (auto s = std::get_if<std::wstring>(&v)) {
    double d = 0;
    if (!TextToDateTime(*s, DateFormat, d)) throw MemTableError("not a date");
    return d;
  }
  return AsFloat(field);
}

// Texts are cut to the field's Size, and an empty text is stored as null, so the two cannot be
// told apart. `field` is not checked.
void MemTable::SetValue(int field, FieldValue value) {
  CheckEditing();
  const FieldDef& def = fields_[static_cast<std::size_t>(field)];
  if (auto s = std::get_if<std::wstring>(&value)) {
    if (def.Size > 0 && s->size() > static_cast<std::size_t>(def.Size)) s->resize(static_cast<std::size_t>(def.Size));
    if (s->empty()) value = std::monostate{};
  }
  buffer_.Values[static_cast<std::size_t>(field)] = std::move(value);
}

// The text is read the same way as a loaded cell, so "" sets null and "true" fits a Boolean field.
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
    // Float and DateTime go through SetFloat and its range checks, so 3000000 into a DateTime
    // field throws.
    default: SetFloat(field, static_cast<double>(value)); break;
  }
}

// The range checks run before SetValue checks for editing. Text fields get the number as
// FloatToText writes it, not as a date.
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
      // Rejects magnitudes near the int64 limit before llround, which cannot hold them.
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
    // Integer, Float and DateTime fields refuse booleans.
    default: throw MemTableError("not a boolean field");
  }
}

// Text fields get the date as DateTimeToText writes it. Other kinds go through SetFloat, so an
// Integer field gets the rounded serial: 45000.75 becomes 45001.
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
  return recIds_[static_cast<std::size_t>(index)];
}

// Checks nothing: the row and field must be valid.
FieldValue MemTable::StoredValue(int index, int field) const {
  const std::size_t row = static_cast<std::size_t>(index);
  const Column& c = columns_[static_cast<std::size_t>(field)];
  if (BitAt(c.Null, row)) return FieldValue{};
  switch (fields_[static_cast<std::size_t>(field)].Kind) {
    case FieldKind::Text: return std::wstring(TextView(index, field));
    case FieldKind::Integer: return c.Ints[row];
    case FieldKind::Float:
    case FieldKind::DateTime: return c.Nums[row];
    case FieldKind::Boolean: return c.Bools[row] != 0;
  }
  return FieldValue{};
}

FieldValue MemTable::ValueAt(int index, int field) const {
  if (index < 0 || index >= RecordCount()) throw MemTableError("record index out of range");
  // Called only for its check, which throws on a bad field.
  Field(field);
  return StoredValue(index, field);
}

// Checks nothing.
bool MemTable::IsNullAt(int index, int field) const {
  return BitAt(columns_[static_cast<std::size_t>(field)].Null, static_cast<std::size_t>(index));
}

// For Text fields the view points into the arena and is lost once a store appends to or compacts
// it. For other kinds it views scratch_, which the next such call overwrites.
std::wstring_view MemTable::TextView(int index, int field) const {
  const std::size_t row = static_cast<std::size_t>(index);
  const Column& c = columns_[static_cast<std::size_t>(field)];
  if (fields_[static_cast<std::size_t>(field)].Kind == FieldKind::Text) {
    if (c.TextLength[row] == 0) return std::wstring_view();
    return std::wstring_view(c.Arena.data() + c.TextOffset[row], c.TextLength[row]);
  }
  CellText(index, field, scratch_);
  return scratch_;
}

// Null cells give an empty text. Integers and booleans are written the way ReadCell reads them.
void MemTable::CellText(int index, int field, std::wstring& out) const {
  const std::size_t row = static_cast<std::size_t>(index);
  const Column& c = columns_[static_cast<std::size_t>(field)];
  out.clear();
  if (BitAt(c.Null, row)) return;
  switch (fields_[static_cast<std::size_t>(field)].Kind) {
    case FieldKind::Text: out.append(c.Arena.data() + c.TextOffset[row], c.TextLength[row]); break;
    case FieldKind::Integer: {
      // Digits written backwards into a small buffer: no allocation.
      wchar_t digits[24];
      int n = 0;
      const std::int64_t v = c.Ints[row];
      // The magnitude is taken as unsigned so the smallest int64 does not overflow. Its 20 digits
      // fit the buffer.
      std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
      do {
        digits[n++] = static_cast<wchar_t>(L'0' + u % 10);
        u /= 10;
      } while (u != 0);
      if (v < 0) out.push_back(L'-');
      while (n > 0) out.push_back(digits[--n]);
      break;
    }
    case FieldKind::Float: out = FloatToText(c.Nums[row]); break;
    case FieldKind::DateTime: out = DateTimeToText(c.Nums[row], DateFormat); break;
    case FieldKind::Boolean: out.append(c.Bools[row] ? L"True" : L"False"); break;
  }
}

// Null cells and Text fields give 0.
double MemTable::Number(int index, int field) const {
  const std::size_t row = static_cast<std::size_t>(index);
  const Column& c = columns_[static_cast<std::size_t>(field)];
  if (BitAt(c.Null, row)) return 0;
  switch (fields_[static_cast<std::size_t>(field)].Kind) {
    case FieldKind::Integer: return static_cast<double>(c.Ints[row]);
    case FieldKind::Float:
    case FieldKind::DateTime: return c.Nums[row];
    case FieldKind::Boolean: return c.Bools[row] ? 1 : 0;
    case FieldKind::Text: return 0;
  }
  return 0;
}

std::wstring MemTable::TextAt(int index, int field) const {
  if (index < 0 || index >= RecordCount()) throw MemTableError("record index out of range");
  Field(field);
  std::wstring out;
  CellText(index, field, out);
  return out;
}

// Doubles in DateTime fields are written as dates, and null gives an empty text.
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

// Builds a CompiledDateFormat on every call.
bool MemTable::TextToValue(int field, const std::wstring& text, FieldValue& value) const {
  const FieldDef& def = Field(field);
  CellValue v;
  switch (ReadCell(def, text, CompiledDateFormat(DateFormat), v)) {
    case CellRead::Null: value = std::monostate{}; return true;
    case CellRead::Bad: return false;
    case CellRead::Value: break;
  }
  switch (def.Kind) {
    case FieldKind::Text: value = std::wstring(v.Text); break;
    case FieldKind::Integer: value = v.Int; break;
    case FieldKind::Float:
    case FieldKind::DateTime: value = v.Num; break;
    case FieldKind::Boolean: value = v.Bool; break;
  }
  return true;
}

// n delimiters give n + 1 pieces and an empty line gives one empty piece; delimiters cannot be
// quoted.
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

// Unread positions are moved past the rows already held. The first piece into untouched columns is
// moved in whole. When capacity was reserved, it is copied: null bits one by one, text offsets
// shifted by the arena's current size (offset 0 after 500 characters becomes 500). Pieces must
// come in file order to keep rows and kept lines in place.
void MemTable::AppendPiece(Piece& piece) {
  const std::size_t base = recIds_.size();
  for (auto& kept : piece.Unread) unreadLines_.emplace_back(kept.first + base, std::move(kept.second));
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    Column& c = columns_[f];
    Column& p = piece.Columns[f];
    if (base == 0 && c.Arena.capacity() == 0 && c.TextOffset.capacity() == 0 && c.Null.capacity() == 0) {
      c = std::move(p);
      continue;
    }
    for (std::size_t i = 0; i < piece.Rows; ++i) PushBit(c.Null, base + i, BitAt(p.Null, i));
    c.Ints.insert(c.Ints.end(), p.Ints.begin(), p.Ints.end());
    c.Nums.insert(c.Nums.end(), p.Nums.begin(), p.Nums.end());
    c.Bools.insert(c.Bools.end(), p.Bools.begin(), p.Bools.end());
    const std::uint32_t shift = static_cast<std::uint32_t>(c.Arena.size());
    for (std::uint32_t at : p.TextOffset) c.TextOffset.push_back(at + shift);
    c.TextLength.insert(c.TextLength.end(), p.TextLength.begin(), p.TextLength.end());
    c.Arena.insert(c.Arena.end(), p.Arena.begin(), p.Arena.end());
    p = Column{};
  }
  for (std::size_t i = 0; i < piece.Rows; ++i) recIds_.push_back(nextRecId_++);
}

// An empty list leaves the table as it was and returns true. Header names that are no field are
// skipped, and fields missing from the header stay null. Lines are read on this thread, and false
// means some line was kept unread.
bool MemTable::LoadFromLines(const std::vector<std::wstring>& lines) {
  CheckActive();
  if (lines.empty()) return true;
  buffer_ = Record{};
  state_ = TableState::Browse;
  ClearRecords();
  unreadLines_.clear();
  std::vector<int> columns;
  for (const std::wstring& name : SplitLine(lines[0])) columns.push_back(FieldIndex(name));
  const CompiledDateFormat dates(DateFormat);
  const TableLoader loader{fields_, columns, Delimiter, dates};
  Piece piece;
  piece.Columns.resize(fields_.size());
  for (std::size_t i = 1; i < lines.size(); ++i) loader.Line(lines[i], piece);
  AppendPiece(piece);
  cur_ = recIds_.empty() ? -1 : 0;
  eof_ = bof_ = recIds_.empty();
  NotifyReset();
  return unreadLines_.empty();
}

// The report is cleared even when the text is empty and the table is left as it was.
bool MemTable::LoadFromText(std::wstring_view text, TableLoadReport* report) {
  CheckActive();
  if (report) *report = TableLoadReport{};
  if (text.empty()) return true;
  buffer_ = Record{};
  state_ = TableState::Browse;
  ClearRecords();
  unreadLines_.clear();
  // The header line.
  std::size_t end = 0;
  while (end < text.size() && text[end] != L'\r' && text[end] != L'\n') ++end;
  std::vector<int> columns;
  for (const std::wstring& name : SplitLine(std::wstring(text.substr(0, end)))) columns.push_back(FieldIndex(name));
  if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
  const std::wstring_view body = end < text.size() ? text.substr(end + 1) : std::wstring_view();

  // Chunks of about a quarter megabyte, cut just after a line end.
  const std::size_t chunkTarget = 1 << 18;
  // About one chunk per quarter megabyte, and at most four per processor. A body of 1000000
  // characters gives 1000000 / 262144 + 1 = 4 chunks, cut near 250000, 500000 and 750000.
  const std::size_t wanted = body.size() / chunkTarget + 1;
  const std::size_t count = std::min<std::size_t>(std::max(ProcessorCount(), 1) * 4, wanted);
  std::vector<std::wstring_view> chunks;
  std::size_t from = 0;
  for (std::size_t k = 1; k <= count && from < body.size(); ++k) {
    // Each cut moves forward to just past a line end, so no line is split. max keeps a cut from
    // falling behind the previous chunk's end when one line spans the target. The last chunk takes
    // the rest, and fewer chunks result when the body runs out early.
    std::size_t cut = k == count ? body.size() : std::max(from, body.size() * k / count);
    while (cut < body.size() && body[cut] != L'\r' && body[cut] != L'\n') ++cut;
    if (cut < body.size()) {
      if (body[cut] == L'\r' && cut + 1 < body.size() && body[cut + 1] == L'\n') ++cut;
      ++cut;
    }
    chunks.push_back(body.substr(from, cut - from));
    from = cut;
  }
  const CompiledDateFormat dates(DateFormat);
  const TableLoader loader{fields_, columns, Delimiter, dates};
  std::vector<Piece> pieces(chunks.size());
  const int threads = std::min<int>(ProcessorCount(), static_cast<int>(chunks.size()));
  if (threads > 0) {
    RunParallel(threads, [&](int t) {
      // Thread t takes chunks t, t + threads and so on. Each writes only its own pieces.
      for (std::size_t k = static_cast<std::size_t>(t); k < chunks.size(); k += static_cast<std::size_t>(threads)) {
        pieces[k].Columns.resize(fields_.size());
        loader.Lines(chunks[k], pieces[k]);
      }
    });
  }
  // Room for all pieces at once: no growth by doubling on the way.
  std::size_t rows = 0;
  for (const Piece& piece : pieces) rows += piece.Rows;
  recIds_.reserve(rows);
  // Reserving only when there are several pieces matters. A single piece is moved into columns
  // with no capacity, and reserved capacity would force the copying path.
  for (std::size_t f = 0; f < fields_.size() && pieces.size() > 1; ++f) {
    std::size_t arena = 0;
    for (const Piece& piece : pieces) arena += piece.Columns[f].Arena.size();
    Column& c = columns_[f];
    c.Null.reserve((rows + 63) / 64);
    switch (fields_[f].Kind) {
      case FieldKind::Text:
        c.TextOffset.reserve(rows);
        c.TextLength.reserve(rows);
        c.Arena.reserve(arena);
        break;
      case FieldKind::Integer: c.Ints.reserve(rows); break;
      case FieldKind::Float:
      case FieldKind::DateTime: c.Nums.reserve(rows); break;
      case FieldKind::Boolean: c.Bools.reserve(rows); break;
    }
  }
  // Appending in chunk order keeps the file's row order and the positions of unread lines.
  for (Piece& piece : pieces) AppendPiece(piece);
  cur_ = recIds_.empty() ? -1 : 0;
  eof_ = bof_ = recIds_.empty();
  if (report) {
    report->Records = recIds_.size();
    report->Damaged = unreadLines_.size();
  }
  NotifyReset();
  return unreadLines_.empty();
}

// The header lists the table's own fields in order, not the columns of the loaded file. A kept
// line is written before the row it was counted against, and those counted against the row total
// come last. Null cells are written as empty.
std::vector<std::wstring> MemTable::SaveToLines() const {
  std::vector<std::wstring> lines;
  lines.reserve(recIds_.size() + 1);
  std::wstring header;
  for (std::size_t f = 0; f < fields_.size(); ++f) {
    if (f > 0) header += Delimiter;
    header += fields_[f].Name;
  }
  lines.push_back(std::move(header));
  auto kept = unreadLines_.begin();
  std::wstring cell;
  for (std::size_t i = 0; i <= recIds_.size(); ++i) {
    // unreadLines_ is in position order, since pieces append in order and Delete only lowers later
    // positions.
    for (; kept != unreadLines_.end() && kept->first == i; ++kept) lines.push_back(kept->second);
    if (i == recIds_.size()) break;
    std::wstring line;
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      if (f > 0) line += Delimiter;
      CellText(static_cast<int>(i), static_cast<int>(f), cell);
      line += cell;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Counts vector capacities, not sizes. Field definitions and the search index are left out.
std::size_t MemTable::MemoryUsed() const {
  std::size_t bytes = recIds_.capacity() * sizeof(std::int64_t);
  for (const Column& c : columns_)
    bytes += c.Ints.capacity() * 8 + c.Nums.capacity() * 8 + c.Bools.capacity() + c.TextOffset.capacity() * 4 +
             c.TextLength.capacity() * 4 + c.Arena.capacity() * sizeof(wchar_t) + c.Null.capacity() * 8;
  for (const auto& kept : unreadLines_) bytes += sizeof kept + kept.second.capacity() * sizeof(wchar_t);
  return bytes;
}

}  // namespace vexa
