// Photoshop documents (PSD, version 1): the merged picture only.
//
// Reading: 1-bit bitmap, 8 and 16-bit (scaled to 8) greyscale, duotone (as
// its grey data), indexed (with the transparent index when the file names
// one), RGB and CMYK, raw or RLE (PackBits). Transparency follows Photoshop:
// the first extra channel is the picture's alpha only when the layer section
// says so (negative layer count), and the merged colours are then stored
// over white and are taken back off it (unless some colour is darker than
// that white allows: then they were stored as they are). When the file holds
// a single plain layer whose pixels give that merged picture, as is or over
// white (our writer, ImageMagick), those pixels are used, so colours under
// partial or full transparency come back unchanged. Multichannel, Lab, 32-bit and ZIP-compressed merged data
// are refused. The parameters tell BitsPerSample (1, 8 or 16) and
// SamplesPerPixel (1 grey, bitmap or indexed, 3 colour, 4 with alpha).
//
// Writing: 8-bit RGB with RLE merged data and an empty layer section; a
// picture with transparency gets an alpha channel, its merged colours over
// white, and one full-size layer holding the exact pixels, as Photoshop,
// GIMP and ImageMagick expect. At most 30000 pixels a side.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

bool IsPsd(ByteView data);
Image ReadPsd(ByteView data, FileParams* params = nullptr);
FileParams ReadPsdParams(ByteView data);
Bytes WritePsd(const Image& image, const FileParams& params = FileParams{});

}  // namespace vexa::img
