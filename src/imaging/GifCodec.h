// GIF, single and multi-frame. Reading gives each frame composed as a viewer
// shows it, at the logical screen size: earlier frames' disposal (none, keep,
// clear to transparent, restore previous) and transparency applied; pixels no
// frame has covered are transparent. Writing is GIF89a with a palette from
// QuantizeImage (BitsPerSample 1, 4 or 8 asks for at most 2, 16 or 256
// colours; 8 by default) and a transparent entry for pixels whose alpha is
// below 128.
#pragma once
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

bool IsGif(ByteView data);

// Logical screen size, frame count (ImageCount), palette depth (BitsPerSample
// 1, 4 or 8, SamplesPerPixel 1) without decoding pixels. At most kGifMaxFrames
// frames are counted; a damaged tail after complete frames ends the count.
FileParams ReadGifParams(ByteView data);
constexpr int kGifMaxFrames = 10000;

// The composed frame `frame` (0-based); ImageError when there is no such frame.
Image ReadGif(ByteView data, FileParams* params = nullptr, int frame = 0);
// Every composed frame. Refused (ImageError) when they would need more than
// Image::kMaxBytes together.
std::vector<Image> ReadGifFrames(ByteView data, FileParams* params = nullptr);

Bytes WriteGif(const Image& image, const FileParams& params = FileParams{});
// An animation looping forever: each frame covers the logical screen (the
// largest frame size) from its top-left corner and shows for delayCs
// hundredths of a second. The first frame's palette is global, later frames
// with a different palette carry their own.
Bytes WriteGifFrames(const std::vector<Image>& frames, const FileParams& params = FileParams{}, int delayCs = 10);

// `file` with its frame 0 replaced by `image` (drawn at the top-left corner,
// keeping the old frame's delay and disposal); every other frame, with its
// extensions, is copied byte for byte. The logical screen grows to hold the
// image when needed.
Bytes ReplaceGifFrame0(ByteView file, const Image& image, const FileParams& params = FileParams{});

}  // namespace vexa::img
