// The save-as dialog driven through the modal hook, on real files in scratch
// folders: set-up (name, folder, size panel, preselected format), the state
// refresh, the size boxes and the saving sequence with its naming, existing
// files and per-format settings.
#include <gtest/gtest.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "browser/SoveImage_Frm.h"
#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/ImageFiles.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"
#include "toolkit/AppFolders.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"
#include "toolkit/TextFiles.h"
#include "toolkit/WinTools.h"

using namespace vexa;
using vexa::test::InTrash;
using vexa::test::ScratchFolder;
using TF = vexa::TFrm_SoveImage;

namespace {

// Top-level window that every test passes to ShowSoveImage as the dialog's owner: 700 by 600,
// moved to 100,60 without resizing (SWP_NOSIZE), and shown before any dialog opens.
class OwnerForm : public win::Form {
 public:
  OwnerForm() {
    CreateForm(L"Owner", 700, 600);
    ::SetWindowPos(Hwnd(), nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Show();
  }
};

// A picture with detail everywhere, so that filters and formats differ.
img::Image Pattern(int w, int h) {
  img::Image im(w, h);
  // Each channel is masked with &255 to stay within a byte, for example x=10, y=2 gives red
  // (370+22)&255 = 136, green (100+10)&255 = 110, blue 46&255 = 46; alpha is always 255.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im.SetPixel(x, y, img::Argb(255, (x * 37 + y * 11) & 255, (x * x + y * 5) & 255, (y * 23) & 255));
  return im;
}

// Bridges the image library's byte vector and the test helpers, which read and write files as
// std::string.
std::string AsString(const img::Bytes& b) { return std::string(b.begin(), b.end()); }
// Reverse of AsString: the raw bytes of a file on disk, ready for the img:: readers.
img::Bytes FileBytes(const std::wstring& path) {
  const std::string s = test::ReadBytes(path);
  return img::Bytes(s.begin(), s.end());
}

// Encodes `image` in `type` with the given bits, samples and JPEG quality and writes it to `path`;
// the ASSERT only leaves this helper on failure, so the calling test goes on and fails on a later
// check.
void WriteImage(const std::wstring& path, const img::Image& image, img::TImageFileType type, int bits = 8,
                int samples = 3, int quality = 80) {
  img::FileParams p;
  p.FileType = type;
  p.BitsPerSample = bits;
  p.SamplesPerPixel = samples;
  p.JpegQuality = quality;
  ASSERT_TRUE(test::WriteBytes(path, AsString(img::WriteImageData(image, p, type))));
}

// Frame i is 32+8*i pixels square (32, 40, 48 for three frames), so each frame has its own width
// and the multi-frame test can match frames one by one.
void WriteFrames(const std::wstring& path, int count, img::TImageFileType type) {
  std::vector<img::Image> frames;
  for (int i = 0; i < count; ++i) frames.push_back(Pattern(32 + 8 * i, 32 + 8 * i));
  img::FileParams p;
  p.FileType = type;
  ASSERT_TRUE(test::WriteBytes(path, AsString(img::WriteImageFrames(frames, p, type))));
}

// The file type comes from the extension of `path`, not from the bytes, so a file must be named
// after its real format.
img::FileParams ParamsOf(const std::wstring& path) {
  return img::ReadImageParams(FileBytes(path), img::FileTypeOfName(path));
}
// Decodes the whole file into one image, with its type again taken from the name.
img::Image ImageOf(const std::wstring& path) {
  return img::ReadImageData(FileBytes(path), nullptr, 0, img::FileTypeOfName(path));
}

// Posted, not sent: the click is handled only when the modal loop pumps messages, which happens
// after the hook in DialogScript has returned.
void Click(win::Form& f, const wchar_t* name) { ::PostMessageW(f[name].Hwnd(), BM_CLICK, 0, 0); }
// A click handled now, as the user's would be.
void ClickNow(win::Form& f, const wchar_t* name) { ::SendMessageW(f[name].Hwnd(), BM_CLICK, 0, 0); }
// Text typed into a field: the control reports the change as for the user.
void TypeInto(win::Control& c, const std::wstring& text) { ::SetWindowTextW(c.Hwnd(), text.c_str()); }
// Posts a key press and release to `to` (lParam: repeat count 1, with the release flags on the
// key-up), then pumps so the dialog has handled both before Key returns.
void Key(HWND to, UINT vk) {
  ::PostMessageW(to, WM_KEYDOWN, vk, 1);
  ::PostMessageW(to, WM_KEYUP, vk, 0xC0000001);
  win::ProcessPendingMessages();
}

// Dialog texts use CRLF; turning them into "\n" lets the expected strings in the tests use plain
// newlines.
std::wstring Normalised(std::wstring s) { return ReplaceAllOf(s, L"\r\n", L"\n", false); }

// What the test does with each modal form as it shows. Questions are
// answered "Non" and the existing-file question cancelled unless a script
// says otherwise; notices are recorded and closed.
struct DialogScript {
  // Runs on the save dialog itself while it shows; if it leaves no modal result, the hook closes
  // the dialog afterwards.
  std::function<void(TF&)> onSove;
  std::function<void(TFrm_QueFaire&, int)> onQueFaire;  // with the number of the question, from 1
  // Gets each yes/no question's text; returning true presses Nbt_1, while false or no function
  // presses Nbt_0.
  std::function<bool(const std::wstring&)> onYesNo;
  std::function<void(TFrm_Rename&)> onRename;
  std::function<void(TFrm_CreaDos&)> onCreaDos;
  // Records kept for the test: yes/no texts, notice texts, and for each existing-file question the
  // joined texts of all its child windows; the size of queFairePaths is the question count.
  std::vector<std::wstring> questions, notices, queFairePaths;

