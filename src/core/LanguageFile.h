// The language files of the run-time localizer: UTF-8 text a person can edit
// and diff, one text per line as KEY=TEXT.
//
//   ; a comment (also #)
//   Frm_MainCap.Caption=Vexa Capture
//   Frm_MainCap.Nbt_Mini.Caption=Minimize
//   Frm_MainCap.Nbt_Mini.Hint=Minimize the capture program ( ESC )
//   Frm_MainCap.Chp_Casse.Items[1]=All upper case
//   @11=Image size
//
// Keys name a window, a control and a property (Caption, Hint, Items[i],
// Columns[i], or a command's name and property), or "@" and the number of a
// message text. In a text, \n is a new line, \t a tab and \\ a backslash;
// spaces at either end are kept. A malformed line (no key, no "=", a key
// given twice, a bad escape) is skipped alone: it is never half used.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

struct LanguageFile {
  std::map<std::wstring, std::wstring> Texts;
  std::vector<int> SkippedLines;  // 1-based numbers of the malformed lines
};

LanguageFile ParseLanguageFile(std::string_view utf8);
// The file for `texts`, keys in order, after the comment lines given.
std::string WriteLanguageFile(const std::map<std::wstring, std::wstring>& texts,
                              const std::vector<std::wstring>& comments = {});

// The keys of the texts of windows and of message texts.
std::wstring TextKey(const std::wstring& window, const std::wstring& control, const std::wstring& property);
std::wstring ItemKey(const std::wstring& window, const std::wstring& control, const std::wstring& list, int index);
std::wstring MessageKey(int number);

}  // namespace vexa
