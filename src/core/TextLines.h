// Text files as lists of lines: which encoding a file announces with its
// byte-order mark, and the splitting and joining of lines. The code page
// conversions themselves belong to the platform (toolkit/TextFiles).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding announced by a byte-order mark at the start of `bytes`, and
// the mark's length; Ansi and 0 when there is none.
TextEncoding DetectTextEncoding(std::string_view bytes, std::size_t& bomSize);

// UTF-16 code units as they are (unpaired surrogates kept); an odd last byte
// is dropped.
std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian);

// Cuts at CR LF, LF or CR. A line end at the very end adds no empty line, so
// an empty text has no line and "\r\n" has one empty line.
std::vector<std::wstring> SplitTextLines(std::wstring_view text);

// Every line followed by CR LF.
std::wstring JoinTextLines(const std::vector<std::wstring>& lines);

}  // namespace vexa
