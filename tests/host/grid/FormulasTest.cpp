#include "core/grid/Formulas.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/TextTools.h"

using namespace vexa;
using namespace vexa::grid;

namespace {

const std::wstring kNbsp = L"\u00A0";

// A grid without a grid: values by upper-case field name; group sums by
// level (the same for every row).
struct FakeValues : FormulaValues {
  std::set<std::wstring> columns;
  int groups = 0;
  std::map<std::wstring, double> row;  // record 0
  std::map<std::wstring, double> footer;
  std::map<std::pair<int, std::wstring>, double> sums;
  std::map<std::wstring, std::wstring> texts;
  bool inactive = false;
  std::function<bool(std::wstring&)> onTexte;

  static std::wstring U(std::wstring_view s) { return UpperCase(std::wstring(s)); }
  template <class M, class K>
  static std::optional<double> Get(const M& m, const K& k) {
    const auto it = m.find(k);
    return it == m.end() ? std::nullopt : std::optional<double>(it->second);
  }
  bool Inactive() const override { return inactive; }
  bool HasColumn(std::wstring_view f) const override { return columns.count(U(f)) != 0; }
  int GroupCount() const override { return groups; }
  std::optional<double> CellValue(int record, std::wstring_view f) const override {
    return record == 0 ? Get(row, U(f)) : std::nullopt;
  }
  std::optional<double> FooterValue(std::wstring_view f) const override { return Get(footer, U(f)); }
  std::optional<double> GroupValue(int, int level, std::wstring_view f) const override {
    return Get(sums, std::make_pair(level, U(f)));
  }
  std::optional<std::wstring> NodeText(const FormulaContext&, std::wstring_view f) const override {
    const auto it = texts.find(U(f));
    return it == texts.end() ? std::nullopt : std::optional<std::wstring>(it->second);
  }
  bool FonctionTexte(const FormulaContext&, std::wstring& text) const override { return onTexte && onTexte(text); }
  bool FonctionExpression(std::wstring_view name, double& p) const override {
    if (name != L"DOUBLE") return false;
    p *= 2;
    return true;
  }
};

FakeValues Shop() {
  FakeValues v;
  v.columns = {L"QTE", L"PU", L"PRIXHT", L"PV", L"PA", L"FRAIS", L"LIB", L"MONTANT"};
  v.row = {{L"QTE", 3}, {L"PU", 2.5}};
  return v;
}

FormulaContext Cell(std::wstring_view field) {
  FormulaContext c;
  c.kind = L'N';
  c.row = 0;
  c.record = 0;
  c.column = 2;
  c.fieldName = field;
  return c;
}

struct Outcome {
  bool applied;
  std::wstring text;
};

Outcome Apply(const QVAddOn& a, const FakeValues& v, const FormulaContext& c, std::wstring text = L"before") {
  const FormulaSet set(a);
  const bool applied = set.Apply(c, v, text);
  return {applied, text};
}

// A cell block after the list's own explanation lines.
QVAddOn CellBlock(StringList block) {
  QVAddOn a;
  for (auto& l : block) a.Formules.CellsFormules.push_back(std::move(l));
  return a;
}

}  // namespace

TEST(Formulas, MultiplicationWithTheDefaultFormat) {
  const Outcome o =
      Apply(CellBlock({L"PRIXHT=", L"MULTIPLICATION", L"", L"QTE", L"PU", L"FIN"}), Shop(), Cell(L"PRIXHT"));
  EXPECT_TRUE(o.applied);
  EXPECT_EQ(o.text, L"7.50");
}

