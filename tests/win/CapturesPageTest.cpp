// The captures page with real capture files: the commands of its menus and
// keys, what they leave on disk, in the history and in the recycle bin.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "AppTestUtil.h"
#include "browser/SoveImage_Frm.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "toolkit/ShellLinks.h"
#include "toolkit/TextFiles.h"
#include "win/Handles.h"

using namespace vexa;
using namespace vexa::test;

namespace {

// A picture whose every pixel tells where it came from.
img::Image Pattern(int w, int h, std::uint8_t tag) {
  // The fill colour is overwritten everywhere. Each pixel becomes alpha 255, red x, green y and
  // blue the tag, so pixel (2,2) of capture 1 is Argb(255,2,2,1).
  img::Image im(w, h, img::Argb(255, 0, 0, 0));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.SetPixel(x, y, img::Argb(255, x, y, tag));
  return im;
}

// The bytes on disk are decoded from memory. This lets a test see the picture as the file holds
// it, not as the viewer holds it.
img::Image ReadPicture(const std::wstring& path) {
  const std::string data = ReadBytes(path);
  return img::ReadImageData(img::ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// Writes `count` captures (PNG unless told) and a history naming them, newest
// first, in a clean program folder; returns their paths in history order.
std::vector<std::wstring> PrepareCaptures(int count, const wchar_t* ext = L".png",
                                          img::TImageFileType type = img::ftPNG) {
  // Clean runs before anything is written, so the folders and files made next survive it.
  MainWindow::Clean();
  const std::wstring app = ProgramFolder();
  ::CreateDirectoryW((app + L"Captures").c_str(), nullptr);
  ::CreateDirectoryW((app + L"Datas").c_str(), nullptr);
  std::vector<std::wstring> paths;
  // Counting down writes the highest number first, so with a count of 3 the paths are
  // CAPTURE_00003, CAPTURE_00002 and CAPTURE_00001, in that order. Index 0 is the newest capture
  // and the last index is the oldest.
  for (int i = count; i >= 1; --i) {
    const std::wstring path = app + L"Captures\\CAPTURE_0000" + std::to_wstring(i) + ext;
    // Capture i is 100 + i pixels wide and carries tag i. With two captures, paths[0] is
    // CAPTURE_00002 at 102 x 80, which is the size the start-up test reads in Lab_size.
    const img::Bytes data =
        img::WriteImageData(Pattern(100 + i, 80, static_cast<std::uint8_t>(i)), img::FileParams(), type);
    EXPECT_TRUE(WriteBytes(path, std::string(data.begin(), data.end())));
    paths.push_back(path);
  }
  // The history is written in the same order as the returned vector. Later checks compare
  // HistoryLines() against these paths directly.
  EXPECT_TRUE(WriteTextLines(app + L"Datas\\HistoCap.txt", paths));
  return paths;
}

// A key as the window sees it first, with Ctrl held or not; true when the
// window took it.
bool Key(TFrm_MainCap& form, WPARAM vk, bool ctrl = false) {
  // The whole keyboard state is read so that only the Ctrl entry changes. 0x80 is the high bit
  // Windows reads as "key down", and the saved entry is put back after the key.
  BYTE state[256];
  ::GetKeyboardState(state);
  const BYTE saved = state[VK_CONTROL];
  state[VK_CONTROL] = ctrl ? 0x80 : 0;
  ::SetKeyboardState(state);
  MSG m{};
  // The message is addressed to the focused control when there is one, as a real key press would
  // be, and to the form otherwise.
  m.hwnd = ::GetFocus() ? ::GetFocus() : form.Hwnd();
  m.message = WM_KEYDOWN;
  m.wParam = vk;
  // PreviewKey sees the key before any control handles it. Its answer is what every test compares.
  const bool taken = form.PreviewKey(m);
  state[VK_CONTROL] = saved;
  ::SetKeyboardState(state);
  return taken;
}

// Answers the delete question; records what it asked.
class AnswerDelete {
 public:
  // While this object lives, each modal dialog shown has its Chp_Text recorded and gets a click on
  // Nbt_1 for yes or Nbt_0 for no. The click is posted, so it arrives once the dialog's own loop
  // runs.
  explicit AnswerDelete(bool yes) {
    win::SetModalShownHook([this, yes](win::Form& dlg) {
      questions.push_back(dlg[L"Chp_Text"].Text());
      ::PostMessageW(dlg[yes ? L"Nbt_1" : L"Nbt_0"].Hwnd(), BM_CLICK, 0, 0);
    });
  }
  // The hook is cleared on destruction, so dialogs opened later in the same test are not answered
  // by this object.
  ~AnswerDelete() { win::SetModalShownHook(nullptr); }
  std::vector<std::wstring> questions;
};

// The strip's selection is set first and then its handler is called. This does both halves of a
// user click, so the form reloads the picture and label.
void SelectThumbnail(TFrm_MainCap& form, int i) {
  form.Tmb_I().SetSelected(i);
  form.Tmb_I().OnImageSelect(i);
}

// This asks whether the tab is visible at all, which is separate from which page is active.
bool CapturesTabShown(TFrm_MainCap& form) { return form[L"Pgc_1"].PageVisible(&form[L"Tab_Cap"]); }

}  // namespace

// With two captures, the window opens on the captures tab showing CAPTURE_00002, the newest, at
// 102 x 80.
TEST(CapturesPage, StartShowsTheNewestWithItsCommands) {
  const auto paths = PrepareCaptures(2);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  EXPECT_EQ(f[L"Pgc_1"].ActivePage(), &f[L"Tab_Cap"]);
  EXPECT_EQ(f[L"Lab_NomImg"].Text(), paths[0]);
  EXPECT_EQ(f[L"Lab_size"].Text(), L"Taille de l'image : 102 x 80");
  EXPECT_TRUE(f.Bar_Cap()[L"Dxb_Tools"].Enabled);
  for (const wchar_t* name : {L"Nbt_Save", L"Nbt_Delete", L"Nbt_ToClip", L"Nbt_best"}) EXPECT_TRUE(f.Command(name).Enabled);
  // Nothing selected in the viewer and nothing to undo yet.
  EXPECT_FALSE(f.Command(L"Nbt_Crop").Enabled);
  EXPECT_FALSE(f.Command(L"Nbt_Undo").Enabled);
  EXPECT_FALSE(f[L"Nbt_C"].Visible());
  EXPECT_FALSE(f[L"Nbt_U"].Visible());
  // No companion editors beside the tests.
  EXPECT_FALSE(f.Command(L"Nbt_Vexa").Visible);
  EXPECT_FALSE(f.Command(L"Nbt_Paint").Visible);
  // With no companion editor beside the program, F5 is not taken by the window.
  EXPECT_FALSE(Key(f, VK_F5));

  // A rectangle selected in the viewer is what enables Crop and shows the Nbt_C button.
  f.Img_I().Select({10, 10, 40, 30});
  EXPECT_TRUE(f.Command(L"Nbt_Crop").Enabled);
  EXPECT_TRUE(f[L"Nbt_C"].Visible());
  // Another capture: its own picture, the selection and undo list gone.
  SelectThumbnail(f, 1);
  EXPECT_EQ(f[L"Lab_NomImg"].Text(), paths[1]);
  EXPECT_EQ(f[L"Lab_size"].Text(), L"Taille de l'image : 101 x 80");
  EXPECT_FALSE(f.Command(L"Nbt_Crop").Enabled);
}

TEST(CapturesPage, DeletingTheLastThenTheOnlyCapture) {
  const auto paths = PrepareCaptures(3);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  {
    // "Non" keeps everything.
    AnswerDelete no(false);
    // Delete answered "Non" asks exactly one question and leaves all three thumbnails and the
    // file.
    EXPECT_TRUE(Key(f, VK_DELETE));
    ASSERT_EQ(no.questions.size(), 1u);
    // Line breaks are normalised to \n before the comparison, so the check holds whether the
    // dialog text uses CRLF or LF.
    EXPECT_EQ(ReplaceAllOf(no.questions[0], L"\r\n", L"\n", true),
              L"Confirmez la suppression de l'image\n( Les fichiers supprim\u00E9s sont mis dans la corbeille de "
              L"Windows )");
    EXPECT_EQ(f.Tmb_I().Count(), 3);
    EXPECT_TRUE(Exists(paths[0]));
  }
  AnswerDelete yes(true);
  // Index 2 is the oldest capture, CAPTURE_00001. After it is deleted, the strip moves its
  // selection to index 1, the new last one.
  SelectThumbnail(f, 2);
  EXPECT_TRUE(Key(f, VK_DELETE));
  // The new last one is selected and shown; the file is in the recycle bin.
  EXPECT_EQ(f.Tmb_I().Count(), 2);
  EXPECT_EQ(f.Tmb_I().Selected(), 1);
  EXPECT_EQ(f[L"Lab_NomImg"].Text(), paths[1]);
  EXPECT_FALSE(Exists(paths[2]));
  EXPECT_TRUE(InTrash(L"CAPTURE_00001.png"));
  EXPECT_EQ(HistoryLines(), (std::vector<std::wstring>{paths[0], paths[1]}));
  // The in-memory history must match the file line for line.
  EXPECT_EQ(f.History, HistoryLines());
  EXPECT_FALSE(f.Busy);

  // A file already gone: the thumbnail and the history still go.
  SelectThumbnail(f, 0);
  ASSERT_TRUE(::DeleteFileW(paths[0].c_str()));
  EXPECT_TRUE(Key(f, VK_DELETE));
  EXPECT_EQ(f.Tmb_I().Count(), 1);
  EXPECT_EQ(f.Tmb_I().Selected(), 0);
  EXPECT_EQ(f[L"Lab_NomImg"].Text(), paths[1]);
  EXPECT_EQ(HistoryLines(), std::vector<std::wstring>{paths[1]});

  // Deleting the only capture hides the tab and moves to Tab_Conf. It removes HistoCap.txt rather
  // than leaving it empty, clears both labels and disables the Tools bar and Delete.
  EXPECT_TRUE(Key(f, VK_DELETE));
  EXPECT_EQ(f.Tmb_I().Count(), 0);
  EXPECT_FALSE(CapturesTabShown(f));
  EXPECT_EQ(f[L"Pgc_1"].ActivePage(), &f[L"Tab_Conf"]);
  EXPECT_FALSE(Exists(DataFolder + L"HistoCap.txt"));
  EXPECT_EQ(f[L"Lab_size"].Text(), L"");
  EXPECT_EQ(f[L"Lab_NomImg"].Text(), L"");
  EXPECT_FALSE(f.Bar_Cap()[L"Dxb_Tools"].Enabled);
  EXPECT_FALSE(f.Command(L"Nbt_Delete").Enabled);
  // Nothing left to delete: the key goes on to the focused control.
  EXPECT_FALSE(Key(f, VK_DELETE));
  // There are three questions, one per delete that had a capture; the final key press asked
  // nothing.
  EXPECT_EQ(yes.questions.size(), 3u);
}

TEST(CapturesPage, LassoCropFillsOutsideWithTheBackgroundAndRecyclesTheEarlierFile) {
  const auto paths = PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  win::ImageView& view = f.Img_I();
  // A triangle from (20,10): right angle at the top left.
  view.MutableSelection().SelectPolygon({{20, 10}, {80, 10}, {20, 70}});
  // SelectionChanged is called after editing the selection directly, and only then is Crop
  // checked.
  view.SelectionChanged();
  ASSERT_TRUE(f.Command(L"Nbt_Crop").Enabled);
  const img::PixRect box = view.Selection().Box();
  // F3 crops. The earlier file goes to the recycle bin and the cropped picture is written at the
  // same path.
  EXPECT_TRUE(Key(f, VK_F3));
  EXPECT_FALSE(view.HasSelection());
  EXPECT_TRUE(InTrash(L"CAPTURE_00001.png"));
  const img::Image saved = ReadPicture(paths[0]);
  ASSERT_EQ(saved.Width(), box.Width());
  ASSERT_EQ(saved.Height(), box.Height());
  ASSERT_GT(box.Width(), 50);
  // Inside: the capture's own pixels; outside: the viewer's background colour.
  EXPECT_EQ(saved.Pixel(2, 2), img::Argb(255, 22, 12, 1));
  const ColorRef bg = view.BackgroundColor();
  // The pixel two in from the bottom-right corner lies beyond the triangle's long side. It
  // therefore holds the background colour, split into its channels.
  EXPECT_EQ(saved.Pixel(box.Width() - 2, box.Height() - 2), img::Argb(255, RedOf(bg), GreenOf(bg), BlueOf(bg)));
  EXPECT_EQ(f[L"Lab_size"].Text(), L"Taille de l'image : " + std::to_wstring(box.Width()) + L" x " +
                                      std::to_wstring(box.Height()));
  EXPECT_TRUE(f.Command(L"Nbt_Undo").Enabled);
  EXPECT_TRUE(f[L"Nbt_U"].Visible());
}

TEST(CapturesPage, TwoCropsAndTwoUndosRestoreTheFileByteForByte) {
  // Lossy formats too: an undo gives back the file, not a re-encoding of it.
  const struct {
    const wchar_t* ext;
    img::TImageFileType type;
  } formats[] = {{L".png", img::ftPNG}, {L".jpg", img::ftJPEG}, {L".gif", img::ftGIF}};
  // The same crop and undo sequence runs for PNG, JPEG and GIF, and SCOPED_TRACE names the format
  // that fails.
  for (const auto& format : formats) {
    SCOPED_TRACE(format.type);
    const auto paths = PrepareCaptures(1, format.ext, format.type);
    MainWindow w(false);
    TFrm_MainCap& f = w.form;
    win::ImageView& view = f.Img_I();
    // Both the file bytes and the viewer's bitmap are taken before any crop, as references for the
    // final undo.
    const std::string original = ReadBytes(paths[0]);
    const img::Image originalPicture = view.Bitmap();
    // The first crop, from x 10 to 90, leaves a width of 80. The second, made with the Nbt_C
    // button, leaves 20; together they form two undo steps.
    view.Select({10, 5, 90, 75});
    EXPECT_TRUE(Key(f, VK_F3));
    const std::string first = ReadBytes(paths[0]);
    EXPECT_EQ(ReadPicture(paths[0]).Width(), 80);
    view.Select({0, 0, 20, 10});
    f[L"Nbt_C"].OnClick();
    EXPECT_EQ(ReadPicture(paths[0]).Width(), 20);
    EXPECT_EQ(view.UndoCount(), 2);

    // Ctrl+U undoes one step and must restore the first crop's file exactly. Using == inside
    // EXPECT_TRUE keeps gtest from printing the binary contents on failure.
    EXPECT_TRUE(Key(f, 'U', true));
    EXPECT_TRUE(ReadBytes(paths[0]) == first);
    // The button undoes the second step. File, bitmap and label all return to capture 1's original
    // 101 x 80.
    f[L"Nbt_U"].OnClick();
    EXPECT_TRUE(ReadBytes(paths[0]) == original);
    EXPECT_TRUE(view.Bitmap() == originalPicture);
    EXPECT_EQ(f[L"Lab_size"].Text(), L"Taille de l'image : 101 x 80");
    // A third undo is not offered.
    EXPECT_FALSE(f.Command(L"Nbt_Undo").Enabled);
    EXPECT_FALSE(f[L"Nbt_U"].Visible());
    EXPECT_FALSE(Key(f, 'U', true));
    EXPECT_FALSE(f.Busy);
  }
}

// Without a recycle bin the shell would destroy the file: the user is asked
// first, and "Non" keeps the capture on disk and in the list, uncropped.
TEST(CapturesPage, WithoutARecycleBinDeleteAndCropAskBeforeDestroying) {
  const auto paths = PrepareCaptures(2);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  const std::string original = ReadBytes(paths[0]);
  // The delete and crop steps below run while broken is in scope.
  BrokenTrash broken;
  {
    // Answers in turn: "Oui" to delete, "Non" to deleting for good, "Non" to
    // replacing the cropped file's previous version for good.
    std::vector<bool> answers{true, false, false};
    std::vector<std::wstring> questions;
    win::SetModalShownHook([&](win::Form& dlg) {
      questions.push_back(dlg[L"Chp_Text"].Text());
      // Question n gets answers[n-1]. Any question past the third is answered "Non".
      const bool yes = questions.size() <= answers.size() && answers[questions.size() - 1];
      ::PostMessageW(dlg[yes ? L"Nbt_1" : L"Nbt_0"].Hwnd(), BM_CLICK, 0, 0);
    });
    // Delete asks twice: the usual question, answered Oui, then one naming paths[0] with
    // "définitivement", answered Non. The file, its thumbnail and the history stay.
    EXPECT_TRUE(Key(f, VK_DELETE));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].find(paths[0]), std::wstring::npos);
    EXPECT_NE(questions[1].find(L"d\u00E9finitivement"), std::wstring::npos);
    EXPECT_EQ(ReadBytes(paths[0]), original);
    EXPECT_EQ(f.Tmb_I().Count(), 2);
    EXPECT_EQ(HistoryLines(), paths);

    const img::Image shown = f.Img_I().Bitmap();
    f.Img_I().Select({10, 5, 90, 75});
    // Cropping asks once, as question 3. "Non" leaves the file bytes, the shown bitmap and the
    // undo state as they were.
    EXPECT_TRUE(Key(f, VK_F3));
    // The question about the previous version, and no other word.
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(ReadBytes(paths[0]), original);
    EXPECT_TRUE(f.Img_I().Bitmap() == shown);
    EXPECT_FALSE(f.Command(L"Nbt_Undo").Enabled);
    // The counting hook is cleared before AnswerDelete installs its own.
    win::SetModalShownHook(nullptr);
  }
  // "Oui" to both: the capture is gone for good, and from the list.
  AnswerDelete yes(true);
  // With both questions answered Oui, two questions are asked and the file is gone from disk,
  // strip and history.
  EXPECT_TRUE(Key(f, VK_DELETE));
  EXPECT_EQ(yes.questions.size(), 2u);
  EXPECT_FALSE(Exists(paths[0]));
  EXPECT_EQ(f.Tmb_I().Count(), 1);
  EXPECT_EQ(HistoryLines(), std::vector<std::wstring>{paths[1]});
}

