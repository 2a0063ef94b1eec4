// The rows of the capture journal: one line per file a capture or a save-as
// wrote, in the ";"-separated text form of the program's tables (a header of
// field names, then one line per record). The file itself is only ever added
// to; the platform side (toolkit/JournalCap) appends, seeds and reads it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/MemTable.h"

namespace vexa {

// The journal's fields, in file order.
inline constexpr const wchar_t* kJournalDate = L"DATEHEURE";  // date-time
inline constexpr const wchar_t* kJournalKind = L"GENRE";      // text, 20
inline constexpr const wchar_t* kJournalFile = L"FICHIER";    // text, no limit
inline constexpr const wchar_t* kJournalFolder = L"DOSSIER";  // text, no limit, with its final "\"
inline constexpr const wchar_t* kJournalFormat = L"FORMAT";   // text, 10: the extension, upper case, no dot
inline constexpr const wchar_t* kJournalWidth = L"LARGEUR";   // integer, blank when unknown
inline constexpr const wchar_t* kJournalHeight = L"HAUTEUR";  // integer, blank when unknown
inline constexpr const wchar_t* kJournalBytes = L"OCTETS";    // integer, blank when unknown

// What wrote the file. The texts are stored as they are, whatever the
// language in force, so that a language switch leaves the rows comparable;
// a window shows them translated.
enum class JournalKind { Unknown, Desktop, Window, Client, Object, Region, SaveAs };
// "Bureau", "Fenêtre", "Intérieur", "Objet", "Région", "Enregistrer sous";
// empty for Unknown (a file taken over from the history, whose mode no one
// recorded).
std::wstring JournalKindText(JournalKind kind);

struct JournalEntry {
  double When = 0;  // local date and time, as MemTable keeps it
  JournalKind Kind = JournalKind::Unknown;
  std::wstring File, Folder, Format;
  std::int64_t Width = -1, Height = -1, Bytes = -1;  // -1: unknown, written blank
};

// An entry for `path`: name, folder and format (the extension) taken from it.
JournalEntry JournalEntryOfPath(const std::wstring& path, JournalKind kind, double when);

// Dates are written "yyyy-MM-dd HH:mm:ss" whatever the user's regional
// settings: a journal outlives a change of them, and a row written under
// other settings would no longer read.
DateTimeFormat JournalDateFormat();

// Adds the fields to a closed table and sets its delimiter and date format.
void DefineJournalFields(MemTable& table);

std::wstring JournalHeaderLine();
// One row, without its line end. The delimiter cannot be escaped in this
// form, so a ";" in a text becomes "|", which no Windows name may hold;
// reading turns it back.
std::wstring JournalLine(const JournalEntry& entry);

// Fills the table (its fields defined by DefineJournalFields, open) with the
// rows of the lines; the table is emptied first. A line that is no whole row
// (cut short by a crash, a field count other than the header's, a value that
// does not read, no date) is skipped and counted; blank lines are nothing.
// A first line that is no header is taken as a row under the usual header.
// The table's post events are held back while it loads.
int LoadJournalLines(const std::vector<std::wstring>& lines, MemTable& table);

}  // namespace vexa
