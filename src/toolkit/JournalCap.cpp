/*
 * Writes the capture journal, a text file in the data folder with one row per saved file, and
 * reads it back into a MemTable. AppendJournal only ever appends, in the encoding the file already
 * has. When an ANSI file with content cannot hold a row, the file is first rewritten whole in
 * UTF-8 and the append is tried again. SeedJournal builds the file once from a list of existing
 * files and reads each file's header for its pixel size across worker threads. RecordInJournal
 * wraps AppendJournal and shows one notice per run on failure.
 */
#include "toolkit/JournalCap.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <optional>
#include <unordered_set>

#include "core/Parallel.h"
#include "core/TextLines.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/ImageFiles.h"
#include "toolkit/AppFolders.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/ResStrings.h"
#include "toolkit/TextFiles.h"
#include "win/FileStore.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa {

// RecordInJournal sets this after its first notice; later failures in the same run stay silent.
bool JournalFailureTold = false;

namespace {
// Every reader finds its dimensions in this much of a file written by us.
constexpr DWORD kHeaderBytes = 256u << 10;
// Another program reading the journal (a viewer, a scanner) lets go soon.
constexpr int kOpenTries = 5;
// With five tries, an open that keeps meeting a sharing or lock violation waits through four
// pauses, 80 ms in all, before it gives up.
constexpr DWORD kOpenPauseMs = 20;
const std::string kUtf8Bom = "\xEF\xBB\xBF";

void Trace(const std::wstring& file, const wchar_t* what, DWORD error) {
  const std::wstring text =
      L"JournalCap: " + std::wstring(what) + L" " + file + L" (error " + std::to_wstring(error) + L")\n";
  ::OutputDebugStringW(text.c_str());
}

// Converts a UTC file time to local time; the result is 0 when Windows cannot convert it.
double LocalDateTime(const FILETIME& written) {
  SYSTEMTIME utc, local;
  double value = 0;
  if (!::FileTimeToSystemTime(&written, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return value;
  DateTimeParts p;
  p.Year = local.wYear;
  p.Month = local.wMonth;
  p.Day = local.wDay;
  p.Hour = local.wHour;
  p.Minute = local.wMinute;
  p.Second = local.wSecond;
  p.Millisecond = local.wMilliseconds;  // orders files written within a second
  TryEncodeDateTime(p, value);
  return value;
}

// Reading past the end is no error: out is cut to the bytes read, which may be none, and the call
// still returns true.
bool ReadAt(HANDLE h, LONGLONG offset, DWORD count, std::string& out) {
  out.assign(count, '\0');
  LARGE_INTEGER at;
  at.QuadPart = offset;
  DWORD got = 0;
  if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !::ReadFile(h, out.data(), count, &got, nullptr)) return false;
  out.resize(got);
  return true;
}

// The file is opened with every sharing mode, so a file that another program is writing, renaming
// or deleting can still be read. Only the first kHeaderBytes are parsed. An empty file, a zero or
// negative size or a parse failure returns false and leaves width and height unchanged.
bool HeaderDimensions(const std::wstring& path, int& width, int& height) {
  win::UniqueFile h(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string head;
  if (!h || !ReadAt(h.get(), 0, kHeaderBytes, head) || head.empty()) return false;
  try {
    const img::FileParams p = img::ReadImageParams(
        img::ByteView(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()), img::FileTypeOfName(path));
    if (p.Width <= 0 || p.Height <= 0) return false;
    width = p.Width;
    height = p.Height;
    return true;
  } catch (...) {
    // Not a picture a reader knows, or its header lies further on.
    win::TraceDroppedError(__func__);
    return false;
  }
}

// Each UTF-16 unit goes out as two bytes: 'A' (0x0041) gives 41 00 little-endian or 00 41
// big-endian.
std::string Utf16Bytes(const std::wstring& text, bool bigEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  for (wchar_t c : text) {
    const auto unit = static_cast<std::uint16_t>(c);
    const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

win::UniqueFile OpenForAppend(const std::wstring& file) {
  // Append access alone: whatever happens, no byte already there is written.
  for (int attempt = 1;; ++attempt) {
    win::UniqueFile h(::CreateFileW(file.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The open is retried only after a sharing or lock violation; success or any other error
    // returns at once. The error is set again so the caller's GetLastError reports the open
    // itself. OPEN_ALWAYS creates a missing journal.
    const DWORD error = ::GetLastError();
    if (h || attempt == kOpenTries || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)) {
      ::SetLastError(error);
      return h;
    }
    ::Sleep(kOpenPauseMs);
  }
}

// An ANSI journal about to get a row the code page cannot hold: the whole
// file again in UTF-8, written beside it and put in its place.
bool ConvertToUtf8(const std::wstring& file) {
  std::wstring text;
  if (!ReadText(file, text)) return false;
  const std::string bytes = kUtf8Bom + ToUtf8(text);
  return ReplaceFileContents(file, bytes.data(), bytes.size());
}

enum class AppendStep { Done, Failed, Convert };

// Adds one row at the end in the file's own encoding. It returns Convert, writing nothing, when an
// ANSI file with content cannot hold the row in its code page.
AppendStep AppendRow(const std::wstring& file, const std::wstring& row) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  // Windows refuses to write a read-only file; Wine run as root would not.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    Trace(file, L"read-only", ERROR_ACCESS_DENIED);
    return AppendStep::Failed;
  }
  win::UniqueFile h = OpenForAppend(file);
  if (!h) {
    Trace(file, L"cannot open", ::GetLastError());
    return AppendStep::Failed;
  }
  LARGE_INTEGER size{};
  std::string head, tail;
  // Reads the first 3 bytes for the encoding mark and the last 2 to see whether the file ends on a
  // line break; for a 1-byte file the tail starts at 0 and holds that one byte.
  if (!::GetFileSizeEx(h.get(), &size) || !ReadAt(h.get(), 0, 3, head) ||
      !ReadAt(h.get(), std::max<LONGLONG>(size.QuadPart - 2, 0), 2, tail)) {
    Trace(file, L"cannot read", ::GetLastError());
    return AppendStep::Failed;
  }
  std::size_t bom = 0;
  // A new, zero-length file is treated as ANSI.
  const TextEncoding encoding = size.QuadPart == 0 ? TextEncoding::Ansi : DetectTextEncoding(head, bom);
  // A file holding only its byte order mark counts as empty: a UTF-8 mark gives bom 3 and size 3,
  // so the header line is written first.
  const bool empty = size.QuadPart <= static_cast<LONGLONG>(bom);
  const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
  // A row cut short by a crash keeps its own line.
  bool lineEnded = empty;
  if (!empty && !utf16) {
    lineEnded = tail.back() == '\n' || tail.back() == '\r';
  } else if (!empty && size.QuadPart % 2 == 0) {
    const auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(tail[i])); };
    const unsigned unit = encoding == TextEncoding::Utf16LE ? byte(0) | byte(1) << 8 : byte(0) << 8 | byte(1);
    lineEnded = unit == L'\n' || unit == L'\r';
  }
  // A file ending in "abc" with no break gets "\r\n" + row + "\r\n"; a file ending in "\r\n" gets
  // row + "\r\n".
  std::wstring text = (lineEnded ? L"" : L"\r\n") + row + L"\r\n";
  if (empty) text = JournalHeaderLine() + L"\r\n" + text;

  std::string bytes;
  switch (encoding) {
    case TextEncoding::Ansi:
      // When the code page cannot hold the text exactly, a file with content must be converted
      // whole first, while a new file simply starts in UTF-8 with a mark.
      if (!WideToAnsiExact(text, bytes)) {
        if (size.QuadPart > 0) return AppendStep::Convert;
        bytes = kUtf8Bom + ToUtf8(text);
      }
      break;
    case TextEncoding::Utf8: bytes = ToUtf8(text); break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      // A half character at the end would put every later one out of step.
      if (size.QuadPart % 2 != 0) bytes += '\0';
      bytes += Utf16Bytes(text, encoding == TextEncoding::Utf16BE);
      break;
  }
  LARGE_INTEGER end{};
  DWORD put = 0;
  // The write goes to the end and is flushed; a short write fails just as an error does.
  if (!::SetFilePointerEx(h.get(), end, nullptr, FILE_END) ||
      !::WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) || put != bytes.size() ||
      !::FlushFileBuffers(h.get())) {
    Trace(file, L"cannot write", ::GetLastError());
    return AppendStep::Failed;
  }
  return AppendStep::Done;
}
}  // namespace

