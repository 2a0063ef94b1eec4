/*
 * Tests the data stores against real files in a scratch folder: the prefix table that hands out
 * numbered names, the history of moved files, saved file lists, and the text file reader and
 * writer. Each fixture test points DataFolder at a fresh folder, so the stores load from and save
 * to files the test has written itself. Tests call CloseStores between steps so that the next
 * store call reads the files again, which is how they check what was actually saved. Most checks
 * compare the exact bytes on disk, so line ends, byte-order marks and row order all count.
 */
#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "core/TextTools.h"
#include "toolkit/AppFolders.h"
#include "toolkit/ImgStores.h"
#include "toolkit/TextFiles.h"

using namespace vexa;
using vexa::test::Exists;
using vexa::test::ReadBytes;
using vexa::test::ScratchFolder;
using vexa::test::WriteBytes;

namespace {
// The text in the ANSI code page, or empty when a character has no place there.
std::string Ansi(const std::wstring& text) {
  // With WC_NO_BEST_FIT_CHARS, a character the code page cannot hold sets `lost` instead of being
  // replaced by a look-alike.
  BOOL lost = FALSE;
  // The first call has no buffer and only returns the byte count needed; empty text gives 0 and an
  // empty result.
  const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &lost);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, &lost);
  // The empty result lets the caller skip the test rather than compare text that was silently
  // changed.
  return lost ? std::string() : out;
}

// Reads columns 0 and 1 of every record in table order, giving rows such as "Capture;1" to compare
// whole.
std::vector<std::wstring> PrefixRows() {
  std::vector<std::wstring> rows;
  for (int i = 0; i < Memd_Prefix.RecordCount(); ++i)
    rows.push_back(Memd_Prefix.TextAt(i, 0) + L";" + Memd_Prefix.TextAt(i, 1));
  return rows;
}

class StoresTest : public ::testing::Test {
 protected:
  // CloseStores drops any table left loaded by an earlier test before DataFolder moves, so nothing
  // is read from or saved to the previous folder.
  void SetUp() override {
    InitAppFolders();
    CloseStores();
    DataFolder = dir.Path();
  }
  // Closing here means no table stays loaded from this folder once the test ends.
  void TearDown() override { CloseStores(); }

  std::wstring PrefixFile() const { return dir / L"Prefix.txt"; }
  // Spelled with a capital G; TheOtherSpellingOfTheHistoryIsTheSameFile writes "Histoges.txt" to
  // check that the case of the name does not matter.
  std::wstring HistoryFile() const { return dir / L"HistoGes.txt"; }
  // A history line dated `daysAgo` days before now, in the system's format.
  static std::wstring HistoryLine(const std::wstring& orig, const std::wstring& dest, double daysAgo) {
    // Formatted with the system format so the history reader can parse it back; 100 days gives a
    // record old enough to be purged, 10 days one that is kept.
    return orig + L";" + dest + L";" + DateTimeToText(NowDateTime() - daysAgo, SystemDateTimeFormat());
  }
  void WriteHistory(const std::vector<std::wstring>& records) {
    // The header row comes first, as in every history file these tests write.
    std::vector<std::wstring> lines{L"Orig;Dest;Date"};
    lines.insert(lines.end(), records.begin(), records.end());
    ASSERT_TRUE(WriteTextLines(HistoryFile(), lines));
  }
  // One byte is enough to make the file exist; EXPECT rather than ASSERT still returns the path
  // when the write fails.
  std::wstring Touch(const std::wstring& name) {
    const std::wstring path = dir / name;
    EXPECT_TRUE(WriteBytes(path, "x"));
    return path;
  }

  ScratchFolder dir{L"stores"};
};
}  // namespace

// --------------------------------------------------------------- prefix table

