// The main window in this process: capture saving, the history and the
// prefix check. The program's folder is this test's own output folder, so
// each test starts by clearing what a run leaves there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AppTestUtil.h"
#include "app/CaptureFiles.h"
#include "app/LanguageTexts.h"
#include "core/LanguageFile.h"
#include "browser/JournalCap_Frm.h"
#include "grid/GridRegistry.h"
#include "grid/PanBtnDbgQV.h"
#include "grid/SoveDbg_Frm.h"
#include "grid/dxDBGridQV.h"
#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "browser/SoveImage_Frm.h"
#include "capture/CapNewSel_Frm.h"
#include "core/FormatSettings.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/AppFolders.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"
#include "toolkit/ResStrings.h"
#include "toolkit/SelDir_Frm.h"
#include "toolkit/SysFormats.h"
#include "toolkit/TextFiles.h"
#include "win/Clipboard.h"
#include "win/Localizer.h"
#include "win/ScreenCapture.h"

using namespace vexa;
using namespace vexa::test;


// The files a capture leaves, without a window: the next free name from the
// index in the settings, the index moved on only once the picture is written,
// and the history written newest first or removed when empty.
TEST(CaptureFiles, NameIndexAndHistoryWithoutTheWindow) {
  MainWindow::Clean();
  InitAppFolders();
  const std::wstring dest = AppFolder + L"Captures\\";
  ASSERT_TRUE(ForceFolders(dest));
  WriteSettingStr(L"CAPTURE", L"PREFIX", L"Shot");
  WriteSettingInt(L"CAPTURE", L"INDICE", 6);
  ExtCaseMode = 0;  // the window's setting: first letter upper case
  WritePicture(dest + L"Shot_00007.png");
  win::Capture capture = MainWindow::Shot(8, 8, false);
  EXPECT_EQ(WriteNextCapture(capture, dest, 0), dest + L"Shot_00008.Png");
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 8);
  capture = MainWindow::Shot(8, 8);
  EXPECT_THROW(WriteNextCapture(capture, AppFolder + L"Gone\\", 9), std::exception);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 8);
  EXPECT_EQ(WriteNextCapture(capture, dest, 9), dest + L"Shot_00009.Jpg");  // a bad format: the first

  const std::wstring file = DataFolder + L"HistoCap.txt";
  ASSERT_TRUE(ForceFolders(DataFolder));
  const std::vector<std::wstring> history{dest + L"Shot_00009.Jpg", dest + L"Shot_00008.Png"};
  ASSERT_TRUE(WriteHistory(history, file));
  EXPECT_EQ(HistoryLines(), history);
  ASSERT_TRUE(WriteHistory({}, file));
  EXPECT_FALSE(test::Exists(file));
}

// The native language file lists every design text of every window and
// every message text, as the windows show them.
TEST(LanguageTexts, NativeTextsOfEveryWindowAndMessage) {
  const auto texts = NativeLanguageTexts();
  const LanguageFile read = ParseLanguageFile(WriteLanguageFile(texts));
  EXPECT_TRUE(read.SkippedLines.empty());
  EXPECT_EQ(read.Texts, texts);
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"Frm_MainCap.Caption", L"Vexa Capture"},
      {L"Frm_MainCap.Nbt_Mini.Caption", L"R\u00E9duire"},
      {L"Frm_MainCap.Nbt_Mini.Hint", L"R\u00E9duire le programme de capture ( ESC )"},
      {L"Frm_MainCap.Chp_Casse.Items[2]", L"Tout en minuscules"},
      {L"Frm_SoveImage.Caption", L" Enregistrer l'image..."},
      {L"Frm_CreaDos.Rgr_Tip.Items[1]", L"Cr\u00E9er un dossier de m\u00EAme niveau que celui s\u00E9lectionn\u00E9"},
      {L"@11", L"Taille de l'image"},
  };
  for (const auto& [key, text] : expected) {
    ASSERT_EQ(texts.count(key), 1u) << ToUtf8(key);
    EXPECT_EQ(texts.at(key), text) << ToUtf8(key);
  }
  MainWindow w;
  EXPECT_EQ(w.form[L"Chp_Casse"].Items()[2], texts.at(L"Frm_MainCap.Chp_Casse.Items[2]"));
}

TEST(SaveCapture, FirstCaptureWithDefaults) {
  MainWindow w;
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(64, 48)));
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
  const std::wstring dest = AppFolder + L"Captures\\";
  // Png chosen, 2 and 3 taken (any letter case), a .Jpg does not block.
  w.form.Settings.Format = 2;
  WriteSettingInt(L"CAPTURE", L"INDICE", 1);
  WritePicture(dest + L"CAPTURE_00002.PNG");
  WritePicture(dest + L"capture_00003.png");
  WritePicture(dest + L"CAPTURE_00004.Jpg");
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(10, 10)));
  EXPECT_EQ(w.form.History.front(), dest + L"CAPTURE_00004.Png");
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 4);

  struct Case {
    int format, caseMode;
    bool rectangular;
    const wchar_t* name;
  } cases[] = {{3, 1, true, L"CAPTURE_00005.GIF"}, {3, 2, true, L"CAPTURE_00006.gif"},
               {0, 0, false, L"CAPTURE_00007.Png"}, {1, 0, true, L"CAPTURE_00008.Bmp"}};
  for (const Case& c : cases) {
    w.form.Settings.Format = c.format;
    ExtCaseMode = c.caseMode;
    ASSERT_TRUE(w.form.SaveCapture(w.Shot(10, 10, c.rectangular)));
    EXPECT_EQ(w.form.History.front(), dest + c.name);
    EXPECT_TRUE(test::Exists(dest + c.name));
  }
  ExtCaseMode = 0;
  EXPECT_EQ(HistoryLines().size(), 5u);
  EXPECT_EQ(w.form.Tmb_I().Count(), 5);
}

