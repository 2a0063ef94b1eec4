/*
 * Reads and writes whole files and clears what interrupted writes leave behind. A write goes
 * through WorkFilePath, which names a sibling of the target after the target, this process's id
 * and a per-process sequence number. WriteNewFile fills that sibling exclusively and flushes it,
 * and WriteThenReplace renames it over the target, deleting it on any later failure. At start,
 * ClearWorkLeftovers reads the same names back with ParseWorkFileName and asks ProcessIsRunning
 * whether their maker is gone. It then deletes such files, or moves a kept copy back.
 */
#include "win/FileStore.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>

#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "win/Handles.h"

namespace vexa {

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& out, std::size_t maxBytes,
                   FILETIME* written) {
  out.clear();
  win::UniqueFile h(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h) return false;
  LARGE_INTEGER size{};
  // The size is checked before allocating: with the default limit of 512 MiB, a 600 MiB file
  // returns false with out left empty, and a negative size is rejected the same way.
  if (!::GetFileSizeEx(h.get(), &size) || size.QuadPart < 0 || static_cast<ULONGLONG>(size.QuadPart) > maxBytes)
    return false;
  // The time comes from the same open handle and is taken before the bytes are read.
  if (written && !::GetFileTime(h.get(), nullptr, nullptr, written)) return false;
  try {
    // A size within maxBytes can still be too large to allocate; bad_alloc becomes false instead
    // of escaping.
    out.resize(static_cast<std::size_t>(size.QuadPart));
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    // Each call reads at most 1 GiB (1 << 30) so the count fits a DWORD; a 3 GiB file, allowed by
    // a larger maxBytes, takes three calls.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 30));
    // Zero bytes before the expected end means the file shrank after its size was taken; out is
    // cleared so a failure never leaves partial content.
    if (!::ReadFile(h.get(), out.data() + done, want, &got, nullptr) || got == 0) {
      out.clear();
      return false;
    }
    done += got;
  }
  return true;
}

std::wstring WorkFilePath(const std::wstring& path, WorkFileKind kind) {
  // The tick makes the name unique within the process, also for two writes
  // in the same millisecond.
  static std::atomic<unsigned long> sequence{::GetTickCount()};
  return ExtractFilePath(path) +
         MakeWorkFileName(ExtractFileName(path), ::GetCurrentProcessId(), sequence.fetch_add(1), kind);
}

bool WriteNewFile(const std::wstring& path, const void* data, std::size_t size) {
  bool ok = false;
  {
    // CREATE_NEW fails when the name already exists, and share mode 0 keeps anyone else from
    // opening the file while it is written.
    win::UniqueFile h(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    ok = true;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; ok && done < size;) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      // A short write counts as failure, and the loop then ends because ok is false.
      ok = ::WriteFile(h.get(), bytes + done, want, &put, nullptr) && put == want;
      done += put;
    }
    // The flush runs only after every write succeeded.
    ok = ok && ::FlushFileBuffers(h.get());
  }
  // The handle was closed at the end of the block above; opened sharing nothing, it would
  // otherwise keep this delete from succeeding.
  if (!ok) ::DeleteFileW(path.c_str());
  return ok;
}

ReplaceOutcome WriteThenReplace(const std::wstring& path, const void* data, std::size_t size,
                                const std::function<bool()>& beforeReplace) {
  const std::wstring temp = WorkFilePath(path, WorkFileKind::Temp);
  // WriteNewFile has already deleted a failed temp, so there is nothing to drop here.
  if (!WriteNewFile(temp, data, size)) return ReplaceOutcome::NotWritten;
  // From here every return but the last deletes the temp; after a successful move its name no
  // longer exists, so the guard is dismissed.
  ScopeExit dropTemp([&] { ::DeleteFileW(temp.c_str()); });
  if (beforeReplace && !beforeReplace()) return ReplaceOutcome::Declined;
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
  if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return ReplaceOutcome::NotPlaced;
  dropTemp.Dismiss();
  return ReplaceOutcome::Replaced;
}

