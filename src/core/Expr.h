// A small expression language for the grid's "EXPRESSION" formulas:
// statements separated by ";" or line ends, assignments "NAME := expr",
// numbers, + - * /, unary signs, parentheses, comparisons (= <> < > <= >=,
// true is 1), AND, OR, NOT, and the functions IF (lazy), ROUND, ABS, MIN,
// MAX, TRUNC, INT and SQRT. Other names are the owner's functions of one
// parameter. Words are case-insensitive. No loops; length, nesting depth and
// steps are limited, so a program always ends. Errors (syntax, unknown word,
// division by zero, overflow) make Run return false; nothing throws out.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct ExprLimits {
  std::size_t maxLength = 16384;  // characters of the whole program
  int maxDepth = 64;              // nested parentheses, signs and calls
  long maxSteps = 200000;         // operands and operators evaluated
};

class Expr {
 public:
  std::vector<std::wstring> Lines;
  wchar_t DecimalPoint = L'.';
  ExprLimits Limits;
  // Every word met (names, functions, "Result"), in and out; the text given
  // back may be a number, which is then read as one.
  std::function<void(std::wstring& word)> OnConvertWord;
  // An owner's function: the parameter in, the result out; false when the
  // name is unknown to the owner.
  std::function<bool(std::wstring_view name, double& parameter)> OnFunctionPerforming;

  // Runs the lines. True with a value: the one assigned to Result, else the
  // last one computed.
  bool Run() noexcept;
  double Value() const { return value_; }
  const std::wstring& Error() const { return error_; }

 private:
  double value_ = 0;
  std::wstring error_;
};

// One expression or program text, with no words of an owner.
std::optional<double> EvaluateExpression(std::wstring_view text, const ExprLimits& limits = {});

// Strict number: optional sign, digits with an optional `point` fraction and
// an optional exponent; blanks around allowed.
bool ParseExprNumber(std::wstring_view text, wchar_t point, double& value);

}  // namespace vexa
