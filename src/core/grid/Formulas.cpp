#include "core/grid/Formulas.h"

#include <algorithm>
#include <cmath>

#include "core/Expr.h"
#include "core/ScopeGuard.h"
#include "core/StackCalc.h"
#include "core/TextTools.h"

namespace vexa::grid {

namespace {

bool IsFin(const std::wstring& line) { return SameTextI(Trim(line), L"FIN"); }

bool SameField(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

std::size_t ArgumentCount(FormulaFunction f) {
  switch (f) {
    case FormulaFunction::CalcMargeP: return 3;
    case FormulaFunction::CalcPoids: return 1;
    case FormulaFunction::Texte:
    case FormulaFunction::Polka:
    case FormulaFunction::Expression:
    case FormulaFunction::Unknown: return 0;
    default: return 2;
  }
}

const NumberSeparators kArgumentSeparators{L'\0', L'.'};

}  // namespace

FormulaFunction FormulaFunctionOf(std::wstring_view name) {
  static const std::pair<const wchar_t*, FormulaFunction> names[] = {
      {L"ADDITION", FormulaFunction::Addition},
      {L"SOUSTRACTION", FormulaFunction::Soustraction},
      {L"MULTIPLICATION", FormulaFunction::Multiplication},
      {L"DIVISION", FormulaFunction::Division},
      {L"CALCCOEF", FormulaFunction::CalcCoef},
      {L"CALCPCENT", FormulaFunction::CalcPcent},
      {L"CALCREMP", FormulaFunction::CalcRemp},
      {L"CALCMARGEP", FormulaFunction::CalcMargeP},
      {L"CALCPOIDS", FormulaFunction::CalcPoids},
      {L"TEXTE", FormulaFunction::Texte},
      {L"POLKA", FormulaFunction::Polka},
      {L"EXPRESSION", FormulaFunction::Expression}};
  const std::wstring t = Trim(std::wstring(name));
  for (const auto& [n, f] : names)
    if (SameField(t, n)) return f;
  return FormulaFunction::Unknown;
}

bool FormulaSet::KeyLess::Less(std::wstring_view a, std::wstring_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t x = UpperChar(a[i]), y = UpperChar(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

FormulaSet::FormulaSet(const QVAddOn& addOn)
    : expressions_(addOn.Formules.Expressions),
      precision_(std::clamp(addOn.Advanced.CalcDefaultPrecision, 0, 15)),
      defaultFormat_(addOn.Advanced.CalcDefaultFormat),
      clearZeroCumuls_(addOn.Advanced.ClearZeroCumuls),
      clearZeroCells_(addOn.Advanced.ClearZeroCells),
      withPcent_(addOn.Groupes.CalcsWithPcent),
      clearPoids100_(addOn.Groupes.ClearPoidsIF100) {
  for (std::size_t i = 0; i < expressions_.size(); ++i) {
    if (IsCommentLine(expressions_[i])) continue;
    const std::wstring id = UpperCase(Trim(expressions_[i]));
    if (!id.empty()) expressionIds_.emplace(id, static_cast<int>(i));
  }
  Compile(addOn.Formules.CellsFormules, false, cells_);
  Compile(addOn.Formules.FooterFormules, false, footers_);
  Compile(addOn.Formules.SummaryGroupFormules, true, groups_);
}

void FormulaSet::Compile(const StringList& list, bool withGroup, Index& index) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (IsCommentLine(list[i])) continue;
    const std::wstring t = Trim(list[i]);
    if (t.size() < 2 || t.back() != L'=') continue;
    const std::wstring body = t.substr(0, t.size() - 1);
    std::vector<KeyView> keys;
    if (!withGroup) {
      keys.push_back({-1, body});
    } else {
      // "05X=" is group 5; from 10 on the index has all its digits, so
      // "123X=" may be group 12 and field 3X or group 123 and field X.
      std::size_t digits = 0;
      while (digits < body.size() && body[digits] >= L'0' && body[digits] <= L'9') ++digits;
      for (std::size_t k = 2; k <= digits && k < body.size() && k <= 7; ++k) {
        if (body[0] == L'0' && k != 2) break;
        int group = 0;
        for (std::size_t j = 0; j < k; ++j) group = group * 10 + (body[j] - L'0');
        keys.push_back({group, std::wstring_view(body).substr(k)});
      }
    }
    for (const KeyView& k : keys) {
      if (index.find(k) != index.end()) continue;
      blocks_.push_back(ParseBlock(list, i));
      index.emplace(Key{k.summaryGroup, UpperCase(std::wstring(k.field))}, static_cast<int>(blocks_.size() - 1));
    }
  }
}

FormulaBlock FormulaSet::ParseBlock(const StringList& list, std::size_t keyLine) const {
  FormulaBlock b;
  auto line = [&](std::size_t n) -> std::wstring { return n < list.size() ? list[n] : std::wstring(); };
  b.function = FormulaFunctionOf(line(keyLine + 1));
  b.line3 = line(keyLine + 2);
  std::size_t firstArg = keyLine + 3;
  std::wstring format = Trim(b.line3);
  if (b.function == FormulaFunction::Expression) {
    format = Trim(line(keyLine + 3));
    firstArg = keyLine + 4;
    const auto it = expressionIds_.find(UpperCase(Trim(b.line3)));
    b.expressionLine = it == expressionIds_.end() ? -1 : it->second;
  }
  if (b.function == FormulaFunction::Polka) {
    for (std::size_t n = firstArg; n < list.size() && !IsFin(list[n]); ++n) b.program.push_back(list[n]);
  } else if (b.function != FormulaFunction::Texte) {
    const std::size_t wanted = ArgumentCount(b.function);
    for (std::size_t n = firstArg; n < list.size() && !IsFin(list[n]); ++n) {
      if (wanted && b.args.size() == wanted) break;
      b.args.push_back(Trim(list[n]));
    }
    b.complete = b.args.size() >= wanted;
  }
  if (format.empty()) format = defaultFormat_;
  if (withPcent_ && (b.function == FormulaFunction::CalcRemp || b.function == FormulaFunction::CalcMargeP))
    format += L'%';
  b.picture = NumberPicture(format);
  return b;
}

const FormulaBlock* FormulaSet::Find(wchar_t kind, int summaryGroup, std::wstring_view field) const {
  const Index* index = kind == L'N' ? &cells_ : kind == L'F' ? &footers_ : kind == L'S' ? &groups_ : nullptr;
  if (!index) return nullptr;
  const auto it = index->find(KeyView{kind == L'S' ? summaryGroup : -1, field});
  return it == index->end() ? nullptr : &blocks_[static_cast<std::size_t>(it->second)];
}

bool FormulaSet::Apply(const FormulaContext& cell, const FormulaValues& values, std::wstring& text) const {
  if (cell.column < 0) return false;
  if (cell.kind == L'N' && cell.record < 0) return false;
  if (cell.kind == L'S' && cell.row < 0) return false;
  const FormulaBlock* b = Find(cell.kind, cell.summaryGroup, cell.fieldName);
  if (!b) return false;
  if (b->function == FormulaFunction::Unknown) return true;
  text.clear();
  if (values.Inactive()) return true;
  try {
    Evaluate(*b, cell, values, text);
  } catch (...) {
    text.clear();
  }
  return true;
}

double FormulaSet::Round(double x) const { return RoundHalfAway(x, precision_); }

std::optional<double> FormulaSet::Argument(const FormulaContext& cell, const FormulaValues& values,
                                           std::wstring_view field) const {
  switch (cell.kind) {
    case L'N': return values.CellValue(cell.record, field);
    case L'F': return values.FooterValue(field);
    case L'S':
      if (cell.level < 0 || cell.level >= values.GroupCount()) return std::nullopt;
      return values.GroupValue(cell.row, cell.level, field);
    default: return std::nullopt;
  }
}

void FormulaSet::Evaluate(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                          std::wstring& text) const {
  switch (b.function) {
    case FormulaFunction::CalcPoids: return Poids(b, cell, values, text);
    case FormulaFunction::Texte: return Texte(b, cell, values, text);
    case FormulaFunction::Polka: return Polka(b, cell, values, text);
    case FormulaFunction::Expression: return Expression(b, cell, values, text);
    default: return Arithmetic(b, cell, values, text);
  }
}

void FormulaSet::Arithmetic(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                            std::wstring& text) const {
  if (!b.complete) return;
  double v[3] = {0, 0, 0};
  for (std::size_t i = 0; i < b.args.size(); ++i) {
    if (!values.HasColumn(b.args[i])) return;
    const std::optional<double> a = Argument(cell, values, b.args[i]);
    if (!a || !std::isfinite(*a)) return;
    v[i] = *a;
  }
  const double first = v[0], second = v[1], third = v[2];
  double r = 0;
  bool ratio = true;
  double x = 0;  // ratios: before the final rounding
  switch (b.function) {
    case FormulaFunction::Addition: r = Round(first + second), ratio = false; break;
    case FormulaFunction::Soustraction: r = Round(first - second), ratio = false; break;
    case FormulaFunction::Multiplication: r = Round(first * second), ratio = false; break;
    case FormulaFunction::Division: r = second == 0 ? 0 : Round(first / second), ratio = false; break;
    case FormulaFunction::CalcCoef: x = Round(first) == 0 ? 0 : Round(second) / Round(first); break;
    case FormulaFunction::CalcPcent: x = Round(second) == 0 ? 0 : Round(first) / Round(second) * 100; break;
    case FormulaFunction::CalcRemp: x = Round(first) == 0 ? 0 : 100 - Round(second) * 100 / Round(first); break;
    case FormulaFunction::CalcMargeP:
      x = (first == 0 || first - third == 0) ? 0 : (first - second - third) / (first - third) * 100;
      break;
    default: return;
  }
  if (ratio) {
    if (!std::isfinite(x) || std::fabs(x) < 0.01) x = 0;
    r = Round(x);
  } else if (!std::isfinite(r)) {
    return;
  }
  if (std::fabs(r) < 0.01) r = 0;
  if (r == 0 && clearZeroCumuls_) return;
  b.picture.FormatTo(r, text);
}

void FormulaSet::Poids(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                       std::wstring& text) const {
  std::wstring hundred;
  b.picture.FormatTo(100, hundred);
  if (cell.kind == L'F') {
    if (!clearPoids100_) text = hundred;
    return;
  }
  if (!b.complete || !values.HasColumn(b.args[0])) return;
  const std::wstring& field = b.args[0];
  // The first group from `level` upwards whose summary holds the field.
  auto upwards = [&](int level, int& found) -> std::optional<double> {
    for (int l = level; l >= 0; --l)
      if (const auto v = values.GroupValue(cell.row, l, field)) return found = l, v;
    return std::nullopt;
  };
  std::optional<double> value, base;
  int found = -1;
  if (cell.kind == L'N') {
    value = values.CellValue(cell.record, field);
    if (values.GroupCount() > 0 && cell.row >= 0) base = upwards(values.GroupCount() - 1, found);
    if (!base) base = values.FooterValue(field);
  } else if (cell.kind == L'S') {
    if (cell.level < 0 || cell.level >= values.GroupCount()) return;
    value = upwards(cell.level, found);
    if (!value) return;
    base = upwards(found - 1, found);
    if (!base) base = values.FooterValue(field);
  } else {
    return;
  }
  if (!value || !base || !std::isfinite(*value) || !std::isfinite(*base)) return;
  const double weight = *base == 0 ? 0 : *value / *base;
  if (!std::isfinite(weight)) return;
  if (weight == 0 && ((cell.kind == L'N' && clearZeroCells_) || (cell.kind == L'S' && clearZeroCumuls_))) return;
  b.picture.FormatTo(weight * 100, text);
  // Blanked only when the weight shows as 100, not 100.5 or 1000.
  if (clearPoids100_ && text == hundred) text.clear();
}

void FormulaSet::Texte(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                       std::wstring& text) const {
  const std::wstring name = Trim(b.line3);
  if (!name.empty() && SameField(name, cell.fieldName)) {
    if (const auto t = values.NodeText(cell, name)) text = *t;
    return;
  }
  if (SameField(name, L"EVENT") && values.FonctionTexte(cell, text)) return;
  text.clear();
  if (!name.empty() && values.HasColumn(name)) {
    if (const auto t = values.NodeText(cell, name)) text = *t;
    return;
  }
  text = b.line3;
}

void FormulaSet::Polka(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                       std::wstring& text) const {
  StackCalc calc;
  const std::optional<double> x = calc.Run(b.program, [&](std::wstring_view name, double& value) {
    if (name.empty() || !values.HasColumn(name)) return StackField::NotField;
    const std::optional<double> a = Argument(cell, values, name);
    if (!a) return StackField::Failed;
    value = *a;
    return StackField::Value;
  });
  if (!x) return;
  double r = Round(*x);
  if (!std::isfinite(r)) return;
  if (std::fabs(r) < 0.01) r = 0;
  if (r == 0 && clearZeroCumuls_) return;
  b.picture.FormatTo(r, text);
}

void FormulaSet::Expression(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                            std::wstring& text) const {
  if (b.expressionLine < 0) return;
  static const NumberPicture argumentPicture(L"0.00");
  std::vector<std::wstring> args;
  for (const std::wstring& field : b.args) {
    const std::optional<double> a = Argument(cell, values, field);
    args.push_back(a && std::isfinite(*a) ? argumentPicture.Format(*a, kArgumentSeparators) : L"0");
  }
  Expr e;
  for (std::size_t n = static_cast<std::size_t>(b.expressionLine) + 1;
       n < expressions_.size() && !IsFin(expressions_[n]); ++n)
    e.Lines.push_back(expressions_[n]);
  e.OnConvertWord = [&](std::wstring& word) {
    word = UpperCase(std::move(word));
    if (word.size() == 1 && word[0] >= L'A' && word[0] <= L'Z') {
      const std::size_t at = static_cast<std::size_t>(word[0] - L'A');
      if (at < args.size()) word = args[at];
    }
  };
  e.OnFunctionPerforming = [&](std::wstring_view name, double& p) { return values.FonctionExpression(name, p); };
  if (!e.Run()) return;
  const double r = Round(e.Value());
  if (!std::isfinite(r)) return;
  b.picture.FormatTo(r, text);
}

std::optional<FormulaContext> FormulaContextOf(const CellFacts& f) {
  FormulaContext c;
  c.row = f.row;
  c.column = f.column;
  c.fieldName = f.fieldName;
  switch (f.kind) {
    case CellKind::Data:
      c.kind = L'N';
      c.record = f.record;
      break;
    case CellKind::Footer: c.kind = L'F'; break;
    case CellKind::GroupFooter:
    case CellKind::GroupSum:
      c.kind = L'S';
      c.level = f.level;
      c.summaryGroup = f.summaryGroup;
      break;
    default: return std::nullopt;
  }
  return c;
}

std::function<bool(const CellFacts&, std::wstring&)> MakeFormulaHook(std::shared_ptr<const FormulaSet> formulas,
                                                                     const FormulaValues& values) {
  auto busy = std::make_shared<bool>(false);
  return [formulas = std::move(formulas), &values, busy](const CellFacts& f, std::wstring& text) {
    if (!formulas || formulas->Empty()) return false;
    const std::optional<FormulaContext> c = FormulaContextOf(f);
    if (!c) return false;
    if (*busy) {
      const bool has = c->column >= 0 && formulas->Find(c->kind, c->summaryGroup, c->fieldName);
      if (has) text.clear();
      return has;
    }
    const FlagScope guard(*busy);
    return formulas->Apply(*c, values, text);
  };
}

}  // namespace vexa::grid