  // Installs one global hook; only one DialogScript may live at a time, and copying is deleted
  // because the lambda holds `this`.
  DialogScript() {
    // Each form type is tried in turn with dynamic_cast; a form of any other type falls through to
    // the last branch and is closed at once, so no modal loop waits on it.
    win::SetModalShownHook([this](win::Form& f) {
      if (auto* s = dynamic_cast<TF*>(&f)) {
        if (onSove) onSove(*s);
        // Closed after whatever the script posted, so a failed check cannot hang the run.
        if (s->ModalResultValue() == win::mrNone) ::PostMessageW(s->Hwnd(), WM_CLOSE, 0, 0);
      } else if (auto* q = dynamic_cast<TFrm_QueFaire*>(&f)) {
        // Recorded before the script runs, so the number given to onQueFaire counts this question
        // too: the first question gets 1.
        queFairePaths.push_back(AllText(*q));
        if (onQueFaire)
          onQueFaire(*q, static_cast<int>(queFairePaths.size()));
        else
          Click(*q, L"Nbt_Cancel");
      } else if (auto* r = dynamic_cast<TFrm_Rename*>(&f)) {
        // Same pattern as the save dialog: the script acts, then a form still without a result is
        // closed.
        if (onRename) onRename(*r);
        if (r->ModalResultValue() == win::mrNone) ::PostMessageW(r->Hwnd(), WM_CLOSE, 0, 0);
      } else if (auto* c = dynamic_cast<TFrm_CreaDos*>(&f)) {
        if (onCreaDos) onCreaDos(*c);
        if (c->ModalResultValue() == win::mrNone) ::PostMessageW(c->Hwnd(), WM_CLOSE, 0, 0);
      } else if (auto* d = dynamic_cast<TFrm_Dlg*>(&f)) {
        // The question or notice text is read from its Chp_Text field and normalised before being
        // stored or handed to onYesNo.
        const std::wstring text = Normalised((*d)[L"Chp_Text"].Text());
        if (d->Kind == dkYesNo) {
          questions.push_back(text);
          Click(*d, onYesNo && onYesNo(text) ? L"Nbt_1" : L"Nbt_0");
        } else {
          // Notices are only recorded; a test can read them from `notices` after the dialog has
          // gone.
          notices.push_back(text);
          ::PostMessageW(d->Hwnd(), WM_CLOSE, 0, 0);
        }
      } else {
        ::PostMessageW(f.Hwnd(), WM_CLOSE, 0, 0);
      }
    });
  }
  // Clears the hook so a form shown after this object is gone does not call into a destroyed
  // script.
  ~DialogScript() { win::SetModalShownHook(nullptr); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // EnumChildWindows callback: appends each child's text and a newline to the wstring passed in
  // lp; texts longer than the buffer are cut, and returning TRUE lets the walk go on through every
  // child.
  static BOOL CALLBACK Append(HWND h, LPARAM lp) {
    wchar_t buf[1024] = L"";
    ::GetWindowTextW(h, buf, 1024);
    *reinterpret_cast<std::wstring*>(lp) += std::wstring(buf) + L"\n";
    return TRUE;
  }
  // Gathers the text of every descendant window of `form`, one per line, in the order Windows
  // enumerates them.
  static std::wstring AllText(const win::Form& form) {
    std::wstring out;
    ::EnumChildWindows(form.Hwnd(), &Append, reinterpret_cast<LPARAM>(&out));
    return out;
  }
};

// A program folder of its own, its data and temporary folders and settings
// file in a scratch folder; the prefix store starts empty.
class SoveImageTest : public ::testing::Test {
 protected:
  // Every folder and the settings file the dialog reads is redirected into the scratch root, so a
  // test touches nothing of the real program; the originals are saved first and restored in
  // TearDown.
  void SetUp() override {
    InitAppFolders();
    // The order of this list is relied on by TearDown, which restores by index 0 to 5.
    saved_ = {AppFolder, DataFolder, AppDesktopFolder, SettingsFile, WorkTempFolder, PicturesFolder};
    savedCase_ = ExtCaseMode;
    AppFolder = root / L"App\\";
    DataFolder = AppFolder + L"Datas\\";
    AppDesktopFolder = AppFolder + L"Desktop\\";
    WorkTempFolder = root / L"Tmp\\";
    PicturesFolder = root / L"Pictures\\";
    // ForceFolders makes each folder with any missing parents; a failure aborts the test before a
    // dialog opens.
    for (const auto& f : {DataFolder, WorkTempFolder, PicturesFolder}) ASSERT_TRUE(ForceFolders(f));
    SetSettingsFile(root / L"Vexa.Ini");
    RefusedFolders.clear();
    // Mode 2 is the one under which the tests expect lower-case extensions such as ".jpg"; one
    // test sets 0 to get ".Jpg".
    ExtCaseMode = 2;
    CloseStores();
  }
  // Stores are closed before the folders go back, then each saved value is restored in the order
  // SetUp stored it.
  void TearDown() override {
    CloseStores();
    AppFolder = saved_[0];
    DataFolder = saved_[1];
    AppDesktopFolder = saved_[2];
    SetSettingsFile(saved_[3]);
    WorkTempFolder = saved_[4];
    PicturesFolder = saved_[5];
    ExtCaseMode = savedCase_;
    RefusedFolders.clear();
  }
  std::wstring Folder(const std::wstring& relative) {
    const std::wstring f = root / (relative + L"\\");
    EXPECT_TRUE(ForceFolders(f));
    return f;
  }
  // Opens the dialog on `file`; `inside` runs while it shows.
  bool Run(const std::wstring& file, const std::function<void(TF&)>& inside, std::wstring& result,
           const std::wstring& startFolder = L"", bool allowResize = true) {
    // Kept in the script, so a later direct ShowSoveImage call reuses it; the empty caption
    // argument keeps the dialog's own caption.
    script.onSove = inside;
    return ShowSoveImage(owner, file, startFolder, L"", allowResize, result);
  }

  // Members are built in this order and destroyed in reverse, so the hook is removed before the
  // owner window closes and before the scratch folder goes.
  ScratchFolder root{L"sove"};
  OwnerForm owner;
  DialogScript script;

