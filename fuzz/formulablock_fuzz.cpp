// Formula lists are typed by a window's author: any lines, compiled and
// evaluated for every kind of cell against any values, must give a text
// without fault, and the same text twice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/TextTools.h"
#include "core/grid/Formulas.h"

using namespace vexa;
using namespace vexa::grid;

namespace {

struct Values : FormulaValues {
  std::uint8_t seed = 0;
  int groups = 0;

  static std::size_t Hash(std::wstring_view s) {
    std::size_t h = 0;
    for (wchar_t c : s) h = h * 31 + static_cast<std::size_t>(UpperChar(c));
    return h;
  }
  std::optional<double> Pick(std::wstring_view f, int salt) const {
    static const double values[] = {0,           1,      -1,         2.5,
                                    0.004,       -0.005, 100,        1e300,
                                    -1e300,      1e-300, 123456.789, std::numeric_limits<double>::infinity(),
                                    std::nan("")};
    const std::size_t h = Hash(f) + seed + static_cast<std::size_t>(salt) * 7;
    if (h % 11 == 0) return std::nullopt;
    return values[h % (sizeof values / sizeof values[0])];
  }
  bool HasColumn(std::wstring_view f) const override { return Hash(f) % 5 != 0; }
  int GroupCount() const override { return groups; }
  std::optional<double> CellValue(int record, std::wstring_view f) const override { return Pick(f, record); }
  std::optional<double> FooterValue(std::wstring_view f) const override { return Pick(f, 100); }
  std::optional<double> GroupValue(int row, int level, std::wstring_view f) const override {
    return Pick(f, row + 10 * level);
  }
  std::optional<std::wstring> NodeText(const FormulaContext&, std::wstring_view f) const override {
    if (Hash(f) % 3 == 0) return std::nullopt;
    return std::wstring(f) + L"!";
  }
  bool FonctionTexte(const FormulaContext& c, std::wstring& text) const override {
    if (seed & 1) return false;
    text = c.fieldName;
    return true;
  }
  bool FonctionExpression(std::wstring_view name, double& p) const override {
    if (Hash(name) % 2) return false;
    p = p * 3 - 1;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 8192) return 0;
  QVAddOn a;
  a.Advanced.CalcDefaultPrecision = data[0] % 20 - 2;
  a.Advanced.ClearZeroCumuls = data[1] & 1;
  a.Advanced.ClearZeroCells = data[1] & 2;
  a.Groupes.CalcsWithPcent = data[1] & 4;
  a.Groupes.ClearPoidsIF100 = data[1] & 8;
  if (data[1] & 16) a.Advanced.CalcDefaultFormat = L"0.###E+00;(#);\"zéro\"";
  // Lines; a line "@@" moves on to the next list.
  StringList* lists[] = {&a.Formules.CellsFormules, &a.Formules.FooterFormules, &a.Formules.SummaryGroupFormules,
                         &a.Formules.Expressions};
  std::vector<std::wstring> lines;
  SplitToList(FromUtf8(std::string(reinterpret_cast<const char*>(data) + 2, size - 2)), L'\n', lines, true);
  std::size_t list = 0;
  for (const std::wstring& l : lines) {
    if (l == L"@@") {
      list = (list + 1) % 4;
      continue;
    }
    lists[list]->push_back(l);
  }

  const FormulaSet set(a);
  Values v;
  v.seed = data[1];
  v.groups = data[0] % 4;
  // Every line that may be a key, as every kind of cell.
  for (int li = 0; li < 3; ++li) {
    for (const std::wstring& line : *lists[li]) {
      const std::wstring t = Trim(line);
      if (t.empty() || t.back() != L'=') continue;
      for (int sg = -1; sg < 3; ++sg) {
        for (const wchar_t kind : {L'N', L'F', L'S'}) {
          FormulaContext c;
          c.kind = kind;
          c.row = sg + 1;
          c.record = sg < 0 ? -1 : 0;
          c.level = sg;
          c.column = 1;
          c.summaryGroup = sg < 0 ? 0 : sg;
          const std::size_t skip = (kind == L'S' && t.size() > 2) ? 2 : 0;
          c.fieldName = std::wstring_view(t).substr(skip, t.size() - 1 - skip);
          std::wstring first = L"x", second = L"x";
          const bool applied = set.Apply(c, v, first);
          if (set.Apply(c, v, second) != applied || first != second) std::abort();
          if (applied != (set.Find(kind, c.summaryGroup, c.fieldName) != nullptr) && c.column >= 0 &&
              !(kind == L'N' && c.record < 0) && !(kind == L'S' && c.row < 0))
            std::abort();
        }
      }
    }
  }
  return 0;
}