TEST(SaveCapture, AWriteThatFailsChangesNothingAndSaysWhere) {
  MainWindow w;
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(10, 10)));
  w.form.DestFolder = AppFolder + L"Gone\\";
  std::wstring notice;
  win::SetModalShownHook([&](win::Form& dlg) {
    notice = dlg[L"Chp_Text"].Text();
    dlg.SetModalResult(win::mrCancel);
  });
  EXPECT_FALSE(w.form.SaveCapture(w.Shot(12, 9)));
  win::SetModalShownHook(nullptr);
  EXPECT_EQ(w.form.Img_I().Bitmap().Width(), 12);  // still in sight
  EXPECT_NE(notice.find(L"Gone"), std::wstring::npos) << ToUtf8(notice);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 1);
  EXPECT_EQ(w.form.History.size(), 1u);
  EXPECT_EQ(HistoryLines().size(), 1u);
  EXPECT_FALSE(w.form.Busy);
}

TEST(SaveCapture, AFolderTakesANameAsAFileDoes) {
  MainWindow w;
  const std::wstring dest = AppFolder + L"Captures\\";
  ASSERT_TRUE(ForceFolders(dest + L"CAPTURE_00001.Jpg"));
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(10, 10)));
  EXPECT_EQ(w.form.History.front(), dest + L"CAPTURE_00002.Jpg");
  EXPECT_TRUE(test::Exists(dest + L"CAPTURE_00002.Jpg"));
  EXPECT_FALSE(test::Exists(dest + L"CAPTURE_00001.Jpg\\CAPTURE_00001.Jpg"));
}

// The capture is saved; the history that would list it next time cannot be:
// said once, as a failed capture is.
TEST(SaveCapture, AHistoryThatCannotBeWrittenIsToldOnce) {
  MainWindow w;
  ASSERT_TRUE(::CreateDirectoryW((DataFolder + L"HistoCap.txt").c_str(), nullptr));
  std::vector<std::wstring> notices;
  win::SetModalShownHook([&](win::Form& dlg) {
    notices.push_back(dlg[L"Chp_Text"].Text());
    dlg.SetModalResult(win::mrCancel);
  });
  EXPECT_TRUE(w.form.SaveCapture(w.Shot(10, 10)));
  EXPECT_TRUE(w.form.SaveCapture(w.Shot(10, 10)));
  win::SetModalShownHook(nullptr);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(L"HistoCap.txt"), std::wstring::npos) << ToUtf8(notices[0]);
  EXPECT_TRUE(test::Exists(AppFolder + L"Captures\\CAPTURE_00002.Jpg"));
  EXPECT_EQ(w.form.Tmb_I().Count(), 2);
  ::RemoveDirectoryW((DataFolder + L"HistoCap.txt").c_str());
}

TEST(SaveCapture, ClipboardOptionAndFoldersOutsideTheAnsiCodePage) {
  MainWindow w;
  w.form.Settings.ToClipboard = true;
  test::ScratchFolder dir;
  w.form.DestFolder = dir / L"Cl\u0416\u4E2D\\";
  ASSERT_TRUE(ForceFolders(w.form.DestFolder));
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(33, 22)));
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
    ASSERT_TRUE(w.form.SaveCapture(w.Shot(5, 5)));
    EXPECT_EQ(HistoryLines().size(), 11u);
    // Selecting another thumbnail shows it.
    w.form.Tmb_I().OnImageSelect(3);
    EXPECT_EQ(w.form[L"Lab_NomImg"].Text(), w.form.Tmb_I().PathOf(3));
  }
}

// A settings file a crash left empty: the capture keys come back from the
// newest capture, the user is told, and the next capture follows on.
// Leftovers of the killed run are cleared, other files are not.
TEST(History, AStartAfterACrashRepairsTheSettingsAndClearsLeftovers) {
  MainWindow::Clean();
  test::ScratchFolder dir;
  const std::wstring dest = dir / L"Mine\\";
  ASSERT_TRUE(ForceFolders(dest));
  ASSERT_TRUE(ForceFolders(ProgramFolder() + L"Datas\\"));
  WritePicture(dest + L"Trip_00007.Png");
  WritePicture(dest + L"Trip_00006.Png");
  ASSERT_TRUE(WriteTextLines(ProgramFolder() + L"Datas\\HistoCap.txt",
                             {dest + L"Trip_00007.Png", dest + L"Trip_00006.Png"}));
  ASSERT_TRUE(test::WriteBytes(ProgramFolder() + L"Vexa.Ini", ""));
  const std::wstring leftover = dest + MakeWorkFileName(L"Trip_00008.Png", 4000000001u, 5, WorkFileKind::Temp);
  const std::wstring dataLeftover =
      ProgramFolder() + L"Datas\\" + MakeWorkFileName(L"HistoCap.txt", 4000000001u, 6, WorkFileKind::Temp);
  ASSERT_TRUE(test::WriteBytes(leftover, "half"));
  ASSERT_TRUE(test::WriteBytes(dataLeftover, "half"));
  ASSERT_TRUE(test::WriteBytes(dest + L"~notes.tmp", "someone's"));

  std::vector<std::wstring> notices;
  win::SetModalShownHook([&](win::Form& dlg) {
    notices.push_back(dlg[L"Chp_Text"].Text());
    dlg.SetModalResult(win::mrCancel);
  });
  MainWindow w(false);
  ASSERT_TRUE(test::WaitUntil([&] { return !notices.empty(); }, 3000));
  win::SetModalShownHook(nullptr);
  EXPECT_NE(notices[0].find(L"Vexa.Ini"), std::wstring::npos) << ToUtf8(notices[0]);
  EXPECT_EQ(ReadSettingStr(L"CAPTURE", L"PREFIX", L""), L"Trip");
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 7);
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"FORMAT", -1), 2);
  EXPECT_EQ(w.form.DestFolder, dest);
  EXPECT_FALSE(test::Exists(leftover));
  EXPECT_FALSE(test::Exists(dataLeftover));
  EXPECT_TRUE(test::Exists(dest + L"~notes.tmp"));

  ASSERT_TRUE(w.form.SaveCapture(w.Shot(6, 6)));
  EXPECT_EQ(w.form.History.front(), dest + L"Trip_00008.Png");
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
  // The window runs on what the user chose.
  EXPECT_EQ(w.form.Settings.ExtCase, 1);
  EXPECT_TRUE(w.form.Settings.Minimize);
  ExtCaseMode = 0;
}

