// The files a capture leaves: its picture under the next free numbered name,
// the index that numbers it, the history of captures, and the kind its
// journal row names. Kept apart from the main window so the sequence can be
// run and checked on its own.
#pragma once
#include <string>
#include <vector>

#include "core/CaptureJournal.h"
#include "win/ScreenCapture.h"

namespace vexa {

// The capture formats, in the order of the format setting.
inline constexpr const wchar_t* kCaptureFormats[] = {L"Jpg", L"Bmp", L"Png", L"Gif"};

// Writes a capture as the next numbered picture of `folder`: the prefix and
// the last index come from the settings file, which holds the truth; the name
// is the first one after that index that no file or folder takes, in format
// `format` (an index into kCaptureFormats; the first for a bad value; PNG for
// a capture that is not rectangular); the new index is written once the file
// is. Returns the path written; throws FileWriteError or img::ImageError, the
// index left as it was, when the picture cannot be written.
std::wstring WriteNextCapture(win::Capture& capture, const std::wstring& folder, int format);

// The journal's kind of a capture mode.
JournalKind JournalKindOf(win::CaptureMode mode);

// Writes the history (newest first) to its file, or removes the file when
// the history is empty; false when that failed.
bool WriteHistory(const std::vector<std::wstring>& history, const std::wstring& file);

}  // namespace vexa
