// The capture journal's file, "JournalCap.txt" in the data folder: one row
// for each file a capture or a save-as wrote (core/CaptureJournal gives the
// rows). The file is only ever added to, one row at a time, so a crash can
// cost at most the row being written; a journal that cannot be written never
// stops what wrote the file.
#pragma once
#include <string>
#include <vector>

#include "core/CaptureJournal.h"
#include "core/MemTable.h"

namespace vexa {

namespace win {
class Form;
}

std::wstring JournalFile();

// Set once the user was told that the journal could not be written: the
// notice comes once a run, later failures are only traced.
extern bool JournalFailureTold;

// An entry for a file just written: name, folder and format from the path,
// the size from the file system, the date now. Width and height come from
// the file's header when a reader knows it (an icon is written smaller than
// its picture), else they are the ones given (-1 for unknown).
JournalEntry JournalEntryOfFile(const std::wstring& path, JournalKind kind, int width = -1, int height = -1,
                                bool readHeader = false);

// Adds one row at the end of the journal, in one write, flushed. A new file
// gets its header first. The row goes in the file's own encoding; a row that
// the ANSI code page cannot hold first turns an ANSI file into UTF-8 with a
// byte-order mark (written whole beside it, then put in its place). A file
// not ending with a line end (a row cut short by a crash) gets one first, so
// the cut row stays alone on its line. False, traced, when the file cannot
// be written (read-only, locked, disk full, no data folder).
bool AppendJournal(const JournalEntry& entry, const std::wstring& file = JournalFile());
// AppendJournal; a failure is told to the user once a run, over `owner`.
void RecordInJournal(win::Form& owner, const JournalEntry& entry);

// When there is no journal yet: writes one listing those of `files` (newest
// first, as the capture history lists them) that exist, oldest first, dated
// by their last write; their kind is unknown (no
// one recorded it), their size, format and header dimensions are read from
// the disk. True when there was a journal or it was written.
bool SeedJournal(const std::vector<std::wstring>& files, const std::wstring& file = JournalFile());

// Fills the table with the journal's rows (the fields are defined and the
// table opened when needed; see LoadJournalLines). A missing or unreadable
// file gives an empty table. The count of lines skipped as damaged; they
// stay in the file.
int LoadJournal(const std::wstring& file, MemTable& table);

}  // namespace vexa
