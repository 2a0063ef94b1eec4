// Whole files in and out. A file is written beside its place first and only
// then put there in one step, so a crash at any instant leaves the old file
// or the new one, never a part of one. What a crashed run leaves beside the
// files (core/PathLogic's work-file names) is cleared at the next start.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/PathLogic.h"

namespace vexa {

// The whole file, or false when it cannot be read or exceeds maxBytes;
// `written`, when given, gets its last write time as of the bytes read.
bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& out, std::size_t maxBytes = 512u << 20,
                   FILETIME* written = nullptr);

// A name beside `path` that no one else uses, bearing this process's number.
std::wstring WorkFilePath(const std::wstring& path, WorkFileKind kind);
// A new file (never an existing one) holding `data`, written in one call and
// flushed to the disk; false, with nothing left behind, when that fails.
bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size);
// Writes a new file beside `path` and puts it in place of the old one;
// false leaves a file already there as it was (a read-only one always).
bool ReplaceFileContents(const std::wstring& path, const void* data, std::size_t size);

enum class ReplaceOutcome { Replaced, NotWritten, Declined, NotPlaced };
// The one write-then-replace: the new file is written whole beside `path`;
// then `beforeReplace`, when given, may still decline (false) before it takes
// the old one's place. Whatever fails, the new file does not stay behind.
ReplaceOutcome WriteThenReplace(const std::wstring& path, const void* data, std::size_t size,
                                const std::function<bool()>& beforeReplace = {});

bool ProcessIsRunning(unsigned long processId);
// Work files in `folder` whose maker is gone: a temporary file is removed; a
// kept previous version is put back under its name when that name is free
// (its deletion never ended) and removed otherwise. The temporary text files
// of earlier versions ("vxtXXXX.tmp", without a process number) go when no
// one has them open. How many were cleared.
int ClearWorkLeftovers(const std::wstring& folder);

}  // namespace vexa
