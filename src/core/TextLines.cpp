#include "core/TextLines.h"

namespace vexa {

TextEncoding DetectTextEncoding(std::string_view bytes, std::size_t& bomSize) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    bomSize = 3;
    return TextEncoding::Utf8;
  }
  if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
    bomSize = 2;
    return TextEncoding::Utf16LE;
  }
  if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
    bomSize = 2;
    return TextEncoding::Utf16BE;
  }
  bomSize = 0;
  return TextEncoding::Ansi;
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    const unsigned hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    out += static_cast<wchar_t>(lo | (hi << 8));
  }
  return out;
}

std::vector<std::wstring> SplitTextLines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c != L'\r' && c != L'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::wstring JoinTextLines(const std::vector<std::wstring>& lines) {
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 2;
  std::wstring out;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += L"\r\n";
  }
  return out;
}

}  // namespace vexa
