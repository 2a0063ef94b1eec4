// Text and number helpers shared by the dialogs, the file operations and the
// naming of captures. All text is UTF-16 (std::wstring); case folding is the
// same on every platform so that host tests and the Windows build agree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vexa {

// Case folding for Latin, Greek and Cyrillic letters.
wchar_t LowerChar(wchar_t c);
wchar_t UpperChar(wchar_t c);
std::wstring LowerCase(std::wstring s);
std::wstring UpperCase(std::wstring s);
bool SameTextI(const std::wstring& a, const std::wstring& b);
bool StartsWithI(const std::wstring& text, const std::wstring& prefix);

// Trims characters up to and including the space, like the classic Trim.
std::wstring Trim(const std::wstring& s);
std::wstring TrimLeft(const std::wstring& s);
std::wstring TrimRight(const std::wstring& s);
bool IsBlank(const std::wstring& s);

std::wstring ReplaceAllOf(const std::wstring& text, const std::wstring& find,
                          const std::wstring& replacement, bool caseSensitive);

// Fills "§0", "§1"... with the values in order, then removes placeholders left
// without a value. A "§" not followed by a number stays.
std::wstring FillPlaceholders(const std::wstring& tpl, const std::vector<std::wstring>& values);
// Single value: fills "§0" only when the value is not empty.
std::wstring FillPlaceholders(const std::wstring& tpl, const std::wstring& value);

std::wstring StripChars(const std::wstring& text, const std::wstring& chars);

// Splits at `separator`; separators at the end are dropped unless
// keepEmptyLast, in which case a final empty item is kept. Items are not trimmed.
void SplitToList(const std::wstring& text, wchar_t separator,
                 std::vector<std::wstring>& list, bool keepEmptyLast);
std::wstring JoinList(const std::vector<std::wstring>& list, wchar_t separator);

// Cuts to `width` characters or left-pads with `pad` (a space for L'\0').
std::wstring PadLeftTo(const std::wstring& text, wchar_t pad, int width);
std::wstring RepeatChar(wchar_t c, int count);
std::wstring ZeroPad(long long value, int width);

// Reads whatever number a user typed: "." is the decimal point, stray
// characters are dropped, exponents are not read ("1e3" is 13).
long double LooseStrToFloat(const std::wstring& text);
// Rounded to the nearest integer, ties to even.
std::int64_t LooseStrToInt(const std::wstring& text);

// Strict decimal integer (optional sign, surrounding blanks allowed); false
// when the text is not a number or does not fit.
bool TryParseInt(const std::wstring& text, long long& value);

// UTF-8 <-> UTF-16, for files and tests; invalid sequences become U+FFFD.
std::wstring FromUtf8(const std::string& s);
std::string ToUtf8(const std::wstring& s);

}  // namespace vexa
