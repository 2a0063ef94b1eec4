// The grid's formula engine: blocks of lines in the three formula lists of
// QVAddOn.Formules, compiled once into a map (kind, summary group, field) ->
// first block, then evaluated each time a cell, footer or group sum is drawn.
// Values come through FormulaValues, so the engine runs without a grid.
// Formulas read table values and summaries only, never other formulas.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/grid/CellRules.h"
#include "core/grid/GridModel.h"
#include "core/grid/NumberFormat.h"

namespace vexa::grid {

enum class FormulaFunction {
  Unknown,
  Addition,
  Soustraction,
  Multiplication,
  Division,
  CalcCoef,
  CalcPcent,
  CalcRemp,
  CalcMargeP,
  CalcPoids,
  Texte,
  Polka,
  Expression
};

// "ADDITION" ... "EXPRESSION" (trimmed, case ignored); Unknown otherwise.
FormulaFunction FormulaFunctionOf(std::wstring_view name);

// The cell a formula is asked for. Kind 'N' (data cell), 'F' (summary
// footer) or 'S' (group footer cell or sum on a group line).
struct FormulaContext {
  wchar_t kind = L'N';
  int row = -1;                 // visible index of the node; -1: none
  int record = -1;              // table row of a data row
  int level = -1;               // 'S': the level of the group
  int column = -1;              // grid column index
  std::wstring_view fieldName;  // the shown column's field
  int summaryGroup = -1;        // 'S': the summary group producing the sums there
};

// What the engine reads of the grid. Field names are compared case ignored.
class FormulaValues {
 public:
  virtual ~FormulaValues() = default;
  // Design time or loading: formulas empty the text and compute nothing.
  virtual bool Inactive() const { return false; }
  // A grid column is bound to the field.
  virtual bool HasColumn(std::wstring_view field) const = 0;
  // Grouping levels of the list.
  virtual int GroupCount() const = 0;
  // A data row's value; nothing when empty or not a number.
  virtual std::optional<double> CellValue(int record, std::wstring_view field) const = 0;
  // The summary footer of the field's column; nothing without one.
  virtual std::optional<double> FooterValue(std::wstring_view field) const = 0;
  // The sum of the field in the group at `level` holding visible row `row`
  // (a record, a group or a group footer); nothing when that group's summary
  // group has no item for the field.
  virtual std::optional<double> GroupValue(int row, int level, std::wstring_view field) const = 0;
  // "TEXTE": the node's value of a field as displayed (a floating-point
  // field through its display format).
  virtual std::optional<std::wstring> NodeText(const FormulaContext& cell, std::wstring_view field) const = 0;
  // FonctionTexte: false when the owner gives no handler.
  virtual bool FonctionTexte(const FormulaContext&, std::wstring& /*text*/) const { return false; }
  // FonctionExpression: false when the owner knows no such function.
  virtual bool FonctionExpression(std::wstring_view /*name*/, double& /*parameter*/) const { return false; }
};

struct FormulaBlock {
  FormulaFunction function = FormulaFunction::Unknown;
  std::wstring line3;                 // format, TEXTE argument or expression identifier (as written)
  NumberPicture picture;              // the display format, blank giving CalcDefaultFormat
  std::vector<std::wstring> args;     // argument fields (trimmed), up to FIN
  std::vector<std::wstring> program;  // POLKA: the program lines
  int expressionLine = -1;            // EXPRESSION: index of the identifier in Expressions; -1 unknown
  bool complete = true;               // enough argument lines for the function
};

class FormulaSet {
 public:
  FormulaSet() = default;
  // Compiles the three lists and the expressions with the settings they use.
  explicit FormulaSet(const QVAddOn& addOn);

  // The first block for the key, or null.
  const FormulaBlock* Find(wchar_t kind, int summaryGroup, std::wstring_view field) const;

  // Replaces `text` when a block for the cell exists and returns true; an
  // unknown function name leaves the text as it was.
  bool Apply(const FormulaContext& cell, const FormulaValues& values, std::wstring& text) const;

  bool Empty() const { return cells_.empty() && footers_.empty() && groups_.empty(); }

 private:
  struct Key {
    int summaryGroup;
    std::wstring field;  // upper case
  };
  struct KeyView {
    int summaryGroup;
    std::wstring_view field;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      if (a.summaryGroup != b.summaryGroup) return a.summaryGroup < b.summaryGroup;
      return Less(a.field, b.field);
    }
    static bool Less(std::wstring_view a, std::wstring_view b);
  };
  using Index = std::map<Key, int, KeyLess>;

  void Compile(const StringList& list, bool withGroup, Index& index);
  FormulaBlock ParseBlock(const StringList& list, std::size_t keyLine) const;
  void Evaluate(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                std::wstring& text) const;
  std::optional<double> Argument(const FormulaContext& cell, const FormulaValues& values,
                                 std::wstring_view field) const;
  void Arithmetic(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                  std::wstring& text) const;
  void Poids(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values, std::wstring& text) const;
  void Texte(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values, std::wstring& text) const;
  void Polka(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values, std::wstring& text) const;
  void Expression(const FormulaBlock& b, const FormulaContext& cell, const FormulaValues& values,
                  std::wstring& text) const;
  double Round(double x) const;

  std::vector<FormulaBlock> blocks_;
  Index cells_, footers_, groups_;
  StringList expressions_;
  std::map<std::wstring, int> expressionIds_;  // upper-case identifier -> line
  int precision_ = 2;
  std::wstring defaultFormat_ = L",#0.00";
  bool clearZeroCumuls_ = false;
  bool clearZeroCells_ = false;
  bool withPcent_ = false;
  bool clearPoids100_ = false;
};

// The context of a cell the painter draws: data cells 'N', footer cells
// 'F', group footers and sums on group lines 'S'; nothing for other cells.
std::optional<FormulaContext> FormulaContextOf(const CellFacts& facts);

// A CellHooks::ApplyFormula for a grid. `values` must outlive the hook. A
// call made while another runs (an owner event pumping messages and a paint
// coming back) gives an empty text.
std::function<bool(const CellFacts&, std::wstring&)> MakeFormulaHook(std::shared_ptr<const FormulaSet> formulas,
                                                                     const FormulaValues& values);

}  // namespace vexa::grid