 private:
  // Original global values saved by SetUp, in its list order.
  std::vector<std::wstring> saved_;
  int savedCase_ = 2;
};

// Indices of the checked format entries, in list order, so results can be compared with a vector
// such as {fmBmp, fmGif}.
std::vector<int> Checked(TF& d) {
  std::vector<int> out;
  for (int i = 0; i < TF::kFormatCount; ++i)
    if (d[L"Chp_Format"].ItemChecked(i)) out.push_back(i);
  return out;
}

// Checks exactly the given entries, as the user would before pressing OK.
void CheckOnly(TF& d, std::initializer_list<int> entries) {
  // All entries are cleared first, so the result is exactly `entries`; RefreshState then updates
  // OK and the panels, as an empty set greys OK.
  for (int i = 0; i < TF::kFormatCount; ++i) d[L"Chp_Format"].SetItemChecked(i, false);
  for (int e : entries) d[L"Chp_Format"].SetItemChecked(e, true);
  d.RefreshState();
}

}  // namespace

// ------------------------------------------------------------ set-up

TEST_F(SoveImageTest, OpensOnTheSourceWithItsNameSizeAndTexts) {
  // Two leading spaces and one trailing space in the name: the dialog shows "Vacances", so the
  // name field is trimmed.
  const std::wstring src = Folder(L"Src") + L"  Vacances .png";
  WriteImage(src, Pattern(64, 48), img::ftPNG);
  std::wstring result;
  Run(src, [&](TF& d) {
    EXPECT_EQ(d.Caption(), L" Enregistrer l'image...");
    EXPECT_EQ(d[L"Chp_Nom"].Text(), L"Vacances");
    EXPECT_EQ(d[L"Chp_Lrg"].Value(), 64);
    EXPECT_EQ(d[L"Chp_Ht"].Value(), 48);
    // Ratio is width over height: 64/48 = 1.333..., the factor the size boxes use to keep
    // proportions.
    EXPECT_DOUBLE_EQ(d.Ratio, 64.0 / 48.0);
    EXPECT_TRUE(SameTextI(d.Dir_T.SelectedFolder(), root / L"Src\\"));
    EXPECT_TRUE(SameTextI(d.HomeFolder, root / L"Src\\"));
    EXPECT_EQ(d[L"Chp_Format"].Items(),
              (std::vector<std::wstring>{L"Jpg", L"Bmp", L"Gif", L"Tif", L"Png", L"Pcx", L"Tga", L"Ico", L"Pxm", L"Ps",
                                         L"Pdf", L"Psd", L"Dcx"}));
    EXPECT_EQ(d[L"Chp_BmpColor"].Items()[d[L"Chp_BmpColor"].ItemIndex()], L"16 M\u00B0");
    EXPECT_EQ(d[L"Chp_Pdf"].Items()[d[L"Chp_Pdf"].ItemIndex()], L"A4");
    EXPECT_TRUE(d[L"Nbt_Ok"].Enabled());
    EXPECT_TRUE(d[L"Nbt_NewDir"].Enabled());
    EXPECT_EQ(d.CurrentHint(), d.Caption());
    EXPECT_FALSE(d.Busy);
  }, result, L"", true);

  // A caption given replaces the dialog's own, after a space.
  script.onSove = [&](TF& d) { EXPECT_EQ(d.Caption(), L" Enregistrer sous..."); };
  ShowSoveImage(owner, src, L"", L"Enregistrer sous...", true, result);
}

TEST_F(SoveImageTest, CancelLeavesTheResultEmptyAndWritesNoSetting) {
  const std::wstring src = Folder(L"Src") + L"Photo.png";
  WriteImage(src, Pattern(20, 20), img::ftPNG);
  // A value set beforehand shows that Cancel empties the result rather than leaving it alone.
  std::wstring result = L"stale";
  EXPECT_FALSE(Run(src, [](TF& d) { Click(d, L"Nbt_Cancel"); }, result));
  EXPECT_TRUE(result.empty());
  // The "none" default comes back only if Cancel wrote no PATH key at all.
  EXPECT_EQ(ReadSettingStr(L"SOVEIMG", L"PATH", L"none"), L"none");
  EXPECT_FALSE(test::Exists(root / L"Src\\Photo.jpg"));

  // Esc closes the same way; OK stores the folder shown.
  EXPECT_FALSE(Run(src, [](TF& d) { Key(d[L"Chp_Nom"].Hwnd(), VK_ESCAPE); }, result));
  EXPECT_EQ(ReadSettingStr(L"SOVEIMG", L"PATH", L"none"), L"none");
  // With nothing changed, OK targets Photo.png itself, so the existing-file question appears and
  // Replace is needed for the save to go through.
  script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Replace"); };
  EXPECT_TRUE(Run(src, [](TF& d) { Click(d, L"Nbt_Ok"); }, result));
  EXPECT_TRUE(SameTextI(result, root / L"Src\\Photo.png")) << ToUtf8(result);
  EXPECT_TRUE(SameTextI(ReadSettingStr(L"SOVEIMG", L"PATH", L"none"), root / L"Src\\"));
}

TEST_F(SoveImageTest, PrefixOptionPutsBackTheNameUnlessEdited) {
  struct Case {
    const char* what;
    const wchar_t* file;
    const wchar_t* edit;  // typed while the option is on; nullptr: nothing
    const wchar_t* ticked;
    const wchar_t* unticked;
  };
  // Ticking the option strips a trailing "_digits" index from the name, and unticking puts back
  // the original name unless the field was edited meanwhile; a zero index is kept as part of the
  // name, and four digits count as an index like five.
  const Case cases[] = {
      {"untick at once", L"Image_00012.jpg", nullptr, L"Image", L"Image_00012"},
      {"edited meanwhile", L"Image_00012.jpg", L"Autre", L"Image", L"Autre"},
      {"index 0 is no index", L"Image_00000.jpg", nullptr, L"Image_00000", L"Image_00000"},
      {"four digits", L"Cap_0042.jpg", nullptr, L"Cap", L"Cap_0042"},
  };
  const std::wstring folder = Folder(L"Src");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring src = folder + c.file;
    WriteImage(src, Pattern(16, 16), img::ftJPEG);
    std::wstring result;
    Run(src, [&](TF& d) {
      // ClickNow, so the name field is already updated when it is checked just below.
      ClickNow(d, L"Chp_OkIndice");
      EXPECT_TRUE(d[L"Chp_OkIndice"].Checked());
      EXPECT_EQ(d[L"Chp_Nom"].Text(), c.ticked);
      if (c.edit) TypeInto(d[L"Chp_Nom"], c.edit);
      ClickNow(d, L"Chp_OkIndice");
      EXPECT_FALSE(d[L"Chp_OkIndice"].Checked());
      EXPECT_EQ(d[L"Chp_Nom"].Text(), c.unticked);
    }, result);
  }
}

TEST_F(SoveImageTest, NameFieldDropsForbiddenCharactersAndGuardsOk) {
  const std::wstring src = Folder(L"Src") + L"Photo.png";
  WriteImage(src, Pattern(16, 16), img::ftPNG);
  std::wstring result;
  Run(src, [&](TF& d) {
    HWND name = d[L"Chp_Nom"].Hwnd();
    TypeInto(d[L"Chp_Nom"], L"");
    EXPECT_FALSE(d[L"Nbt_Ok"].Enabled());
    // Typed as WM_CHAR messages, as keystrokes would be: '*', ':' and '/' are dropped, leaving
    // "abc".
    for (wchar_t ch : std::wstring(L"a*b:c/")) ::PostMessageW(name, WM_CHAR, ch, 1);
    win::ProcessPendingMessages();
    EXPECT_EQ(d[L"Chp_Nom"].Text(), L"abc");
    EXPECT_TRUE(d[L"Nbt_Ok"].Enabled());
    // No format checked: OK goes grey and F12 does nothing.
    CheckOnly(d, {});
    EXPECT_FALSE(d[L"Nbt_Ok"].Enabled());
    // F12 acts as OK: with no format checked it sets no result; once PNG is checked it closes the
    // dialog with mrOk and the file is saved as abc.png.
    Key(name, VK_F12);
    EXPECT_EQ(d.ModalResultValue(), win::mrNone);
    CheckOnly(d, {TF::fmPng});
    Key(name, VK_F12);
    EXPECT_EQ(d.ModalResultValue(), win::mrOk);
  }, result);
  EXPECT_TRUE(SameTextI(result, root / L"Src\\abc.png"));
}

TEST_F(SoveImageTest, StartFolderRules) {
  const std::wstring stored = Folder(L"Stored");
  const std::wstring start = Folder(L"Start");
  const std::wstring elsewhere = Folder(L"Elsewhere");
  const std::wstring tempSource = WorkTempFolder + L"Cap.png";
  const std::wstring otherSource = elsewhere + L"Cap.png";
  WriteImage(tempSource, Pattern(16, 16), img::ftPNG);
  WriteImage(otherSource, Pattern(16, 16), img::ftPNG);
  const std::wstring missing = root / L"Missing\\";
  struct Case {
    const char* what;
    std::wstring source, startFolder, setting;
    bool picturesExist;
    std::wstring expected;
  };
  // Order of the rules as checked here: an existing start folder first; otherwise a source outside
  // the temporary folder opens on its own folder; a temporary source opens on the stored PATH,
  // then on PicturesFolder if that is gone, then on AppFolder.
  const Case cases[] = {
      {"temporary source: the stored folder", tempSource, missing, stored, true, stored},
      {"source elsewhere: its own folder", otherSource, missing, stored, true, elsewhere},
      {"an existing start folder wins", tempSource, start, stored, true, start},
      {"stored folder gone: pictures", tempSource, L"", missing, true, PicturesFolder},
      {"pictures gone too: program folder", tempSource, L"", missing, false, AppFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own stored folder before opening, so earlier cases leave no setting
    // behind.
    ASSERT_TRUE(WriteSettingStr(L"SOVEIMG", L"PATH", c.setting));
    const std::wstring pictures = PicturesFolder;
    // The pictures folder is pointed at a missing path only for the case that needs it, and set
    // back after the dialog closes.
    if (!c.picturesExist) PicturesFolder = missing;
    ASSERT_TRUE(ForceFolders(AppFolder));
    std::wstring result;
    Run(c.source, [&](TF& d) {
      EXPECT_TRUE(SameTextI(d.Dir_T.SelectedFolder(), c.expected)) << ToUtf8(d.Dir_T.SelectedFolder());
      EXPECT_TRUE(SameTextI(d.HomeFolder, c.expected));
      // The home button comes back here from anywhere.
      d.Dir_T.SelectFolder(root.Path());
      ClickNow(d, L"Nbt_Home");
      EXPECT_TRUE(SameTextI(d.Dir_T.SelectedFolder(), c.expected));
    }, result, c.startFolder);
    PicturesFolder = pictures;
  }
}

TEST_F(SoveImageTest, SizePanelOnlyForSinglePicturesWhenAllowed) {
  const std::wstring folder = Folder(L"Src");
  WriteImage(folder + L"One.png", Pattern(40, 30), img::ftPNG);
  WriteFrames(folder + L"Anim.gif", 3, img::ftGIF);
  WriteFrames(folder + L"Pages.tif", 2, img::ftTIFF);
  WriteFrames(folder + L"Icons.ico", 2, img::ftICO);
  WriteFrames(folder + L"Pages.dcx", 2, img::ftDCX);
  struct Case {
    const wchar_t* file;
    bool allow, shown;
  };
  // The size panel shows only for a single-picture source when resizing is allowed; the GIF, TIF,
  // ICO and DCX sources, each with several frames, hide it as refusing does.
  const Case cases[] = {{L"One.png", true, true},     {L"One.png", false, false},  {L"Anim.gif", true, false},
                        {L"Pages.tif", true, false},  {L"Icons.ico", true, false}, {L"Pages.dcx", true, false}};
  // Taken from the first case, which shows the panel; later cases, all without it, expect a client
  // area Scale(27) shorter.
  int fullHeight = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file) + (c.allow ? " allowed" : " refused"));
    std::wstring result;
    Run(folder + c.file, [&](TF& d) {
      RECT r{};
      ::GetClientRect(d.Hwnd(), &r);
      EXPECT_EQ(d[L"Pan_Taille"].Visible(), c.shown);
      EXPECT_EQ(d[L"Lab_Formats"].Visible(), !c.shown);
      EXPECT_EQ(d.ResizeAllowed, c.shown);
      if (c.shown) {
        fullHeight = r.bottom;
      } else {
        // Guards the order of the cases: a hidden-panel case needs the height of a shown one
        // first.
        ASSERT_GT(fullHeight, 0);
        EXPECT_EQ(r.bottom, fullHeight - d.Scale(27));
      }
      // The controls under the top panel moved up with it.
      RECT bar{};
      ::GetWindowRect(d[L"Nbt_Ok"].Hwnd(), &bar);
      RECT client{};
      ::GetClientRect(d.Hwnd(), &client);
      POINT bottom{0, client.bottom};
      ::ClientToScreen(d.Hwnd(), &bottom);
      EXPECT_LT(bar.bottom, bottom.y);
    }, result, L"", c.allow);
  }
}

