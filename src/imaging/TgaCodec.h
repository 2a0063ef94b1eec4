// Truevision TGA.
//
// Reading: types 1, 2, 3 and their RLE forms 9, 10, 11 (colour-mapped, true
// colour, grey), 8, 15, 16, 24 and 32 bits per pixel (16-bit grey is grey
// and alpha), colour maps of 15, 16, 24 or 32 bits, any of the four
// origins. Alpha is used when the descriptor's attribute bits say the pixels
// (or the colour map's entries) carry it: the top bit of 16-bit pixels, the
// fourth byte of 32-bit ones. A TGA 2.0 extension area, when there is one,
// decides instead (attributes type 3 straight alpha, 4 premultiplied, others
// none). Alpha that is zero everywhere is taken for unused: the picture is
// opaque. 5-bit channels are widened as v * 255 / 31 rounded down, as
// ImageMagick does. RLE packets may cross rows.
//
// Writing: RLE (type 10), packets within rows, 24 bits, or 32 bits with 8
// attribute bits when the picture has transparency or SamplesPerPixel is 4;
// a TGA 2.0 extension area (attributes type 3, or 0 without alpha) and
// footer follow.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

// TGA has no signature: a TGA 2.0 footer, or a header whose fields all make
// sense (a known type, depth and colour map, a size, no interleaving).
bool IsTga(ByteView data);
// Params receive FileType ftTGA, the size, BitsPerSample 8 and
// SamplesPerPixel 1 (grey or colour-mapped), 3, or 4 when alpha is used.
Image ReadTga(ByteView data, FileParams* params = nullptr);
// From the headers only: SamplesPerPixel 4 whenever they say alpha (ReadTga
// says 3 or 1 for a file whose alpha turns out zero everywhere).
FileParams ReadTgaParams(ByteView data);

enum class TgaOrigin { BottomLeft, TopLeft };
// Bottom-left rows are what every reader knows; top-left is TGA's other
// common origin.
Bytes WriteTga(const Image& image, const FileParams& params = FileParams{}, TgaOrigin origin = TgaOrigin::BottomLeft);

}  // namespace vexa::img
