// Texts that a language file may replace at run time, by resource number.
// The built-in values are the French originals. Numbers the program's own
// resources give are kept; texts without one take a number from 1 up.
#pragma once
#include <string>

namespace vexa {

enum ResStringId : int {
  IDS_COPY_SUFFIX = 1,           // " - Copie"
  IDS_COPY_SUFFIX_NUMBERED = 2,  // " - Copie (§0)"
  IDS_UNKNOWN_COMPUTER = 3,      // "Inconnu"
};

// The text, or an empty one for an unknown number.
std::wstring LoadResString(int id);
// Used by the localizer; an empty text restores the built-in one.
void SetResString(int id, const std::wstring& text);

}  // namespace vexa