TEST(ConfigPage, BadStoredValuesSelectNothingAndCapturesStillWork) {
  MainWindow::Clean();
  WriteSettingInt(L"CAPTURE", L"FORMAT", 9);
  WriteSettingInt(L"CAPTURE", L"DELAI", 40);
  MainWindow w(false);
  EXPECT_EQ(w.form[L"Chp_Ext"].ItemIndex(), -1);
  EXPECT_EQ(w.form[L"Chp_Delai"].Value(), 10);
  ASSERT_TRUE(w.form.SaveCapture(w.Shot(4, 4)));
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


TEST(Hotkeys, FirstStartStoresTheDefaultsAndShowsThemInTheTrayMenu) {
  MainWindow w;
  const std::pair<const wchar_t*, int> stored[] = {
      {L"CHK_D", 49220}, {L"CHK_W", 49239}, {L"CHK_I", 49225}, {L"CHK_O", 49231}, {L"CHK_R", 49234}};
  for (const auto& [key, code] : stored) EXPECT_EQ(ReadSettingInt(L"HOTKEY", key, 0), code) << ToUtf8(key);
  for (win::GlobalHotKey* hk : {&w.form.HK_D, &w.form.HK_W, &w.form.HK_I, &w.form.HK_O, &w.form.HK_R, &w.form.HK_Show})
    EXPECT_TRUE(hk->Registered());
  EXPECT_EQ(w.form.Pop_Restore[L"Dxb_HKD"].ShortCut, L"Ctrl+Alt+D");
  EXPECT_EQ(w.form.Pop_Restore[L"Dxb_Retore"].ShortCut, L"Ctrl+Alt+K");
  w.form.SetHotkeysActive(false);
  EXPECT_FALSE(w.form.HK_D.Registered());
  EXPECT_EQ(w.form.Pop_Restore[L"Dxb_HKD"].ShortCut, L"");
}

TEST(Hotkeys, EditorsTakeFreeKeysAndRefuseTakenOnes) {
  MainWindow w;
  win::Control& d = w.form[L"Chk_D"];
  // Entering an editor switches every hotkey off.
  d.OnEnter();
  EXPECT_FALSE(w.form.HK_D.Active());
  std::wstring notice;
  win::SetModalShownHook([&](win::Form& dlg) {
    notice = dlg[L"Chp_Text"].Text();
    dlg.SetModalResult(win::mrCancel);
  });
  struct Case {
    WORD typed;       // as the hotkey control holds it
    bool accepted;
    int stored;       // CHK_D afterwards
  } cases[] = {
      {MAKEWORD('W', HOTKEYF_CONTROL | HOTKEYF_ALT), false, 49220},  // the window capture's key
      {MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT), false, 49220},  // show / hide
      {MAKEWORD(VK_F8, 0), true, 0xC000 | VK_F8},                     // a plain key gets Ctrl+Alt
      {0, true, 0},                                                    // emptied once: accepted
  };
  for (const Case& c : cases) {
    notice.clear();
    d.SetHotKeyCode(c.typed);
    d.OnExit();
    EXPECT_EQ(ReadSettingInt(L"HOTKEY", L"CHK_D", -1), c.stored) << c.typed;
    EXPECT_EQ(notice.empty(), c.accepted) << c.typed;
    if (!c.accepted) {
      EXPECT_NE(notice.find(L"Vous ne pouvez pas assigner ce raccourci"), std::wstring::npos);
    }
    EXPECT_EQ(w.form.HK_D.Active(), c.accepted);
  }
  // A second empty editor would clash with the first.
  win::Control& wEditor = w.form[L"Chk_W"];
  wEditor.SetHotKeyCode(0);
  wEditor.OnExit();
  EXPECT_FALSE(notice.empty());
  EXPECT_EQ(ReadSettingInt(L"HOTKEY", L"CHK_W", -1), 49239);
  EXPECT_EQ(HotkeyWordToShortcut(wEditor.HotKeyCode()), 49239);
  win::SetModalShownHook(nullptr);
}

TEST(CaptureCommands, DesktopCaptureFromItsHotkeyShowsTheCapture) {
  MainWindow w;
  w.form.Show(SW_SHOWNORMAL);
  w.form.Settings.Delay = 1;
  const DWORD start = ::GetTickCount();
  Press({VK_CONTROL, VK_MENU, 'D'});
  ASSERT_TRUE(test::WaitUntil([&] { return !w.form.History.empty() && !w.form.Busy; }, 8000));
  // 150 ms to step aside, then the one-second delay.
  EXPECT_GE(::GetTickCount() - start, 1100u);
  RECT screen{};
  screen.right = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screen.bottom = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  EXPECT_EQ(w.form[L"Lab_size"].Text(), L"Taille de l'image : " + std::to_wstring(screen.right) + L" x " +
                                            std::to_wstring(screen.bottom));
  EXPECT_TRUE(test::Exists(AppFolder + L"Captures\\CAPTURE_00001.Jpg"));
  EXPECT_EQ(w.form[L"Pgc_1"].ActivePage(), &w.form[L"Tab_Cap"]);
  EXPECT_TRUE(::IsWindowVisible(w.form.Hwnd()));
  EXPECT_FALSE(w.form.InTray);
  // Busy: a second command does nothing.
  w.form.Busy = true;
  w.form.RunDirectCapture(win::CaptureSource::Desktop);
  EXPECT_EQ(w.form.History.size(), 1u);
  w.form.Busy = false;
}