TEST(CapturesPage, EscClearsTheSelectionFirstThenGoesToTheTray) {
  PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  // The window is shown first, so that InTray reflects a real change.
  f.Show(SW_SHOWNORMAL);
  f.Img_I().Select({5, 5, 30, 30});
  // The first Esc only clears the selection and leaves the window where it is.
  EXPECT_TRUE(Key(f, VK_ESCAPE));
  EXPECT_FALSE(f.Img_I().HasSelection());
  EXPECT_FALSE(f.InTray);
  EXPECT_TRUE(Key(f, VK_ESCAPE));
  EXPECT_TRUE(f.InTray);
}

TEST(CapturesPage, CopyOnlyWhileTheCapturesAreShown) {
  PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  // The clipboard is emptied first, so CF_DIB can only be present if a copy put it there.
  auto emptyClipboard = [&] {
    ASSERT_TRUE(::OpenClipboard(f.Hwnd()));
    ::EmptyClipboard();
    ::CloseClipboard();
  };
  emptyClipboard();
  // On the configuration tab Ctrl+C is not taken and nothing is copied.
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Conf"]);
  EXPECT_FALSE(Key(f, 'C', true));
  EXPECT_FALSE(::IsClipboardFormatAvailable(CF_DIB));
  f[L"Pgc_1"].SetActivePage(&f[L"Tab_Cap"]);
  // Without Ctrl the letter is the focused control's.
  EXPECT_FALSE(Key(f, 'C'));
  EXPECT_TRUE(Key(f, 'C', true));
  EXPECT_TRUE(::IsClipboardFormatAvailable(CF_DIB));
}

