// The dialogs switched to English and back while they are open: the texts
// their code sets (column titles, list items, labels, messages filled with a
// name, a caller's caption) follow the language like the design's do.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestUtil.h"
#include "browser/JournalCap_Frm.h"
#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "grid/dxDBGridQV.h"
#include "browser/SoveImage_Frm.h"
#include "core/TextTools.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"
#include "toolkit/SelDir_Frm.h"
#include "toolkit/Settings.h"
#include "win/Localizer.h"

using namespace vexa;
using namespace vexa::test;

namespace {

class OwnerForm : public win::Form {
 public:
  OwnerForm() {
    CreateForm(L"Owner", 600, 450);
    Show();
  }
};

// A program folder with the language files beside the tests' program; the
// language is French again at the end, whatever the checks found.
class DialogLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindow::Clean();
    InitAppFolders();
    SetSettingsFile(AppFolder + L"Vexa.Ini");
    CloseStores();
    win::Localizer::Instance().Init(ProgramFolder());
  }
  void TearDown() override {
    win::SetModalShownHook(nullptr);
    win::Localizer::Instance().Switch(win::Localizer::kNative);
    CloseStores();
  }
  // Runs `check` on the dialog of type T once it shows: in English, then in
  // French again; the dialog is then cancelled.
  template <typename T>
  void SwitchWhileOpen(const std::function<void()>& open, const std::function<void(T&, bool english)>& check) {
    int shown = 0;
    win::SetModalShownHook([&](win::Form& f) {
      if (auto* dlg = dynamic_cast<T*>(&f)) {
        ++shown;
        ASSERT_TRUE(win::Localizer::Instance().Switch(L"ENG"));
        check(*dlg, true);
        ASSERT_TRUE(win::Localizer::Instance().Switch(win::Localizer::kNative));
        check(*dlg, false);
      }
      f.SetModalResult(win::mrCancel);
    });
    open();
    EXPECT_EQ(shown, 1);
  }

  OwnerForm owner;
};

}  // namespace

TEST_F(DialogLanguage, PrefixListColumnsCountAndLabel) {
  ASSERT_TRUE(ForceFolders(DataFolder));
  ASSERT_TRUE(WriteBytes(DataFolder + L"Prefix.txt", "Pref;Idx\r\nShot;4\r\nPlan;2\r\n"));
  SwitchWhileOpen<TFrm_Rename>(
      [&] {
        std::wstring prefix;
        ShowRename(owner, prefix, 0);
      },
      [](TFrm_Rename& dlg, bool english) {
        EXPECT_EQ(dlg.List().ColumnCaption(1), english ? L" Quick search on the start of the name..."
                                                      : L" Recherche active sur le d\u00E9but du nom...");
        EXPECT_EQ(dlg.List().ColumnCaption(2), english ? L"Index" : L"Indice");
        EXPECT_EQ(dlg.List().FooterText(1), english ? L" 2 Prefixes" : L" 2 Pr\u00E9fixes");
        EXPECT_EQ(dlg.Lab_Nom->Text(),
                  english ? L"Prefix to rename the files" : L"Pr\u00E9fixe pour renommer les fichiers");
      });
}

// Captions, counts and states follow a switch; the kinds take the language
// the window opened in, and the journal file keeps them in French.
TEST_F(DialogLanguage, JournalColumnsStatesAndKinds) {
  ASSERT_TRUE(ForceFolders(DataFolder));
  const std::wstring dir = AppFolder;
  const std::string journal = "\xEF\xBB\xBF" + ToUtf8(L"DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS\r\n"
                                                     L"2024-05-13 09:00:00;Bureau;Vexa.Ini;" + dir + L";INI;;;10\r\n"
                                                     L"2024-05-13 10:00:00;R\u00E9gion;parti.png;" + dir + L";PNG;;;20\r\n");
  ASSERT_TRUE(WriteBytes(JournalFile(), journal));
  ASSERT_TRUE(WriteBytes(AppFolder + L"Vexa.Ini", "x"));
  // Rows: the day, the missing capture (newest), the other, the day's footer.
  constexpr int kState = 2, kKind = 3, kFile = 4;
  SwitchWhileOpen<TFrm_JournalCap>(
      [&] {
        std::wstring chosen;
        ShowJournalCap(owner, chosen);
      },
      [](TFrm_JournalCap& dlg, bool english) {
        const TdxDBGridQV& list = dlg.List();
        EXPECT_EQ(list.ColumnCaption(kKind), english ? L"Kind" : L"Genre");
        EXPECT_EQ(list.ColumnCaption(kState), english ? L"Status" : L"\u00C9tat");
        EXPECT_EQ(list.CellText(1, kState), english ? L"Missing" : L"Absent");
        EXPECT_EQ(list.CellText(2, kState), english ? L"Present" : L"Pr\u00E9sent");
        EXPECT_EQ(list.CellText(1, kKind), L"R\u00E9gion");
        EXPECT_EQ(list.FooterText(kFile), L"2 captures");
      });
  ASSERT_TRUE(win::Localizer::Instance().Switch(L"ENG"));
  std::vector<std::wstring> kinds;
  win::SetModalShownHook([&](win::Form& f) {
    if (auto* dlg = dynamic_cast<TFrm_JournalCap*>(&f))
      kinds = {dlg->List().CellText(1, kKind), dlg->List().CellText(2, kKind)};
    f.SetModalResult(win::mrCancel);
  });
  std::wstring chosen;
  ShowJournalCap(owner, chosen);
  EXPECT_EQ(kinds, (std::vector<std::wstring>{L"Region", L"Desktop"}));
  EXPECT_EQ(ReadBytes(JournalFile()), journal);
}

