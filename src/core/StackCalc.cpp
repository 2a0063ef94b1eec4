#include "core/StackCalc.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/TextTools.h"

namespace vexa {

namespace {

bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Index of the first character that no number can continue with; the last
// character when the text is only the start of a number ("-", "."); npos
// when the whole text is a number.
std::size_t Offending(const std::wstring& s) {
  std::size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) ++i;
  while (i < s.size() && Digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == L'.') {
    ++i;
    while (i < s.size() && Digit(s[i])) ++i, ++digits;
  }
  if (i < s.size()) return i;
  return digits ? std::wstring::npos : s.size() - 1;
}

int RegisterAt(const std::wstring& t, std::size_t pos) {
  if (pos >= t.size() || t[pos] < L'0' || t[pos] > L'7') return -1;
  return t[pos] - L'0';
}

}  // namespace

double ReadStackNumber(std::wstring_view line) {
  std::wstring s;
  for (wchar_t c : line)
    if (c != L'e' && c != L'E' && c != L'%' && c != L' ' && c != L'\t') s.push_back(c);
  while (!s.empty()) {
    const std::size_t bad = Offending(s);
    if (bad == std::wstring::npos) break;
    const wchar_t c = s[bad];
    std::erase(s, c);
  }
  if (s.empty()) return 0;
  std::string ascii(s.begin(), s.end());
  return std::strtod(ascii.c_str(), nullptr);
}

void StackCalc::Lift() {
  for (std::size_t n = 7; n >= 1; --n) reg_[n] = reg_[n - 1];
}

void StackCalc::Drop() {
  for (std::size_t n = 1; n <= 6; ++n) reg_[n] = reg_[n + 1];
  reg_[7] = 0;
}

bool StackCalc::Step(std::wstring_view line, const FieldLookup& lookup) {
  const std::wstring t = Trim(std::wstring(line));
  const wchar_t first = t.empty() ? 0 : t[0];
  if (first == L'+' || first == L'-' || first == L'*' || first == L'/') {
    const double x = reg_[0], y = reg_[1];
    lastX_ = x;
    double r = 0;
    switch (first) {
      case L'+': r = y + x; break;
      case L'-': r = y - x; break;
      case L'*': r = y * x; break;
      default:
        r = std::fabs(x) <= 0.001 ? 0 : y / x;
        if (!std::isfinite(r)) r = 0;
    }
    reg_[0] = r;
    Drop();
    return true;
  }
  const std::wstring head = UpperCase(t.substr(0, 5));
  if (head == L"LASTX" || head == L"ENTER") {
    Lift();
    reg_[0] = lastX_;
    return true;
  }
  if (head == L"SWAP(") {
    const int i = RegisterAt(t, 5), j = RegisterAt(t, 7);
    if (i < 0 || j < 0) return false;
    if (i == 0 || j == 0) lastX_ = reg_[0];
    std::swap(reg_[static_cast<std::size_t>(i)], reg_[static_cast<std::size_t>(j)]);
    return true;
  }
  if (head == L"STORE" || head == L"RECAL") {
    const int n = RegisterAt(t, 6);
    if (n < 0) return false;
    if (head == L"STORE") {
      reg_[static_cast<std::size_t>(n)] = reg_[0];
    } else {
      lastX_ = reg_[0];
      Lift();
      reg_[0] = reg_[static_cast<std::size_t>(n)];
    }
    return true;
  }
  double v = 0;
  switch (lookup ? lookup(t, v) : StackField::NotField) {
    case StackField::Failed: return false;
    case StackField::NotField: v = ReadStackNumber(t); break;
    case StackField::Value: break;
  }
  Lift();
  reg_[0] = v;
  return true;
}

std::optional<double> StackCalc::Run(const std::vector<std::wstring>& lines, const FieldLookup& lookup) {
  for (const std::wstring& line : lines) {
    if (SameTextI(Trim(line), L"FIN")) break;
    if (!Step(line, lookup)) return std::nullopt;
  }
  if (!std::isfinite(reg_[0])) return std::nullopt;
  return reg_[0];
}

}  // namespace vexa
