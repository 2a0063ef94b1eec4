// JPEG through libjpeg-turbo (IJG API).
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

bool IsJpeg(ByteView data);
// Reads the picture; with maxSide > 0 the decoder scales down by 1/2, 1/4 or
// 1/8 while the result stays at least maxSide on its longer side (thumbnails).
Image ReadJpeg(ByteView data, FileParams* params = nullptr, int maxSide = 0);
FileParams ReadJpegParams(ByteView data);
// Quality from params.JpegQuality (clamped to 1..100), 4:2:0 sampling below
// 90 and 4:4:4 from 90 up; alpha is dropped (composited on white).
Bytes WriteJpeg(const Image& image, const FileParams& params);
// The quality a file was written with, estimated from its quantisation
// tables (the IJG scaling of the standard tables); 0 when it has none.
int EstimateJpegQuality(ByteView data);

}  // namespace vexa::img
