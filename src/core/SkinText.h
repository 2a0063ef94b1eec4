// Skin files: the colours the main window derives its look from.
//
// A skin file is UTF-8 text (a byte-order mark is allowed), one entry per
// line as Key=Value; blank lines and lines starting with '#' or ';' are
// comments; keys ignore case and blanks around keys and values are dropped.
//
//   Name=Glacier            optional: the skin's name as shown to people
//   WindowColor=#DDEEFF     required: the window colour every tint comes from
//   TextColor=#000000       optional: text of the command bar, its menus and
//                           the thumbnail captions (default black)
//
// Colours are '#' and six hexadecimal digits, red, green, blue. A file with
// an unknown or repeated key, a line without '=', a bad colour, invalid UTF-8
// or no WindowColor is rejected as a whole: a skin is used entirely or not at
// all.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/ColorTools.h"

namespace vexa {

struct Skin {
  std::wstring Name;
  ColorRef WindowColor = 0;
  ColorRef TextColor = 0;
};

// Larger files are not skins.
constexpr std::size_t kMaxSkinFileBytes = 64 * 1024;

std::optional<Skin> ParseSkin(std::string_view utf8);

// "#RRGGBB" as a colour value; nullopt for anything else.
std::optional<ColorRef> ParseSkinColor(std::string_view text);

}  // namespace vexa
