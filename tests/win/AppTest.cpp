// The main window in this process: capture saving, the history and the
// prefix check. The program's folder is this test's own output folder, so
// each test starts by clearing what a run leaves there.
#include <gtest/gtest.h>

#include "WinTestUtil.h"
#include "app/MainCap_Frm.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "toolkit/SelDir_Frm.h"
#include "toolkit/TextFiles.h"
#include "win/Clipboard.h"

using namespace vexa;

namespace {

std::wstring ProgramFolder() { return AddSlash(ExtractFilePath(ExecutablePath())); }

// A window made from a clean program folder; closed (and its quit message
// dropped) at the end.
class MainWindow {
 public:
  explicit MainWindow(bool clean = true) {
    if (clean) Clean();
    EXPECT_TRUE(form.Create());
    // The window opens to commands 150 ms after it is made.
    EXPECT_TRUE(test::WaitUntil([&] { return form.Ready != 0; }, 3000));
  }
  ~MainWindow() {
    form.DestroyWnd();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  static void Clean() {
    const std::wstring app = ProgramFolder();
    test::RemoveTree(app + L"Captures");
    test::RemoveTree(app + L"Datas");
    ::DeleteFileW((app + L"Vexa.Ini").c_str());
  }
  void SetPicture(int w, int h) {
    form.Img_I().Bitmap() = img::Image(w, h, img::Argb(255, 30, 120, 200));
    form.Img_I().Params() = img::FileParams();
    form.Img_I().Update();
  }
  TFrm_MainCap form;
};

std::vector<std::wstring> HistoryLines() {
  std::vector<std::wstring> lines;
  ReadTextLines(DataFolder + L"HistoCap.txt", lines);
  return lines;
}

void WritePicture(const std::wstring& path) {
  const img::Bytes png = img::WriteImageData(img::Image(8, 8, img::Argb(255, 1, 2, 3)), img::FileParams(), img::ftPNG);
  ASSERT_TRUE(test::WriteBytes(path, std::string(png.begin(), png.end())));
}

}  // namespace

TEST(SaveCapture, FirstCaptureWithDefaults) {
  MainWindow w;
  w.SetPicture(64, 48);
  ASSERT_TRUE(w.form.SaveCapture(true));
  const std::wstring expected = AppFolder + L"Captures\\CAPTURE_00001.Jpg";
  EXPECT_TRUE(test::Exists(expected));
  EXPECT_EQ(img::DetectFileType(img::ByteView(reinterpret_cast<const std::uint8_t*>(test::ReadBytes(expected).data()),
                                              test::ReadBytes(expected).size())),
            img::ftJPEG);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 1);
  EXPECT_EQ(HistoryLines(), std::vector<std::wstring>{expected});
  EXPECT_EQ(w.form.History, std::vector<std::wstring>{expected});
  EXPECT_EQ(w.form.Tmb_I().Count(), 1);
  EXPECT_EQ(w.form.Tmb_I().Selected(), 0);
  EXPECT_EQ(w.form[L"Lab_size"].Text(), L"Taille de l'image : 64 x 48");
  EXPECT_EQ(w.form[L"Lab_NomImg"].Text(), expected);
  // The default folder is inside the program's tree: never stored.
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"DEST", L"none"), L"none");
}

TEST(SaveCapture, FormatExtensionCaseAndFreeNames) {
  MainWindow w;
  w.SetPicture(10, 10);
  const std::wstring dest = AppFolder + L"Captures\\";
  // Png chosen, 2 and 3 taken (any letter case), a .Jpg does not block.
  w.form[L"Chp_Ext"].SetItemIndex(2);
  WriteSettingInt(L"CAPTURE", L"INDICE", 1);
  WritePicture(dest + L"CAPTURE_00002.PNG");
  WritePicture(dest + L"capture_00003.png");
  WritePicture(dest + L"CAPTURE_00004.Jpg");
  ASSERT_TRUE(w.form.SaveCapture(true));
  EXPECT_EQ(w.form.History.front(), dest + L"CAPTURE_00004.Png");
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 4);

  struct Case {
    int format, caseMode;
    bool keepFormat;
    const wchar_t* name;
  } cases[] = {{3, 1, true, L"CAPTURE_00005.GIF"}, {3, 2, true, L"CAPTURE_00006.gif"},
               {0, 0, false, L"CAPTURE_00007.Png"}, {1, 0, true, L"CAPTURE_00008.Bmp"}};
  for (const Case& c : cases) {
    w.form[L"Chp_Ext"].SetItemIndex(c.format);
    ExtCaseMode = c.caseMode;
    ASSERT_TRUE(w.form.SaveCapture(c.keepFormat));
    EXPECT_EQ(w.form.History.front(), dest + c.name);
    EXPECT_TRUE(test::Exists(dest + c.name));
  }
  ExtCaseMode = 0;
  EXPECT_EQ(HistoryLines().size(), 5u);
  EXPECT_EQ(w.form.Tmb_I().Count(), 5);
}