TEST(TrayAndClosing, ToggleTheBalloonOnceAndTheQuestionOfTheCloseButton) {
  MainWindow w;
  w.form.Show(SW_SHOWNORMAL);
  w.form.Img_I().Bitmap() = img::Image(20, 20, img::Argb(255, 0, 0, 0));
  w.form.Img_I().Update();
  w.form.Img_I().Select({1, 1, 5, 5});
  w.form.ToggleTray();
  EXPECT_TRUE(w.form.InTray);
  EXPECT_FALSE(::IsWindowVisible(w.form.Hwnd()));
  EXPECT_FALSE(w.form.Img_I().HasSelection());
  EXPECT_TRUE(w.form.Tray_Main.Visible());
  // The start balloon goes after 2.5 s and is not shown again in this run.
  EXPECT_TRUE(test::WaitUntil([&] { return w.form.Tmr_StartHintShown(); }, 4000));
  w.form.ToggleTray();
  EXPECT_FALSE(w.form.InTray);
  EXPECT_TRUE(::IsWindowVisible(w.form.Hwnd()));

  // The title bar's close button asks; "Réduire" sends the window to the tray.
  int asked = 0;
  win::SetModalShownHook([&](win::Form& dlg) {
    ++asked;
    dlg[L"Nbt_1"].OnClick();  // "Réduire"
  });
  w.form.CloseCornerHit = true;
  ::SendMessageW(w.form.Hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(::IsWindow(w.form.Hwnd()));
  EXPECT_TRUE(test::WaitUntil([&] { return w.form.InTray; }, 2000));
  // Other ways of closing do not ask.
  ::SendMessageW(w.form.Hwnd(), WM_CLOSE, 0, 0);
  win::SetModalShownHook(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.form.Hwnd(), nullptr);
  EXPECT_FALSE(w.form.HK_D.Active());
}

TEST(MainWindowKeys, EnterMovesOnLikeTabAndEscGoesToTheTray) {
  MainWindow w;
  w.form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(w.form.Hwnd());
  win::Control& prefix = w.form[L"Chp_Nom"];
  prefix.Focus();
  ASSERT_EQ(::GetFocus(), prefix.Hwnd());
  MSG enter{};
  enter.hwnd = prefix.Hwnd();
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;
  EXPECT_TRUE(w.form.PreviewKey(enter));
  EXPECT_EQ(::GetFocus(), ::GetNextDlgTabItem(w.form.Hwnd(), prefix.Hwnd(), FALSE));
  MSG esc = enter;
  esc.wParam = VK_ESCAPE;
  EXPECT_TRUE(w.form.PreviewKey(esc));
  EXPECT_TRUE(w.form.InTray);
  EXPECT_FALSE(::IsWindowVisible(w.form.Hwnd()));
}

TEST(CaptureCommands, ACancelledRegionCaptureKeepsTheTrayStateAndSaysSo) {
  MainWindow w;
  std::vector<std::wstring> notices;
  // Esc on the selection screen; the cancel notice is read and closed.
  win::SetModalShownHook([&](win::Form& f) {
    if (auto* screen = dynamic_cast<TFrm_CapNewSel*>(&f)) {
      screen->SetModalResult(win::mrCancel);
    } else {
      notices.push_back(f[L"Chp_Text"].Text());
      f.SetModalResult(win::mrCancel);
    }
  });
  struct Case {
    bool startInTray, messageOption;
  } cases[] = {{true, true}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    notices.clear();
    if (c.startInTray)
      w.form.MinimizeToTray();
    else
      w.form.RestoreFromTray();
    w.form.Settings.MessageOnCancel = c.messageOption;
    w.form.RunInteractiveCapture(kCaptureKindRegion);
    EXPECT_EQ(w.form.InTray, c.startInTray);
    EXPECT_EQ(::IsWindowVisible(w.form.Hwnd()) != FALSE, !c.startInTray);
    EXPECT_TRUE(w.form.HK_D.Active());
    EXPECT_FALSE(w.form.Busy);
    EXPECT_TRUE(w.form.History.empty());
    ASSERT_EQ(notices.size(), c.messageOption ? 1u : 0u);
    if (c.messageOption) {
      EXPECT_NE(notices[0].find(L"Abandon de la capture en cours"), std::wstring::npos);
    }
  }
  win::SetModalShownHook(nullptr);
}

TEST(CaptureCommands, ANonRectangularRegionIsSavedAsPng) {
  MainWindow w;
  win::SetModalShownHook([&](win::Form& f) {
    auto& screen = dynamic_cast<TFrm_CapNewSel&>(f);
    screen.Img_S().MutableSelection().SelectEllipse({10, 10, 90, 70});
    screen.Img_S().SelectionChanged();
    screen.SetModalResult(win::mrOk);
  });
  w.form.RunInteractiveCapture(kCaptureKindRegion);
  win::SetModalShownHook(nullptr);
  ASSERT_EQ(w.form.History.size(), 1u);
  EXPECT_EQ(FileNameOf(w.form.History.front()), L"CAPTURE_00001.Png");
  EXPECT_TRUE(::IsWindowVisible(w.form.Hwnd()));
  const std::string data = test::ReadBytes(w.form.History.front());
  const img::Image saved = img::ReadImageData(
      img::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  EXPECT_EQ(saved.Width(), 80);
  EXPECT_EQ(img::AlphaOf(saved.Pixel(0, 0)), 0);
  EXPECT_EQ(img::AlphaOf(saved.Pixel(40, 30)), 255);
}

TEST(CaptureCommands, AnObjectTheScreenWillNotGiveIsSaidAndNeverSaved) {
  MainWindow w;
  w.form.Settings.MessageOnCancel = false;
  std::vector<std::wstring> notices;
  win::SetModalShownHook([&](win::Form& f) {
    if (auto* screen = dynamic_cast<TFrm_CapNewSel*>(&f)) {
      screen->PickX = screen->PickY = 300;
      screen->SetModalResult(win::mrOk);
    } else {
      notices.push_back(f[L"Chp_Text"].Text());
      f.SetModalResult(win::mrCancel);
    }
  });
  win::SetScreenReadHook([](const RECT&) { return img::Image(); });
  w.form.RunInteractiveCapture(kCaptureKindObject);
  win::SetScreenReadHook(nullptr);
  EXPECT_TRUE(w.form.History.empty());
  EXPECT_EQ(ReadSettingInt(L"CAPTURE", L"INDICE", 0), 0);
  ASSERT_EQ(notices.size(), 1u);  // said even with the cancel notice off
  EXPECT_EQ(notices[0], ReplaceAllOf(LoadResString(IDS_OBJECT_NOT_GRABBED), L"\n", L"\r\n", true));
  // The same pick with a readable screen is saved.
  notices.clear();
  w.form.RunInteractiveCapture(kCaptureKindObject);
  win::SetModalShownHook(nullptr);
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(w.form.History.size(), 1u);
  EXPECT_FALSE(w.form.Busy);
}

TEST(StartUp, InstallationFilesAreTakenOverWithTheirLanguageHint) {
  const std::wstring app = ProgramFolder();
  const std::string englishFile = ReadBytes(app + L"VexaCap.Eng.lng");  // the build's, put back at the end
  auto cleanUp = [&] {
    MainWindow::Clean();
    RemoveTree(app + L"Install");
    RemoveTree(app + L"Help");
    RemoveTree(app + L"Rtf");
    for (const wchar_t* f : {L"LangCap.Txt", L"VexaCap.Eng.lng", L"Extra.dll"}) ::DeleteFileW((app + f).c_str());
  };
  struct Case {
    bool installFolder;
    const char* hint;  // first line of LangCap.Txt, nullptr for no file
    bool english;
  } cases[] = {
      {true, "ENG\r\n", true}, {true, "eng\r\n", false}, {true, " ENG\r\n", false},
      {false, "ENG\r\n", false}, {true, nullptr, false},
  };
  for (const Case& c : cases) {
    cleanUp();
    if (c.installFolder) {
      ::CreateDirectoryW((app + L"Install").c_str(), nullptr);
      for (const wchar_t* f : {L"VexaCap.Eng.lng", L"Extra.dll", L"VexaENG.chm", L"Lisez.Rtf", L"Autre.txt"})
        ASSERT_TRUE(WriteBytes(app + L"Install\\" + f, "x"));
    }
    if (c.hint) {
      ASSERT_TRUE(WriteBytes(app + L"LangCap.Txt", c.hint));
    }
    LanguageCode = L"NTV";
    {
      MainWindow w(false);
      EXPECT_EQ(LanguageCode, c.english ? L"ENG" : L"NTV") << (c.hint ? c.hint : "no hint");
      EXPECT_EQ(ReadSettingStr(L"GENERAL", L"MAINLANG", L"none"), c.english ? L"ENG" : L"none");
    }
    EXPECT_FALSE(Exists(app + L"LangCap.Txt"));
    EXPECT_FALSE(Exists(app + L"Install"));
    if (c.installFolder) {
      EXPECT_TRUE(Exists(app + L"VexaCap.Eng.lng"));
      EXPECT_TRUE(Exists(app + L"Extra.dll"));
      EXPECT_TRUE(Exists(app + L"Help\\VexaENG.chm"));
      EXPECT_TRUE(Exists(app + L"Rtf\\Lisez.Rtf"));
    }
  }
  cleanUp();
  LanguageCode = L"NTV";
  win::Localizer::Instance().Switch(win::Localizer::kNative);
  if (!englishFile.empty()) {
    EXPECT_TRUE(WriteBytes(app + L"VexaCap.Eng.lng", englishFile));
  }
}

// CTest runs this group a second time in a prefix at 144 DPI. Each window
// lies within its screen and every caption fits its control; a screenshot of
// each is kept beside the tests for a person to look at.
namespace {
std::wstring ShotFile(const wchar_t* name) {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  const std::wstring folder = ProgramFolder() + L"..\\screenshots\\";
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder + name + L"-" + std::to_wstring(dpi) + L".png";
}

// The native texts a translation changes: one of them on screen in another
// language is a text left untranslated.
struct Untranslated {
  std::vector<std::wstring> whole;     // texts shown as they are
  std::vector<std::wstring> starts;    // the fixed start of texts with placeholders
};

Untranslated UntranslatedTexts() {
  Untranslated u;
  const auto native = NativeLanguageTexts();
  for (const auto& [key, text] : native) {
    const std::wstring* english = win::Localizer::Instance().Find(key);
    if (!english || *english == text || Trim(text).size() < 3) continue;
    const size_t mark = text.find(L'\u00A7');
    if (mark == std::wstring::npos)
      u.whole.push_back(Trim(text));
    else if (mark >= 8)
      u.starts.push_back(text.substr(0, mark));
  }
  return u;
}

void ExpectNoFrenchLeft(win::Form& form, const wchar_t* name, const Untranslated& u) {
  struct Collect {
    static BOOL CALLBACK Child(HWND child, LPARAM list) {
      wchar_t text[2048] = L"";
      ::GetWindowTextW(child, text, 2048);
      reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(text);
      return TRUE;
    }
  };
  std::vector<std::wstring> shown{form.Caption()};
  ::EnumChildWindows(form.Hwnd(), &Collect::Child, reinterpret_cast<LPARAM>(&shown));
  for (const std::wstring& raw : shown) {
    const std::wstring text = Trim(ReplaceAllOf(raw, L"\r\n", L"\n", true));
    if (text.empty()) continue;
    for (const std::wstring& w : u.whole)
      if (text == w) ADD_FAILURE() << ToUtf8(name) << ": French text left: " << ToUtf8(text);
    for (const std::wstring& start : u.starts)
      if (text.rfind(start, 0) == 0) ADD_FAILURE() << ToUtf8(name) << ": French text left: " << ToUtf8(text);
    // A text the tables do not know: French accents give it away (the
    // language's own name excepted).
    if (text != L"Fran\u00E7ais" && text.find_first_of(L"\u00E9\u00E8\u00EA\u00E0\u00E2\u00E7\u00F4\u00FB\u00EE\u00F9") != std::wstring::npos)
      ADD_FAILURE() << ToUtf8(name) << ": French text left: " << ToUtf8(text);
  }
}

void ExpectNoLayoutFaults(win::Form& form, const std::wstring& name, bool fullScreen = false,
                          const Untranslated* english = nullptr) {
  HWND window = form.Hwnd();
  win::ProcessPendingMessages();
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  test::SaveScreenShot(window, ShotFile(name.c_str()));
  if (english) ExpectNoFrenchLeft(form, name.c_str(), *english);
  // The message dialog's focus sink sits above it on purpose.
  std::vector<HWND> hidden;
  if (win::Control* sink = form.Find(L"Nbt_Bidon")) hidden.push_back(sink->Hwnd());
  for (const std::wstring& fault : test::LayoutFaults(window, fullScreen, hidden))
    ADD_FAILURE() << ToUtf8(name) << ": " << ToUtf8(fault);
}
// Every window of the program, through its entry routine, looked at in the
// language in force; `prefix` names its screenshots.
void LookAtEveryWindow(const std::wstring& shotPrefix, const Untranslated* english) {
  auto check = [&](win::Form& form, const wchar_t* name, bool fullScreen = false) {
    ExpectNoLayoutFaults(form, shotPrefix + name, fullScreen, english);
  };
  MainWindow w;
  TFrm_MainCap& f = w.form;
  f.RestoreFromTray();
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  check(f, L"main-configuration");
  f.SaveCapture(w.Shot(640, 400));
  f[L"Pgc_1"].SetPageVisible(&f[L"Tab_Cap"], true);
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Cap"]);
  f.Img_I().Select({10, 10, 200, 100});
  f.UpdateCommandStates();
  check(f, L"main-captures");

  // The selection screen in both modes, with the region tools that show more.
  struct Screen {
    const wchar_t* name;
    int kind;
    const wchar_t* tool;
  } screens[] = {{L"selection-region", kCaptureKindRegion, L"Nbt_Magic"},
                 {L"selection-region-polygon", kCaptureKindRegion, L"Nbt_Poly"},
                 {L"selection-object", kCaptureKindObject, nullptr}};
  for (const Screen& s : screens) {
    win::SetModalShownHook([&](win::Form& form) {
      auto& screen = dynamic_cast<TFrm_CapNewSel&>(form);
      if (s.tool) screen[s.tool].OnClick();
      screen.Img_S().Select({10, 10, 300, 200});
      ::SendMessageW(screen.Img_S().Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
      check(screen, s.name, true);
      screen.SetModalResult(win::mrCancel);
    });
    ShowCapNewSel(s.kind);
  }

  // Every dialog, through its entry routine, cancelled once looked at.
  auto look = [&](const wchar_t* name) {
    win::SetModalShownHook([&check, name](win::Form& dialog) {
      check(dialog, name);
      dialog.SetModalResult(win::mrCancel);
    });
  };
  const std::wstring capture = f.History.front();
  look(L"message-yes-no");
  AskYesNo(f, LoadResString(IDS_CONFIRM_DELETE));
  look(L"message-two-choices");
  AskTwoChoices(f, LoadResString(IDS_QUIT_OR_REDUCE), LoadResString(IDS_QUIT), LoadResString(IDS_REDUCE),
                {.title = L"Vexa Capture"});
  look(L"message-notice");
  ShowNotice(f, LoadResString(IDS_OBJECT_NOT_GRABBED));
  look(L"message-timed-notice");
  ShowNotice(f, LoadResString(IDS_CAPTURE_CANCELLED), 2);
  look(L"message-delete-for-good");
  AskYesNo(f, FillPlaceholders(LoadResString(IDS_DELETE_FOR_GOOD), capture), {.focus = 0});
  look(L"message-history-not-saved");
  ShowNotice(f, FillPlaceholders(LoadResString(IDS_HISTORY_NOT_SAVED), DataFolder + L"HistoCap.txt"));
  look(L"message-settings-rebuilt");
  ShowNotice(f, LoadResString(IDS_SETTINGS_REBUILT));
  look(L"existing-file");
  int choice = 0;
  ShowQueFaire(f, capture, choice, L"", 0, 0);
  // A few prefixes in the list, the first one current.
  OpenPrefixTable();
  for (const wchar_t* p : {L"CAPTURE", L"\u00C9cran", L"Facture", L"Maquette", L"Tableau"}) {
    Memd_Prefix.Append();
    Memd_Prefix.SetString(L"Pref", p);
    Memd_Prefix.SetString(L"Idx", L"12");
    Memd_Prefix.Post();
  }
  look(L"prefix-list");
  std::wstring prefix = L"CAPTURE";
  ShowRename(f, prefix, 0);
  // A day earlier, a capture gone since.
  JournalEntry gone = JournalEntryOfPath(FolderOf(capture) + L"Ancienne.png", JournalKind::Region, NowDateTime() - 1);
  gone.Width = 320, gone.Height = 200, gone.Bytes = 48213;
  AppendJournal(gone);
  // The journal, then its panel's layout dialogs over it, with one layout saved.
  win::SetModalShownHook([&check](win::Form& dialog) {
    if (auto* journal = dynamic_cast<TFrm_JournalCap*>(&dialog)) {
      check(dialog, L"capture-journal");
      TdxDBGridQV& list = journal->List();
      list.QVAddOn.Advanced.PathForDesignConfiguration = L"\\VexaCapTest\\JournalLayouts";
      grid::DeleteRegistryTree(list.QVAddOn.Advanced.PathForDesignConfiguration);
      EXPECT_TRUE(SaveCustomLayoutNamed(list, L"Par jour"));
      TPanelDbg& panel = journal->Pan_Journal->As<TPanelDbg>();
      EXPECT_FALSE(panel.Click(grid::PanelButton::LoadCustomConfig));
      EXPECT_FALSE(panel.Click(grid::PanelButton::SoveCmz));
      EXPECT_TRUE(grid::DeleteRegistryTree(list.QVAddOn.Advanced.PathForDesignConfiguration));
    } else if (dynamic_cast<TFrm_SoveDbg*>(&dialog)) {
      check(dialog, L"grid-layouts");
    } else {
      check(dialog, L"grid-layout-name");
    }
    dialog.SetModalResult(win::mrCancel);
  });
  std::wstring chosen;
  ShowJournalCap(f, chosen);
  look(L"save-as");
  std::wstring written;
  ShowSoveImage(f, capture, FolderOf(capture), L"", true, written);
  look(L"folder-chooser");
  std::wstring folder = FolderOf(capture);
  ShowSelDir(f, folder, L"", L"", 0, true);
  look(L"folder-new");
  std::wstring created;
  ShowCreaDos(f, FolderOf(capture), created, 0, 0);
  look(L"folder-history");
  AddHistoDir(L"WorkDir", FolderOf(capture));
  AddHistoDir(L"WorkDir", ProgramFolder());
  ShowHistoDirs(f, L"WorkDir", folder);
  win::SetModalShownHook(nullptr);
  ShowWaitMessage(f, LoadResString(IDS_DLG_WAIT), {.title = L"Vexa Capture"});
  ASSERT_NE(ActiveDlg, nullptr);
  check(*ActiveDlg, L"message-wait");
  CloseWaitMessage(f);
}
}  // namespace

TEST(Layout, EveryWindowFitsItsScreenAndItsTexts) { LookAtEveryWindow(L"", nullptr); }

// The same walk in English: nothing left in French, and pictures of every
// window in English beside the French ones.
TEST(Layout, EveryWindowInEnglish) {
  win::Localizer& lang = win::Localizer::Instance();
  lang.Init(ProgramFolder());
  ASSERT_TRUE(lang.Switch(L"ENG"));
  const Untranslated french = UntranslatedTexts();
  LookAtEveryWindow(L"en-", &french);
  lang.Switch(win::Localizer::kNative);
}

namespace {
// A topmost window over the whole screen showing a picture pixel for pixel.
class PatternWindow {
 public:
  explicit PatternWindow(const img::Image& picture) : picture_(picture) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexaDpiPattern";
    ::RegisterClassW(&wc);
    hwnd_ = ::CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, picture.Width(),
                              picture.Height(), nullptr, nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    test::WaitUntil([] { return false; }, 300);
  }
  ~PatternWindow() { ::DestroyWindow(hwnd_); }
  // Once the screen is grabbed, out of the way of the mouse.
  void Hide() { ::ShowWindow(hwnd_, SW_HIDE); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<PatternWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg != WM_PAINT || !self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    const img::Image& p = self->picture_;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), p.Width(), -p.Height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ::SetDIBitsToDevice(dc, 0, 0, p.Width(), p.Height(), 0, 0, 0, p.Height(), p.Row(0), &bi, DIB_RGB_COLORS);
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  img::Image picture_;
  HWND hwnd_ = nullptr;
};

void MouseButton(bool down) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
  ::SendInput(1, &in, sizeof in);
  test::WaitUntil([] { return false; }, 60);
}
}  // namespace

// At every DPI the program runs at, a rectangle dragged with the real mouse
// on the selection screen is saved as exactly the screen's pixels under it.
TEST(Dpi, ADraggedRegionIsExactlyTheScreenPixelsUnderIt) {
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  img::Image pattern(sw, sh);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) pattern.SetPixel(x, y, img::Argb(255, x & 0xFF, y & 0xFF, ((x >> 8) << 4) | (y >> 8)));
  MainWindow w;
  w.form.Settings.Format = 2;  // PNG: the file holds the pixels themselves
  PatternWindow shown(pattern);
  // Away from the dashboard, which starts at the top left.
  const POINT from{sw * 9 / 20, sh * 2 / 5}, to{sw * 4 / 5, sh * 4 / 5};
  bool selected = false;
  win::SetModalShownHook([&](win::Form& f) {
    auto& screen = dynamic_cast<TFrm_CapNewSel&>(f);
    shown.Hide();
    test::MoveCursorTo(from);
    MouseButton(true);
    test::MoveCursorTo({(from.x + to.x) / 2, (from.y + to.y) / 2});
    test::MoveCursorTo(to);
    MouseButton(false);
    selected = screen.Img_S().HasSelection();
    if (selected)
      test::TapKeys({VK_RETURN});
    else
      screen.SetModalResult(win::mrCancel);
  });
  w.form.Settings.MessageOnCancel = false;
  w.form.RunInteractiveCapture(kCaptureKindRegion);
  win::SetModalShownHook(nullptr);
  ASSERT_TRUE(selected);
  ASSERT_EQ(w.form.History.size(), 1u);
  const std::string data = test::ReadBytes(w.form.History.front());
  const img::Image saved =
      img::ReadImageData(img::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  ASSERT_EQ(saved.Width(), to.x - from.x + 1);
  ASSERT_EQ(saved.Height(), to.y - from.y + 1);
  int wrong = 0;
  for (int y = 0; y < saved.Height(); ++y)
    for (int x = 0; x < saved.Width(); ++x)
      if (saved.Pixel(x, y) != pattern.Pixel(from.x + x, from.y + y)) ++wrong;
  EXPECT_EQ(wrong, 0) << "at " << ::GetDeviceCaps(::GetDC(nullptr), LOGPIXELSY) << " DPI";
}

// Once the main window exists the program writes "." and the no-break space
// in its numbers, whatever the user's regional settings; a change of those
// settings later does not bring them back. Run again under a comma locale.
TEST(Locales, TheMainWindowFixesThePointWhateverTheRegionalSettings) {
  wchar_t decimal[8] = {};
  ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8), 1);
  const char* lcAll = std::getenv("LC_ALL");
  if (lcAll && std::string(lcAll).starts_with("fr_FR")) {
    ASSERT_STREQ(decimal, L",") << "the comma locale is not in force";
  }
  EXPECT_EQ(SystemFormatSettings().DecimalSeparator, decimal[0]);

  MainWindow w;
  EXPECT_EQ(FloatToText(0.5), L"0.5");
  EXPECT_EQ(FormatNumber(1234.5, 1), L"1\u00A0234.5");
  EXPECT_EQ(FormatCurrency(-3), L"-3.00 \u20AC");
  EXPECT_FALSE(UpdateFormatSettings);
  ::SendMessageW(w.form.Hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
  EXPECT_EQ(FloatToText(0.5), L"0.5");
  // The date and time storage is left at its defaults: the dates stay the user's.
  EXPECT_TRUE(w.form.DateTimeStorage1.SysDefault());
  EXPECT_EQ(ProcessFormat().ShortDateFormat, SystemFormatSettings().ShortDateFormat);
}

