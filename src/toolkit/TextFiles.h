// Text files as lists of lines, for the history, folder history and table
// files of the data folder.
#pragma once
#include <string>
#include <vector>

namespace vexa {

// UTF-16 (either order) or UTF-8 with a byte-order mark, otherwise the ANSI
// code page; lines end with CR LF, LF or CR. False (lines emptied) when the
// file cannot be read.
bool ReadText(const std::wstring& path, std::wstring& text);
bool ReadTextLines(const std::wstring& path, std::vector<std::wstring>& lines);

// ANSI when every character survives the round trip through the ANSI code
// page, so older readers keep working; otherwise UTF-8 with a byte-order
// mark, so no path is lost. Lines end with CR LF. The file is written beside
// its place first and then put there; false when that fails, leaving a file
// already there as it was.
bool WriteTextLines(const std::wstring& path, const std::vector<std::wstring>& lines);

// The text in the ANSI code page, or false when a character would not come
// back the same.
bool WideToAnsiExact(const std::wstring& text, std::string& out);

}  // namespace vexa