bool ReplaceFileContents(const std::wstring& path, const void* data, std::size_t size) {
  // Windows will not replace a read-only file; Wine, run as root, would.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // A missing file gives INVALID_FILE_ATTRIBUTES and is not refused: the move then creates it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  return WriteThenReplace(path, data, size) == ReplaceOutcome::Replaced;
}

bool ProcessIsRunning(unsigned long processId) {
  if (processId == ::GetCurrentProcessId()) return true;
  // Opened for SYNCHRONIZE only; any failure other than access denied, such as no process with
  // that number, means not running.
  win::UniqueKernelHandle h(::OpenProcess(SYNCHRONIZE, FALSE, processId));
  // A process of another user that we may not open is running all the same.
  if (!h) return ::GetLastError() == ERROR_ACCESS_DENIED;
  // A zero timeout only polls: WAIT_TIMEOUT means the process has not ended, while a signalled
  // handle belongs to one that exited.
  return ::WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

namespace {
std::vector<std::wstring> FilesMatching(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW fd;
  win::UniqueFind find(::FindFirstFileW(pattern.c_str(), &fd));
  if (!find) return names;
  do {
    // Directories are skipped; only file names are returned.
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(fd.cFileName);
  } while (::FindNextFileW(find.get(), &fd));
  return names;
}

// "vxt" and up to four hex digits: the text files' temporary names of
// earlier versions, which bear no process number.
bool IsEarlierTextTemp(const std::wstring& name) {
  const std::wstring upper = UpperCase(name);
  // Lengths 9 to 11 leave two to four characters between "VXT" and ".TMP"; "vxt1A.tmp", for
  // instance, is 9 long.
  if (upper.size() < 9 || upper.size() > 11 || upper.compare(0, 3, L"VXT") != 0 ||
      upper.compare(upper.size() - 4, 4, L".TMP") != 0)
    return false;
  // The first non-hex character after "VXT" must be the dot of ".TMP": in "VXT1A.TMP" that is
  // position 5, which equals 9 - 4.
  return upper.find_first_not_of(L"0123456789ABCDEF", 3) == upper.size() - 4;
}

// No one has it open: it can be opened sharing nothing.
bool NotInUse(const std::wstring& path) {
  // Share mode 0 fails while any other handle to the file is open, so success means no one uses
  // it; the handle closes on return.
  win::UniqueFile h(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  return static_cast<bool>(h);
}
}  // namespace

int ClearWorkLeftovers(const std::wstring& folder) {
  // An empty folder name clears nothing.
  if (folder.empty()) return 0;
  const std::wstring dir = AddSlash(folder);
  int cleared = 0;
  // The && chain deletes only matching names that no one has open, and counts only deletes that
  // succeed.
  for (const std::wstring& name : FilesMatching(dir + L"vxt*.tmp"))
    if (IsEarlierTextTemp(name) && NotInUse(dir + name) && ::DeleteFileW((dir + name).c_str())) ++cleared;
  for (const std::wstring& name : FilesMatching(dir + L"~*")) {
    WorkFileName work;
    // Names that are not work files, and those whose process still runs, are left alone.
    if (!ParseWorkFileName(name, work) || ProcessIsRunning(work.Process)) continue;
    const std::wstring path = dir + name, original = dir + work.Original;
    bool done = false;
    // A kept copy is moved back only when its original name is free; when the original exists, the
    // copy is deleted instead.
    if (work.Kind == WorkFileKind::Keep && ::GetFileAttributesW(original.c_str()) == INVALID_FILE_ATTRIBUTES)
      done = ::MoveFileW(path.c_str(), original.c_str()) != 0;
    else
      done = ::DeleteFileW(path.c_str()) != 0;
    if (done) ++cleared;
  }
  return cleared;
}

}  // namespace vexa
