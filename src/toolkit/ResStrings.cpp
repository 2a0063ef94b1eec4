#include "toolkit/ResStrings.h"

#include <array>

namespace vexa {

namespace {
constexpr std::array<const wchar_t*, IDS_RES_STRING_COUNT> kBuiltIn = {
    L" - Copie",
    L" - Copie (\u00A70)",
    L"Inconnu",
};
std::array<std::wstring, IDS_RES_STRING_COUNT>& Overrides() {
  static std::array<std::wstring, IDS_RES_STRING_COUNT> table;
  return table;
}
}  // namespace

std::wstring LoadResString(ResStringId id) {
  if (id < 0 || id >= IDS_RES_STRING_COUNT) return std::wstring();
  const std::wstring& o = Overrides()[static_cast<size_t>(id)];
  return o.empty() ? std::wstring(kBuiltIn[static_cast<size_t>(id)]) : o;
}

void SetResString(ResStringId id, const std::wstring& text) {
  if (id >= 0 && id < IDS_RES_STRING_COUNT) Overrides()[static_cast<size_t>(id)] = text;
}

}  // namespace vexa
