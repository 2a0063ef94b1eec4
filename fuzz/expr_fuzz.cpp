// Expression texts come from the owner's lists: any text must end, under the
// limits, with a value or an error, never a fault, a hang or a deep stack,
// and the same way twice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Expr.h"
#include "core/StackCalc.h"
#include "core/TextTools.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 20000) return 0;
  const std::wstring text = FromUtf8(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Expr e;
  SplitToList(text, L'\n', e.Lines, true);
  e.Limits.maxDepth = 8 + data[0] % 64;
  e.Limits.maxSteps = 50 + data[0] * 40;
  e.DecimalPoint = data[0] & 1 ? L',' : L'.';
  e.OnConvertWord = [](std::wstring& w) {
    w = UpperCase(w);
    if (w.size() == 1 && w[0] >= L'A' && w[0] <= L'F') w = std::to_wstring(w[0] - L'C') + L".50";
  };
  e.OnFunctionPerforming = [](std::wstring_view name, double& p) {
    if (name.size() % 2) return false;
    p = -p;
    return true;
  };
  const bool ok = e.Run();
  const double value = e.Value();
  if (ok && !std::isfinite(value)) std::abort();
  if (e.Run() != ok || (ok && e.Value() != value)) std::abort();

  // The same lines as a stack program.
  StackCalc calc;
  const auto x = calc.Run(e.Lines, [](std::wstring_view name, double& v) {
    if (name.size() != 3) return StackField::NotField;
    if (name[0] == L'X') return StackField::Failed;
    v = static_cast<double>(name[1]);
    return StackField::Value;
  });
  if (x && !std::isfinite(*x)) std::abort();
  return 0;
}