TEST(Formulas, KeysIgnoreCaseAndComments) {
  QVAddOn a = CellBlock({L"** PRIXHT=", L"PRIXHT=", L"ADDITION", L"", L"QTE", L"PU", L"FIN", L"----", L"  prixht=  ",
                         L"SOUSTRACTION", L"", L"QTE", L"PU", L"FIN"});
  // The first block wins, whatever the case of either side.
  EXPECT_EQ(Apply(a, Shop(), Cell(L"PrixHT")).text, L"5.50");
  // The explanation lines the lists come with never match.
  for (const std::wstring& line : QVFormules().CellsFormules) {
    if (line.empty() || line.back() != L'=') continue;
    ADD_FAILURE() << "explanation line looks like a key";
  }
  a.Formules.CellsFormules = {L"** PRIXHT=", L"PRIXHT ="};
  EXPECT_FALSE(Apply(a, Shop(), Cell(L"PRIXHT")).applied);
  // Without a column or a record nothing applies.
  a = CellBlock({L"PRIXHT=", L"ADDITION", L"", L"QTE", L"PU"});
  FormulaContext c = Cell(L"PRIXHT");
  c.column = -1;
  EXPECT_EQ(Apply(a, Shop(), c).text, L"before");
  c = Cell(L"PRIXHT");
  c.record = -1;
  EXPECT_FALSE(Apply(a, Shop(), c).applied);
  EXPECT_FALSE(Apply(a, Shop(), Cell(L"QTE")).applied);
}

TEST(Formulas, TwoAndThreeArgumentFunctions) {
  struct Case {
    const wchar_t* function;
    double first, second, third;
    const wchar_t* want;
  } cases[] = {
      {L"ADDITION", 3, 2.5, 0, L"5.50"},         {L"addition", 1000, 234.5, 0, L"1\u00A0234.50"},
      {L"SOUSTRACTION", 1, 3.333, 0, L"-2.33"},  {L"SOUSTRACTION", 2.5, 2.5, 0, L"0.00"},
      {L"MULTIPLICATION", 0.004, 1, 0, L"0.00"}, {L"DIVISION", 10, 4, 0, L"2.50"},
      {L"DIVISION", 10, 0, 0, L"0.00"},          {L"DIVISION", 2, 3, 0, L"0.67"},
      {L"CALCCOEF", 80, 120, 0, L"1.50"},        {L"CALCCOEF", 0.004, 5, 0, L"0.00"},  // the first rounds to 0
      {L"CALCPCENT", 50, 200, 0, L"25.00"},      {L"CALCPCENT", 50, 0, 0, L"0.00"},
      {L"CALCPCENT", 1, 100000, 0, L"0.00"},  // 0.001 % is below 0.01
      {L"CALCREMP", 200, 150, 0, L"25.00"},      {L"CALCREMP", 0, 150, 0, L"0.00"},
      {L"CALCMARGEP", 120, 80, 20, L"20.00"},    {L"CALCMARGEP", 0, 80, 20, L"0.00"},
      {L"CALCMARGEP", 20, 80, 20, L"0.00"},      {L"CALCMARGEP", 100, 150, 0, L"-50.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.function));
    FakeValues v = Shop();
    v.row = {{L"PV", c.first}, {L"PA", c.second}, {L"FRAIS", c.third}};
    const Outcome o =
        Apply(CellBlock({L"MONTANT=", c.function, L"  ", L"PV", L"PA", L"FRAIS", L"FIN"}), v, Cell(L"MONTANT"));
    EXPECT_TRUE(o.applied);
    EXPECT_EQ(o.text, c.want);
  }
}

TEST(Formulas, SettingsOfTheResult) {
  QVAddOn a = CellBlock({L"MONTANT=", L"DIVISION", L"", L"QTE", L"PU", L"FIN", L"PV=", L"CALCREMP", L"", L"PV", L"PA",
                         L"FIN", L"PA=", L"ADDITION", L"0.0", L"PV", L"PA", L"FIN"});
  FakeValues v = Shop();
  v.row = {{L"QTE", 1}, {L"PU", 0}, {L"PV", 200}, {L"PA", 150}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"0.00");
  a.Advanced.ClearZeroCumuls = true;
  const Outcome zero = Apply(a, v, Cell(L"MONTANT"));
  EXPECT_TRUE(zero.applied);
  EXPECT_EQ(zero.text, L"");

  EXPECT_EQ(Apply(a, v, Cell(L"PV")).text, L"25.00");
  a.Groupes.CalcsWithPcent = true;
  EXPECT_EQ(Apply(a, v, Cell(L"PV")).text, L"25.00%");
  EXPECT_EQ(Apply(a, v, Cell(L"PA")).text, L"350.0");  // the block's own format, no "%"

  // Rounding to the precision, then the format.
  v.row = {{L"PV", 1.4}, {L"PA", 1.1}};
  a.Advanced.CalcDefaultPrecision = 0;
  a.Advanced.CalcDefaultFormat = L"0.000";
  EXPECT_EQ(Apply(a, v, Cell(L"PA")).text, L"3.0");
  a.Advanced.CalcDefaultPrecision = 3;
  v.row = {{L"QTE", 2}, {L"PU", 3}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"0.667");
}

TEST(Formulas, BadBlocksAndOperandsGiveAnEmptyText) {
  struct Case {
    StringList block;
    const wchar_t* want;
  } cases[] = {
      {{L"MONTANT=", L"ADDITION", L"", L"QTE", L"FIN"}, L""},    // too few arguments
      {{L"MONTANT=", L"ADDITION", L"", L"QTE"}, L""},            // the list ends
      {{L"MONTANT=", L"ADDITION", L"", L"QTE", L"NOCOL"}, L""},  // no column for the field
      {{L"MONTANT=", L"ADDITION", L"", L"QTE", L"LIB"}, L""},    // no number in the cell
      {{L"MONTANT=", L"CALCMARGEP", L"", L"QTE", L"PU", L"FIN"}, L""},
      {{L"MONTANT="}, L"before"},                                  // no function: as it was
      {{L"MONTANT=", L"MOYENNE", L"", L"QTE", L"PU"}, L"before"},  // unknown function
      {{L"MONTANT=", L"ADDITION", L"#,##0.0 \"€\"", L"QTE", L"PU"}, L"5.5 €"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(JoinList(c.block, L'|')));
    const Outcome o = Apply(CellBlock(c.block), Shop(), Cell(L"MONTANT"));
    EXPECT_TRUE(o.applied);
    EXPECT_EQ(o.text, c.want);
  }
  QVAddOn a = CellBlock({L"MONTANT=", L"ADDITION", L"", L"QTE", L"PU"});
  FakeValues v = Shop();
  v.inactive = true;
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"");
}

