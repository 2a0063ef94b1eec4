#include "core/Expr.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "core/TextTools.h"

namespace vexa {

namespace {

struct Failure {
  std::wstring message;
};

enum class Tok { Number, Word, Op, Sep, End };

struct Token {
  Tok kind = Tok::End;
  double number = 0;
  std::wstring text;  // word (upper case) or operator
};

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c >= 0xC0; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Length of the number at the start of `s` (no sign), 0 when none.
std::size_t NumberLength(std::wstring_view s, wchar_t point) {
  std::size_t i = 0, digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == point) {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == L'+' || s[j] == L'-')) ++j;
    const std::size_t expStart = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j > expStart) i = j;
  }
  return i;
}

double ReadDigits(std::wstring_view s, wchar_t point) {
  std::string ascii;
  ascii.reserve(s.size());
  for (wchar_t c : s) ascii.push_back(c == point ? '.' : static_cast<char>(c));
  return std::strtod(ascii.c_str(), nullptr);
}

class Runner {
 public:
  Runner(const Expr& e, std::vector<Token> tokens) : e_(e), toks_(std::move(tokens)) {}

  double Program() {
    std::optional<double> last;
    while (Peek().kind != Tok::End) {
      if (Peek().kind == Tok::Sep) {
        ++pos_;
        continue;
      }
      if (Peek().kind == Tok::Word && Peek(1).kind == Tok::Op && Peek(1).text == L":=") {
        const std::wstring name = Peek().text;
        pos_ += 2;
        const double v = Or(true);
        vars_[name] = v;
        last = v;
      } else {
        last = Or(true);
      }
      if (Peek().kind != Tok::Sep && Peek().kind != Tok::End) Fail(L"unexpected " + Describe(Peek()));
    }
    if (auto it = vars_.find(L"RESULT"); it != vars_.end()) return it->second;
    if (!last) Fail(L"no value");
    return *last;
  }

 private:
  const Token& Peek(std::size_t ahead = 0) const {
    static const Token end;
    return pos_ + ahead < toks_.size() ? toks_[pos_ + ahead] : end;
  }
  bool IsOp(const wchar_t* op) const { return Peek().kind == Tok::Op && Peek().text == op; }
  bool IsWord(const wchar_t* w) const { return Peek().kind == Tok::Word && Peek().text == w; }
  void Expect(const wchar_t* op) {
    if (!IsOp(op)) Fail(std::wstring(L"expected ") + op + L", found " + Describe(Peek()));
    ++pos_;
  }
  static std::wstring Describe(const Token& t) {
    switch (t.kind) {
      case Tok::Number: return L"a number";
      case Tok::Word:
      case Tok::Op: return L"\"" + t.text + L"\"";
      case Tok::Sep: return L"end of statement";
      default: return L"end of text";
    }
  }
  [[noreturn]] static void Fail(std::wstring message) { throw Failure{std::move(message)}; }

  void Step() {
    if (++steps_ > e_.Limits.maxSteps) Fail(L"too many steps");
  }
  struct Depth {
    explicit Depth(Runner& r) : r_(r) {
      if (++r_.depth_ > r_.e_.Limits.maxDepth) Fail(L"too deeply nested");
    }
    ~Depth() { --r_.depth_; }
    Runner& r_;
  };
  static double Checked(double v, bool live) {
    if (live && !std::isfinite(v)) Fail(L"overflow");
    return live ? v : 0;
  }