TEST_F(SoveImageTest, PreselectedFormatFollowsTheSource) {
  const std::wstring folder = Folder(L"Src");
  struct Case {
    const wchar_t* file;
    img::TImageFileType type;
    int bits, samples;
    int entry;
    bool current;
    const wchar_t* bmpColours;
  };
  const Case cases[] = {
      {L"a.jpg", img::ftJPEG, 8, 3, TF::fmJpg, true, L"16 M\u00B0"},
      {L"b.png", img::ftPNG, 8, 4, TF::fmPng, true, L"16 M\u00B0"},
      {L"c.tga", img::ftTGA, 8, 3, TF::fmTga, false, L"16 M\u00B0"},
      {L"d.bmp", img::ftBMP, 1, 1, TF::fmBmp, true, L"Noir & blanc"},
      {L"e.bmp", img::ftBMP, 4, 1, TF::fmBmp, true, L"16 couleurs"},
      {L"f.bmp", img::ftBMP, 8, 1, TF::fmBmp, true, L"256 couleurs"},
      {L"g.bmp", img::ftBMP, 8, 3, TF::fmBmp, true, L"16 M\u00B0"},
      {L"h.pcx", img::ftPCX, 8, 3, TF::fmPcx, true, L"16 M\u00B0"},
      {L"i.gif", img::ftGIF, 8, 1, TF::fmGif, true, L"16 M\u00B0"},
      {L"j.psd", img::ftPSD, 8, 3, TF::fmPsd, true, L"16 M\u00B0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    WriteImage(folder + c.file, Pattern(24, 24), c.type, c.bits, c.samples);
    std::wstring result;
    Run(folder + c.file, [&](TF& d) {
      EXPECT_EQ(Checked(d), std::vector<int>{c.entry});
      if (c.current) {
        EXPECT_EQ(d.CurrentFormat(), c.entry);
      } else {
        EXPECT_NE(d.CurrentFormat(), c.entry);
      }
      win::Control& colours = d[L"Chp_BmpColor"];
      EXPECT_EQ(colours.Items()[colours.ItemIndex()], c.bmpColours);
    }, result);
  }
}

TEST_F(SoveImageTest, SettingsPanelsFollowTheHighlightedEntry) {
  const std::wstring src = Folder(L"Src") + L"a.jpg";
  WriteImage(src, Pattern(24, 24), img::ftJPEG);
  std::wstring result;
  Run(src, [&](TF& d) {
    win::Control& list = d[L"Chp_Format"];
    auto height = [&] {
      const RECT r = list.Bounds();
      return r.bottom - r.top;
    };
    EXPECT_EQ(d.CurrentFormat(), TF::fmJpg);
    EXPECT_FALSE(d[L"Pan_BMP"].Visible() || d[L"Pan_Pdf"].Visible());
    // With no settings panel the format list has its full height, Scale(333); a BMP or PDF panel
    // shortens it to Scale(280).
    EXPECT_EQ(height(), d.Scale(333));
    list.Focus();
    // Moves the highlight only: the panels follow the highlighted entry, and checking it is left
    // to the user.
    Key(list.Hwnd(), VK_DOWN);
    ASSERT_EQ(d.CurrentFormat(), TF::fmBmp);
    EXPECT_TRUE(d[L"Pan_BMP"].Visible());
    EXPECT_FALSE(d[L"Pan_Pdf"].Visible());
    EXPECT_EQ(height(), d.Scale(280));
    EXPECT_FALSE(list.ItemChecked(TF::fmBmp));  // highlighted, not checked
    // Runs fmPdf - fmBmp times, one key press per entry, so the highlight lands on PDF, whose
    // panel takes the BMP panel's place.
    for (int i = TF::fmBmp; i < TF::fmPdf; ++i) Key(list.Hwnd(), VK_DOWN);
    ASSERT_EQ(d.CurrentFormat(), TF::fmPdf);
    EXPECT_TRUE(d[L"Pan_Pdf"].Visible());
    EXPECT_FALSE(d[L"Pan_BMP"].Visible());
    EXPECT_EQ(d[L"Pan_Pdf"].Bounds().top, d[L"Pan_BMP"].Bounds().top);
    // End goes to the last entry, DCX, which has no settings panel, so the list gets back its full
    // height.
    Key(list.Hwnd(), VK_END);
    ASSERT_EQ(d.CurrentFormat(), TF::fmDcx);
    EXPECT_FALSE(d[L"Pan_BMP"].Visible() || d[L"Pan_Pdf"].Visible());
    EXPECT_EQ(height(), d.Scale(333));
  }, result);
}

TEST_F(SoveImageTest, SizeBoxesStayProportional) {
  const std::wstring src = Folder(L"Src") + L"Wide.png";
  WriteImage(src, Pattern(400, 200), img::ftPNG);
  std::wstring result;
  Run(src, [&](TF& d) {
    win::Control& w = d[L"Chp_Lrg"];
    win::Control& h = d[L"Chp_Ht"];
    ASSERT_DOUBLE_EQ(d.Ratio, 2.0);
    struct Step {
      win::Control* typed;
      const wchar_t* text;
      int width, height;
    };
    // Ratio 2 with the result truncated: width 301 gives 150.5, shown as 150; 303 gives 151;
    // height 75 gives width 150 and 101 gives 202.
    const Step steps[] = {{&w, L"301", 301, 150}, {&w, L"303", 303, 151}, {&h, L"75", 150, 75}, {&h, L"101", 202, 101}};
    for (const auto& s : steps) {
      TypeInto(*s.typed, s.text);
      EXPECT_EQ(w.Value(), s.width) << ToUtf8(s.text);
      EXPECT_EQ(h.Value(), s.height) << ToUtf8(s.text);
    }
    // Undo puts back the source size, 400 by 200.
    ClickNow(d, L"Nbt_Undo");
    EXPECT_EQ(w.Value(), 400);
    EXPECT_EQ(h.Value(), 200);
    // A side of 0 cannot be saved: OK waits for a real size.
    TypeInto(w, L"1");
    EXPECT_EQ(h.Value(), 0);
    EXPECT_FALSE(d[L"Nbt_Ok"].Enabled());
    TypeInto(w, L"2");
    EXPECT_TRUE(d[L"Nbt_Ok"].Enabled());
  }, result);
}

TEST_F(SoveImageTest, FolderButtonsFollowTheFolderState) {
  const std::wstring folder = Folder(L"Src");
  const std::wstring src = folder + L"Photo.png";
  WriteImage(src, Pattern(16, 16), img::ftPNG);
  // The new-folder form is filled with "Nouveau" and confirmed through its own OK handler.
  script.onCreaDos = [](TFrm_CreaDos& c) {
    TypeInto(c[L"Chp_noM"], L"Nouveau");
    c.Nbt_OkClick();
  };
  std::wstring result;
  Run(src, [&](TF& d) {
    // The program's own folders take no saves: OK and the new-folder button go grey.
    d.Dir_T.SelectFolder(AppFolder);
    EXPECT_FALSE(d.Writable);
    EXPECT_FALSE(d[L"Nbt_Ok"].Enabled());
    EXPECT_FALSE(d[L"Nbt_NewDir"].Enabled());
    ClickNow(d, L"Nbt_NewDir");
    EXPECT_FALSE(test::Exists(AppFolder + L"Nouveau"));
    d.Dir_T.SelectFolder(folder);
    EXPECT_TRUE(d[L"Nbt_Ok"].Enabled());
    ASSERT_TRUE(d[L"Nbt_NewDir"].Enabled());
    // In a writable folder the button makes the subfolder and selects it; Reloading is back to
    // false afterwards and OK is enabled there.
    ClickNow(d, L"Nbt_NewDir");
    EXPECT_TRUE(FolderExists(folder + L"Nouveau\\"));
    EXPECT_TRUE(SameTextI(d.Dir_T.SelectedFolder(), folder + L"Nouveau\\"));
    EXPECT_FALSE(d.Reloading);
    EXPECT_TRUE(d[L"Nbt_Ok"].Enabled());
  }, result);
}

// ------------------------------------------------------------ saving

TEST_F(SoveImageTest, ResizeIsAskedAndUsesTheFilterForTheSize) {
  struct Case {
    const char* what;
    int w, h;
    bool typeWidth;
    int typed;
    img::ResampleFilter filter;
    std::wstring question;
  };
  // The filter follows the size: Lanczos3 for the large picture, Linear for the small ones. The
  // question shows the derived size, for example width 800 from 1024 x 768 gives 768*800/1024 =
  // 600.
  const Case cases[] = {
      {"large: Lanczos", 1024, 768, true, 800, img::ResampleFilter::Lanczos3,
       L"La taille indiqu\u00E9e est diff\u00E9rente de celle de l'image\n"
       L"Taille d'enregistrement 800 x 600  ( au lieu de 1024 x 768 )\n\n"
       L"Confirmez que l'image doit \u00EAtre enregistr\u00E9e \u00E0 cette taille..."},
      {"small: linear", 120, 90, true, 80, img::ResampleFilter::Linear, L""},
      {"ratio 3: the library derives the height", 300, 100, true, 100, img::ResampleFilter::Linear, L""},
      {"portrait: to the height", 90, 120, false, 60, img::ResampleFilter::Linear, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scratch folder per case, so each case starts with only its own source.
    ScratchFolder dir{L"resize"};
    const img::Image source = Pattern(c.w, c.h);
    const std::wstring src = dir / L"Pic.png";
    WriteImage(src, source, img::ftPNG);
    int asked = 0;
    script.questions.clear();
    // The save goes over Pic.png itself, so Replace must be answered at the existing-file
    // question.
    script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Replace"); };
    // `asked` starts at 0 for each case, so each case gets its own "Non" then "Oui".
    script.onYesNo = [&](const std::wstring&) { return ++asked == 2; };  // "Non", then "Oui"
    std::wstring result;
    EXPECT_TRUE(Run(src, [&](TF& d) {
      TypeInto(d[c.typeWidth ? L"Chp_Lrg" : L"Chp_Ht"], std::to_wstring(c.typed));
      // First OK: the resize question is answered "Non", so the dialog stays open with nothing
      // written and the source unchanged.
      d.Nbt_OkClick();
      EXPECT_EQ(d.ModalResultValue(), win::mrNone);  // "Non": nothing written, still open
      EXPECT_TRUE(d.ResultList.empty());
      EXPECT_EQ(ImageOf(src), source);
      d.Nbt_OkClick();
    }, result));
    ASSERT_EQ(script.questions.size(), 2u);
    if (!c.question.empty()) {
      EXPECT_EQ(script.questions[0], c.question);
    }
    // The written PNG is lossless, so it must equal the library's own resample of the source with
    // the expected filter, direction and size.
    const img::Image expected = c.typeWidth ? img::ResampleToWidth(source, c.typed, c.filter)
                                            : img::ResampleToHeight(source, c.typed, c.filter);
    EXPECT_TRUE(ImageOf(src) == expected);
    // The function holds `asked` by reference, which ends with this loop pass, so it is removed
    // before the next case.
    script.onYesNo = nullptr;
  }
}

TEST_F(SoveImageTest, PrefixNamesTakeTheirOwnNumbers) {
  // The number store and the WorkDir.Txt history are read from DataFolder, moved here into the
  // scratch root.
  DataFolder = Folder(L"Data");
  std::wstring drawn;
  // Four numbers are drawn beforehand, so the save must go on from 5: each checked format takes
  // its own number, 5 then 6, and the next draw gives 7.
  for (int i = 0; i < 4; ++i) NextIndexedName(L"Img", false, drawn);
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Img.png";
  WriteImage(src, Pattern(30, 20), img::ftPNG);
  ExtCaseMode = 0;  // ".Jpg"
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    ClickNow(d, L"Chp_OkIndice");
    CheckOnly(d, {TF::fmJpg, TF::fmBmp});
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(result, out + L"Img_00005.Jpg," + out + L"Img_00006.Bmp");
  EXPECT_TRUE(test::Exists(out + L"Img_00005.Jpg"));
  EXPECT_TRUE(test::Exists(out + L"Img_00006.Bmp"));
  // Numbered names are new, so no existing-file question is asked.
  EXPECT_TRUE(script.queFairePaths.empty());
  NextIndexedName(L"Img", true, drawn);
  EXPECT_EQ(drawn, L"Img_00007");
  // WorkDir history got the folder.
  std::vector<std::wstring> lines;
  // The first line of the folder history is the folder just saved to.
  ReadTextLines(DataFolder + L"WorkDir.Txt", lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(SameTextI(lines[0], out));
}

TEST_F(SoveImageTest, PrefixNumbersPassOverExistingFiles) {
  DataFolder = Folder(L"Data");
  std::wstring drawn;
  for (int i = 0; i < 4; ++i) NextIndexedName(L"Img", false, drawn);
  const std::wstring out = Folder(L"Out");
  // Number 5 already exists as a file: the save passes over it to 6 without asking, leaves it as
  // it was, and 5 is still counted as used, so the next draw is 7.
  ASSERT_TRUE(test::WriteBytes(out + L"Img_00005.jpg", "old"));
  const std::wstring src = Folder(L"Src") + L"Img.jpg";
  WriteImage(src, Pattern(30, 20), img::ftJPEG);
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    ClickNow(d, L"Chp_OkIndice");
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(result, out + L"Img_00006.jpg");
  EXPECT_EQ(test::ReadBytes(out + L"Img_00005.jpg"), "old");
  EXPECT_TRUE(script.queFairePaths.empty());
  NextIndexedName(L"Img", true, drawn);
  EXPECT_EQ(drawn, L"Img_00007");
}

TEST_F(SoveImageTest, PrefixChosenFromTheListTurnsTheOptionOn) {
  const std::wstring src = Folder(L"Src") + L"Photo.png";
  WriteImage(src, Pattern(16, 16), img::ftPNG);
  // The prefix list opens as a Rename form; the script types "Vue" and confirms, which turns the
  // option on and puts the prefix in the name field.
  script.onRename = [](TFrm_Rename& r) {
    TypeInto(r[L"Chp_Nom"], L"Vue");
    r.Nbt_OkClick();
  };
  std::wstring result;
  Run(src, [&](TF& d) {
    ClickNow(d, L"Nbt_Prefix");
    EXPECT_TRUE(d[L"Chp_OkIndice"].Checked());
    EXPECT_EQ(d[L"Chp_Nom"].Text(), L"Vue");
  }, result);
}

TEST_F(SoveImageTest, ReplaceForAllAsksOnceAndRecyclesTheOldFiles) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Remplace.png";
  WriteImage(src, Pattern(30, 20), img::ftPNG);
  for (const wchar_t* ext : {L".jpg", L".bmp", L".gif"}) ASSERT_TRUE(test::WriteBytes(out + L"Remplace" + ext, "old"));
  // Chp_Tous is ticked before Replace, so the single answer covers all three existing files.
  script.onQueFaire = [](TFrm_QueFaire& q, int) {
    Click(q, L"Chp_Tous");
    Click(q, L"Nbt_Replace");
  };
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    CheckOnly(d, {TF::fmJpg, TF::fmBmp, TF::fmGif});
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(script.queFairePaths.size(), 1u);
  EXPECT_EQ(result, out + L"Remplace.jpg," + out + L"Remplace.bmp," + out + L"Remplace.gif");
  for (const wchar_t* ext : {L".jpg", L".bmp", L".gif"}) {
    SCOPED_TRACE(ToUtf8(ext));
    EXPECT_EQ(ParamsOf(out + L"Remplace" + ext).Width, 30);
    // Each old file was sent to the recycle bin before its new 30-pixel-wide file took its name.
    EXPECT_TRUE(InTrash(std::wstring(L"Remplace") + ext));
  }
}

TEST_F(SoveImageTest, CopyAnswerWritesUnderAFreeCopyName) {
  struct Case {
    std::vector<const wchar_t*> existing;
    const wchar_t* written;
  };
  // The copy answer writes under "Photo - Copie.jpg", or under "Photo - Copie (2).jpg" when that
  // name is also taken; the existing files keep their bytes.
  const Case cases[] = {{{L"Photo.jpg"}, L"Photo - Copie.jpg"},
                        {{L"Photo.jpg", L"Photo - Copie.jpg"}, L"Photo - Copie (2).jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.written));
    ScratchFolder out{L"copies"};
    for (const wchar_t* name : c.existing) ASSERT_TRUE(test::WriteBytes(out / name, "old"));
    const std::wstring src = Folder(L"Src") + L"Photo.png";
    WriteImage(src, Pattern(30, 20), img::ftPNG);
    script.queFairePaths.clear();
    script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Rename"); };
    std::wstring result;
    ASSERT_TRUE(Run(src, [&](TF& d) {
      CheckOnly(d, {TF::fmJpg});
      d.Nbt_OkClick();
    }, result, out.Path()));
    EXPECT_EQ(script.queFairePaths.size(), 1u);
    EXPECT_EQ(result, out / c.written);
    EXPECT_EQ(ParamsOf(out / c.written).Width, 30);
    for (const wchar_t* name : c.existing) EXPECT_EQ(test::ReadBytes(out / name), "old");
  }
}

TEST_F(SoveImageTest, JpegOverItsSourceKeepsItsQuality) {
  const std::wstring folder = Folder(L"Src");
  const std::wstring src = folder + L"Q.jpg";
  // The source JPEG is made at quality 55, so saving it under its own name must keep 55, while
  // another name gets 80.
  WriteImage(src, Pattern(64, 64), img::ftJPEG, 8, 3, 55);
  ASSERT_EQ(img::EstimateJpegQuality(FileBytes(src)), 55);
  script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Replace"); };
  struct Case {
    const wchar_t* name;
    int quality;
  };
  for (const Case& c : {Case{L"Q", 55}, Case{L"Autre", 80}}) {
    SCOPED_TRACE(ToUtf8(c.name));
    std::wstring result;
    ASSERT_TRUE(Run(src, [&](TF& d) {
      TypeInto(d[L"Chp_Nom"], c.name);
      d.Nbt_OkClick();
    }, result));
    EXPECT_EQ(result, folder + c.name + L".jpg");
    EXPECT_EQ(img::EstimateJpegQuality(FileBytes(result)), c.quality);
  }
}

TEST_F(SoveImageTest, BlackAndWhiteBmpSettingsCarryOverToPcx) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Deux.png";
  WriteImage(src, Pattern(32, 16), img::ftPNG);
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    CheckOnly(d, {TF::fmBmp, TF::fmPcx});
    // Entry 0 of the BMP colour list is black and white; PCX takes the same setting, so both files
    // come out 1 bit, 1 sample.
    d[L"Chp_BmpColor"].SetItemIndex(0);  // "Noir & blanc"
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(result, out + L"Deux.bmp," + out + L"Deux.pcx");
  for (const wchar_t* ext : {L".bmp", L".pcx"}) {
    SCOPED_TRACE(ToUtf8(ext));
    const img::FileParams p = ParamsOf(out + L"Deux" + ext);
    EXPECT_EQ(p.BitsPerSample, 1);
    EXPECT_EQ(p.SamplesPerPixel, 1);
  }
}

TEST_F(SoveImageTest, AStoppedAttemptKeepsWhatItWrote) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Arret.png";
  WriteImage(src, Pattern(30, 20), img::ftPNG);
  ASSERT_TRUE(test::WriteBytes(out + L"Arret.bmp", "old"));
  // Cancelled at the first question, "Remplacer" at the second.
  script.onQueFaire = [](TFrm_QueFaire& q, int n) { Click(q, n == 1 ? L"Nbt_Cancel" : L"Nbt_Replace"); };
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    CheckOnly(d, {TF::fmJpg, TF::fmBmp, TF::fmGif});
    d.Nbt_OkClick();
    // After the stop the dialog stays open and usable, the JPG already written is unchecked and
    // kept in ResultList, and BMP and GIF are left to do.
    EXPECT_EQ(d.ModalResultValue(), win::mrNone);
    EXPECT_FALSE(d.Busy);
    EXPECT_TRUE(d[L"Pan_Main"].Enabled());
    EXPECT_EQ(Checked(d), (std::vector<int>{TF::fmBmp, TF::fmGif}));
    EXPECT_EQ(d.ResultList, out + L"Arret.jpg");
    EXPECT_EQ(test::ReadBytes(out + L"Arret.bmp"), "old");
    EXPECT_FALSE(test::Exists(out + L"Arret.gif"));
    // Second OK: BMP asks again and is replaced, then GIF is written; the result also lists the
    // JPG of the first attempt.
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(script.queFairePaths.size(), 2u);
  EXPECT_EQ(result, out + L"Arret.jpg," + out + L"Arret.bmp," + out + L"Arret.gif");
  EXPECT_EQ(ParamsOf(out + L"Arret.bmp").Width, 30);
}

TEST_F(SoveImageTest, SkipLeavesTheFileAndWritesTheRest) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Saute.png";
  WriteImage(src, Pattern(30, 20), img::ftPNG);
  ASSERT_TRUE(test::WriteBytes(out + L"Saute.jpg", "old"));
  // Skip leaves the existing JPG in place, not recycled, and the save goes on with BMP alone.
  script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Sauter"); };
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    CheckOnly(d, {TF::fmJpg, TF::fmBmp});
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(result, out + L"Saute.bmp");
  EXPECT_EQ(test::ReadBytes(out + L"Saute.jpg"), "old");
  EXPECT_FALSE(InTrash(L"Saute.jpg"));
}

