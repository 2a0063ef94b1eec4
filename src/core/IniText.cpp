/*
 * Reads and edits settings text line by line without building a tree. LinesOf splits the text into
 * spans, SectionName and KeyOf classify each span, and the public functions walk the spans once
 * while tracking whether the current section matches. An edit copies the untouched text around the
 * single line it replaces or inserts.
 */
#include "core/IniText.h"

#include <vector>

#include "core/TextTools.h"

namespace vexa {

namespace {

// Only spaces and tabs count as blanks here.
std::wstring_view Trimmed(std::wstring_view s) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  return SameTextI(std::wstring(Trimmed(a)), std::wstring(Trimmed(b)));
}

struct Line {
  std::size_t begin, end;  // the line without its end
  std::size_t next;        // where the next line starts
};

std::vector<Line> LinesOf(std::wstring_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // CR, LF and CR LF each end one line, while LF CR ends two. A last line without an end still
    // counts, and empty text has no lines.
    std::size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring_view::npos) end = text.size();
    std::size_t next = end;
    if (next < text.size() && text[next] == L'\r') ++next;
    if (next < text.size() && text[next] == L'\n') ++next;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

// The section a line opens, when it is a section line.
bool SectionName(std::wstring_view line, std::wstring_view& name) {
  line = Trimmed(line);
  if (line.empty() || line.front() != L'[') return false;
  const std::size_t close = line.find(L']');
  // A header without "]" takes the rest of the line as its name; text after "]" is ignored.
  name = Trimmed(line.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
  return true;
}

// The key of a "key=value" line, and its value.
bool KeyOf(std::wstring_view line, std::wstring_view& key, std::wstring_view& value) {
  const std::size_t eq = line.find(L'=');
  if (eq == std::wstring_view::npos) return false;
  key = Trimmed(line.substr(0, eq));
  value = Trimmed(line.substr(eq + 1));
  return true;
}

}  // namespace

std::optional<std::wstring> IniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key) {
  bool inSection = false;
  for (const Line& l : LinesOf(text)) {
    const std::wstring_view line = text.substr(l.begin, l.end - l.begin);
    std::wstring_view name, k, v;
    if (SectionName(line, name)) {
      // Every section with this name is searched in turn, and the first matching key in file order
      // wins.
      inSection = SameName(name, section);
    } else if (inSection && KeyOf(line, k, v) && SameName(k, key)) {
      // Quotes are removed only as a matching pair, so a value such as 'a" keeps both.
      if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return std::wstring(v);
    }
  }
  return std::nullopt;
}

std::wstring SetIniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key,
                         std::wstring_view value) {
  const std::wstring entry = std::wstring(key) + L"=" + std::wstring(value);
  bool inSection = false;
  std::size_t insertAt = std::wstring_view::npos;  // after the last key line of the section
  for (const Line& l : LinesOf(text)) {
    const std::wstring_view line = text.substr(l.begin, l.end - l.begin);
    std::wstring_view name, k, v;
    if (SectionName(line, name)) {
      // A second section of the same name goes on where the first left off.
      inSection = SameName(name, section);
      // The line after the first matching header is where a key goes when the section has none;
      // each later key line moves that spot, even into a later section of the same name.
      if (inSection && insertAt == std::wstring_view::npos) insertAt = l.next;
    } else if (inSection && KeyOf(line, k, v)) {
      // The replacement keeps the old line's end but not its leading blanks or the key's original
      // spelling.
      if (SameName(k, key))
        return std::wstring(text.substr(0, l.begin)) + entry + std::wstring(text.substr(l.end));
      insertAt = l.next;
    }
  }
  std::wstring out(text);
  if (insertAt != std::wstring_view::npos) {
    // The section's last line may be the file's last one, without an end.
    std::wstring add = entry + L"\r\n";
    // Example: with "[A]\r\nx=1" and y=2, insertAt is the end of the text, right after "1", so CR
    // LF goes first and the result is "[A]\r\nx=1\r\ny=2\r\n".
    if (insertAt == out.size() && !out.empty() && out.back() != L'\n' && out.back() != L'\r') add = L"\r\n" + add;
    out.insert(insertAt, add);
    return out;
  }
  if (!out.empty() && out.back() != L'\n' && out.back() != L'\r') out += L"\r\n";
  out += L"[" + std::wstring(section) + L"]\r\n" + entry + L"\r\n";
  return out;
}

bool IniTextUsable(std::wstring_view text) {
  // Checked before the line scan, so text with a zero is refused even when a section line comes
  // before it.
  if (text.find(L'\0') != std::wstring_view::npos) return false;
  for (const Line& l : LinesOf(text)) {
    std::wstring_view name;
    if (SectionName(text.substr(l.begin, l.end - l.begin), name)) return true;
  }
  return false;
}

}  // namespace vexa
