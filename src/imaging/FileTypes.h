// File types by extension, as the toolkit recognises them.
#pragma once
#include <string>

#include "imaging/Image.h"

namespace vexa::img {

// The lower-case, ";"-joined lists that saving consults with a substring test.
extern const std::wstring SupportedExtensions;
extern const std::wstring JpegExtensions;

// The type of a file name (or a bare extension) by its extension.
TImageFileType FileTypeOfName(const std::wstring& fileName);
// The type a save should use for an extension with its dot; false (and
// `type` unchanged) for video and unknown extensions.
bool SaveTypeOfExt(const std::wstring& ext, TImageFileType& type);
// Substring tests of the upper-cased extension in the upper-cased lists, so
// ".J" or ".P" count as found.
bool IsSupportedExt(const std::wstring& ext);
bool IsJpegExt(const std::wstring& ext);

}  // namespace vexa::img