TEST(SaveCapture, AWriteThatFailsChangesNothingAndSaysWhere) {
  MainWindow w;
  w.SetPicture(10, 10);
  ASSERT_TRUE(w.form.SaveCapture(true));
  w.form.DestFolder = AppFolder + L"Gone\\";
  std::wstring notice;
  win::SetModalShownHook([&](win::Form& dlg) {
    notice = dlg[L"Chp_Text"].Text();
    dlg.SetModalResult(win::mrCancel);
  });
  EXPECT_FALSE(w.form.SaveCapture(true));
  win::SetModalShownHook(nullptr);
  EXPECT_NE(notice.find(L"Gone"), std::wstring::npos) << ToUtf8(notice);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 1);
  EXPECT_EQ(w.form.History.size(), 1u);
  EXPECT_EQ(HistoryLines().size(), 1u);
  EXPECT_FALSE(w.form.Busy);
}

TEST(SaveCapture, ClipboardOptionAndFoldersOutsideTheAnsiCodePage) {
  MainWindow w;
  w.SetPicture(33, 22);
  w.form[L"Chp_Clip"].SetChecked(true);
  test::ScratchFolder dir;
  w.form.DestFolder = dir / L"Cl\u0416\u4E2D\\";
  ASSERT_TRUE(ForceFolders(w.form.DestFolder));
  ASSERT_TRUE(w.form.SaveCapture(true));
  EXPECT_EQ(win::ReadClipboardDib().Width(), 33);
  EXPECT_TRUE(test::Exists(w.form.DestFolder + L"CAPTURE_00001.Jpg"));
  EXPECT_EQ(HistoryLines(), std::vector<std::wstring>{w.form.DestFolder + L"CAPTURE_00001.Jpg"});
}

TEST(History, StartShowsTheTenNewestAndDropsMissingFiles) {
  MainWindow::Clean();
  ForceFolders(ProgramFolder() + L"Datas\\");
  test::ScratchFolder dir;
  std::vector<std::wstring> lines;
  for (int i = 0; i < 12; ++i) {
    lines.push_back(dir / (L"Shot" + std::to_wstring(i) + L".png"));
    WritePicture(lines.back());
  }
  lines.insert(lines.begin() + 1, dir / L"deleted.png");
  ASSERT_TRUE(WriteTextLines(ProgramFolder() + L"Datas\\HistoCap.txt", lines));
  {
    MainWindow w(false);
    EXPECT_EQ(w.form.Tmb_I().Count(), 10);
    EXPECT_EQ(w.form.Tmb_I().Selected(), 0);
    EXPECT_EQ(w.form[L"Lab_NomImg"].Text(), lines[0]);
    EXPECT_EQ(w.form[L"Lab_size"].Text(), L"Taille de l'image : 8 x 8");
    // The missing file left the history file; the cut to ten did not.
    EXPECT_EQ(HistoryLines().size(), 12u);
    w.SetPicture(5, 5);
    ASSERT_TRUE(w.form.SaveCapture(true));
    EXPECT_EQ(HistoryLines().size(), 11u);
    // Selecting another thumbnail shows it.
    w.form.Tmb_I().OnImageSelect(3);
    EXPECT_EQ(w.form[L"Lab_NomImg"].Text(), w.form.Tmb_I().PathOf(3));
  }
}

