// PNG through libpng. Reading gives 8-bit BGRA whatever the file's depth;
// writing honours the file parameters: SamplesPerPixel 1 with BitsPerSample
// 1, 4 or 8 writes a palette (or grey when the picture is grey), 3 writes
// RGB, and a picture with transparency is written with alpha whatever asked.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

bool IsPng(ByteView data);
Image ReadPng(ByteView data, FileParams* params = nullptr);
// Reads only the header: size, depth, colour type.
FileParams ReadPngParams(ByteView data);
Bytes WritePng(const Image& image, const FileParams& params = FileParams{});
// Image data up to this many bytes once filtered is compressed in one piece,
// larger data in bands (bounded memory); the previous limit comes back.
// For tests of both ways.
std::size_t SetPngWholeDeflateLimit(std::size_t bytes);

}  // namespace vexa::img
