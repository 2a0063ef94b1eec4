// Small previews of picture files, made fast: JPEG is decoded already scaled
// down by the codec, other formats are read whole and reduced by averaging.
#pragma once
#include "imaging/Image.h"

namespace vexa::img {

// The size a w x h picture takes inside maxWidth x maxHeight, proportions
// kept, never larger than the picture itself; the fitted side is exact and
// the other is rounded to nearest (at least 1).
void FitThumbnailSize(int w, int h, int maxWidth, int maxHeight, int& outWidth, int& outHeight);

// An area-averaging reduction (each result pixel is the mean of the source
// area it covers; colours weighted by alpha so that transparent pixels lend
// them nothing). Throws ImageError for an empty source, a side below 1 or a
// side larger than the source's.
Image ReduceByArea(const Image& src, int newWidth, int newHeight);

// The first picture of a file fitted inside maxWidth x maxHeight (see
// FitThumbnailSize), alpha kept. `hint` is the type of the file's extension,
// for formats without a signature. Throws ImageError for a file that cannot
// be read or a box side below 1.
Image MakeThumbnail(ByteView fileData, int maxWidth, int maxHeight, TImageFileType hint = ftUnknown);

}  // namespace vexa::img
