// Windows icons (ICO; cursors, CUR, are read the same way).
//
// Reading: every entry of the directory, as a device-independent bitmap
// (1, 4, 8, 16, 24 or 32 bits with its AND mask, see ReadIconBitmap) or as
// PNG. The entry's own header gives its size; the directory's size bytes are
// not trusted. Entries larger than 1024 on a side are refused. ImageCount is
// the number of entries.
//
// Writing: every entry is a 32-bit BGRA bitmap with its AND mask (set where
// alpha is below 128). A picture larger than 256 on a side is scaled down to
// fit 256 x 256 keeping its proportions, by an area-averaging filter that
// weighs colours by their alpha. Entries of 256 pixels have 0 as their
// directory's size byte.
#pragma once
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

// Reserved 0, type 1 (icon) or 2 (cursor), at least one directory entry
// whose fields are plausible.
bool IsIco(ByteView data);
// Entry `frame` (0 first); kIcoBestFrame picks the largest, then deepest.
// Params receive FileType ftICO, the entry's size and depth (see
// ReadIconBitmap; a PNG entry as ReadPng fills them), FrameIndex and
// ImageCount.
inline constexpr int kIcoBestFrame = -1;
Image ReadIco(ByteView data, FileParams* params = nullptr, int frame = 0);
// Every entry, in directory order; params as for entry 0.
std::vector<Image> ReadIcoFrames(ByteView data, FileParams* params = nullptr);
// Entry 0's parameters (with ImageCount) without decoding pixels.
FileParams ReadIcoParams(ByteView data);
// One entry. params are not needed: every entry is 32-bit.
Bytes WriteIco(const Image& image, const FileParams& params = FileParams{});
// One entry for each picture, in the order given.
Bytes WriteIcoFrames(const std::vector<Image>& images, const FileParams& params = FileParams{});

// `image` scaled down by area averaging to fit maxSide x maxSide keeping its
// proportions (each side at least 1); unchanged when it fits already.
Image FitIconSize(const Image& image, int maxSide = 256);

}  // namespace vexa::img