TEST(PrefixCheck, NewPrefixRestartsTheIndexAndBadOnesAreRefused) {
  MainWindow w;
  win::Control& field = w.form[L"Chp_Nom"];
  struct Case {
    const wchar_t* typed;
    const wchar_t* stored;
    int index;  // INDICE afterwards, from 5
  } cases[] = {
      {L"capture", L"capture", 5},     // only the letter case changed
      {L"Vacances ", L"Vacances", 0},  // a new prefix, trailing blank dropped
      {L"CON", L"Vacances", 5},        // not a possible file name: the old one comes back
      {L"a*b", L"ab", 0},              // pasted forbidden characters are removed
  };
  for (const Case& c : cases) {
    WriteSettingInt(L"CAPTURE", L"INDICE", 5);
    field.SetText(c.typed);
    w.form.Chp_NomExit();
    EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"PREFIX", L""), c.stored) << ToUtf8(c.typed);
    EXPECT_EQ(field.Text(), c.stored);
    EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", -1), c.index) << ToUtf8(c.typed);
  }
  // Forbidden characters cannot be typed.
  field.SetText(L"");
  field.Focus();
  for (wchar_t ch : std::wstring(L"a*b/c")) {
    MSG msg{};
    msg.hwnd = field.Hwnd();
    msg.message = WM_CHAR;
    msg.wParam = ch;
    if (!w.form.PreviewKey(msg)) ::SendMessageW(field.Hwnd(), WM_CHAR, ch, 0);
  }
  EXPECT_EQ(field.Text(), L"abc");
  // While a capture runs the check does nothing.
  w.form.Busy = true;
  field.SetText(L"Other");
  w.form.Chp_NomExit();
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"PREFIX", L""), L"ab");
  w.form.Busy = false;
}

TEST(ConfigPage, FirstStartDefaultsAndChangesWrittenAtOnce) {
  MainWindow w;
  EXPECT_EQ(w.form[L"Chp_Delai"].Value(), 0);
  EXPECT_EQ(w.form[L"Chp_Ext"].ItemIndex(), 0);
  EXPECT_FALSE(w.form[L"Chp_Clip"].Checked());
  EXPECT_EQ(w.form[L"Chp_Nom"].Text(), L"CAPTURE");
  EXPECT_EQ(w.form[L"Chp_Casse"].ItemIndex(), 0);
  EXPECT_TRUE(w.form[L"Chp_MessCancel"].Checked());
  EXPECT_FALSE(w.form[L"Chp_Mini"].Checked());
  EXPECT_EQ(w.form[L"Chp_Dossier"].Text(), AppFolder + L"Captures\\");
  // Loading wrote nothing back.
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"FORMAT", L"none"), L"none");
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"MESSCANCEL", L"none"), L"none");

  // Changes by the user are written at once.
  w.form[L"Chp_Casse"].SetItemIndex(1);
  ::SendMessageW(w.form.Hwnd(), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(w.form[L"Chp_Casse"].Hwnd()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(w.form[L"Chp_Casse"].Hwnd()));
  EXPECT_EQ(ReadSettingInt(L"GENERAL", L"EXTCASSE", -1), 1);
  EXPECT_EQ(ExtCaseMode, 1);
  ::SendMessageW(w.form[L"Chp_Mini"].Hwnd(), BM_CLICK, 0, 0);
  EXPECT_TRUE(ReadSettingBool(L"CAPTURE", L"MINIMIZE", false));
  ExtCaseMode = 0;
}

TEST(ConfigPage, BadStoredValuesSelectNothingAndCapturesStillWork) {
  MainWindow::Clean();
  WriteSettingInt(L"CAPTURE", L"FORMAT", 9);
  WriteSettingInt(L"CAPTURE", L"DELAI", 40);
  MainWindow w(false);
  EXPECT_EQ(w.form[L"Chp_Ext"].ItemIndex(), -1);
  EXPECT_EQ(w.form[L"Chp_Delai"].Value(), 10);
  w.SetPicture(4, 4);
  ASSERT_TRUE(w.form.SaveCapture(true));
  EXPECT_EQ(FileNameOf(w.form.History.front()), L"CAPTURE_00001.Jpg");
}

TEST(ConfigPage, DestinationFromTheFolderChooser) {
  MainWindow w;
  test::ScratchFolder dir;
  const std::wstring chosen = dir / L"Dest\\";
  ASSERT_TRUE(ForceFolders(chosen));
  bool shown = false;
  win::SetModalShownHook([&](win::Form& f) {
    auto& dlg = dynamic_cast<TFrm_seldir&>(f);
    shown = true;
    EXPECT_EQ(dlg.Caption(), L" Dossier de destination des captures...");
    ASSERT_TRUE(test::WaitUntil([&] { return dlg.Initialised; }, 10000));
    ASSERT_TRUE(dlg.Dir_T.SelectFolder(chosen));
    dlg.Nbt_OkClick();
  });
  w.form[L"Nbt_Dir"].OnClick();
  win::SetModalShownHook(nullptr);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(SameTextI(w.form.DestFolder, chosen));
  EXPECT_TRUE(SameTextI(w.form[L"Chp_Dossier"].Text(), chosen));
}
