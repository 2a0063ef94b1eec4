#include "core/StackCalc.h"

#include <gtest/gtest.h>

#include <map>

#include "core/TextTools.h"

using namespace vexa;

namespace {
StackCalc::FieldLookup Fields(std::map<std::wstring, double> values) {
  return [values](std::wstring_view name, double& v) {
    const auto it = values.find(UpperCase(std::wstring(name)));
    if (it == values.end()) return StackField::NotField;
    if (it->second < 0) return StackField::Failed;  // a field without a value
    v = it->second;
    return StackField::Value;
  };
}

std::optional<double> RunProgram(std::vector<std::wstring> lines) {
  StackCalc c;
  return c.Run(lines, Fields({{L"QTE", 3}, {L"PU", 2.5}, {L"VIDE", -1}}));
}
}  // namespace

TEST(StackCalc, Programs) {
  struct Case {
    std::vector<std::wstring> lines;
    std::optional<double> want;
  } cases[] = {
      {{L"QTE", L"PU", L"*", L"10", L"+"}, 17.5},
      {{L"qte", L" pu ", L"*"}, 7.5},  // fields case ignored
      {{L"10", L"-5"}, -10},           // "-5" subtracts: Y (0) - X (10)
      {{L"10", L"4", L"-5"}, 6},       // 10 - 4, the rest of the line ignored
      {{L"8", L"2", L"/"}, 4},
      {{L"8", L"0.001", L"/"}, 0},  // a divisor this small gives 0
      {{L"8", L"0", L"/"}, 0},
      {{L"2", L"3", L"SWAP(0,1)", L"-"}, 1},         // 3 - 2
      {{L"7", L"STORE(4)", L"RECAL(5)", L"+"}, 14},  // the lift comes first: register 4 moved to 5
      {{L"7", L"STORE(3)", L"RECAL(3)", L"+"}, 7},   // and register 3 now holds what 2 held (0)
      {{L"7", L"3", L"+", L"LASTX", L"*"}, 30},      // (7 + 3) * 3
      {{L"7", L"enter", L"+"}, 7},                   // last-X is still 0
      {{L"QTE", L"FIN", L"100"}, 3},
      {{}, 0},
      {{L"VIDE"}, std::nullopt},  // a field without a value
      {{L"SWAP(0,9)"}, std::nullopt},
      {{L"STORE(x)"}, std::nullopt},
      {{L"RECAL"}, std::nullopt},
      {{L"1e308", L"1e308", L"*"}, 1308 * 1308.0},  // "e" is dropped from numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(JoinList(c.lines, L'|')));
    const std::optional<double> got = RunProgram(c.lines);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_DOUBLE_EQ(*got, *c.want);
    }
  }
}

TEST(StackCalc, StackMovesAndRegisters) {
  StackCalc c;
  const auto none = StackCalc::FieldLookup();
  for (const wchar_t* line : {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"}) ASSERT_TRUE(c.Step(line, none));
  // Nine pushes on eight registers: the first fell off the top.
  EXPECT_EQ(c.X(), 9);
  EXPECT_EQ(c.Register(7), 2);
  ASSERT_TRUE(c.Step(L"+", none));
  EXPECT_EQ(c.X(), 17);
  EXPECT_EQ(c.LastX(), 9);
  EXPECT_EQ(c.Register(1), 7);
  EXPECT_EQ(c.Register(6), 2);
  EXPECT_EQ(c.Register(7), 0);  // the drop brings in 0
  ASSERT_TRUE(c.Step(L"SWAP(2,3)", none));
  EXPECT_EQ(c.Register(2), 5);
  EXPECT_EQ(c.Register(3), 6);
  EXPECT_EQ(c.LastX(), 9);  // untouched without register 0
}

TEST(StackCalc, LooseNumbers) {
  const std::pair<const wchar_t*, double> cases[] = {
      {L"12.5", 12.5}, {L" 1 000 ", 1000}, {L"15%", 15}, {L"2e3", 23}, {L"12,5", 125}, {L"1.2.3", 123}, {L"abc", 0},
      {L"", 0},        {L".", 0},          {L"x7y", 7},  {L"7-", 7},   {L"--3", 3},    {L"+4", 4},      {L"3.", 3},
  };
  for (const auto& [text, want] : cases) EXPECT_DOUBLE_EQ(ReadStackNumber(text), want) << ToUtf8(text);
}