namespace {
std::map<std::wstring, std::wstring> LanguageTextsOf(const std::wstring& file) {
  const std::string bytes = test::ReadBytes(file);
  const LanguageFile f = ParseLanguageFile(bytes);
  EXPECT_FALSE(bytes.empty()) << ToUtf8(file);
  EXPECT_TRUE(f.SkippedLines.empty()) << ToUtf8(file);
  return f.Texts;
}

std::vector<std::wstring> Placeholders(const std::wstring& text) {
  std::vector<std::wstring> found;
  for (size_t i = text.find(L'\u00A7'); i != std::wstring::npos; i = text.find(L'\u00A7', i + 1))
    found.push_back(text.substr(i, 2));
  std::sort(found.begin(), found.end());
  return found;
}

void Click(win::Control& box) { ::SendMessageW(box.Hwnd(), BM_CLICK, 0, 0); }
}  // namespace

// Every native text has its English one and the other way round, with the
// same placeholders.
TEST(Language, EveryTextHasItsEnglishOne) {
  const auto native = LanguageTextsOf(AppFolder + L"VexaCap.ntv.lng");
  const auto english = LanguageTextsOf(AppFolder + L"VexaCap.Eng.lng");
  EXPECT_EQ(native, NativeLanguageTexts());  // the file the build wrote is the program's
  for (const auto& [key, text] : native) {
    auto it = english.find(key);
    if (it == english.end()) {
      ADD_FAILURE() << "no English text for " << ToUtf8(key);
      continue;
    }
    EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << ToUtf8(key);
  }
  for (const auto& [key, text] : english)
    EXPECT_EQ(native.count(key), 1u) << "English text without a native one: " << ToUtf8(key);
}

