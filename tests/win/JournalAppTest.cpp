// The capture journal as the main window keeps it: a row for every capture
// saved, captures never stopped by a journal that cannot be written, and the
// first journal seeded from the capture history at start.
#include <gtest/gtest.h>

#include "AppTestUtil.h"
#include "core/TextTools.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"

using namespace vexa;
using namespace vexa::test;

namespace {
// Every row as "GENRE|FICHIER|DOSSIER|FORMAT|LARGEUR|HAUTEUR|OCTETS".
std::vector<std::wstring> JournalRows(int* skipped = nullptr) {
  MemTable table;
  const int n = LoadJournal(JournalFile(), table);
  if (skipped) *skipped = n;
  std::vector<std::wstring> rows;
  for (int i = 0; i < table.RecordCount(); ++i) {
    std::wstring row;
    for (int f = 1; f < table.FieldCount(); ++f) row += (f > 1 ? L"|" : L"") + table.TextAt(i, f);
    rows.push_back(row);
  }
  return rows;
}

std::wstring SizeOf(const std::wstring& path) { return std::to_wstring(ReadBytes(path).size()); }

win::Capture Shot(int w, int h, win::CaptureMode mode) {
  win::Capture c = MainWindow::Shot(w, h);
  c.Mode = mode;
  return c;
}
}  // namespace

TEST(Journal, EveryCaptureAddsItsRow) {
  MainWindow w;
  const std::wstring dest = AppFolder + L"Captures\\";
  // Started without a history: an empty journal.
  EXPECT_EQ(ReadBytes(JournalFile()), "DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS\r\n");
  ASSERT_TRUE(w.form.SaveCapture(Shot(64, 48, win::CaptureMode::Desktop)));
  w.form.Settings.Format = 2;
  ASSERT_TRUE(w.form.SaveCapture(Shot(30, 20, win::CaptureMode::Window)));
  const double now = NowDateTime();
  int skipped = -1;
  EXPECT_EQ(JournalRows(&skipped),
            (std::vector<std::wstring>{
                L"Bureau|CAPTURE_00001.Jpg|" + dest + L"|JPG|64|48|" + SizeOf(dest + L"CAPTURE_00001.Jpg"),
                L"Fen\u00EAtre|CAPTURE_00002.Png|" + dest + L"|PNG|30|20|" + SizeOf(dest + L"CAPTURE_00002.Png"),
            }));
  EXPECT_EQ(skipped, 0);
  MemTable table;
  LoadJournal(JournalFile(), table);
  table.Last();
  EXPECT_NEAR(table.AsDateTime(kJournalDate), now, 5.0 / 86400);
}

// Read-only, the journal stays as it was; the captures are saved, listed and
// shown all the same, and the user hears of it once.
TEST(Journal, AJournalThatCannotBeWrittenNeverStopsACapture) {
  MainWindow w;
  const std::string before = ReadBytes(JournalFile());
  ASSERT_TRUE(::SetFileAttributesW(JournalFile().c_str(), FILE_ATTRIBUTE_READONLY));
  JournalFailureTold = false;
  std::vector<std::wstring> notices;
  win::SetModalShownHook([&](win::Form& dlg) {
    notices.push_back(dlg[L"Chp_Text"].Text());
    dlg.SetModalResult(win::mrCancel);
  });
  EXPECT_TRUE(w.form.SaveCapture(Shot(10, 10, win::CaptureMode::Client)));
  EXPECT_TRUE(w.form.SaveCapture(Shot(10, 10, win::CaptureMode::Region)));
  win::SetModalShownHook(nullptr);
  ::SetFileAttributesW(JournalFile().c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(JournalFile()), std::wstring::npos) << ToUtf8(notices[0]);
  EXPECT_EQ(ReadBytes(JournalFile()), before);
  EXPECT_TRUE(test::Exists(AppFolder + L"Captures\\CAPTURE_00002.Jpg"));
  EXPECT_EQ(HistoryLines().size(), 2u);
  EXPECT_EQ(w.form.Tmb_I().Count(), 2);

  // Writable again: the next capture is listed, with no word said.
  EXPECT_TRUE(w.form.SaveCapture(Shot(10, 10, win::CaptureMode::Object)));
  EXPECT_EQ(JournalRows().size(), 1u);
}

// No journal at start: the history's files that exist make its first rows,
// oldest first, of no known kind. A journal already there is left alone.
TEST(Journal, AMissingJournalIsSeededFromTheHistoryAtStart) {
  MainWindow::Clean();
  ASSERT_TRUE(ForceFolders(ProgramFolder() + L"Datas\\"));
  ScratchFolder dir;
  std::vector<std::wstring> history;
  for (int i = 0; i < 12; ++i) history.push_back(dir / (L"Shot" + std::to_wstring(i) + L".png"));
  // Newest first, as the history keeps them; written oldest first.
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    WritePicture(*it);
    ::Sleep(20);
  }
  history.insert(history.begin() + 1, dir / L"deleted.png");
  ASSERT_TRUE(WriteTextLines(ProgramFolder() + L"Datas\\HistoCap.txt", history));
  {
    MainWindow w(false);
    std::vector<std::wstring> expected;
    for (int i = 11; i >= 0; --i) {
      const std::wstring name = L"Shot" + std::to_wstring(i) + L".png";
      expected.push_back(L"|" + name + L"|" + dir.Path() + L"|PNG|8|8|" + SizeOf(dir / name));
    }
    EXPECT_EQ(JournalRows(), expected);
    ASSERT_TRUE(w.form.SaveCapture(MainWindow::Shot(5, 5)));
  }
  const std::string before = ReadBytes(JournalFile());
  {
    MainWindow w(false);
    EXPECT_EQ(ReadBytes(JournalFile()), before);
    EXPECT_EQ(JournalRows().size(), 13u);
  }
}