  double Or(bool live) {
    double v = And(live);
    while (IsWord(L"OR")) {
      ++pos_;
      Step();
      const double r = And(live);
      v = (v != 0 || r != 0) ? 1 : 0;
    }
    return v;
  }
  double And(bool live) {
    double v = Not(live);
    while (IsWord(L"AND")) {
      ++pos_;
      Step();
      const double r = Not(live);
      v = (v != 0 && r != 0) ? 1 : 0;
    }
    return v;
  }
  double Not(bool live) {
    if (IsWord(L"NOT")) {
      Depth d(*this);
      ++pos_;
      Step();
      return Not(live) == 0 ? 1 : 0;
    }
    return Compare(live);
  }
  double Compare(bool live) {
    const double a = Add(live);
    static const wchar_t* ops[] = {L"=", L"<>", L"<", L">", L"<=", L">="};
    for (int k = 0; k < 6; ++k) {
      if (!IsOp(ops[k])) continue;
      ++pos_;
      Step();
      const double b = Add(live);
      switch (k) {
        case 0: return a == b;
        case 1: return a != b;
        case 2: return a < b;
        case 3: return a > b;
        case 4: return a <= b;
        default: return a >= b;
      }
    }
    return a;
  }
  double Add(bool live) {
    double v = Mul(live);
    for (;;) {
      if (IsOp(L"+")) {
        ++pos_;
        Step();
        v = Checked(v + Mul(live), live);
      } else if (IsOp(L"-")) {
        ++pos_;
        Step();
        v = Checked(v - Mul(live), live);
      } else {
        return v;
      }
    }
  }
  double Mul(bool live) {
    double v = Unary(live);
    for (;;) {
      if (IsOp(L"*")) {
        ++pos_;
        Step();
        v = Checked(v * Unary(live), live);
      } else if (IsOp(L"/")) {
        ++pos_;
        Step();
        const double d = Unary(live);
        if (live && d == 0) Fail(L"division by zero");
        v = live ? Checked(v / d, live) : 0;
      } else {
        return v;
      }
    }
  }
  double Unary(bool live) {
    if (IsOp(L"-") || IsOp(L"+")) {
      Depth d(*this);
      const bool minus = IsOp(L"-");
      ++pos_;
      Step();
      const double v = Unary(live);
      return minus ? -v : v;
    }
    return Primary(live);
  }
  double Primary(bool live) {
    Step();
    const Token& t = Peek();
    if (t.kind == Tok::Number) {
      ++pos_;
      return t.number;
    }
    if (IsOp(L"(")) {
      Depth d(*this);
      ++pos_;
      const double v = Or(live);
      Expect(L")");
      return v;
    }
    if (t.kind != Tok::Word) Fail(L"unexpected " + Describe(t));
    const std::wstring name = t.text;
    ++pos_;
    if (!IsOp(L"(")) {
      if (auto it = vars_.find(name); it != vars_.end()) return it->second;
      if (!live) return 0;
      double p = 0;
      if (Owner(name, p)) return Checked(p, live);
      Fail(L"unknown word \"" + name + L"\"");
    }
    Depth d(*this);
    ++pos_;
    if (name == L"IF") {
      const double c = Or(live);
      Expect(L",");
      const double a = Or(live && c != 0);
      Expect(L",");
      const double b = Or(live && c == 0);
      Expect(L")");
      return c != 0 ? a : b;
    }
    std::vector<double> args;
    if (!IsOp(L")")) {
      args.push_back(Or(live));
      while (IsOp(L",")) {
        ++pos_;
        args.push_back(Or(live));
      }
    }
    Expect(L")");
    if (!live) return 0;
    return Checked(Call(name, args), live);
  }

  bool Owner(const std::wstring& name, double& p) {
    if (!e_.OnFunctionPerforming) return false;
    try {
      return e_.OnFunctionPerforming(name, p);
    } catch (...) {
      Fail(L"function \"" + name + L"\" failed");
    }
  }

  double Call(const std::wstring& name, const std::vector<double>& a) {
    auto need = [&](std::size_t lo, std::size_t hi) {
      if (a.size() < lo || a.size() > hi) Fail(L"wrong argument count for " + name);
    };
    if (name == L"ROUND") {
      need(1, 2);
      const double p = a.size() > 1 ? a[1] : 0;
      if (!(p >= 0 && p <= 15)) Fail(L"bad decimals for ROUND");
      const double f = std::pow(10.0, std::trunc(p));
      const double m = std::trunc(std::fabs(a[0]) * f + 0.5) / f;
      return a[0] < 0 ? -m : m;
    }
    if (name == L"ABS") return need(1, 1), std::fabs(a[0]);
    if (name == L"TRUNC") return need(1, 1), std::trunc(a[0]);
    if (name == L"INT") return need(1, 1), std::floor(a[0]);
    if (name == L"SQRT") {
      need(1, 1);
      if (a[0] < 0) Fail(L"square root of a negative number");
      return std::sqrt(a[0]);
    }
    if (name == L"MIN" || name == L"MAX") {
      need(1, 1000);
      double v = a[0];
      for (double x : a) v = name == L"MIN" ? std::fmin(v, x) : std::fmax(v, x);
      return v;
    }
    need(0, 1);
    double p = a.empty() ? 0 : a[0];
    if (!Owner(name, p)) Fail(L"unknown function \"" + name + L"\"");
    return p;
  }