// A switch to English and back: the windows change language at once, the
// lists keep their choices, the destination and size labels are put back,
// and the choice is stored; the language in force cannot be unticked.
TEST(Language, SwitchesWithoutRestartAndIsStored) {
  MainWindow w;
  TFrm_MainCap& f = w.form;
  ASSERT_TRUE(f.SaveCapture(w.Shot(64, 48)));
  f[L"Chp_Casse"].SetItemIndex(1);
  win::Control &french = f[L"Chp_French"], &english = f[L"Chp_ENG"];
  ASSERT_TRUE(english.Enabled());
  EXPECT_TRUE(french.Checked());

  Click(french);  // the language in force
  EXPECT_TRUE(french.Checked());
  EXPECT_FALSE(english.Checked());

  Click(english);
  EXPECT_TRUE(english.Checked());
  EXPECT_FALSE(french.Checked());
  EXPECT_EQ(LanguageCode, L"ENG");
  EXPECT_EQ(ReadSettingStr(L"GENERAL", L"MAINLANG", L""), L"ENG");
  EXPECT_EQ(f[L"Nbt_Mini"].Text(), L"Minimize");
  EXPECT_EQ(f[L"Nbt_Mini"].Hint(), L"Minimize the capture program ( ESC )");
  EXPECT_EQ(f[L"Chp_Casse"].Items()[1], L"All upper case");
  EXPECT_EQ(f[L"Chp_Casse"].ItemIndex(), 1);
  EXPECT_EQ(f[L"Chp_Dossier"].Text(), f.DestFolder);
  EXPECT_EQ(f[L"Lab_size"].Text(), L"Image size : 64 x 48");
  EXPECT_EQ(LoadResString(IDS_DLG_YES), L"Yes");
  EXPECT_EQ(f.Bar_Cap()[L"dxBarSubItem1"].Caption, L"Files");
  EXPECT_EQ(f.Command(L"Nbt_Save").Caption, L"Save the selected picture as ( CTRL + S )");
  EXPECT_EQ(f.Command(L"Nbt_Save").Hint, f.Command(L"Nbt_Save").Caption);
  EXPECT_EQ(f.Pop_Restore.Find(L"Dxb_Kit")->Caption, L"Quit the screen capture tool");

  Click(french);
  EXPECT_EQ(LanguageCode, L"NTV");
  EXPECT_EQ(ReadSettingStr(L"GENERAL", L"MAINLANG", L""), L"NTV");
  EXPECT_EQ(f[L"Nbt_Mini"].Text(), L"R\u00E9duire");
  EXPECT_EQ(f[L"Chp_Casse"].Items()[1], L"Tout en majuscules");
  EXPECT_EQ(f[L"Lab_size"].Text(), L"Taille : 64 x 48");
  EXPECT_EQ(f.Bar_Cap()[L"dxBarSubItem1"].Caption, L"Fichiers");
}