TEST_F(SoveImageTest, AWriteErrorIsToldAndEndsTheAttempt) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Erreur.png";
  WriteImage(src, Pattern(30, 20), img::ftPNG);
  // An existing BMP held open by someone else: it can be neither recycled
  // nor replaced.
  ASSERT_TRUE(test::WriteBytes(out + L"Erreur.bmp", "old"));
  // Share mode 0 denies every other open while this handle lives, so the dialog can neither
  // recycle nor replace the file.
  HANDLE held = ::CreateFileW((out + L"Erreur.bmp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  script.onQueFaire = [](TFrm_QueFaire& q, int) { Click(q, L"Nbt_Replace"); };
  std::wstring result;
  EXPECT_FALSE(Run(src, [&](TF& d) {
    CheckOnly(d, {TF::fmJpg, TF::fmBmp, TF::fmGif});
    d.Nbt_OkClick();
    // The error ends the attempt after JPG: BMP and GIF stay checked and unwritten; the hook then
    // closes the dialog, so Run returns false.
    EXPECT_EQ(d.ModalResultValue(), win::mrNone);
    EXPECT_FALSE(d.Busy);
    EXPECT_EQ(d.ResultList, out + L"Erreur.jpg");
    EXPECT_EQ(Checked(d), (std::vector<int>{TF::fmBmp, TF::fmGif}));
    EXPECT_FALSE(test::Exists(out + L"Erreur.gif"));
  }, result, out));
  ::CloseHandle(held);
  // The handle is closed first; the held file still has its old bytes, and the one notice names
  // its path.
  EXPECT_EQ(test::ReadBytes(out + L"Erreur.bmp"), "old");
  ASSERT_EQ(script.notices.size(), 1u);
  EXPECT_NE(script.notices[0].find(out + L"Erreur.bmp"), std::wstring::npos) << ToUtf8(script.notices[0]);
}

TEST_F(SoveImageTest, MultiFrameSourcesKeepTheirFrames) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Anim.gif";
  WriteFrames(src, 3, img::ftGIF);
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    // Checked in another order than the list, yet written in list order: GIF, TIF, PNG, ICO.
    CheckOnly(d, {TF::fmGif, TF::fmTif, TF::fmIco, TF::fmPng});
    d.Nbt_OkClick();
  }, result, out));
  EXPECT_EQ(result, out + L"Anim.gif," + out + L"Anim.tif," + out + L"Anim.png," + out + L"Anim.ico");
  const std::vector<img::Image> original = img::ReadImageFrames(FileBytes(src));
  ASSERT_EQ(original.size(), 3u);
  // The three formats that hold several frames keep all three, each as wide as its source frame;
  // PNG keeps one.
  for (const wchar_t* ext : {L".gif", L".tif", L".ico"}) {
    SCOPED_TRACE(ToUtf8(ext));
    const std::vector<img::Image> frames =
        img::ReadImageFrames(FileBytes(out + L"Anim" + ext), nullptr, img::FileTypeOfName(out + L"Anim" + ext));
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].Width(), original[i].Width());
  }
  EXPECT_EQ(img::ReadImageFrames(FileBytes(out + L"Anim.png")).size(), 1u);
}