TEST(CapturesPage, BestFitFromTheMenuAndADoubleClick) {
  PrepareCaptures(1);
  MainWindow w(false);
  win::ImageView& view = w.form.Img_I();
  // The zoom chosen at start-up is the reference for each way of fitting.
  const double fitted = view.Zoom();
  // Way 0 uses the menu command, way 1 a double click on the viewer, and way 2 enlarges the window
  // by 40 pixels each way.
  for (const int way : {0, 1, 2}) {
    view.SetZoom(400);
    if (way == 0) {
      w.form.Command(L"Nbt_best").OnClick();
    } else if (way == 1) {
      view.OnDblClick();
    } else {
      RECT r;
      ::GetWindowRect(w.form.Hwnd(), &r);
      ::SetWindowPos(w.form.Hwnd(), nullptr, 0, 0, r.right - r.left + 40, r.bottom - r.top + 40,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    // Each way must leave the 400 zoom and land at or above the start-up zoom.
    EXPECT_NE(view.Zoom(), 400) << way;
    EXPECT_GE(view.Zoom(), fitted) << way;  // start-up leaves a little room
  }
}

TEST(CapturesPage, CompanionEditorsAppearWhenPresentAndGetTheQuotedPath) {
  const auto paths = PrepareCaptures(1);
  const std::wstring app = ProgramFolder(), editor = app + L"Vexa.exe";
  // A copy of idle_child.exe named Vexa.exe in the program folder is what makes the window offer
  // that editor.
  ASSERT_TRUE(::CopyFileW((app + L"..\\idle_child.exe").c_str(), editor.c_str(), FALSE));
  // The process is killed and the delete retried for up to 5000 ms, because Windows keeps a
  // running executable from being deleted.
  struct Cleanup {
    std::wstring editor;
    ~Cleanup() {
      KillProcessByName(L"Vexa.exe");
      WaitUntil([&] { return ::DeleteFileW(editor.c_str()) || !Exists(editor); }, 5000);
      ::DeleteFileW((editor + L".cmdline").c_str());
    }
  } cleanup{editor};
  MainWindow w(false);
  EXPECT_TRUE(w.form.Command(L"Nbt_Vexa").Visible);
  EXPECT_FALSE(w.form.Command(L"Nbt_Paint").Visible);
  EXPECT_FALSE(Key(w.form, VK_F5));
  // F6 is taken and launches the copied program.
  EXPECT_TRUE(Key(w.form, VK_F6));
  // The test waits up to 5 s for Vexa.exe.cmdline to have content. The file is then read as
  // UTF-16, and an odd trailing byte is dropped by the division.
  ASSERT_TRUE(WaitUntil([&] { return ReadBytes(editor + L".cmdline").size() > 0; }, 5000));
  const std::string raw = ReadBytes(editor + L".cmdline");
  const std::wstring line(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
  // The capture path must appear inside double quotes.
  EXPECT_NE(line.find(L"\"" + paths[0] + L"\""), std::wstring::npos) << ToUtf8(line);
}

TEST(CapturesPage, DesktopShortcutButtonFollowsTheDesktop) {
  PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  ScratchFolder desktop(L"desk");
  // The desktop setting is pointed at a scratch folder while the test runs and restored at its
  // end.
  const std::wstring saved = UserDesktopFolder;
  UserDesktopFolder = desktop.Path();
  const std::wstring link = desktop / L"Vexa Capture.lnk";
  win::MenuItem& button = f.Command(L"Dxb_Rak");
  // This shows the window and opens dxBarSubItem1. The driver's first handler reads whether the
  // menu's last item is checked, and the second presses Esc.
  auto openFiles = [&] {
    f.Show(SW_SHOWNORMAL);
    ::SetForegroundWindow(f.Hwnd());
    bool shownChecked = false;
    MenuDriver driver({[&](HWND, HMENU m) {
                         const int last = ::GetMenuItemCount(m) - 1;
                         shownChecked = (::GetMenuState(m, static_cast<UINT>(last), MF_BYPOSITION) & MF_CHECKED) != 0;
                       },
                       [](HWND, HMENU) { TapKeys({VK_ESCAPE}); }});
    f.Bar_Cap().Open(L"dxBarSubItem1");
    EXPECT_TRUE(driver.SawMenu());
    return shownChecked;
  };
  EXPECT_FALSE(openFiles());
  // Pressed: the link is written, pointing at the program, in its folder, with its icon.
  button.Checked = true;
  button.OnClick();
  ASSERT_TRUE(Exists(link));
  EXPECT_TRUE(button.Checked);
  EXPECT_TRUE(openFiles());
  {
    // The link is loaded through IShellLinkW and IPersistFile to read back its target, working
    // folder, icon and description.
    win::ComInit com;
    win::ComPtr<IShellLinkW> sl;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                             sl.put_void())));
    win::ComPtr<IPersistFile> pf;
    ASSERT_TRUE(SUCCEEDED(sl->QueryInterface(IID_IPersistFile, pf.put_void())));
    ASSERT_TRUE(SUCCEEDED(pf->Load(link.c_str(), STGM_READ)));
    wchar_t buf[MAX_PATH] = L"";
    sl->GetPath(buf, MAX_PATH, nullptr, 0);
    EXPECT_TRUE(SameTextI(buf, AppFolder + L"VexaCap.exe")) << ToUtf8(buf);
    sl->GetWorkingDirectory(buf, MAX_PATH);
    EXPECT_TRUE(SameTextI(buf, AppFolder)) << ToUtf8(buf);
    int icon = -1;
    sl->GetIconLocation(buf, MAX_PATH, &icon);
    EXPECT_TRUE(SameTextI(buf, AppFolder + L"VexaCap.exe")) << ToUtf8(buf);
    EXPECT_EQ(icon, 0);
    sl->GetDescription(buf, MAX_PATH);
    EXPECT_STREQ(buf, L"Vexa Capture : outil de capture d'\u00E9crans");
  }
  // Deleted by hand: the menu shows the button released.
  ASSERT_TRUE(::DeleteFileW(link.c_str()));
  EXPECT_FALSE(openFiles());
  EXPECT_FALSE(button.Checked);
  // Released by the user: the link goes.
  button.Checked = true;
  button.OnClick();
  button.Checked = false;
  button.OnClick();
  EXPECT_FALSE(Exists(link));
  UserDesktopFolder = saved;
}

