// The portable bitmap family (the program's "PXM" format): PBM, PGM, PPM in
// their ASCII (P1, P2, P3) and binary (P4, P5, P6) forms, and PAM (P7).
//
// Reading: comments anywhere a header allows them (and between ASCII
// samples), maxval 1 to 65535 scaled to 8 bits, the first picture of a file
// with several. PAM tuple types BLACKANDWHITE, GRAYSCALE, RGB and their
// _ALPHA forms (or none, then the depth decides: 1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA). The parameters tell BitsPerSample (1 for bitmaps, 16 when
// maxval is above 255, else 8) and SamplesPerPixel (1 bitmap or grey, 3
// colour, 4 any picture with alpha).
//
// Writing picks the smallest member that keeps the picture: P4 when it is
// only black and white, P5 when grey, P6 otherwise (maxval 255). Alpha is
// dropped, the picture put on white. BitsPerSample 1 forces P4, dithered to
// black and white (error diffusion keeps grey areas and gradients readable,
// where a threshold would wipe them out).
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

bool IsPnm(ByteView data);
Image ReadPnm(ByteView data, FileParams* params = nullptr);
FileParams ReadPnmParams(ByteView data);
Bytes WritePnm(const Image& image, const FileParams& params = FileParams{});

}  // namespace vexa::img
