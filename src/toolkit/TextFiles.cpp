/*
 * Reads text files in any of four encodings into wide strings, and writes lines back in ANSI or,
 * when ANSI would lose a character, in UTF-8 with a byte-order mark. ReadText detects the encoding
 * and skips its mark, and ReadTextLines splits the result into lines. WriteTextLines joins the
 * lines, tries WideToAnsiExact and hands the bytes to ReplaceFileContents. A memory failure ends
 * in false with the output emptied.
 */
#include "toolkit/TextFiles.h"

#include <windows.h>

#include <new>
#include <string_view>

#include "core/PathLogic.h"
#include "core/TextLines.h"
#include "core/TextTools.h"
#include "win/FileStore.h"

namespace vexa {

namespace {
// Our text files hold a few hundred lines; anything this big is not one.
constexpr std::size_t MaxTextFileBytes = 64u << 20;

std::wstring AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  // The first call measures the result and the second fills a string of that length; a failed
  // measurement yields an empty string.
  const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

}  // namespace

bool WideToAnsiExact(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS turns a character that has no exact ANSI form into the default character
  // and sets usedDefault, instead of substituting a lookalike.
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                      0, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<std::size_t>(n));
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, &usedDefault);
  // The decoded text is compared as well, so any character that does not come back the same makes
  // the result false.
  return !usedDefault && AnsiToWide(out) == text;
}

bool ReadText(const std::wstring& path, std::wstring& text) {
  text.clear();
  try {
    std::vector<std::uint8_t> data;
    // The read is given MaxTextFileBytes as its limit.
    if (!ReadWholeFile(path, data, MaxTextFileBytes)) return false;
    const std::string_view body(reinterpret_cast<const char*>(data.data()), data.size());
    std::size_t bom = 0;
    // bom receives the length of the detected byte-order mark, which each Unicode branch skips.
    switch (DetectTextEncoding(body, bom)) {
      case TextEncoding::Utf8: text = FromUtf8(std::string(body.substr(bom))); break;
      case TextEncoding::Utf16LE: text = DecodeUtf16(body.substr(bom), false); break;
      case TextEncoding::Utf16BE: text = DecodeUtf16(body.substr(bom), true); break;
      case TextEncoding::Ansi: text = AnsiToWide(body); break;
    }
    return true;
  } catch (const std::bad_alloc&) {
    text.clear();
    return false;
  }
}

bool ReadTextLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.clear();
  std::wstring text;
  if (!ReadText(path, text)) return false;
  try {
    lines = SplitTextLines(text);
    return true;
  } catch (const std::bad_alloc&) {
    lines.clear();
    return false;
  }
}

bool WriteTextLines(const std::wstring& path, const std::vector<std::wstring>& lines) {
  try {
    const std::wstring text = JoinTextLines(lines);
    std::string bytes;
    // These three bytes are the UTF-8 byte-order mark that ReadText detects.
    if (!WideToAnsiExact(text, bytes)) bytes = "\xEF\xBB\xBF" + ToUtf8(text);
    return ReplaceFileContents(path, bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vexa