std::wstring JournalFile() { return DataFolder + L"JournalCap.txt"; }

// The entry is dated now, not by the file's time. Width and height stay as the caller gave them
// unless readHeader is set and the header yields both. Bytes stays as JournalEntryOfPath set it
// when the attributes cannot be read.
JournalEntry JournalEntryOfFile(const std::wstring& path, JournalKind kind, int width, int height, bool readHeader) {
  JournalEntry e = JournalEntryOfPath(path, kind, NowDateTime());
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    e.Bytes = static_cast<std::int64_t>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  if (readHeader) HeaderDimensions(path, width, height);
  e.Width = width;
  e.Height = height;
  return e;
}

bool AppendJournal(const JournalEntry& entry, const std::wstring& file) {
  try {
    const std::wstring row = JournalLine(entry);
    AppendStep step = AppendRow(file, row);
    // There is at most one conversion; the second append's result is final, and anything but Done
    // gives false.
    if (step == AppendStep::Convert) {
      if (!ConvertToUtf8(file)) {
        Trace(file, L"cannot turn to UTF-8", ::GetLastError());
        return false;
      }
      step = AppendRow(file, row);
    }
    return step == AppendStep::Done;
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

void RecordInJournal(win::Form& owner, const JournalEntry& entry) {
  if (AppendJournal(entry) || JournalFailureTold) return;
  // The file was written all the same: one word a run is enough.
  JournalFailureTold = true;
  ShowNotice(owner, FillPlaceholders(LoadResString(IDS_JOURNAL_NOT_SAVED), JournalFile()));
}

bool SeedJournal(const std::vector<std::wstring>& files, const std::wstring& file) {
  // Any existing path at file, even a directory, counts as already seeded and is left untouched.
  if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  try {
    // Case-folded paths: a list of them searched again for every file made
    // seeding a long history take seconds.
    std::unordered_set<std::wstring> seen;
    std::vector<std::wstring> paths;
    // Oldest first already, so that files of the same instant keep their order.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
      if (seen.insert(LowerCase(*it)).second) paths.push_back(*it);
    // Each file is opened for its header: spread over the cores.
    std::vector<std::optional<JournalEntry>> found(paths.size());
    // The worker count is between 1 and the smaller of the core count and the path count; with no
    // paths, one worker does nothing and only the header line is written.
    const int workers = std::max(1, std::min(ProcessorCount(), static_cast<int>(paths.size())));
    RunParallel(workers, [&](int worker) {
      // Strided split: with 3 workers, worker 1 takes paths 1, 4, 7 and so on. Each index is
      // written by one worker only, so found needs no lock.
      for (size_t i = static_cast<size_t>(worker); i < paths.size(); i += static_cast<size_t>(workers)) {
        const std::wstring& path = paths[i];
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          continue;
        // Seeded rows have kind Unknown and are dated by the file's last write time in local time.
        // Missing files and directories leave their slot empty and are skipped below.
        JournalEntry e = JournalEntryOfPath(path, JournalKind::Unknown, LocalDateTime(data.ftLastWriteTime));
        e.Bytes = static_cast<std::int64_t>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        int width = -1, height = -1;
        if (HeaderDimensions(path, width, height)) {
          e.Width = width;
          e.Height = height;
        }
        found[i] = std::move(e);
      }
    });
    std::vector<JournalEntry> entries;
    for (auto& e : found)
      if (e) entries.push_back(std::move(*e));
    // The sort is stable, so entries with equal times keep the oldest-first order of paths.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.When < b.When; });
    std::vector<std::wstring> lines{JournalHeaderLine()};
    for (const JournalEntry& e : entries) lines.push_back(JournalLine(e));
    // True only once the whole file is written; write failures and exceptions are traced and give
    // false.
    if (WriteTextLines(file, lines)) return true;
    Trace(file, L"cannot seed", ::GetLastError());
  } catch (...) {
    win::TraceDroppedError(__func__);
  }
  return false;
}

// Defines the journal fields only on a table that has none, and opens the table when it is closed.
// An unreadable file yields no lines, and the count comes from LoadJournalLines.
int LoadJournal(const std::wstring& file, MemTable& table) {
  if (table.FieldCount() == 0) DefineJournalFields(table);
  if (!table.Active()) table.Open();
  std::vector<std::wstring> lines;
  ReadTextLines(file, lines);
  return LoadJournalLines(lines, table);
}

}  // namespace vexa