// The language at start-up: English when stored and its files are there;
// French, with the English box off, when its file is missing.
TEST(Language, StartsInTheStoredLanguageWhenItsFilesAreThere) {
  MainWindow::Clean();
  InitAppFolders();
  SetSettingsFile(AppFolder + L"Vexa.Ini");
  WriteSettingStr(L"GENERAL", L"MAINLANG", L"ENG");
  {
    MainWindow w(false);
    EXPECT_TRUE(w.form[L"Chp_ENG"].Checked());
    EXPECT_EQ(w.form[L"Nbt_Kit"].Text(), L"Quit");
    EXPECT_TRUE(LocalizerStarted);
    w.form.DestroyWnd();
  }
  const std::wstring english = AppFolder + L"VexaCap.Eng.lng", aside = english + L".aside";
  ASSERT_TRUE(::MoveFileW(english.c_str(), aside.c_str()));
  win::Localizer::Instance().Switch(win::Localizer::kNative);
  LocalizerStarted = false;
  {
    MainWindow w(false);
    EXPECT_FALSE(w.form[L"Chp_ENG"].Enabled());
    EXPECT_TRUE(w.form[L"Chp_French"].Checked());
    EXPECT_EQ(w.form[L"Nbt_Kit"].Text(), L"Quitter");
    EXPECT_EQ(LanguageCode, L"NTV");
    EXPECT_EQ(ReadSettingStr(L"GENERAL", L"MAINLANG", L""), L"ENG");  // kept as stored
  }
  ASSERT_TRUE(::MoveFileW(aside.c_str(), english.c_str()));
}
