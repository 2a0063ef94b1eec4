#include "toolkit/ResStrings.h"

#include <map>

namespace vexa {

namespace {
struct BuiltIn {
  int id;
  const wchar_t* text;
};
// One section per area, numbers unique across sections.
constexpr BuiltIn kBuiltIn[] = {
    // Folders and file names.
    {IDS_COPY_SUFFIX, L" - Copie"},
    {IDS_COPY_SUFFIX_NUMBERED, L" - Copie (\u00A70)"},
    {IDS_UNKNOWN_COMPUTER, L"Inconnu"},
    // Message dialog.
    // Folder dialogs.
    // Captures.
};

std::map<int, std::wstring>& Overrides() {
  static std::map<int, std::wstring> table;
  return table;
}
}  // namespace

std::wstring LoadResString(int id) {
  auto o = Overrides().find(id);
  if (o != Overrides().end()) return o->second;
  for (const BuiltIn& b : kBuiltIn)
    if (b.id == id) return b.text;
  return std::wstring();
}

void SetResString(int id, const std::wstring& text) {
  if (text.empty())
    Overrides().erase(id);
  else
    Overrides()[id] = text;
}

}  // namespace vexa