// Every file of the attempt has its journal row, with the size it was
// written at: an icon cannot be wider than 256.
TEST_F(SoveImageTest, EveryFileWrittenHasItsJournalRow) {
  const std::wstring out = Folder(L"Out");
  const std::wstring src = Folder(L"Src") + L"Tout.png";
  WriteImage(src, Pattern(300, 20), img::ftPNG);
  std::wstring result;
  ASSERT_TRUE(Run(src, [&](TF& d) {
    // Every format is checked, so one attempt writes kFormatCount files and the journal must hold
    // as many rows.
    for (int i = 0; i < TF::kFormatCount; ++i) d[L"Chp_Format"].SetItemChecked(i, true);
    d.RefreshState();
    d.Nbt_OkClick();
  }, result, out));
  std::vector<std::wstring> written;
  SplitToList(result, L',', written, false);
  ASSERT_EQ(written.size(), static_cast<std::size_t>(TF::kFormatCount));
  MemTable table;
  EXPECT_EQ(LoadJournal(JournalFile(), table), 0);
  ASSERT_EQ(table.RecordCount(), TF::kFormatCount);
  for (int i = 0; i < TF::kFormatCount; ++i) {
    const std::wstring& path = written[static_cast<std::size_t>(i)];
    SCOPED_TRACE(ToUtf8(path));
    // Row i belongs to the i-th file in the result, so rows are kept in writing order.
    table.MoveTo(i);
    EXPECT_EQ(table.AsString(kJournalKind), L"Enregistrer sous");
    EXPECT_EQ(table.AsString(kJournalFolder) + table.AsString(kJournalFile), path);
    // The format column is the extension without its dot, upper-cased, and the size column equals
    // the file's length.
    EXPECT_EQ(table.AsString(kJournalFormat), UpperCase(ExtractFileExt(path).substr(1)));
    EXPECT_EQ(table.AsInteger(kJournalBytes), static_cast<std::int64_t>(test::ReadBytes(path).size()));
    const bool icon = SameTextI(ExtractFileExt(path), L".ico");
    // The 300-pixel source is written at 256 wide for the icon, and the icon row's height is read
    // back from the file.
    EXPECT_EQ(table.AsInteger(kJournalWidth), icon ? 256 : 300);
    EXPECT_EQ(table.AsInteger(kJournalHeight), icon ? ParamsOf(path).Height : 20);
  }
}

