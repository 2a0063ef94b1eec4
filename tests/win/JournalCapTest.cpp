// The capture journal's file: rows added in the file's own encoding without
// touching a byte already there, damaged lines kept, files that cannot be
// written refused quietly, and the first journal seeded from files on disk.
#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/JournalCap.h"

using namespace vexa;
using vexa::test::ReadBytes;
using vexa::test::ScratchFolder;
using vexa::test::WriteBytes;

namespace {
// Prefix carried by every case labelled UTF-8, and by an ANSI file turned into UTF-8 on meeting a
// wider name; the cases expect it only at the very start of a file.
const std::string kBom = "\xEF\xBB\xBF";
// Header the journal writes first into a new or empty file; its field order is the one the Rows
// helper joins, minus the leading DATEHEURE.
const std::string kHeader = "DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS";

// Builds a date-time value from local parts with seconds left at zero; EXPECT_TRUE marks a bad
// date in the calling test without stopping it, and the value then stays 0.
double Dt(int y, int mo, int d, int h, int mi) {
  DateTimeParts p;
  p.Year = y;
  p.Month = mo;
  p.Day = d;
  p.Hour = h;
  p.Minute = mi;
  double v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}

// Fixing the date at 2024-05-14 10:22 and the size at 64 x 48 and 1234 bytes makes every appended
// row read "2024-05-14 10:22:00;<kind>;<name>;<folder>;<format>;64;48;1234", so only what
// JournalEntryOfPath takes from the path and the kind varies.
JournalEntry Entry(const std::wstring& path, JournalKind kind = JournalKind::Desktop) {
  JournalEntry e = JournalEntryOfPath(path, kind, Dt(2024, 5, 14, 10, 22));
  e.Width = 64;
  e.Height = 48;
  e.Bytes = 1234;
  return e;
}

// Little-endian UTF-16 with no byte order mark: each wchar_t, one 16-bit unit on Windows, goes out
// low byte first, so L"A" (0x0041) becomes "A" then a zero byte.
std::string Utf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// Every row of the journal as "GENRE|FICHIER|DOSSIER|FORMAT|LARGEUR|HAUTEUR|OCTETS".
std::vector<std::wstring> Rows(const std::wstring& file, int* skipped = nullptr) {
  MemTable table;
  // LoadJournal's result is the count of lines it could not read; the damaged-line test expects 1
  // for a row cut short.
  const int n = LoadJournal(file, table);
  if (skipped) *skipped = n;
  std::vector<std::wstring> rows;
  for (int i = 0; i < table.RecordCount(); ++i) {
    std::wstring row;
    // Starting at field 1 leaves the date out, which the seeding test reads through TextAt(i, 0);
    // an empty field still gets its separator, which is why a file with no known size reads
    // "|TXT|||4".
    for (int f = 1; f < table.FieldCount(); ++f) row += (f > 1 ? L"|" : L"") + table.TextAt(i, f);
    rows.push_back(row);
  }
  return rows;
}

// Writes a real PNG of w x h, so the journal can read the size from its header, then sets its
// last-write time to localWhen; the local time goes through UTC first because FILETIME is UTC, so
// the journal reads back the local minute given.
void WritePng(const std::wstring& path, int w, int h, double localWhen) {
  const img::Bytes png = img::WriteImageData(img::Image(w, h, img::Argb(255, 1, 2, 3)), img::FileParams(), img::ftPNG);
  ASSERT_TRUE(WriteBytes(path, std::string(png.begin(), png.end())));
  DateTimeParts p;
  ASSERT_TRUE(DecodeDateTime(localWhen, p));
  // SYSTEMTIME order is year, month, day of week, day, hour, minute, second, milliseconds; the day
  // of week is left at 0.
  SYSTEMTIME local{static_cast<WORD>(p.Year), static_cast<WORD>(p.Month),  0, static_cast<WORD>(p.Day),
                   static_cast<WORD>(p.Hour), static_cast<WORD>(p.Minute), 0, 0};
  SYSTEMTIME utc;
  FILETIME ft;
  ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && ::SystemTimeToFileTime(&utc, &ft));
  // Only FILE_WRITE_ATTRIBUTES is asked for, which SetFileTime needs; its two nullptr arguments
  // leave the creation and access times as they were.
  HANDLE f = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ::SetFileTime(f, nullptr, nullptr, &ft);
  ::CloseHandle(f);
}
}  // namespace