TEST(CapturesPage, ToolsMenuOnlyWithACaptureAndArrowsMoveBetweenMenus) {
  PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  f.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(f.Hwnd());
  std::vector<std::wstring> firstItems;
  auto readFirst = [&](HWND, HMENU m) {
    wchar_t text[200] = L"";
    ::GetMenuStringW(m, 0, text, 200, MF_BYPOSITION);
    firstItems.push_back(text);
  };
  // The driver reads the first item of the first menu, presses Right, reads the first item of the
  // next menu, then presses Esc.
  MenuDriver driver({readFirst, [](HWND, HMENU) { TapKeys({VK_RIGHT}); }, readFirst,
                     [](HWND, HMENU) { TapKeys({VK_ESCAPE}); }});
  EXPECT_EQ(f.Bar_Cap().Open(L"dxBarSubItem1"), nullptr);
  EXPECT_FALSE(driver.Forced());
  // Two menus were seen, one before and one after the Right key.
  ASSERT_EQ(firstItems.size(), 2u);
  EXPECT_EQ(firstItems[0], L"Enregistrer l'image s\u00E9lectionn\u00E9e sous ( CTRL + S )");
  EXPECT_EQ(firstItems[1], L"Zoomer l'image au mieux ( double clic sur l'image )");

  AnswerDelete yes(true);
  // After the only capture is deleted, the Tools bar is disabled.
  EXPECT_TRUE(Key(f, VK_DELETE));
  EXPECT_FALSE(f.Bar_Cap()[L"Dxb_Tools"].Enabled);
  EXPECT_EQ(f.Bar_Cap().Open(L"Dxb_Tools"), nullptr);
}

