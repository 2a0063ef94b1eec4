// Texts of the toolkit that a language file may replace at run time. The
// built-in values are the French originals.
#pragma once
#include <string>

namespace vexa {

enum ResStringId : int {
  IDS_COPY_SUFFIX,           // " - Copie"
  IDS_COPY_SUFFIX_NUMBERED,  // " - Copie (§0)"
  IDS_UNKNOWN_COMPUTER,      // "Inconnu"
  IDS_RES_STRING_COUNT
};

std::wstring LoadResString(ResStringId id);
// Used by the localizer; an empty text restores the built-in one.
void SetResString(ResStringId id, const std::wstring& text);

}  // namespace vexa
