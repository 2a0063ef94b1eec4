#include "core/Expr.h"

#include "core/TextTools.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vexa;

namespace {
struct Case {
  const wchar_t* text;
  std::optional<double> want;
};
}  // namespace

TEST(Expr, EvaluatesOrFailsCleanly) {
  const Case cases[] = {
      {L"1 + 2 * 3", 7},
      {L"(1 + 2) * 3", 9},
      {L"10 - 4 - 3", 3},
      {L"12 / 4 / 3", 1},
      {L"-5 + 2", -3},
      {L"- -5", 5},
      {L"2 * -3", -6},
      {L"1.5e2", 150},
      {L".5 * 4", 2},
      {L"3 > 2", 1},
      {L"3 <= 2", 0},
      {L"2 <> 2", 0},
      {L"1 = 1 AND 2 = 3", 0},
      {L"1 = 1 or 2 = 3", 1},
      {L"NOT 0", 1},
      {L"IF(1 > 0, 10, 20)", 10},
      {L"if(0, 10, 20)", 20},
      {L"IF(0, 1 / 0, 5)", 5},  // the branch not taken is never computed
      {L"ROUND(2.345, 2)", 2.35},
      {L"ROUND(-2.5)", -3},
      {L"ABS(-4)", 4},
      {L"MIN(3, 1, 2) + MAX(3, 1, 2)", 4},
      {L"TRUNC(-2.7) + INT(-2.7)", -5},
      {L"SQRT(16)", 4},
      {L"X := 4; Y := X * 2; Result := Y + 1", 9},
      {L"Result := 3; 99", 3},
      {L"X := 2\nX * 5", 10},
      // failures
      {L"1 / 0", std::nullopt},
      {L"1 / (2 - 2)", std::nullopt},
      {L"SQRT(-1)", std::nullopt},
      {L"1e308 * 10", std::nullopt},
      {L"5E393", std::nullopt},
      {L"UNKNOWN + 1", std::nullopt},
      {L"NOSUCH(2)", std::nullopt},
      {L"1 +", std::nullopt},
      {L"(1 + 2", std::nullopt},
      {L"1 2", std::nullopt},
      {L"3 # 4", std::nullopt},
      {L"ROUND(1, 2, 3)", std::nullopt},
      {L"ROUND(1, 99)", std::nullopt},
      {L"", std::nullopt},
      {L";;", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(c.text));
    const std::optional<double> got = EvaluateExpression(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_DOUBLE_EQ(*got, *c.want);
    }
  }
}

TEST(Expr, LimitsStopNestingStepsAndLength) {
  ExprLimits limits;
  limits.maxDepth = 20;
  limits.maxSteps = 100;
  limits.maxLength = 200;
  EXPECT_EQ(EvaluateExpression(std::wstring(19, L'(') + L"1" + std::wstring(19, L')'), limits), 1);
  EXPECT_FALSE(EvaluateExpression(std::wstring(21, L'(') + L"1" + std::wstring(21, L')'), limits));
  EXPECT_FALSE(EvaluateExpression(std::wstring(21, L'-') + L"1", limits));
  EXPECT_FALSE(EvaluateExpression(L"ABS(ABS(ABS(" + std::wstring(L"ABS(") + L"1))))", ExprLimits{200, 3, 100}));

  std::wstring sum = L"1";
  for (int i = 0; i < 60; ++i) sum += L"+1";
  EXPECT_FALSE(EvaluateExpression(sum, limits));  // 121 steps
  EXPECT_FALSE(EvaluateExpression(std::wstring(300, L' ') + L"1", limits));

  // The defaults let a deep but finite text through and refuse a huge one
  // without exhausting the stack.
  EXPECT_FALSE(EvaluateExpression(std::wstring(100000, L'(')));
  EXPECT_FALSE(EvaluateExpression(std::wstring(10000, L'(')));
}

TEST(Expr, WordsGoThroughTheOwnerConversionAndFunctions) {
  Expr e;
  e.Lines = {L"Result := Marge(A) + b", L"c := 1"};
  std::wstring seen;
  e.OnConvertWord = [&](std::wstring& w) {
    seen += w + L" ";
    w = UpperCase(w);
    if (w == L"A") w = L"12.50";
    if (w == L"B") w = L"-3.00";
  };
  e.OnFunctionPerforming = [](std::wstring_view name, double& p) {
    if (name != L"MARGE") return false;
    p = p * 2;
    return true;
  };
  ASSERT_TRUE(e.Run()) << ToUtf8(e.Error());
  EXPECT_DOUBLE_EQ(e.Value(), 22);
  EXPECT_EQ(seen, L"Result Marge A b c ");

  e.Lines = {L"Result := Autre(A)"};
  EXPECT_FALSE(e.Run());
  EXPECT_FALSE(e.Error().empty());

  // An owner function that throws fails the run, nothing escapes.
  e.OnFunctionPerforming = [](std::wstring_view, double&) -> bool { throw 1; };
  e.Lines = {L"MARGE(1)"};
  EXPECT_FALSE(e.Run());
}

TEST(Expr, DecimalPointSetting) {
  Expr e;
  e.DecimalPoint = L',';
  e.Lines = {L"1,5 * 2"};
  ASSERT_TRUE(e.Run());
  EXPECT_DOUBLE_EQ(e.Value(), 3);
  e.DecimalPoint = L'.';
  EXPECT_FALSE(e.Run());

  double v = 0;
  EXPECT_TRUE(ParseExprNumber(L" -12.50 ", L'.', v));
  EXPECT_DOUBLE_EQ(v, -12.5);
  EXPECT_FALSE(ParseExprNumber(L"12.5x", L'.', v));
  EXPECT_FALSE(ParseExprNumber(L"-", L'.', v));
  EXPECT_FALSE(ParseExprNumber(L"1e999", L'.', v));
}
