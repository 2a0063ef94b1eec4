#include "core/TextTools.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vexa {

wchar_t LowerChar(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 0x50);
  if (c == 0x178) return 0xFF;
  // Latin Extended-A: capitals on even code points, except the odd runs.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c % 2 == 0) ? static_cast<wchar_t>(c + 1) : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c % 2 == 1) ? static_cast<wchar_t>(c + 1) : c;
  return c;
}

wchar_t UpperChar(wchar_t c) {
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return static_cast<wchar_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 0x50);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c % 2 == 1) ? static_cast<wchar_t>(c - 1) : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
    return (c % 2 == 0) ? static_cast<wchar_t>(c - 1) : c;
  return c;
}

std::wstring LowerCase(std::wstring s) {
  for (auto& c : s) c = LowerChar(c);
  return s;
}

std::wstring UpperCase(std::wstring s) {
  for (auto& c : s) c = UpperChar(c);
  return s;
}

bool SameTextI(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

bool StartsWithI(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && SameTextI(text.substr(0, prefix.size()), prefix);
}

std::wstring TrimLeft(const std::wstring& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= L' ') ++i;
  return s.substr(i);
}

std::wstring TrimRight(const std::wstring& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] <= L' ') --n;
  return s.substr(0, n);
}

std::wstring Trim(const std::wstring& s) { return TrimLeft(TrimRight(s)); }

bool IsBlank(const std::wstring& s) {
  for (wchar_t c : s)
    if (c > L' ') return false;
  return true;
}

std::wstring ReplaceAllOf(const std::wstring& text, const std::wstring& find,
                          const std::wstring& replacement, bool caseSensitive) {
  if (find.empty()) return text;
  const std::wstring hay = caseSensitive ? text : LowerCase(text);
  const std::wstring needle = caseSensitive ? find : LowerCase(find);
  std::wstring out;
  size_t pos = 0;
  for (;;) {
    size_t hit = hay.find(needle, pos);
    if (hit == std::wstring::npos) {
      out.append(text, pos, std::wstring::npos);
      return out;
    }
    out.append(text, pos, hit - pos);
    out += replacement;
    pos = hit + find.size();
  }
}

namespace {
constexpr wchar_t kMark = L'\u00A7';  // "§"

std::wstring Placeholder(int i) {
  std::wstring s(1, kMark);
  s += std::to_wstring(i);
  return s;
}

std::wstring RemoveUnfilled(std::wstring s) {
  for (int i = 0; i <= 50 && s.find(kMark) != std::wstring::npos; ++i)
    s = ReplaceAllOf(s, Placeholder(i), L"", false);
  return s;
}
}  // namespace

std::wstring FillPlaceholders(const std::wstring& tpl, const std::vector<std::wstring>& values) {
  std::wstring s = tpl;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::wstring ph = Placeholder(static_cast<int>(i));
    if (s.find(ph) != std::wstring::npos) s = ReplaceAllOf(s, ph, values[i], false);
  }
  return RemoveUnfilled(std::move(s));
}

std::wstring FillPlaceholders(const std::wstring& tpl, const std::wstring& value) {
  std::wstring s = tpl;
  if (!value.empty() && s.find(Placeholder(0)) != std::wstring::npos)
    s = ReplaceAllOf(s, Placeholder(0), value, false);
  return RemoveUnfilled(std::move(s));
}

std::wstring StripChars(const std::wstring& text, const std::wstring& chars) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text)
    if (chars.find(c) == std::wstring::npos) out += c;
  return out;
}

void SplitToList(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& list,
                 bool keepEmptyLast) {
  list.clear();
  if (IsBlank(text)) return;
  std::wstring t = text;
  if (!keepEmptyLast)
    while (!t.empty() && t.back() == separator) t.pop_back();
  std::wstring item;
  for (wchar_t c : t) {
    if (c == separator) {
      list.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty() || (keepEmptyLast && !t.empty() && t.back() == separator))
    list.push_back(item);
}

std::wstring JoinList(const std::vector<std::wstring>& list, wchar_t separator) {
  std::wstring out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += list[i];
  }
  return out;
}

std::wstring PadLeftTo(const std::wstring& text, wchar_t pad, int width) {
  if (width < 0) width = 0;
  const size_t w = static_cast<size_t>(width);
  if (w < text.size()) return text.substr(0, w);
  return std::wstring(w - text.size(), pad == L'\0' ? L' ' : pad) + text;
}

std::wstring RepeatChar(wchar_t c, int count) {
  return count <= 0 ? std::wstring() : std::wstring(static_cast<size_t>(count), c);
}

std::wstring ZeroPad(long long value, int width) {
  return PadLeftTo(std::to_wstring(value), L'0', width);
}

namespace {
// Parses [sign] digits [. digits]. On failure returns the index of the
// character where the parse stopped, or npos when the text ran out first.
bool ParseDecimal(const std::wstring& s, long double& value, size_t& stop) {
  size_t i = 0;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) ++i;
  bool digits = false, dot = false;
  for (; i < s.size(); ++i) {
    wchar_t c = s[i];
    if (c >= L'0' && c <= L'9') {
      digits = true;
    } else if (c == L'.' && !dot) {
      dot = true;
    } else {
      stop = i;
      return false;
    }
  }
  if (!digits) {
    stop = std::wstring::npos;
    return false;
  }
  std::string ascii(s.begin(), s.end());  // only sign, digits and a dot remain
  if (ascii[0] == '+') ascii.erase(0, 1);
  double d = 0;
  auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
  if (res.ec == std::errc::result_out_of_range)
    d = (ascii[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity();
  value = d;
  return true;
}
}  // namespace

long double LooseStrToFloat(const std::wstring& text) {
  if (text == L"-" || text == L"+" || IsBlank(text)) return 0;
  std::wstring s;
  for (wchar_t c : text)
    if (c != L'e' && c != L'E' && c != L' ') s += c;
  while (!s.empty()) {
    long double v = 0;
    size_t stop = 0;
    if (ParseDecimal(s, v, stop)) return v;
    if (stop == std::wstring::npos) return 0;  // no digit left
    s = StripChars(s, std::wstring(1, s[stop]));
  }
  return 0;
}

std::int64_t LooseStrToInt(const std::wstring& text) {
  long double v = std::nearbyint(LooseStrToFloat(text));
  constexpr long double lo = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
  if (!(v >= lo)) return std::numeric_limits<std::int64_t>::min();
  if (v >= hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(v);
}

bool TryParseInt(const std::wstring& text, long long& value) {
  std::wstring t = Trim(text);
  if (t.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (t[0] == L'+' || t[0] == L'-') {
    neg = t[0] == L'-';
    i = 1;
  }
  if (i == t.size()) return false;
  unsigned long long acc = 0;
  const unsigned long long limit =
      neg ? 9223372036854775808ULL : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  for (; i < t.size(); ++i) {
    if (t[i] < L'0' || t[i] > L'9') return false;
    unsigned d = static_cast<unsigned>(t[i] - L'0');
    if (acc > (limit - d) / 10) return false;
    acc = acc * 10 + d;
  }
  value = neg ? static_cast<long long>(0 - acc) : static_cast<long long>(acc);
  return true;
}

std::wstring FromUtf8(const std::string& s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  auto cont = [&](size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && cont(i + 1)) {
      cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
      len = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
      cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((c & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string ToUtf8(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = static_cast<char32_t>(s[i]);
    if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() &&
        s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace vexa
