// PCX (ZSoft Paintbrush, RLE) and DCX, its multi-page container.
//
// Reading: 1, 2 and 4-bit indexed pictures (one packed plane, or 1-bit planes
// up to 4, the EGA form) with the 16-colour header palette, 8-bit pictures
// with the 256-colour palette at the end of the file, 24-bit RGB (3 planes)
// and 32-bit RGBA (4 planes). The parameters tell BitsPerSample (bits of a
// palette index, or 8) and SamplesPerPixel (1 indexed, 3 RGB, 4 RGBA).
//
// Writing (version 5, RLE, every plane line padded to an even byte count):
//   BitsPerSample 1                          1-bit black and white, dithered
//   SamplesPerPixel 1, BitsPerSample 2..4    16 colours, 4 planes of 1 bit
//   SamplesPerPixel 1, BitsPerSample 5..8    256 colours, palette at the end
//   anything else                            24-bit RGB, or 32-bit RGBA when
//                                            the picture has transparency
// The indexed forms have no transparency: the picture is put on white first.
#pragma once
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

bool IsPcx(ByteView data);
Image ReadPcx(ByteView data, FileParams* params = nullptr);
FileParams ReadPcxParams(ByteView data);
Bytes WritePcx(const Image& image, const FileParams& params = FileParams{});

// DCX: the magic number 987654321, then up to 1023 page offsets ended by 0,
// each page a whole PCX file. The parameters carry ImageCount (pages) and
// FrameIndex besides the page's own PCX parameters.
bool IsDcx(ByteView data);
// Every page, in file order.
std::vector<Image> ReadDcxFrames(ByteView data, FileParams* params = nullptr);
// Page `frame` (0-based).
Image ReadDcx(ByteView data, FileParams* params = nullptr, int frame = 0);
// The page count and the first page's header.
FileParams ReadDcxParams(ByteView data);
// Each page written as WritePcx does with the same parameters; 1 to 1023 pages.
Bytes WriteDcxFrames(const std::vector<Image>& frames, const FileParams& params = FileParams{});
Bytes WriteDcx(const Image& image, const FileParams& params = FileParams{});

}  // namespace vexa::img