// What the file held before stays byte for byte, the row follows in the
// file's encoding; only an ANSI file meeting a name outside its code page is
// turned whole into UTF-8 first.
TEST(JournalCap, AppendKeepsEveryEarlierByteInTheFilesEncoding) {
  ScratchFolder dir{L"journal"};
  const std::wstring wide = L"\u0416\u4E2D.Png";
  const std::string wideUtf8 = ToUtf8(wide);
  const std::string earlier = "2024-05-13 09:00:00;Objet;old.Jpg;C:\\;JPG;1;1;1\r\n";
  const std::string row = "2024-05-14 10:22:00;Bureau;a.Jpg;C:\\Cap\\;JPG;64;48;1234\r\n";
  const std::string wideRow = "2024-05-14 10:22:00;Bureau;" + wideUtf8 + ";C:\\Cap\\;PNG;64;48;1234\r\n";
  // Each case gives whether the file exists, its bytes before, the entry's file name and the exact
  // bytes after one append; the UTF-16 case builds its expected file by re-encoding the whole
  // text, since the row must follow in 16-bit units.
  const struct {
    const char* what;
    bool exists;
    std::string before;
    std::wstring name;
    std::string after;
  } cases[] = {
      {"new, ANSI", false, "", L"a.Jpg", kHeader + "\r\n" + row},
      {"new, beyond ANSI", false, "", wide, kBom + kHeader + "\r\n" + wideRow},
      {"empty file", true, "", L"a.Jpg", kHeader + "\r\n" + row},
      {"ANSI", true, kHeader + "\r\n" + earlier, L"a.Jpg", kHeader + "\r\n" + earlier + row},
      {"ANSI meets a wider name", true, kHeader + "\r\n" + earlier, wide, kBom + kHeader + "\r\n" + earlier + wideRow},
      {"UTF-8", true, kBom + kHeader + "\r\n" + earlier, wide, kBom + kHeader + "\r\n" + earlier + wideRow},
      {"UTF-16", true, "\xFF\xFE" + Utf16Le(FromUtf8(kHeader + "\r\n" + earlier)), wide,
       "\xFF\xFE" + Utf16Le(FromUtf8(kHeader + "\r\n" + earlier + wideRow))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same path serves every case and is deleted first, so a case with exists false starts
    // with no file at all.
    const std::wstring file = dir / L"JournalCap.txt";
    ::DeleteFileW(file.c_str());
    if (c.exists) {
      ASSERT_TRUE(WriteBytes(file, c.before));
    }
    // Every entry sits in C:\Cap\, so only the name decides whether the row still fits the ANSI
    // code page.
    ASSERT_TRUE(AppendJournal(Entry(L"C:\\Cap\\" + c.name), file));
    EXPECT_EQ(ReadBytes(file), c.after);
    int skipped = -1;
    const std::vector<std::wstring> rows = Rows(file, &skipped);
    EXPECT_EQ(skipped, 0);
    ASSERT_FALSE(rows.empty());
    // The expected FORMAT is the name's last three characters upper-cased: "a.Jpg" gives "JPG",
    // the wide ".Png" name gives "PNG".
    EXPECT_EQ(rows.back(),
              L"Bureau|" + c.name + L"|C:\\Cap\\|" + UpperCase(c.name.substr(c.name.size() - 3)) + L"|64|48|1234");
  }
}

// A row a crash cut short stays in the file on a line of its own; readers
// pass over it, and rows added later read.
TEST(JournalCap, ADamagedLineIsSkippedAndKeptAfterLaterRows) {
  ScratchFolder dir{L"journal"};
  const std::wstring file = dir / L"JournalCap.txt";
  // The last line stops in the middle of its kind field with no line break, as an interrupted
  // write would leave it.
  const std::string before =
      kHeader + "\r\n2024-05-13 09:00:00;Objet;old.Jpg;C:\\;JPG;1;1;1\r\n2024-05-13 09:01:00;Bur";
  ASSERT_TRUE(WriteBytes(file, before));
  ASSERT_TRUE(AppendJournal(Entry(L"C:\\Cap\\a.Jpg"), file));
  ASSERT_TRUE(AppendJournal(Entry(L"C:\\Cap\\b.Bmp", JournalKind::Region), file));
  const std::string bytes = ReadBytes(file);
  // The first append ends the cut line with "\r\n" before its own row, so the damaged bytes stay
  // as they were and the new row starts on a line of its own.
  EXPECT_EQ(bytes.substr(0, before.size() + 2), before + "\r\n");
  int skipped = -1;
  EXPECT_EQ(Rows(file, &skipped),
            (std::vector<std::wstring>{L"Objet|old.Jpg|C:\\|JPG|1|1|1", L"Bureau|a.Jpg|C:\\Cap\\|JPG|64|48|1234",
                                       L"R\u00E9gion|b.Bmp|C:\\Cap\\|BMP|64|48|1234"}));
  // Only the cut line counts as skipped; the header is not counted.
  EXPECT_EQ(skipped, 1);
}

// Read-only, in use, not a file, no folder: false, and the file as it was.
TEST(JournalCap, AJournalThatCannotBeWrittenIsLeftAsItWas) {
  ScratchFolder dir{L"journal"};
  const std::string before = kHeader + "\r\n";
  const std::wstring file = dir / L"JournalCap.txt";
  // Four ways of refusing the write: a read-only attribute, a handle held with no sharing, a
  // folder in the file's place, and a parent folder that does not exist.
  enum Block { ReadOnly, HeldOpen, AFolder, NoFolder };
  for (Block block : {ReadOnly, HeldOpen, AFolder, NoFolder}) {
    SCOPED_TRACE(block);
    std::wstring target = file;
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (block) {
      case ReadOnly:
        ASSERT_TRUE(WriteBytes(file, before));
        ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
        break;
      case HeldOpen:
        ASSERT_TRUE(WriteBytes(file, before));
        // Share mode 0 keeps this handle exclusive, so any other open of the file fails while it
        // is held.
        held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        break;
      case AFolder: ASSERT_TRUE(::CreateDirectoryW(file.c_str(), nullptr)); break;
      case NoFolder: target = dir / L"Gone\\JournalCap.txt"; break;
    }
    EXPECT_FALSE(AppendJournal(Entry(L"C:\\Cap\\a.Jpg"), target));
    // The handle is closed only after the call, and before the file is read back for comparison.
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    // Only these two blocks leave a file to compare; for a folder in its place, and for no parent
    // folder, there is no journal content to check.
    if (block == ReadOnly || block == HeldOpen) {
      EXPECT_EQ(ReadBytes(file), before);
    }
    // The missing parent must not be created by the append, nor the file inside it.
    if (block == NoFolder) {
      EXPECT_FALSE(test::Exists(target));
    }
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(file.c_str());
    ::RemoveDirectoryW(file.c_str());
  }
}

// Only when there is no journal: the files that exist, oldest first, dated
// by their last write, sized from the disk and their headers.
TEST(JournalCap, SeedingListsTheFilesThatExistOldestFirst) {
  ScratchFolder dir{L"journal"};
  const std::wstring file = dir / L"Datas\\JournalCap.txt";
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Datas").c_str(), nullptr));
  // new.png is written first but dated later than old.png, so the seeded order has to follow the
  // last-write times rather than the order of writing or of the list.
  WritePng(dir / L"new.png", 8, 6, Dt(2024, 3, 2, 14, 5));
  WritePng(dir / L"old.png", 20, 10, Dt(2023, 11, 30, 23, 59));
  ASSERT_TRUE(WriteBytes(dir / L"notes.txt", "text"));
  const std::wstring folder = dir.Path();
  // The list mixes a missing file, OLD.PNG as a second spelling of old.png, a file that is not a
  // picture and a folder; the expected rows leave out gone.png and Datas, give old.png one row,
  // and list notes.txt with empty kind, width and height.
  ASSERT_TRUE(SeedJournal({folder + L"new.png", folder + L"gone.png", folder + L"OLD.PNG", folder + L"old.png",
                           folder + L"notes.txt", folder + L"Datas"},
                          file));
  MemTable table;
  // The seeded journal loads with 0 lines skipped.
  EXPECT_EQ(LoadJournal(file, table), 0);
  const std::wstring sizeNew = std::to_wstring(ReadBytes(dir / L"new.png").size());
  const std::wstring sizeOld = std::to_wstring(ReadBytes(dir / L"old.png").size());
  const std::vector<std::wstring> expected{L"|old.png|" + folder + L"|PNG|20|10|" + sizeOld,
                                           L"|new.png|" + folder + L"|PNG|8|6|" + sizeNew,
                                           L"|notes.txt|" + folder + L"|TXT|||4"};
  EXPECT_EQ(Rows(file), expected);
  ASSERT_EQ(table.RecordCount(), 3);
  // Dates come back as the local last-write times WritePng set, with seconds at zero.
  EXPECT_EQ(table.TextAt(0, 0), L"2023-11-30 23:59:00");
  EXPECT_EQ(table.TextAt(1, 0), L"2024-03-02 14:05:00");

  // A journal already there is never seeded again.
  const std::string bytes = ReadBytes(file);
  // A journal already there makes SeedJournal report true and leave the file alone.
  EXPECT_TRUE(SeedJournal({folder + L"new.png"}, file));
  EXPECT_EQ(ReadBytes(file), bytes);
  // Nowhere to write it: false, nothing made.
  EXPECT_FALSE(SeedJournal({folder + L"new.png"}, dir / L"Gone\\JournalCap.txt"));
}
