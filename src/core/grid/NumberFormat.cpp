/*
 * Formats doubles through a picture of up to three ';'-separated sections, the second for
 * negatives and the third for zero, built from '0' and '#' digit places, a point, a ',' grouping
 * mark, an E+ or E- exponent and literal characters. The constructor splits the picture and
 * Compile turns each section into items and place counts. FormatTo picks a section, FixedDigits or
 * ScientificDigits produce decimal digit strings rounded half away from zero, and FormatSection
 * lays them over the items; 0.125 at two places gives 0.13.
 */
#include "core/grid/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace vexa::grid {

namespace {
// Digits a double holds and more would only show binary noise.
constexpr int kMaxRoundedDecimals = 18;
// Zeros after an exponent sign beyond this count are consumed but add no width.
constexpr int kMaxExponentDigits = 4;

void NonFinite(double value, std::wstring& out) { out = std::isnan(value) ? L"NAN" : value < 0 ? L"-INF" : L"INF"; }

// Rounds the digit string half away from zero at `keep` digits, judging by
// the digit after; true when the carry ran out of digits ("999" -> "1000").
bool RoundDigits(std::string& digits, std::size_t keep) {
  const bool up = keep < digits.size() && digits[keep] >= '5';
  // A string shorter than `keep` is padded with zeros and never rounds up.
  digits.resize(keep, '0');
  if (!up) return false;
  // Trailing nines become zeros and the first other digit goes up: "1995" kept to 3 gives "200".
  std::size_t i = keep;
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
    return true;
  }
  ++digits[i - 1];
  return false;
}

// |value| in fixed notation rounded to `decimals`: integer digits without
// leading zeros (empty for 0) and exactly `decimals` fraction digits.
void FixedDigits(double magnitude, int decimals, std::string& whole, std::string& fraction) {
  char buf[420 + kMaxRoundedDecimals];
  // Forty extra digits put to_chars' own rounding far past the digit RoundDigits judges; if
  // to_chars fails the text is empty and the value reads as zero.
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals + 40);
  std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) {
    whole.clear();
    fraction.assign(static_cast<std::size_t>(decimals), '0');
    return;
  }
  // With the point removed one carry runs from fraction into whole: 0.996 at two places gives
  // "099", rounded up to "100", so whole "1" and fraction "00".
  std::string digits = text.substr(0, dot) + text.substr(dot + 1);
  const std::size_t wholeCount = dot;
  const bool grew = RoundDigits(digits, wholeCount + static_cast<std::size_t>(decimals));
  // A carry out of every whole digit lengthens the whole part: 9.996 at two places gives whole
  // "10".
  const std::size_t w = wholeCount + (grew ? 1 : 0);
  whole = digits.substr(0, w);
  fraction = digits.substr(w);
  // Fixed text has at least "0" before the point; stripping leaves whole empty below one, which
  // FormatTo reads as a zero result.
  const std::size_t nz = whole.find_first_not_of('0');
  whole.erase(0, nz == std::string::npos ? whole.size() : nz);
}

// |value| > 0 as `total` significant digits rounded half away from zero,
// with the decimal exponent of the first one.
void ScientificDigits(double magnitude, int total, std::string& digits, int& exponent) {
  char buf[128];
  const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, total + 40);
  const std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
  const std::size_t e = text.find('e');
  digits.clear();
  for (std::size_t i = 0; i < e && i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  // A carry that adds a digit, as 9.996 at three digits giving "1000", drops the last digit and
  // raises the exponent: "100" with exponent 1.
  if (RoundDigits(digits, static_cast<std::size_t>(total))) {
    digits.pop_back();
    ++exponent;
  }
}
}  // namespace