TEST_F(StoresTest, FirstUseOfAPrefixStartsAtOneAndIsStored) {
  std::wstring name;
  // Not a peek, so index 1 is taken and written at once; the index in the name is padded to five
  // digits.
  NextIndexedName(L"Capture", false, name);
  EXPECT_EQ(name, L"Capture_00001");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nCapture;1\r\n");
  NextIndexedName(L"Capture", false, name);
  EXPECT_EQ(name, L"Capture_00002");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nCapture;2\r\n");

  // A peek changes nothing and gives the same name again.
  NextIndexedName(L"Capture", true, name);
  EXPECT_EQ(name, L"Capture_00003");
  NextIndexedName(L"Capture", true, name);
  EXPECT_EQ(name, L"Capture_00003");
  NextIndexedName(L"Autre", true, name);
  EXPECT_EQ(name, L"Autre_00001");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nCapture;2\r\n");

  // The numbering goes on from the file after a restart.
  CloseStores();
  NextIndexedName(L"Capture", false, name);
  EXPECT_EQ(name, L"Capture_00003");
}

TEST_F(StoresTest, APrefixIsFoundWhateverItsCaseAndTakesTheCallersSpelling) {
  // The stored row is in lower case, and Vacances comes before it, so this checks both the match
  // that ignores case and that other rows keep their order.
  ASSERT_TRUE(WriteBytes(PrefixFile(), "Pref;Idx\r\nVacances;3\r\ncapture;12\r\n"));
  std::wstring name;
  NextIndexedName(L"Capture", false, name);
  // Stored 12 plus one gives 13, and the row is rewritten in the caller's spelling.
  EXPECT_EQ(name, L"Capture_00013");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nVacances;3\r\nCapture;13\r\n");
}

TEST_F(StoresTest, StoredIndexesPastFourDigitsAndDamagedOnes) {
  // Padding stops at five digits; larger indexes are written whole. The largest 64-bit value stays
  // as it is instead of wrapping. Text that is not a number counts as 0 and gives 1, and "12a" is
  // read as 12 and gives 13.
  struct Case {
    const char* stored;
    const wchar_t* next;
    const char* storedAfter;
  } cases[] = {
      {"9999", L"P_10000", "10000"},
      {"99999", L"P_100000", "100000"},  // written whole, never cut to five digits
      {"1234567890", L"P_1234567891", "1234567891"},
      {"9223372036854775807", L"P_9223372036854775807", "9223372036854775807"},  // no overflow
      {"", L"P_00001", "1"},
      {"abc", L"P_00001", "1"},  // not a number: counts as 0, callers check the disk
      {"-5", L"P_00001", "1"},
      {"12a", L"P_00013", "13"},  // damaged digits read loosely
  };
  for (const auto& c : cases) {
    CloseStores();
    // Closed before each write, so every case loads its one row from disk.
    ASSERT_TRUE(WriteBytes(PrefixFile(), std::string("Pref;Idx\r\nP;") + c.stored + "\r\n"));
    std::wstring name;
    NextIndexedName(L"P", false, name);
    EXPECT_EQ(name, c.next) << c.stored;
    EXPECT_EQ(ReadBytes(PrefixFile()), std::string("Pref;Idx\r\nP;") + c.storedAfter + "\r\n") << c.stored;
  }
}

// Only the first 128 characters of the prefix are stored, yet the second call still finds that
// row: one record, and _00002 built on the full 200-character prefix.
TEST_F(StoresTest, APrefixLongerThanItsFieldKeepsItsNumbering) {
  const std::wstring longPrefix(200, L'p');
  std::wstring name;
  NextIndexedName(longPrefix, false, name);
  NextIndexedName(longPrefix, false, name);
  EXPECT_EQ(name, longPrefix + L"_00002");
  EXPECT_EQ(Memd_Prefix.RecordCount(), 1);
  EXPECT_EQ(Memd_Prefix.AsString(L"Pref").size(), 128u);
}

