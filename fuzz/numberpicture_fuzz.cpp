// Number pictures come from the owner's formula blocks and column formats:
// any picture and value must format without fault, and the same way twice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/TextTools.h"
#include "core/grid/NumberFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double) + 2 || size > 4096) return 0;
  double value = 0;
  std::memcpy(&value, data, sizeof value);
  const vexa::grid::NumberSeparators seps{static_cast<wchar_t>(data[8] % 2 ? L'\u00A0' : L'\0'),
                                          static_cast<wchar_t>(data[9] % 2 ? L'.' : L',')};
  const std::wstring picture = vexa::FromUtf8(std::string(reinterpret_cast<const char*>(data) + 10, size - 10));

  const vexa::grid::NumberPicture compiled(picture);
  const std::wstring first = compiled.Format(value, seps);
  if (vexa::grid::FormatFloat(picture, value, seps) != first) std::abort();
  // Output is the picture's characters plus at most the digits of a double.
  if (first.size() > 2 * picture.size() + 800) std::abort();
  const double rounded = vexa::grid::RoundHalfAway(value, static_cast<int>(data[8] % 20));
  if (std::isfinite(value) != std::isfinite(rounded)) std::abort();
  return 0;
}
