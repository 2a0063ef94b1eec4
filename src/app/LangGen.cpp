// Writes the native language file from the program's own tables, at build
// time, so that it always lists every text a translation may replace.
#include <cstdio>
#include <string>

#include "app/LanguageTexts.h"
#include "core/LanguageFile.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: vexa_langgen FILE\n", stderr);
    return 2;
  }
  const std::string text = vexa::WriteLanguageFile(
      vexa::NativeLanguageTexts(),
      {L"Vexa Capture: the built-in (native) texts, written by the build; do not edit.",
       L"A translation is a copy of this file named VexaCap.<code>.lng with the texts translated."});
  FILE* f = _wfopen(argv[1], L"wb");
  if (!f) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}