TEST(CapturesPage, RightClickOpensTheTrayMenuOnTheStripAndTheViewer) {
  PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  f.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(f.Hwnd());
  // For each control, the cursor goes to its bottom centre, 20 pixels up, and a real right click
  // is sent with SendInput.
  for (const wchar_t* name : {L"Img_I", L"Tmb_I"}) {
    RECT r;
    ::GetWindowRect(f[name].Hwnd(), &r);
    ASSERT_TRUE(MoveCursorTo({(r.left + r.right) / 2, r.bottom - 20}));
    std::wstring first;
    MenuDriver driver({[&](HWND, HMENU m) {
                         wchar_t text[200] = L"";
                         ::GetMenuStringW(m, 0, text, 200, MF_BYPOSITION);
                         first = text;
                       },
                       [](HWND, HMENU) { TapKeys({VK_ESCAPE}); }});
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    ::SendInput(2, in, sizeof(INPUT));
    EXPECT_TRUE(WaitUntil([&] { return !first.empty(); }, 3000)) << ToUtf8(name);
    // The first 18 characters of the first item are compared.
    EXPECT_EQ(first.substr(0, 18), L"Afficher / R\u00E9duire") << ToUtf8(name);
    // The tray menu must close before the next control is tried.
    WaitUntil([&] { return !f.Pop_Restore.IsOpen(); }, 3000);
  }
}