  const Expr& e_;
  std::vector<Token> toks_;
  std::size_t pos_ = 0;
  long steps_ = 0;
  int depth_ = 0;
  std::map<std::wstring, double> vars_;
};

std::vector<Token> Tokenize(const Expr& e, std::wstring_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const wchar_t c = s[i];
    if (c == L'\n' || c == L';') {
      out.push_back({Tok::Sep, 0, {}});
      ++i;
    } else if (c == L' ' || c == L'\t' || c == L'\r') {
      ++i;
    } else if (IsDigit(c) || (c == e.DecimalPoint && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      const std::size_t n = NumberLength(s.substr(i), e.DecimalPoint);
      const double v = ReadDigits(s.substr(i, n), e.DecimalPoint);
      if (!std::isfinite(v)) throw Failure{L"number too large"};
      out.push_back({Tok::Number, v, {}});
      i += n;
    } else if (IsLetter(c)) {
      std::size_t j = i;
      while (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]))) ++j;
      std::wstring word(s.substr(i, j - i));
      i = j;
      if (e.OnConvertWord) {
        try {
          e.OnConvertWord(word);
        } catch (...) {
          throw Failure{L"word conversion failed"};
        }
      }
      double v = 0;
      if (ParseExprNumber(word, e.DecimalPoint, v)) {
        out.push_back({Tok::Number, v, {}});
      } else {
        const std::wstring upper = UpperCase(Trim(word));
        if (upper.empty() || !IsLetter(upper[0])) throw Failure{L"bad word \"" + word + L"\""};
        out.push_back({Tok::Word, 0, upper});
      }
    } else {
      static const wchar_t* two[] = {L":=", L"<>", L"<=", L">="};
      std::wstring op;
      for (const wchar_t* t : two)
        if (s.substr(i, 2) == t) op = t;
      if (op.empty()) {
        if (std::wstring_view(L"+-*/()=<>,").find(c) == std::wstring_view::npos)
          throw Failure{L"unexpected character \"" + std::wstring(1, c) + L"\""};
        op.assign(1, c);
      }
      i += op.size();
      out.push_back({Tok::Op, 0, op});
    }
  }
  return out;
}

}  // namespace

bool ParseExprNumber(std::wstring_view text, wchar_t point, double& value) {
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == L' ' || text[b] == L'\t')) ++b;
  while (e > b && (text[e - 1] == L' ' || text[e - 1] == L'\t')) --e;
  std::wstring_view s = text.substr(b, e - b);
  bool minus = false;
  if (!s.empty() && (s[0] == L'-' || s[0] == L'+')) {
    minus = s[0] == L'-';
    s.remove_prefix(1);
  }
  const std::size_t n = NumberLength(s, point);
  if (n == 0 || n != s.size()) return false;
  const double v = ReadDigits(s, point);
  if (!std::isfinite(v)) return false;
  value = minus ? -v : v;
  return true;
}

bool Expr::Run() noexcept {
  value_ = 0;
  error_.clear();
  try {
    std::size_t length = 0;
    for (const std::wstring& line : Lines) length += line.size() + 1;
    if (length > Limits.maxLength) throw Failure{L"program too long"};
    std::wstring text;
    text.reserve(length);
    for (const std::wstring& line : Lines) text.append(line).push_back(L'\n');
    Runner r(*this, Tokenize(*this, text));
    value_ = r.Program();
    return true;
  } catch (const Failure& f) {
    error_ = f.message;
  } catch (...) {
    error_ = L"failure";
  }
  value_ = 0;
  return false;
}

std::optional<double> EvaluateExpression(std::wstring_view text, const ExprLimits& limits) {
  Expr e;
  e.Limits = limits;
  e.Lines.emplace_back(text);
  if (!e.Run()) return std::nullopt;
  return e.Value();
}

}  // namespace vexa