TEST(Formulas, FooterAndGroupSums) {
  QVAddOn a;
  a.Formules.FooterFormules.insert(a.Formules.FooterFormules.end(),
                                   {L"MONTANT=", L"CALCPCENT", L"", L"PV", L"PA", L"FIN"});
  a.Formules.SummaryGroupFormules.insert(
      a.Formules.SummaryGroupFormules.end(),
      {L"01montant=", L"SOUSTRACTION", L"", L"PV", L"PA", L"FIN", L"12PV=", L"ADDITION", L"", L"PV", L"PA", L"FIN"});
  FakeValues v = Shop();
  v.footer = {{L"PV", 50}, {L"PA", 200}};
  v.groups = 2;
  v.sums = {{{0, L"PV"}, 500}, {{0, L"PA"}, 300}, {{1, L"PV"}, 70}, {{1, L"PA"}, 20}};
  FormulaContext f{L'F', -1, -1, -1, 4, L"Montant", -1};
  EXPECT_EQ(Apply(a, v, f).text, L"25.00");

  FormulaContext s{L'S', 5, -1, 1, 4, L"MONTANT", 1};
  EXPECT_EQ(Apply(a, v, s).text, L"50.00");
  s.level = 0;
  EXPECT_EQ(Apply(a, v, s).text, L"200.00");
  s.level = 2;  // past the grouping levels
  const Outcome out = Apply(a, v, s);
  EXPECT_TRUE(out.applied);
  EXPECT_EQ(out.text, L"");
  s.level = 0;
  s.summaryGroup = 0;
  EXPECT_FALSE(Apply(a, v, s).applied);
  s.summaryGroup = 12;
  s.fieldName = L"PV";
  EXPECT_EQ(Apply(a, v, s).text, L"800.00");

  // From 10 on the index has all its digits: "123X=" is group 12 with
  // field 3X, or group 123 with field X.
  a.Formules.SummaryGroupFormules = {L"123X=", L"TEXTE", L"T"};
  const FormulaSet set(a);
  EXPECT_NE(set.Find(L'S', 12, L"3x"), nullptr);
  EXPECT_NE(set.Find(L'S', 123, L"X"), nullptr);
  EXPECT_EQ(set.Find(L'S', 1, L"23X"), nullptr);
  EXPECT_EQ(set.Find(L'N', -1, L"123X"), nullptr);
}

