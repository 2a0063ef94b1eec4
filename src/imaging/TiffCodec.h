// TIFF, our own reader and writer (no libtiff).
//
// Reading: both byte orders; strips and tiles; compression none, PackBits,
// LZW (with horizontal predictor) and Deflate (8 and 32946, through zlib);
// WhiteIsZero/BlackIsZero 1/2/4/8/16 bits (with an optional alpha sample),
// RGB 8/16 bits per sample with an optional extra sample read as alpha
// (associated alpha is turned into straight alpha), palette 1/2/4/8 bits;
// PlanarConfiguration 1 and 2. 16-bit samples are scaled to 8 bits like
// ImageMagick does. CCITT, JPEG, CMYK, YCbCr, Lab, floating-point samples and
// BigTIFF are refused with an ImageError that names them. Every offset and
// size is checked against the file; absurd sizes are refused before anything
// is allocated; an IFD chain that loops or has more than kTiffMaxPages pages
// is refused.
//
// Writing: little-endian, one strip every ~64 KiB, 96 dpi.
//   - a picture with transparency: RGBA 8-bit, ExtraSamples = 2 (unassociated
//     alpha), whatever the parameters ask (as the PNG writer does);
//   - SamplesPerPixel 1, BitsPerSample 8 and a grey picture: BlackIsZero 8-bit;
//   - SamplesPerPixel 1, BitsPerSample 1, 4 or 8 otherwise: palette
//     (QuantizeImage), or BlackIsZero 1-bit when 1 bit gives black and white;
//   - everything else: RGB 8-bit.
//   Compression is Deflate (8), with the horizontal predictor for RGB, RGBA
//   and grey: on screen pictures it gave clearly smaller files than LZW at
//   about the same speed (measurements in TiffCodec.cpp).
#pragma once
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

inline constexpr int kTiffMaxPages = 65535;

bool IsTiff(ByteView data);

// Size and depth of the first page (FileType ftTIFF, BitsPerSample and
// SamplesPerPixel as stored); ImageCount is the number of pages, counted by
// walking the IFD chain without decoding anything.
FileParams ReadTiffParams(ByteView data);

// Decodes page `page` (0-based). params, when given, receives that page's
// size and depth, FrameIndex = page and ImageCount = number of pages.
Image ReadTiff(ByteView data, FileParams* params = nullptr, int page = 0);

// Every page, in file order; params as for page 0. Refused when the pages
// together would take more than Image::kMaxBytes.
std::vector<Image> ReadTiffPages(ByteView data, FileParams* params = nullptr);

// One page; see the top of this file for what is written.
Bytes WriteTiff(const Image& image, const FileParams& params);

// Several pages, each written as WriteTiff would, marked as pages
// (NewSubfileType 2, PageNumber n of N).
Bytes WriteTiffPages(const std::vector<Image>& images, const FileParams& params);

// A TIFF whose first page is `image` (written by our writer) and whose other
// pages are those of `file` from its second page on: every tag kept, their
// strips, tiles, out-of-line values and sub-IFDs (SubIFDs, Exif, GPS,
// Interoperability) copied and their offsets rewritten. The result keeps the
// byte order of `file`. The old first page is dropped, so repeated saves do
// not grow the file. Refused when `file` is not a readable TIFF.
Bytes ReplaceTiffPage0(ByteView file, const Image& image, const FileParams& params);

}  // namespace vexa::img