NumberPicture::Section NumberPicture::Compile(std::wstring_view text) {
  Section s;
  s.empty = text.empty();
  bool point = false;
  int firstIntZero = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // Quoted characters become literals; an unclosed quote runs to the end of the section.
    if (c == L'"' || c == L'\'') {
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != c; ++j) s.items.push_back({Item::Literal, text[j], 0, false});
      i = j;
    } else if ((c == L'0' || c == L'#') && !s.scientific) {
      // Digit places after an exponent are not counted; they fall through to the literal branch.
      s.items.push_back({Item::Digit, c, 0, false});
      if (!point) {
        // Every integer place from the first '0' on is always shown: "#,##0" has four places and
        // intMin 1.
        if (c == L'0' && firstIntZero < 0) firstIntZero = s.intPlaces;
        ++s.intPlaces;
      } else {
        ++s.fracPlaces;
        // fracMin ends at the last '0', so "0.0#" always shows one fraction digit while "0.#0"
        // always shows both.
        if (c == L'0') s.fracMin = s.fracPlaces;
      }
    } else if (c == L'.' && !point && !s.scientific) {
      point = true;
      s.items.push_back({Item::Point, c, 0, false});
    } else if (c == L'.') {
      // A second point is ignored.
    } else if (c == L',') {
      // A comma anywhere switches grouping on and adds no item.
      s.grouping = true;
    } else if ((c == L'E' || c == L'e') && !s.scientific && i + 1 < text.size() &&
               (text[i + 1] == L'+' || text[i + 1] == L'-')) {
      // Without a following sign, 'E' is a literal. The zeros after the sign set the minimum
      // exponent width, and i is left on the last one consumed for the loop's ++i.
      s.scientific = true;
      Item item{Item::Exponent, text[i + 1], 0, c == L'E'};
      i += 2;
      while (i < text.size() && text[i] == L'0') {
        if (item.count < kMaxExponentDigits) ++item.count;
        ++i;
      }
      --i;
      s.items.push_back(item);
    } else {
      s.items.push_back({Item::Literal, c, 0, false});
    }
  }
  s.intMin = firstIntZero < 0 ? 0 : s.intPlaces - firstIntZero;
  return s;
}

NumberPicture::NumberPicture(std::wstring_view picture) {
  if (picture.empty()) return;
  std::size_t start = 0;
  wchar_t quote = 0;
  // The end of the text acts as a final ';', so "0.00;" gives a second, empty section; text after
  // a third section is ignored.
  for (std::size_t i = 0; i <= picture.size() && sections_.size() < 3; ++i) {
    const wchar_t c = i < picture.size() ? picture[i] : L';';
    if (quote != 0) {
      if (c == quote) quote = 0;
      if (i < picture.size()) continue;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
      continue;
    }
    if (c == L';' || i == picture.size()) {
      sections_.push_back(Compile(picture.substr(start, i - start)));
      start = i + 1;
    }
  }
}

int NumberPicture::MaxDecimals() const { return sections_.empty() ? 0 : sections_[0].fracPlaces; }

void NumberPicture::FormatSection(const Section& s, double magnitude, bool minus, std::wstring& out,
                                  const NumberSeparators& seps) const {
  // Fraction places past 18 are not computed and show as padded zeros.
  const int fracDigits = std::min(s.fracPlaces, kMaxRoundedDecimals);
  std::string whole, fraction;
  int exponent = 0;
  if (s.scientific) {
    // Takes lead plus fraction significant digits, then moves the exponent to after the lead
    // digits: 12345 in "0.00E+00" gives "123" with exponent 4, so 1.23E+04.
    const int lead = std::min(s.intPlaces, 20);
    if (magnitude == 0) {
      whole.clear();
      fraction.assign(static_cast<std::size_t>(fracDigits), '0');
    } else {
      std::string digits;
      ScientificDigits(magnitude, std::max(lead + fracDigits, 1), digits, exponent);
      digits.resize(static_cast<std::size_t>(lead + fracDigits), '0');
      whole = digits.substr(0, static_cast<std::size_t>(lead));
      fraction = digits.substr(static_cast<std::size_t>(lead));
      exponent += 1 - lead;  // lead digits before the point (none: 0.123E+1)
    }
  } else {
    FixedDigits(magnitude, fracDigits, whole, fraction);
  }
  fraction.resize(static_cast<std::size_t>(s.fracPlaces), '0');
  // Optional fraction digits that are zero are dropped.
  std::size_t fracShown = fraction.size();
  while (fracShown > static_cast<std::size_t>(s.fracMin) && fraction[fracShown - 1] == '0') --fracShown;
  // Leading zeros up to intMin: 0.5 in "00.0" gives whole "05".
  if (whole.size() < static_cast<std::size_t>(s.intMin))
    whole.insert(0, static_cast<std::size_t>(s.intMin) - whole.size(), '0');

  const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(whole.size());
  const std::ptrdiff_t offset = len - s.intPlaces;  // digits beyond the places go to the first one
  const bool group = s.grouping && seps.thousands != L'\0' && !s.scientific;
  // The minus goes right before the first digit or decimal separator written, so leading literals
  // stay ahead of it: -5 in "$0.00" gives "$-5.00".
  bool signWritten = !minus;
  auto sign = [&] {
    if (!signWritten) out += L'-';
    signWritten = true;
  };
  auto digit = [&](std::ptrdiff_t j) {
    sign();
    // A separator precedes each digit that has a multiple of three digits after it.
    if (group && j > 0 && (len - j) % 3 == 0) out += seps.thousands;
    out += static_cast<wchar_t>(whole[static_cast<std::size_t>(j)]);
  };

  int intPlace = 0, fracPlace = 0;
  bool afterPoint = false;
  for (const Item& item : s.items) {
    switch (item.kind) {
      case Item::Literal: out += item.ch; break;
      case Item::Digit:
        // The first place writes every surplus digit up to its own, and places with no digit (idx
        // below 0) write nothing: 1234567 in "#,##0" gives 1,234,567; 5 in "##0" gives 5.
        if (!afterPoint) {
          const std::ptrdiff_t idx = intPlace + offset;
          for (std::ptrdiff_t j = intPlace == 0 ? 0 : idx; j <= idx; ++j)
            if (j >= 0) digit(j);
          ++intPlace;
        } else {
          if (static_cast<std::size_t>(fracPlace) < fracShown)
            out += static_cast<wchar_t>(fraction[static_cast<std::size_t>(fracPlace)]);
          ++fracPlace;
        }
        break;
      case Item::Point:
        // With no integer places, the whole digits are written at the point instead.
        if (s.intPlaces == 0)
          for (std::ptrdiff_t j = 0; j < len; ++j) digit(j);
        afterPoint = true;
        // The separator appears only when a fraction digit follows: 3 in "0.##" gives "3".
        if (fracShown > 0) {
          sign();
          out += seps.decimal;
        }
        break;
      case Item::Exponent: {
        out += item.upper ? L'E' : L'e';
        // The exponent shows '-' when negative and '+' only where the picture asked for it.
        if (exponent < 0)
          out += L'-';
        else if (item.ch == L'+')
          out += L'+';
        const std::wstring e = std::to_wstring(exponent < 0 ? -exponent : exponent);
        if (static_cast<int>(e.size()) < item.count) out.append(static_cast<std::size_t>(item.count) - e.size(), L'0');
        out += e;
        break;
      }
    }
  }
}

