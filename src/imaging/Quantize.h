// Reducing a picture to a palette, for the formats that store indexed colour
// (GIF, BMP 1/4/8 bits, PNG and TIFF palettes, PCX).
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

struct IndexedImage {
  int Width = 0, Height = 0;
  std::vector<std::uint32_t> Palette;  // 0xAARRGGBB, at most 256 entries
  std::vector<std::uint8_t> Indices;   // Width * Height, rows top to bottom
  int TransparentIndex = -1;           // palette entry used for transparent pixels, or -1
};

// A palette of at most maxColors (2..256) entries for `image`, with good
// quality for screen pictures: a picture with few enough colours keeps them
// exactly; otherwise a median-cut or similar palette with error diffusion.
// With keepTransparency, pixels whose alpha is below 128 map to one reserved
// entry (TransparentIndex, palette value 0) and count against maxColors;
// otherwise alpha is ignored and the palette is opaque. The same picture
// always gives the same result.
IndexedImage QuantizeImage(const Image& image, int maxColors, bool keepTransparency);

// Maps to a given palette (nearest colour, with error diffusion when dither).
// The first entry whose alpha is below 128, if any, becomes TransparentIndex
// and takes the pixels whose alpha is below 128; the others ignore alpha.
IndexedImage MapToPalette(const Image& image, const std::vector<std::uint32_t>& palette, bool dither);

}  // namespace vexa::img
