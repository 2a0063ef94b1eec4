// The settings file as text: reading a key and changing one while every other
// line (comments, unknown sections and keys, blank lines) stays as it was, so
// the whole file can be written beside the old one and put in its place.
// Matching follows the system's profile functions: section and key names
// ignore case and surrounding blanks, values lose surrounding blanks and one
// pair of enclosing quotes.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vexa {

std::optional<std::wstring> IniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key);

// The text with key = value in section: the key's first line replaced, or a
// line added at the end of the section's last key, or the section added at
// the end. Lines end with CR LF.
std::wstring SetIniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key,
                         std::wstring_view value);

// Text a settings file can hold: no NUL character (a file cut off by a crash
// or filled with zeros has them) and at least one section line.
bool IniTextUsable(std::wstring_view text);

}  // namespace vexa