void NumberPicture::FormatTo(double value, std::wstring& out, const NumberSeparators& seps) const {
  out.clear();
  if (!std::isfinite(value)) return NonFinite(value, out);
  // No picture: 15 significant digits in general notation, the point replaced by the decimal
  // separator.
  if (sections_.empty()) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    for (const char* p = buf; p != res.ptr; ++p) out += *p == '.' ? seps.decimal : static_cast<wchar_t>(*p);
    return;
  }
  const bool negative = value < 0;
  // A non-empty second section gets no automatic minus; only section 0 does.
  std::size_t sec = negative && sections_.size() >= 2 && !sections_[1].empty ? 1 : 0;
  const double magnitude = std::fabs(value);

  // A value that rounds to nothing takes the zero section, and never a sign.
  const Section& chosen = sections_[sec];
  // In a fixed section a value that rounds to nothing is zero: -0.004 in "0.00" gives "0.00"
  // without sign. Scientific sections check only an exact zero.
  bool zero = magnitude == 0;
  if (!zero && !chosen.scientific) {
    std::string whole, fraction;
    FixedDigits(magnitude, std::min(chosen.fracPlaces, kMaxRoundedDecimals), whole, fraction);
    zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
  }
  if (zero) {
    sec = sections_.size() >= 3 && !sections_[2].empty ? 2 : 0;
    FormatSection(sections_[sec], 0, false, out, seps);
    return;
  }
  FormatSection(sections_[sec], magnitude, negative && sec == 0, out, seps);
}

std::wstring NumberPicture::Format(double value, const NumberSeparators& seps) const {
  std::wstring out;
  FormatTo(value, out, seps);
  return out;
}

std::wstring FormatFloat(std::wstring_view picture, double value, const NumberSeparators& seps) {
  // The picture is compiled again on each call.
  return NumberPicture(picture).Format(value, seps);
}

double RoundHalfAway(double x, int decimals) {
  // Infinities and NaN come back unchanged, and either zero comes back as +0.
  if (!std::isfinite(x) || x == 0) return x == 0 ? 0 : x;
  decimals = std::clamp(decimals, 0, 15);
  const double scale = std::pow(10.0, decimals);
  const double scaled = std::fabs(x) * scale;
  // Doubles at 2^53 or above hold no fraction.
  if (scaled >= 9007199254740992.0) return x;  // no fraction left to round
  // Rounds the magnitude and restores the sign: 1.25 at one decimal is 12.5 + 0.5, truncated to
  // 13, giving 1.3 (and -1.3 for -1.25); a zero result drops its sign.
  const double r = std::trunc(scaled + 0.5) / scale;
  return r == 0 ? 0 : x < 0 ? -r : r;
}

}  // namespace vexa::grid
