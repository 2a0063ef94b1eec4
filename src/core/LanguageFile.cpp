/*
 * Reads and writes the KEY=TEXT language files. ParseLanguageFile removes a leading three-byte
 * prefix and splits the input on "\n", dropping a trailing "\r" from each line. It converts each
 * line to wide text and skips blank lines and lines starting with ";" or "#". Every other line
 * must have a valid key and a valid escaped text, or its number is recorded instead.
 * WriteLanguageFile emits comment lines, then each key with its text escaped. The key helpers
 * build the dotted and "@" keys those files use.
 */
#include "core/LanguageFile.h"

#include <algorithm>
#include <optional>

#include "core/TextTools.h"

namespace vexa {

namespace {

// A key is printable ASCII without spaces or "=": what the program writes.
bool IsKey(std::wstring_view key) {
  if (key.empty()) return false;
  for (wchar_t c : key)
    if (c <= L' ' || c > L'~' || c == L'=') return false;
  return true;
}

// Returns nullopt for a backslash at the end or before any letter other than n, t or backslash, so
// the caller skips the whole line.
std::optional<std::wstring> Unescape(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\\') {
      out += text[i];
      continue;
    }
    // The index moves onto the escaped letter, so the loop's own increment then steps past it.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case L'n': out += L'\n'; break;
      case L't': out += L'\t'; break;
      case L'\\': out += L'\\'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

// Carriage returns are dropped rather than escaped, so a text holding one does not read back
// exactly as given.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'\n': out += L"\\n"; break;
      case L'\t': out += L"\\t"; break;
      case L'\\': out += L"\\\\"; break;
      case L'\r': break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

LanguageFile ParseLanguageFile(std::string_view utf8) {
  // Removing the prefix before splitting keeps it out of the first key, which IsKey would
  // otherwise reject.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  LanguageFile file;
  std::map<std::wstring, int> firstLine;
  int number = 0;
  while (!utf8.empty()) {
    const size_t end = utf8.find('\n');
    std::string_view raw = utf8.substr(0, end);
    // With no "\n" left, the rest of the input is the last line.
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::wstring line = FromUtf8(std::string(raw));
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    const size_t eq = line.find(L'=');
    // A line without "=" gets an empty key, which IsKey rejects, so it is counted as skipped.
    const std::wstring key = eq == std::wstring::npos ? std::wstring() : line.substr(0, eq);
    const auto text = eq == std::wstring::npos ? std::nullopt : Unescape(std::wstring_view(line).substr(eq + 1));
    if (!IsKey(key) || !text) {
      file.SkippedLines.push_back(number);
      continue;
    }
    // A key given twice is a slip of the pen: neither line is trusted.
    if (auto seen = firstLine.find(key); seen != firstLine.end()) {
      if (seen->second > 0) {
        file.SkippedLines.push_back(seen->second);
        file.Texts.erase(key);
        seen->second = 0;
      }
      file.SkippedLines.push_back(number);
      continue;
    }
    firstLine[key] = number;
    file.Texts[key] = *text;
  }
  std::sort(file.SkippedLines.begin(), file.SkippedLines.end());
  return file;
}

std::string WriteLanguageFile(const std::map<std::wstring, std::wstring>& texts,
                              const std::vector<std::wstring>& comments) {
  std::string out;
  // Escaping keeps a comment holding a newline on one line.
  for (const std::wstring& c : comments) out += "; " + ToUtf8(Escape(c)) + "\n";
  for (const auto& [key, text] : texts) out += ToUtf8(key) + "=" + ToUtf8(Escape(text)) + "\n";
  return out;
}

std::wstring TextKey(const std::wstring& window, const std::wstring& control, const std::wstring& property) {
  // An empty control leaves it out: ("Frm", "", "Caption") gives "Frm.Caption".
  return control.empty() ? window + L"." + property : window + L"." + control + L"." + property;
}

std::wstring ItemKey(const std::wstring& window, const std::wstring& control, const std::wstring& list, int index) {
  // ("Frm", "Chp", "Items", 1) gives "Frm.Chp.Items[1]".
  return TextKey(window, control, list + L"[" + std::to_wstring(index) + L"]");
}

// Message 11 gets the key "@11".
std::wstring MessageKey(int number) { return L"@" + std::to_wstring(number); }

}  // namespace vexa