// The choices made in the lists stay; the caller's caption is not undone.
TEST_F(DialogLanguage, SaveAsListsKeepTheirChoiceAndTheCallerCaption) {
  SwitchWhileOpen<TFrm_SoveImage>(
      [&] {
        std::wstring written;
        ShowSoveImage(owner, L"", L"", L"Enregistrer la capture sous...", false, written);
      },
      [](TFrm_SoveImage& dlg, bool english) {
        EXPECT_EQ(dlg.Caption(), L" Enregistrer la capture sous...");
        const std::vector<std::wstring> depths =
            english ? std::vector<std::wstring>{L"Black & white", L"16 colors", L"256 colors", L"16 million colors",
                                                L"16 million colors (32-bit)"}
                    : std::vector<std::wstring>{L"Noir & blanc", L"16 couleurs", L"256 couleurs", L"16 M\u00B0",
                                                L"16 M\u00B0 (32bit)"};
        EXPECT_EQ(dlg.Chp_BmpColor->Items(), depths);
        EXPECT_EQ(dlg.Chp_BmpColor->ItemIndex(), 3);
        const std::vector<std::wstring> papers = dlg.Chp_Pdf->Items();
        ASSERT_EQ(papers.size(), 11u);
        EXPECT_EQ(papers[4], L"A4");
        EXPECT_EQ(papers[8], english ? L"Letter" : L"Lettre");
        EXPECT_EQ(papers[10], english ? L"Picture pixels" : L"Pixels de l'image");
        EXPECT_EQ(dlg.Chp_Pdf->ItemIndex(), 4);
      });
}

TEST_F(DialogLanguage, ExistingFileQuestionKeepsTheFileNameAndCaption) {
  SwitchWhileOpen<TFrm_QueFaire>(
      [&] {
        int choice = qfSkip;
        ShowQueFaire(owner, L"C:\\Captures\\Shot_00001.png", choice, L"  Enregistrement", 0, 0);
      },
      [](TFrm_QueFaire& dlg, bool english) {
        EXPECT_EQ(dlg.Lab_Mess->Text(),
                  english
                      ? L"The file \" Shot_00001.png \" \nalready exists in the destination folder..."
                      : L"Le fichier \" Shot_00001.png \" \nexiste d\u00E9j\u00E0 dans le dossier de destination...");
        EXPECT_EQ(dlg.Caption(), L"  Enregistrement");
      });
}

TEST_F(DialogLanguage, FolderDialogCaption) {
  SwitchWhileOpen<TFrm_seldir>(
      [&] {
        std::wstring folder;
        ShowSelDir(owner, folder, L"", L"TEST", 0, true);
      },
      [](TFrm_seldir& dlg, bool english) {
        EXPECT_EQ(dlg.Caption(), english ? L" Select a folder..." : L" S\u00E9lectionner un dossier...");
      });
}

// Not a check: leaves pictures of the prefix list and the save-as dialog in
// English, for a person to look at. Run with --gtest_also_run_disabled_tests
// and VEXA_SHOTS=<folder>.
TEST_F(DialogLanguage, DISABLED_Screenshots) {
  wchar_t shots[MAX_PATH] = L"";
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", shots, MAX_PATH)) GTEST_SKIP();
  ASSERT_TRUE(win::Localizer::Instance().Switch(L"ENG"));
  ASSERT_TRUE(ForceFolders(DataFolder));
  ASSERT_TRUE(WriteBytes(DataFolder + L"Prefix.txt", "Pref;Idx\r\nShot;4\r\nPlan;2\r\n"));
  win::SetModalShownHook([&](win::Form& f) {
    WaitPumping(300);
    const std::wstring name = dynamic_cast<TFrm_Rename*>(&f) ? L"rename" : L"sove";
    test::SaveScreenShot(f.Hwnd(), std::wstring(shots) + L"\\english_" + name + L".png");
    f.SetModalResult(win::mrCancel);
  });
  std::wstring prefix, written;
  ShowRename(owner, prefix, 0);
  ShowSoveImage(owner, L"", L"", L"", true, written);
}