TEST(Formulas, Weights) {
  QVAddOn a = CellBlock({L"MONTANT=", L"CALCPOIDS", L"", L"MONTANT", L"FIN"});
  a.Formules.FooterFormules.insert(a.Formules.FooterFormules.end(), a.Formules.CellsFormules.end() - 5,
                                   a.Formules.CellsFormules.end());
  a.Formules.SummaryGroupFormules.insert(a.Formules.SummaryGroupFormules.end(),
                                         {L"00MONTANT=", L"CALCPOIDS", L"0.0", L"MONTANT", L"FIN"});
  FakeValues v = Shop();
  v.groups = 2;
  v.row = {{L"MONTANT", 10}};
  v.footer = {{L"MONTANT", 240}};
  v.sums = {{{1, L"MONTANT"}, 40}, {{0, L"MONTANT"}, 120}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"25.00");  // of its group

  // A group of one row: the row weighs 100.
  v.row = {{L"MONTANT", 40}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"100.00");
  a.Groupes.ClearPoidsIF100 = true;
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"");
  v.row = {{L"MONTANT", 40.2}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"100.50");  // only a weight shown as 100 goes
  a.Groupes.ClearPoidsIF100 = false;

  // The nearest group carrying the field; ungrouped, the footer.
  v.row = {{L"MONTANT", 30}};
  v.sums.erase({1, L"MONTANT"});
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"25.00");
  v.groups = 0;
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"12.50");
  v.footer.clear();
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"");
  v.footer = {{L"MONTANT", 0}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"0.00");
  a.Advanced.ClearZeroCells = true;
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"");

  // A group against its parent group, the top level against the footer.
  v.groups = 2;
  v.footer = {{L"MONTANT", 240}};
  v.sums = {{{1, L"MONTANT"}, 30}, {{0, L"MONTANT"}, 120}};
  FormulaContext s{L'S', 3, -1, 1, 4, L"MONTANT", 0};
  EXPECT_EQ(Apply(a, v, s).text, L"25.0");
  s.level = 0;
  EXPECT_EQ(Apply(a, v, s).text, L"50.0");

  // The footer weighs 100.
  FormulaContext f{L'F', -1, -1, -1, 4, L"MONTANT", -1};
  EXPECT_EQ(Apply(a, v, f).text, L"100.00");
  a.Groupes.ClearPoidsIF100 = true;
  EXPECT_EQ(Apply(a, v, f).text, L"");
}

TEST(Formulas, Texte) {
  QVAddOn a = CellBlock({L"LIB=", L"TEXTE", L"Lib"});
  FakeValues v = Shop();
  v.texts = {{L"LIB", L"Vis"}, {L"QTE", L"3"}};
  EXPECT_EQ(Apply(a, v, Cell(L"LIB")).text, L"Vis");
  a = CellBlock({L"LIB=", L"TEXTE", L"qte"});
  EXPECT_EQ(Apply(a, v, Cell(L"LIB")).text, L"3");
  a = CellBlock({L"LIB=", L"TEXTE", L"Hors taxe "});
  EXPECT_EQ(Apply(a, v, Cell(L"LIB")).text, L"Hors taxe ");
  a = CellBlock({L"LIB=", L"TEXTE", L"event"});
  EXPECT_EQ(Apply(a, v, Cell(L"LIB")).text, L"event");  // no handler: a constant
  v.onTexte = [](std::wstring& t) {
    t = L"donné";
    return true;
  };
  EXPECT_EQ(Apply(a, v, Cell(L"LIB")).text, L"donné");
}

TEST(Formulas, Polka) {
  struct Case {
    StringList program;
    const wchar_t* want;
  } cases[] = {
      {{L"QTE", L"PU", L"*", L"10", L"+"}, L"17.50"},
      {{L"QTE", L"-5"}, L"-3.00"},  // an operator, not the number -5
      {{L"QTE", L"PU", L"/", L"FIN", L"100", L"*"}, L"1.20"},
      {{L"1", L"3", L"/"}, L"0.33"},
      {{L"0.004"}, L"0.00"},
      {{L"LIB"}, L""},        // a column with no number
      {{L"SWAP(0,8)"}, L""},  // no register 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(JoinList(c.program, L'|')));
    StringList block = {L"MONTANT=", L"POLKA", L""};
    block.insert(block.end(), c.program.begin(), c.program.end());
    EXPECT_EQ(Apply(CellBlock(block), Shop(), Cell(L"MONTANT")).text, c.want);
  }
}