TEST_F(StoresTest, GotoPrefixAndDeletingRewriteNothingButTheRow) {
  ASSERT_TRUE(WriteBytes(PrefixFile(), "Pref;Idx\r\nA;1\r\nB;2\r\nC;3\r\n"));
  GotoPrefix(L"b");
  EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), L"B");
  // An unknown prefix leaves the current row where it was, so Delete below removes B.
  GotoPrefix(L"absent");  // stays on the prefix current before
  EXPECT_EQ(Memd_Prefix.AsString(L"Pref"), L"B");

  // Each Delete rewrites the file at once, with the other rows left in order.
  Memd_Prefix.Delete();
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\nA;1\r\nC;3\r\n");
  Memd_Prefix.First();
  Memd_Prefix.Delete();
  Memd_Prefix.Delete();
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\n");
  GotoPrefix(L"A");  // an empty table: nothing to go to, no error
  // RecNo is -1 on an empty table.
  EXPECT_EQ(Memd_Prefix.RecNo(), -1);
}

TEST_F(StoresTest, AWriteFailureReachesTheCaller) {
  // The folder does not exist, so the save fails and StoreWriteError is thrown after the row is
  // already in the table.
  DataFolder = dir / L"missing\\";
  std::wstring name;
  EXPECT_THROW(NextIndexedName(L"Capture", false, name), StoreWriteError);
  EXPECT_EQ(PrefixRows(), std::vector<std::wstring>{L"Capture;1"});  // the table holds it
  // A folder in place of the file: it is refused and left alone.
  DataFolder = dir.Path();
  CloseStores();
  // A folder holding the file's name makes the write fail again; the test then checks that it is
  // still a folder.
  ASSERT_TRUE(::CreateDirectoryW(PrefixFile().c_str(), nullptr));
  EXPECT_THROW(NextIndexedName(L"Capture", false, name), StoreWriteError);
  EXPECT_TRUE(::GetFileAttributesW(PrefixFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(StoresTest, FileEncodingsOfThePrefixTable) {
  // UTF-8 with a byte-order mark.
  ASSERT_TRUE(WriteBytes(PrefixFile(), "\xEF\xBB\xBFPref;Idx\r\n\xC5\x81\xC3\xB3\x64\xC5\xBA;4\r\n"));
  std::wstring name;
  // The UTF-8 row spells the same prefix, stored 4, so a peek gives 5.
  NextIndexedName(L"\u0141\u00F3d\u017A", true, name);
  EXPECT_EQ(name, L"\u0141\u00F3d\u017A_00005");

  // The ANSI code page, accents included.
  const std::wstring accented = L"Vacances \u00E9t\u00E9";
  const std::string ansi = Ansi(accented);
  // Skipped when the code page lacks é or needs more than one byte for a character.
  if (ansi.empty() || ansi.size() != accented.size()) GTEST_SKIP() << "the ANSI code page has no accents";
  CloseStores();
  // LF line ends and no mark; the file is read as ANSI and rewritten with CRLF, still in ANSI.
  ASSERT_TRUE(WriteBytes(PrefixFile(), "Pref;Idx\n" + ansi + ";7\n"));
  NextIndexedName(accented, false, name);
  EXPECT_EQ(name, accented + L"_00008");
  EXPECT_EQ(ReadBytes(PrefixFile()), "Pref;Idx\r\n" + ansi + ";8\r\n");  // still ANSI

  // A prefix outside the ANSI code page switches the file to UTF-8 and survives.
  const std::wstring japanese = L"\u65E5\u672C";
  // This prefix cannot be stored in ANSI, so the whole file is rewritten as UTF-8 with a mark.
  NextIndexedName(japanese, false, name);
  EXPECT_EQ(ReadBytes(PrefixFile()).substr(0, 3), "\xEF\xBB\xBF");
  CloseStores();
  NextIndexedName(japanese, false, name);
  EXPECT_EQ(name, japanese + L"_00002");
  // The accented row read back from the UTF-8 file still gives 8 + 1.
  NextIndexedName(accented, true, name);
  EXPECT_EQ(name, accented + L"_00009");
}

// Only a final underscore followed by four or five digits that are not all zero is removed, and
// only the last one: "A_B_00001" gives "A_B". Two or six digits, a hyphen or letters leave the
// name whole.
TEST(StripNameIndex, Cases) {
  struct Case {
    const wchar_t* name;
    const wchar_t* stripped;
  } cases[] = {
      {L"Image_00012", L"Image"}, {L"Image_0012", L"Image"},   {L"Image_12", L"Image_12"},
      {L"Image_00000", L"Image_00000"}, {L"Image_0000", L"Image_0000"}, {L"Image_012345", L"Image_012345"},
      {L"Image_1a2b3", L"Image_1a2b3"}, {L"Image-00012", L"Image-00012"}, {L"A_B_00001", L"A_B"},
      {L"_00007", L""},           {L"   ", L"   "},           {L"", L""},
  };
  for (const auto& c : cases) {
    // Set to "stale" first, to show that the output is always overwritten, even when the name
    // stays the same.
    std::wstring out = L"stale";
    StripNameIndex(c.name, out);
    EXPECT_EQ(out, c.stripped) << c.name;
  }
}

// --------------------------------------------------------- moved-file history

TEST_F(StoresTest, AFileIsFollowedThroughItsMoves) {
  // Only c exists; a and b are old names that the history follows.
  const std::wstring a = dir / L"a.png", b = dir / L"b.png", c = Touch(L"c.png");
  // The second record starts from b in upper case, so matching ignores case and the chain is a to
  // b to c.
  WriteHistory({HistoryLine(a, b, 5), HistoryLine(UpperCase(b), c, 4)});
  std::wstring path = a;
  EXPECT_TRUE(ResolveMovedFile(path));
  EXPECT_EQ(path, c);

  // An existing file is not followed; one without a record stays as it is.
  path = c;
  // An existing file returns true and is not looked up.
  EXPECT_TRUE(ResolveMovedFile(path));
  EXPECT_EQ(path, c);
  path = dir / L"elsewhere.png";
  EXPECT_FALSE(ResolveMovedFile(path));
  EXPECT_EQ(path, dir / L"elsewhere.png");
}

TEST_F(StoresTest, AMoveCycleEndsOnTheLastNewPath) {
  const std::wstring a = dir / L"a.png", b = dir / L"b.png", s = dir / L"self.png";
  WriteHistory({HistoryLine(a, b, 3), HistoryLine(b, a, 2), HistoryLine(s, s, 1)});
  std::wstring path = a;
  // a to b to a would loop: the chain stops at b, the last new path, and returns false because b
  // does not exist.
  EXPECT_FALSE(ResolveMovedFile(path));
  EXPECT_EQ(path, b);
  path = s;
  EXPECT_FALSE(ResolveMovedFile(path));
  EXPECT_EQ(path, s);
}

// Records are purged only from the front, while each one is old: 100 and 95 days go, and 10 days
// stops the purge.
TEST_F(StoresTest, OpeningPurgesOnlyTheLeadingOldRecords) {
  WriteHistory({HistoryLine(L"a", L"b", 100), HistoryLine(L"c", L"d", 95), HistoryLine(L"e", L"f", 10)});
  OpenHistoGes();
  ASSERT_EQ(Memd_HistoGes.RecordCount(), 1);
  EXPECT_EQ(Memd_HistoGes.AsString(L"Orig"), L"e");
  std::vector<std::wstring> lines;
  ASSERT_TRUE(ReadTextLines(HistoryFile(), lines));
  // The expected date is the table's own text, so the check does not depend on how dates are
  // formatted.
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Orig;Dest;Date", L"e;f;" + Memd_HistoGes.AsString(L"Date")}));

  // An old record after a newer one stays, and the file is not written.
  CloseStores();
  // LF endings and no mark; the same bytes afterwards prove the file was not written.
  const std::string kept = ToUtf8(L"Orig;Dest;Date\n" + HistoryLine(L"g", L"h", 10) + L"\n" +
                                  HistoryLine(L"i", L"j", 100) + L"\n");
  ASSERT_TRUE(WriteBytes(HistoryFile(), kept));
  OpenHistoGes();
  EXPECT_EQ(Memd_HistoGes.RecordCount(), 2);
  EXPECT_EQ(ReadBytes(HistoryFile()), kept);
}

TEST_F(StoresTest, TheOtherSpellingOfTheHistoryIsTheSameFile) {
  std::vector<std::wstring> lines{L"Orig;Dest;Date", HistoryLine(L"a", L"b", 100), HistoryLine(L"c", L"d", 1)};
  // Windows file names ignore case, so OpenHistoGes finds and purges this file under the other
  // spelling.
  ASSERT_TRUE(WriteTextLines(dir / L"Histoges.txt", lines));
  OpenHistoGes();
  EXPECT_EQ(Memd_HistoGes.RecordCount(), 1);
  // The purge wrote over it: one file, whatever the spelling.
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((dir / L"*.txt").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts at 1 for the file FindFirstFileW already found.
  int files = 1;
  while (::FindNextFileW(h, &fd)) ++files;
  ::FindClose(h);
  EXPECT_EQ(files, 1);
  ASSERT_TRUE(ReadTextLines(dir / L"Histoges.txt", lines));
  EXPECT_EQ(lines.size(), 2u);
}

// A row in another date format is skipped alone, found no more, and stays in
// the file when the purge writes it again.
TEST_F(StoresTest, AnUnreadableHistoryRowIsSkippedAloneAndKept) {
  Touch(L"b");
  Touch(L"f");
  Touch(L"h");
  // The date cannot be parsed in the system format, so this row is skipped.
  const std::wstring bad = L"c;d;2024-13-45 99:99";
  WriteHistory({HistoryLine(L"old", L"gone", 100), HistoryLine(dir / L"a", dir / L"b", 1), bad,
                HistoryLine(dir / L"e", dir / L"f", 1), HistoryLine(dir / L"g", dir / L"h", 1)});
  OpenHistoGes();
  // Five rows, minus the purged old one and the unreadable one, leaves 3.
  EXPECT_EQ(Memd_HistoGes.RecordCount(), 3);
  for (const wchar_t* moved : {L"a", L"e", L"g"}) {
    std::wstring path = dir / moved;
    EXPECT_TRUE(ResolveMovedFile(path)) << moved;
  }
  std::vector<std::wstring> lines;
  ASSERT_TRUE(ReadTextLines(HistoryFile(), lines));
  // The header and four rows: only the old record is gone, and the bad row stays at index 2, after
  // the header and a;b.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], bad);
}

TEST_F(StoresTest, HistoryPathsOutsideTheAnsiCodePageRoundTrip) {
  const std::wstring orig = dir / L"\u65E5\u672C\u0141.png";
  const std::wstring dest = Touch(L"\u0416\u65E5.png");
  OpenHistoGes();
  // Post saves at once; names outside ANSI make the file UTF-8 with a mark.
  Memd_HistoGes.Append();
  Memd_HistoGes.SetString(L"Orig", orig);
  Memd_HistoGes.SetString(L"Dest", dest);
  Memd_HistoGes.SetDateTime(L"Date", NowDateTime());
  Memd_HistoGes.Post();
  EXPECT_EQ(ReadBytes(HistoryFile()).substr(0, 3), "\xEF\xBB\xBF");
  CloseStores();
  // Nothing is loaded after CloseStores, so ResolveMovedFile must read the history file itself.
  std::wstring path = orig;
  EXPECT_TRUE(ResolveMovedFile(path));
  EXPECT_EQ(path, dest);
}

// ----------------------------------------------------------------- file lists

TEST_F(StoresTest, AFileListIsMendedAndWrittenBack) {
  const std::wstring kept = Touch(L"kept.png"), moved = Touch(L"moved.png");
  const std::wstring gone = dir / L"gone.png", lost = dir / L"lost.png";
  WriteHistory({HistoryLine(gone, moved, 1)});
  const std::wstring listFile = dir / L"HistoCap.txt";
  // kept exists, gone was moved to moved, and lost is nowhere.
  ASSERT_TRUE(WriteTextLines(listFile, {kept, gone, lost}));

  std::vector<std::wstring> list{L"stale"};
  std::wstring joined;
  // With DropMissing, lost is removed and gone is replaced by moved; with SaveIfChanged, the
  // mended list is written back.
  LoadFileList(list, listFile, {.SaveIfChanged = true, .DropMissing = true}, joined);
  EXPECT_EQ(list, (std::vector<std::wstring>{kept, moved}));
  EXPECT_EQ(joined, kept + L"|" + moved);
  std::vector<std::wstring> lines;
  ASSERT_TRUE(ReadTextLines(listFile, lines));
  EXPECT_EQ(lines, list);

  // Without dropMissing the lost entry stays; without saveIfChanged the file does not move.
  ASSERT_TRUE(WriteTextLines(listFile, {lost, gone}));
  // With default options, lost stays and gone is still mended in memory, but the file keeps its
  // old lines.
  LoadFileList(list, listFile, {}, joined);
  EXPECT_EQ(list, (std::vector<std::wstring>{lost, moved}));
  ASSERT_TRUE(ReadTextLines(listFile, lines));
  EXPECT_EQ(lines, (std::vector<std::wstring>{lost, gone}));
}

TEST_F(StoresTest, DuplicatesKeepTheirLastOccurrenceAndAloneChangeNothing) {
  const std::wstring x = Touch(L"x.png"), y = Touch(L"y.png");
  const std::wstring listFile = dir / L"list.txt";
  // The upper-case x is the same file as x, so only its last occurrence survives, in its place:
  // {y, X}.
  const std::string bytes = ToUtf8(x + L"\n" + y + L"\n" + UpperCase(x) + L"\n");
  ASSERT_TRUE(WriteBytes(listFile, bytes));
  std::vector<std::wstring> list;
  std::wstring joined;
  LoadFileList(list, listFile, {.SaveIfChanged = true, .DropMissing = true, .Dedupe = true}, joined);
  EXPECT_EQ(list, (std::vector<std::wstring>{y, UpperCase(x)}));
  EXPECT_EQ(ReadBytes(listFile), bytes);  // removing duplicates is not a change to save

  // A list file that does not exist gives an empty list, and nothing is created even with
  // SaveIfChanged.
  LoadFileList(list, dir / L"absent.txt", {.SaveIfChanged = true, .DropMissing = true, .Dedupe = true}, joined);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(joined, L"");
  EXPECT_FALSE(Exists(dir / L"absent.txt"));
}

// ----------------------------------------------------------------- text files

TEST_F(StoresTest, TextFilesInEveryEncodingAndLineEnd) {
  // Each case holds the same two lines with an é and a surrogate pair: UTF-16 LE with CRLF, UTF-16
  // BE with LF, and UTF-8 with a lone CR. The explicit lengths keep the embedded zero bytes.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\r\0\n\0\xE9\0\x3D\xD8\x00\xDE\r\0", 16)},
      {"UTF-16 BE", std::string("\xFE\xFF" "\0a\0\n\0\xE9\xD8\x3D\xDE\x00\0\n", 14)},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" "a\r\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteBytes(dir / L"t.txt", c.bytes));
    std::vector<std::wstring> lines;
    ASSERT_TRUE(ReadTextLines(dir / L"t.txt", lines)) << c.what;
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"a", L"\u00E9\xD83D\xDE00"})) << c.what;
  }
  std::vector<std::wstring> lines{L"stale"};
  // A missing file returns false and still clears the output.
  EXPECT_FALSE(ReadTextLines(dir / L"none.txt", lines));
  EXPECT_TRUE(lines.empty());

  // Writing replaces the file whole and leaves no working file behind.
  ASSERT_TRUE(WriteTextLines(dir / L"t.txt", {L"one", L""}));
  // Each line ends with CRLF, including the last, empty one.
  EXPECT_EQ(ReadBytes(dir / L"t.txt"), "one\r\n\r\n");
  EXPECT_FALSE(WriteTextLines(dir / L"no\\such\\folder.txt", {L"x"}));
  WIN32_FIND_DATAW fd;
  // No .tmp file may remain after the writes, whether they succeeded or failed.
  HANDLE h = ::FindFirstFileW((dir / L"*.tmp").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
}
