#include "core/SkinText.h"

#include <algorithm>
#include <cctype>

#include "core/TextTools.h"

namespace vexa {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ColorRef> ParseSkinColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    const int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    channel[i] = hi * 16 + lo;
  }
  return MakeColor(channel[0], channel[1], channel[2]);
}

std::optional<Skin> ParseSkin(std::string_view utf8) {
  if (utf8.size() > kMaxSkinFileBytes) return std::nullopt;
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  // Invalid sequences come back as U+FFFD, so the round trip differs.
  const std::string bytes(utf8);
  if (utf8.find('\0') != std::string_view::npos || ToUtf8(FromUtf8(bytes)) != bytes) return std::nullopt;

  Skin skin;
  bool hasName = false, hasWindow = false, hasText = false;
  std::size_t pos = 0;
  while (pos <= utf8.size()) {
    std::size_t end = utf8.find('\n', pos);
    if (end == std::string_view::npos) end = utf8.size();
    const std::string_view line = TrimBlanks(utf8.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string key = Lower(TrimBlanks(line.substr(0, eq)));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (key == "name") {
      if (hasName) return std::nullopt;
      hasName = true;
      skin.Name = FromUtf8(std::string(value));
    } else if (key == "windowcolor" || key == "textcolor") {
      bool& seen = key == "windowcolor" ? hasWindow : hasText;
      if (seen) return std::nullopt;
      seen = true;
      const std::optional<ColorRef> color = ParseSkinColor(value);
      if (!color) return std::nullopt;
      (key == "windowcolor" ? skin.WindowColor : skin.TextColor) = *color;
    } else {
      return std::nullopt;
    }
  }
  if (!hasWindow) return std::nullopt;
  return skin;
}

}  // namespace vexa