TEST(Formulas, Expressions) {
  QVAddOn a = CellBlock({L"MONTANT=", L"EXPRESSION", L"marge", L"0.0", L"PV", L"PA", L"FIN"});
  a.Formules.Expressions.insert(a.Formules.Expressions.end(),
                                {L"MARGE", L"Result := (A - b) / a * 100", L"FIN", L"DEUX", L"Double(A)", L"FIN"});
  FakeValues v = Shop();
  v.row = {{L"PV", 120}, {L"PA", 80}};
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"33.3");
  v.row = {{L"PV", 0}, {L"PA", 80}};
  const Outcome zero = Apply(a, v, Cell(L"MONTANT"));
  EXPECT_TRUE(zero.applied);
  EXPECT_EQ(zero.text, L"");  // division by zero
  v.row = {{L"PA", 80}};      // an unreadable argument reads 0
  EXPECT_EQ(Apply(a, v, Cell(L"MONTANT")).text, L"");

  a.Formules.CellsFormules = {L"MONTANT=", L"EXPRESSION", L"DEUX", L"", L"QTE", L"FIN"};
  EXPECT_EQ(Apply(a, Shop(), Cell(L"MONTANT")).text, L"6.00");
  a.Formules.CellsFormules = {L"MONTANT=", L"EXPRESSION", L"AUTRE", L"", L"QTE", L"FIN"};
  EXPECT_EQ(Apply(a, Shop(), Cell(L"MONTANT")).text, L"");
  // Arguments are passed as "0.00" texts: 2.345 reaches the expression as 2.35.
  a.Formules.CellsFormules = {L"MONTANT=", L"EXPRESSION", L"DEUX", L"0.000", L"PU", L"FIN"};
  FakeValues w = Shop();
  w.row = {{L"PU", 2.345}};
  EXPECT_EQ(Apply(a, w, Cell(L"MONTANT")).text, L"4.700");
}

TEST(Formulas, HookForTheCellPipeline) {
  QVAddOn a = CellBlock({L"PRIXHT=", L"MULTIPLICATION", L"", L"QTE", L"PU", L"LIB=", L"TEXTE", L"EVENT"});
  FakeValues v = Shop();
  auto hook = MakeFormulaHook(std::make_shared<FormulaSet>(a), v);
  CellFacts f;
  f.kind = CellKind::Data;
  f.row = 0;
  f.record = 0;
  f.column = 1;
  f.fieldName = L"PRIXHT";
  std::wstring text = L"x";
  EXPECT_TRUE(hook(f, text));
  EXPECT_EQ(text, L"7.50");
  f.kind = CellKind::Group;
  EXPECT_FALSE(hook(f, text));

  // An owner event that paints again meets an empty text, not a loop.
  std::wstring inner = L"unchanged";
  bool innerApplied = false;
  v.onTexte = [&](std::wstring& t) {
    CellFacts g = f;
    g.kind = CellKind::Data;
    g.fieldName = L"PRIXHT";
    innerApplied = hook(g, inner);
    t = L"outer";
    return true;
  };
  f.kind = CellKind::Data;
  f.fieldName = L"LIB";
  EXPECT_TRUE(hook(f, text));
  EXPECT_EQ(text, L"outer");
  EXPECT_TRUE(innerApplied);
  EXPECT_EQ(inner, L"");
  // And the guard is released afterwards.
  f.fieldName = L"PRIXHT";
  EXPECT_TRUE(hook(f, text));
  EXPECT_EQ(text, L"7.50");
}

TEST(Formulas, ContextsOfCells) {
  CellFacts f;
  f.kind = CellKind::GroupFooter;
  f.level = 1;
  f.summaryGroup = 3;
  f.row = 7;
  const auto c = FormulaContextOf(f);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, L'S');
  EXPECT_EQ(c->level, 1);
  EXPECT_EQ(c->summaryGroup, 3);
  f.kind = CellKind::Footer;
  EXPECT_EQ(FormulaContextOf(f)->kind, L'F');
  f.kind = CellKind::Group;
  EXPECT_FALSE(FormulaContextOf(f));
}