// Not a check: leaves a picture of the dialog, with and without its size
// panel, for a person to look at. Run with --gtest_also_run_disabled_tests
// and VEXA_SHOTS=<folder>.
TEST_F(SoveImageTest, DISABLED_Screenshots) {
  wchar_t shots[MAX_PATH] = L"";
  // GetEnvironmentVariableW returns 0 when VEXA_SHOTS is not set, and the test is then skipped.
  if (!::GetEnvironmentVariableW(L"VEXA_SHOTS", shots, MAX_PATH)) GTEST_SKIP();
  const std::wstring folder = Folder(L"Src");
  WriteImage(folder + L"Capture_00012.png", Pattern(640, 480), img::ftPNG);
  WriteFrames(folder + L"Anim.gif", 3, img::ftGIF);
  for (const wchar_t* file : {L"Capture_00012.png", L"Anim.gif"}) {
    std::wstring result;
    Run(folder + file, [&](TF& d) {
      win::Control& list = d[L"Chp_Format"];
      list.Focus();
      // The highlight moves down one entry so the picture shows the BMP settings panel.
      Key(list.Hwnd(), VK_DOWN);
      // Pumps for 300 ms so the dialog is fully painted before capture; each picture is named
      // sove_ plus the source's bare file name.
      WaitPumping(300);
      test::SaveScreenShot(d.Hwnd(), std::wstring(shots) + L"\\sove_" + BareFileName(file) + L".png");
    }, result);
  }
}