TEST(CapturesPage, SaveAsRemembersTheFolderOfASingleFileOnly) {
  const auto paths = PrepareCaptures(1);
  MainWindow w(false);
  TFrm_MainCap& f = w.form;
  ScratchFolder target(L"saveas");
  std::wstring caption;
  // The hook selects the target folder, unchecks every format, checks the given ones, refreshes
  // the dialog and presses Ok. Ctrl+S is what opens the dialog.
  auto saveAs = [&](std::initializer_list<int> formats) {
    win::SetModalShownHook([&](win::Form& form) {
      auto* dlg = dynamic_cast<TFrm_SoveImage*>(&form);
      ASSERT_NE(dlg, nullptr);
      caption = dlg->Caption();
      ASSERT_TRUE(dlg->Dir_T.SelectFolder(target.Path()));
      win::Control& list = (*dlg)[L"Chp_Format"];
      for (int i = 0; i < list.ItemCount(); ++i) list.SetItemChecked(i, false);
      for (int i : formats) list.SetItemChecked(i, true);
      dlg->RefreshState();
      dlg->Nbt_OkClick();
    });
    EXPECT_TRUE(Key(f, 'S', true));
    win::SetModalShownHook(nullptr);
  };
  // A single format saves the file and stores the target folder under CAPTURE/OTREPAT.
  saveAs({TFrm_SoveImage::fmPng});
  EXPECT_EQ(caption, L" Enregistrer l'image de capture s\u00E9lectionn\u00E9e sous...");
  EXPECT_TRUE(Exists(target / L"CAPTURE_00001.png"));
  EXPECT_TRUE(SameTextI(ReadSettingFolder(L"CAPTURE", L"OTREPAT", L""), target.Path()));
  // Two formats at once: the folder setting stays where it was.
  WriteSettingFolder(L"CAPTURE", L"OTREPAT", AppFolder + L"Captures\\", true);
  saveAs({TFrm_SoveImage::fmJpg, TFrm_SoveImage::fmBmp});
  EXPECT_TRUE(Exists(target / L"CAPTURE_00001.jpg"));
  EXPECT_TRUE(Exists(target / L"CAPTURE_00001.bmp"));
  EXPECT_TRUE(SameTextI(ReadSettingFolder(L"CAPTURE", L"OTREPAT", L""), AppFolder + L"Captures\\"));
  // The capture itself, the strip and the history are untouched.
  EXPECT_EQ(f.Tmb_I().Count(), 1);
  EXPECT_EQ(HistoryLines(), paths);
}
