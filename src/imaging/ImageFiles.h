// One door to every format: recognises file contents and hands them to the
// right reader, and writes a picture in a given file type.
#pragma once
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

// The format of file contents by their signature; `hint` (usually the type of
// the file's extension) decides for formats without one (Targa) and is
// returned when nothing matches.
TImageFileType DetectFileType(ByteView data, TImageFileType hint = ftUnknown);

// Reads frame `frame` (pages, icon entries, GIF frames; 0 for single-picture formats).
Image ReadImageData(ByteView data, FileParams* params = nullptr, int frame = 0, TImageFileType hint = ftUnknown);
std::vector<Image> ReadImageFrames(ByteView data, FileParams* params = nullptr, TImageFileType hint = ftUnknown);
// Header facts only, ImageCount included; throws ImageError for unknown formats.
FileParams ReadImageParams(ByteView data, TImageFileType hint = ftUnknown);

// Writes `image` as `type` (ftPS and ftPDF included: PDF on a page of the
// picture's size unless params set one). Throws ImageError for a type
// without a writer.
Bytes WriteImageData(const Image& image, const FileParams& params, TImageFileType type);
// Several frames as one file: GIF, TIFF, ICO and DCX.
bool HasMultiFrameWriter(TImageFileType type);
Bytes WriteImageFrames(const std::vector<Image>& frames, const FileParams& params, TImageFileType type);
// A GIF or TIFF file with its frame 0 replaced by `image`, the other frames kept.
Bytes ReplaceFrame0(ByteView file, const Image& image, const FileParams& params, TImageFileType type);

}  // namespace vexa::img

namespace vexa::img {
// Frames declared in an AVI file's main header; 0 when it is not an AVI file.
int AviFrameCount(ByteView data);
}  // namespace vexa::img
