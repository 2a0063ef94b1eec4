// Colours are Windows colour values: red in the low byte, then green, then blue.
#pragma once
#include <cstdint>

namespace vexa {

using ColorRef = std::uint32_t;

constexpr ColorRef MakeColor(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return c & 0xFF; }
constexpr int GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr int BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

// The colour num/den of the way from `from` to `to`, channel by channel,
// rounded to nearest with ties to even. den 0 gives `to`, num 0 gives `from`.
ColorRef BlendColor(ColorRef from, ColorRef to, int num, int den);

}  // namespace vexa
