#include "core/CaptureJournal.h"

#include <gtest/gtest.h>

#include "core/TextTools.h"

using namespace vexa;

namespace {
double Dt(int y, int mo, int d, int h, int mi, int s) {
  DateTimeParts p;
  p.Year = y;
  p.Month = mo;
  p.Day = d;
  p.Hour = h;
  p.Minute = mi;
  p.Second = s;
  double v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}

struct Journal {
  Journal() {
    DefineJournalFields(table);
    table.Open();
  }
  // Each row as its values joined by "|", blanks as "-".
  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> out;
    for (int i = 0; i < table.RecordCount(); ++i) {
      std::wstring row;
      for (int f = 0; f < table.FieldCount(); ++f) {
        if (f > 0) row += L"|";
        row += std::holds_alternative<std::monostate>(table.ValueAt(i, f)) ? L"-" : table.TextAt(i, f);
      }
      out.push_back(row);
    }
    return out;
  }
  MemTable table;
};

const std::wstring kGoodRow = L"2024-05-14 10:22:01;Bureau;CAPTURE_00001.Jpg;C:\\Cap\\;JPG;64;48;1234";
}  // namespace

TEST(CaptureJournal, RowsAreWrittenInAFixedFormAndReadBack) {
  JournalEntry shot =
      JournalEntryOfPath(L"C:\\Cap\\CAPTURE_00001.Jpg", JournalKind::Desktop, Dt(2024, 5, 14, 10, 22, 1));
  shot.Width = 64;
  shot.Height = 48;
  shot.Bytes = 1234;
  EXPECT_EQ(JournalHeaderLine(), L"DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS");
  EXPECT_EQ(JournalLine(shot), kGoodRow);

  // A ";" in a name, letters of any script, a name without extension,
  // unknown sizes, a midnight date and the kind of a seeded file.
  JournalEntry odd =
      JournalEntryOfPath(L"D:\\a;b\\\u0416\u4E2D;x.tiff", JournalKind::Window, Dt(2023, 12, 31, 0, 0, 0));
  odd.Bytes = 0;
  JournalEntry bare = JournalEntryOfPath(L"E:\\noext", JournalKind::Unknown, Dt(2024, 1, 2, 3, 4, 5));
  EXPECT_EQ(JournalLine(odd), L"2023-12-31;Fen\u00EAtre;\u0416\u4E2D|x.tiff;D:\\a|b\\;TIFF;;;0");

  Journal j;
  EXPECT_EQ(LoadJournalLines({JournalHeaderLine(), JournalLine(shot), JournalLine(odd), JournalLine(bare)}, j.table),
            0);
  EXPECT_EQ(j.Rows(), (std::vector<std::wstring>{
                          L"2024-05-14 10:22:01|Bureau|CAPTURE_00001.Jpg|C:\\Cap\\|JPG|64|48|1234",
                          L"2023-12-31|Fen\u00EAtre|\u0416\u4E2D;x.tiff|D:\\a;b\\|TIFF|-|-|0",
                          L"2024-01-02 03:04:05|-|noext|E:\\|-|-|-|-",
                      }));
  EXPECT_EQ(j.table.RecNo(), 0);
  j.table.MoveTo(1);
  EXPECT_EQ(j.table.AsDateTime(kJournalDate), Dt(2023, 12, 31, 0, 0, 0));
  EXPECT_EQ(j.table.AsInteger(kJournalBytes), 0);
}

TEST(CaptureJournal, LinesThatAreNoWholeRowAreSkippedAndCounted) {
  const struct {
    const wchar_t* line;
    int skipped;
  } cases[] = {
      {L"2024-05-14 10:22:01;Bureau;CAPTURE_0", 1},                   // cut short by a crash
      {L"2024-05-14 10:22:01;Bureau;a.Jpg;C:\\;JPG;1;1;1;extra", 1},  // a field too many
      {L"14/05/2024 10:22:01;Bureau;a.Jpg;C:\\;JPG;1;1;1", 1},        // another date format
      {L";Bureau;a.Jpg;C:\\;JPG;1;1;1", 1},                           // no date
      {L"2024-05-14 10:22:01;Bureau;a.Jpg;C:\\;JPG;wide;1;1", 1},     // a number that is none
      {L"2024-05-14 10:22:01;Bureau;a.Jpg;C:\\;JPG;1;-5;1", 1},       // a negative size
      // a row written after one cut short, without a line end between them
      {L"2024-05-14 10:22:01;Bureau;CAP2024-05-14 10:22:02;Bureau;a.Jpg;C:\\;JPG;1;1;1", 1},
      {L"   ", 0},  // blank: nothing at all
  };
  for (const auto& c : cases) {
    Journal j;
    EXPECT_EQ(LoadJournalLines({JournalHeaderLine(), kGoodRow, c.line, kGoodRow}, j.table), c.skipped)
        << ToUtf8(c.line);
    EXPECT_EQ(j.table.RecordCount(), 2) << ToUtf8(c.line);
  }
}

TEST(CaptureJournal, HeaderByNameOrMissing) {
  {
    // Columns follow the header's names, whatever their order.
    Journal j;
    EXPECT_EQ(LoadJournalLines({L"GENRE;DATEHEURE;OCTETS", L"Objet;2024-05-14 10:22:01;77"}, j.table), 0);
    EXPECT_EQ(j.Rows(), std::vector<std::wstring>{L"2024-05-14 10:22:01|Objet|-|-|-|-|-|77"});
  }
  {
    // A header lost: the rows still read under the usual one.
    Journal j;
    EXPECT_EQ(LoadJournalLines({kGoodRow, kGoodRow}, j.table), 0);
    EXPECT_EQ(j.table.RecordCount(), 2);
  }
  {
    // Loading empties the table even with no row at all.
    Journal j;
    LoadJournalLines({JournalHeaderLine(), kGoodRow}, j.table);
    EXPECT_EQ(LoadJournalLines({}, j.table), 0);
    EXPECT_EQ(j.table.RecordCount(), 0);
  }
}

TEST(CaptureJournal, LoadingHoldsBackThePostEvent) {
  Journal j;
  int posts = 0;
  j.table.AfterPost = [&](MemTable&) { ++posts; };
  LoadJournalLines({JournalHeaderLine(), L"2024-05-14 10:22:01;Bureau;a;b.Jpg;C:\\;JPG;1;1;1",
                    L"2024-05-14 10:22:01;Bureau;a|b.Jpg;C:\\;JPG;1;1;1"},
                   j.table);
  EXPECT_EQ(j.table.RecordCount(), 1);
  EXPECT_EQ(j.table.TextAt(0, 2), L"a;b.Jpg");
  EXPECT_EQ(posts, 0);
  j.table.Edit();
  j.table.Post();
  EXPECT_EQ(posts, 1);
}
