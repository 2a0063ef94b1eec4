/*
 * Saves a copy of a picture into a chosen folder, once for each checked entry of a format list.
 * ShowSoveImage builds the dialog and calls Prepare, which loads the file into ImageCopy, fills
 * the folder tree, preselects a format from the file's type and proposes a name; RefreshState then
 * keeps the OK button and the settings panels in step with every edit. OK runs SaveChecked, which
 * may resample ImageCopy and then calls SaveFormat for each checked entry in list order, sharing
 * one overwrite choice across them. The Busy flag stops handlers from reacting to values the code
 * sets itself, and Reloading mutes the tree while it is refilled. On success the folder is stored
 * and the comma-separated paths that were written are handed back.
 */
#include "browser/SoveImage_Frm.h"

#include <iterator>

#include "browser/QueFaire_Frm.h"
#include "browser/Rename_Frm.h"
#include "core/ColorTools.h"
#include "core/PathLogic.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/ImageFiles.h"
#include "imaging/JpegCodec.h"
#include "imaging/Resample.h"
#include "toolkit/AppFolders.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/Settings.h"
#include "toolkit/CreaDos_Frm.h"
#include "toolkit/Dlg_Frm.h"
#include "toolkit/FileOps.h"
#include "toolkit/HistoDirs_Frm.h"
#include "toolkit/ImgStores.h"
#include "toolkit/JournalCap.h"
#include "toolkit/ResStrings.h"
#include "toolkit/ToolsImg.h"
#include "toolkit/WinTools.h"

namespace vexa {

using namespace win::design;

namespace {

// Design sizes, in unscaled units; Scale converts them wherever bounds are set after the design is
// built.
constexpr int kClientW = 600;
constexpr int kTopH = 100;      // name, prefix option and size panel
constexpr int kSizeH = 27;      // the size panel, at the bottom of the top panel
constexpr int kBottomH = 374;   // folder tree, format list and buttons
constexpr int kStatusH = 20;
// 100 + 374 + 20 = 494 units when the size panel shows.
constexpr int kClientH = kTopH + kBottomH + kStatusH;
constexpr int kListH = 280;     // the format list over a settings panel
// Without a settings panel the list is 280 + 53 = 333 units high, the same as the folder tree.
constexpr int kPanelH = 53;     // what the list gains when no settings panel shows
constexpr int kHelpContext = 5041;
// Upper bound of both spin edits, and the ceiling ClampSide applies to computed sides.
constexpr int kMaxSide = 999999999;
// Index into PaperNames, used both as the initial page choice and as the fallback when none is
// chosen.
constexpr int kDefaultPaper = 4;  // "A4"
constexpr int kDefaultJpegQuality = 80;

// Each row gives kind, name, parent, position and size, then caption and hint; BuildFixedDialog
// creates the controls and Bind finds them by these names. Pan_Pdf starts hidden at the place
// Pan_BMP takes, and Nbt_Ok starts disabled until RefreshState allows it.
const win::ControlDesign kDesign[] = {
    {Kind::Panel, L"Pan_Main", nullptr, 0, 0, kClientW, kTopH + kBottomH, L"", L"", akLeft | akTop | akRight},
    {Kind::Panel, L"Pan_Top", L"Pan_Main", 0, 0, kClientW, kTopH, L"", L"", akLeft | akTop | akRight},
    {Kind::Label, L"Lab_Nom", L"Pan_Top", 8, 6, 300, 16, L"Nom de l'image"},
    {Kind::Edit, L"Chp_Nom", L"Pan_Top", 8, 22, 548, 22, L"", L"", akLeft | akTop | akRight},
    {Kind::Button, L"Nbt_Prefix", L"Pan_Top", 560, 21, 32, 24, L"...",
     L"Choisir un pr\u00E9fixe parmi ceux existants...", akTop | akRight},
    {Kind::CheckBox, L"Chp_OkIndice", L"Pan_Top", 8, 50, 400, 18,
     L"Utiliser ce nom comme pr\u00E9fixe du nom du fichier"},
    {Kind::Label, L"Lab_Formats", L"Pan_Top", 432, 55, 160, 16, L"Formats"},
    {Kind::Panel, L"Pan_Taille", L"Pan_Top", 0, kTopH - kSizeH, kClientW, kSizeH, L"", L"",
     akLeft | akTop | akRight},
    {Kind::Label, L"Lab_Taille", L"Pan_Taille", 8, 6, 196, 16, L"Taille d'enregistrement ( pixels )"},
    {Kind::Label, L"Lab_Lrg", L"Pan_Taille", 206, 6, 22, 16, L"Lrg"},
    {Kind::SpinEdit, L"Chp_Lrg", L"Pan_Taille", 228, 2, 70, 22},
    {Kind::Label, L"Lab_Ht", L"Pan_Taille", 304, 6, 18, 16, L"Ht"},
    {Kind::SpinEdit, L"Chp_Ht", L"Pan_Taille", 322, 2, 70, 22},
    {Kind::Button, L"Nbt_Undo", L"Pan_Taille", 396, 2, 30, 22, L"\u2190",
     L"Remettre la taille d'origine de l'image ( Undo )"},
    {Kind::Label, L"Lab_FormatsTaille", L"Pan_Taille", 432, 10, 160, 16, L"Formats"},
    {Kind::Panel, L"Pan_Bottom", L"Pan_Main", 0, kTopH, kClientW, kBottomH, L"", L"", akLeft | akTop | akRight},
    {Kind::TreeView, L"Dir_T", L"Pan_Bottom", 8, 2, 416, kListH + kPanelH, L"", L"Liste des dossiers de destination"},
    {Kind::ListView, L"Chp_Format", L"Pan_Bottom", 432, 2, 160, kListH, L"",
     L"Conseil : si l'image \u00E0 des zones transparentes, enregistrez au format Png", akTopLeft,
     win::kfCheckBoxes | win::kfNoHeader},
    {Kind::Panel, L"Pan_BMP", L"Pan_Bottom", 432, 2 + kListH, 160, kPanelH},
    {Kind::Label, L"Lab_BmpColor", L"Pan_BMP", 0, 8, 160, 16, L"Couleurs Bmp"},
    {Kind::ComboBox, L"Chp_BmpColor", L"Pan_BMP", 0, 26, 160, 200},
    {Kind::Panel, L"Pan_Pdf", L"Pan_Bottom", 432, 2 + kListH, 160, kPanelH, L"", L"", akTopLeft, win::kfHidden},
    {Kind::Label, L"Lab_Pdf", L"Pan_Pdf", 0, 8, 160, 16, L"Taille de la page"},
    {Kind::ComboBox, L"Chp_Pdf", L"Pan_Pdf", 0, 26, 160, 240},
    {Kind::Button, L"Nbt_HistoDir", L"Pan_Bottom", 8, 342, 84, 26, L"Historique",
     L"Historique des derniers dossiers de travail ( CTRL + H )"},
    {Kind::Button, L"Nbt_Home", L"Pan_Bottom", 96, 342, 70, 26, L"Origine",
     L"S\u00E9lectionner le dossier d'origine..."},
    {Kind::Button, L"Nbt_NewDir", L"Pan_Bottom", 170, 342, 110, 26, L"Nouveau dossier",
     L"Cr\u00E9er un nouveau dossier ( INS )", akTopLeft, win::kfDisabled},
    {Kind::Button, L"Nbt_Ok", L"Pan_Bottom", 432, 342, 76, 26, L"OK", L"Quitter en enregistrant ( F12 )", akTopLeft,
     win::kfDefault | win::kfDisabled},
    {Kind::Button, L"Nbt_Cancel", L"Pan_Bottom", 512, 342, 80, 26, L"Abandonner",
     L"Quitter sans enregistrer ( ESC )"},
    {Kind::StatusBar, L"Stb_1", nullptr, 0, kClientH - kStatusH, kClientW, kStatusH, L"", L"", akLeft | akBottom},
};

// One entry of the format list: its shown text, the extension appended to the target name and the
// type handed to the writer.
struct FormatInfo {
  const wchar_t* name;
  const wchar_t* ext;
  img::TImageFileType type;
};
// SaveFormat reads this table at the same index it switches on against the fm* constants, and
// Preselect checks entries by those constants, so row order and constants must agree.
const FormatInfo kFormats[TFrm_SoveImage::kFormatCount] = {
    {L"Jpg", L".jpg", img::ftJPEG}, {L"Bmp", L".bmp", img::ftBMP}, {L"Gif", L".gif", img::ftGIF},
    {L"Tif", L".tif", img::ftTIFF}, {L"Png", L".png", img::ftPNG}, {L"Pcx", L".pcx", img::ftPCX},
    {L"Tga", L".tga", img::ftTGA},  {L"Ico", L".ico", img::ftICO}, {L"Pxm", L".pxm", img::ftPXM},
    {L"Ps", L".ps", img::ftPS},     {L"Pdf", L".pdf", img::ftPDF}, {L"Psd", L".psd", img::ftPSD},
    {L"Dcx", L".dcx", img::ftDCX},
};

// "Couleurs Bmp": the entry's text, bits per sample and samples per pixel.
struct BmpDepth {
  int textId;
  int bits, samples;
};
// Rows follow the items of Chp_BmpColor; SaveFormat copies the chosen row's bits and samples into
// the file parameters.
const BmpDepth kBmpDepths[] = {
    {IDS_BMP_MONOCHROME, 1, 1},  {IDS_BMP_16_COLOURS, 4, 1},     {IDS_BMP_256_COLOURS, 8, 1},
    {IDS_BMP_TRUE_COLOUR, 8, 3}, {IDS_BMP_TRUE_COLOUR_32, 8, 3},
};
// The true colour row, the combo's initial choice and the fallback when nothing valid is chosen.
constexpr int kBmpTrueColour = 3;

// Page sizes: the standard names, then those that are words, as resource texts.
const wchar_t* const kPaperNames[] = {L"A0", L"A1", L"A2", L"A3", L"A4", L"A5", L"A6", L"B5"};
// Appended after the eight plain names, so they take indexes 8, 9 and 10 of Chp_Pdf; the chosen
// index is what SaveViewToFile receives as the paper.
const int kPaperTexts[] = {IDS_PAPER_LETTER, IDS_PAPER_LEGAL, IDS_PAPER_IMAGE_PIXELS};

// Loaded on each call so the texts follow the language current at that moment.
std::vector<std::wstring> BmpDepthNames() {
  std::vector<std::wstring> names;
  for (const BmpDepth& d : kBmpDepths) names.push_back(LoadResString(d.textId));
  return names;
}

std::vector<std::wstring> PaperNames() {
  std::vector<std::wstring> names(std::begin(kPaperNames), std::end(kPaperNames));
  for (int id : kPaperTexts) names.push_back(LoadResString(id));
  return names;
}

// Items set by code follow the language; the choice stays.
void SetItemsKeepingChoice(win::Control& box, const std::vector<std::wstring>& items) {
  const int index = box.ItemIndex();
  box.SetItems(items);
  box.SetItemIndex(index);
}

// Turns a computed side into a spin value: zero, negatives and NaN give 0, the fraction is cut,
// e.g. 1000 / 1.5 = 666.67 gives 666.
int ClampSide(double v) {
  if (!(v > 0)) return 0;
  return v >= kMaxSide ? kMaxSide : static_cast<int>(v);  // the fraction is dropped
}

}  // namespace

// Built once; the caption and design here are what the language files translate.
const win::FormTexts& TFrm_SoveImage::Texts() {
  static const win::FormTexts texts{L"Frm_SoveImage", L" Enregistrer l'image...", {kDesign}};
  return texts;
}

// Creates the window, builds the controls from kDesign, binds them by name, then fills lists and
// wires handlers.
TFrm_SoveImage::TFrm_SoveImage(win::Form& owner) {
  SetDesignClientSize(kClientW, kClientH);
  SetFormName(Texts().name);
  CreateForm(Texts().caption, kClientW, kClientH, owner.Hwnd(), kFixedDialogStyle, kFixedDialogExStyle);
  ::SetWindowContextHelpId(Hwnd(), kHelpContext);
  BuildFixedDialog(*this, kDesign, kClientW, kClientH);
  // The tree has no member of its own: Dir_T wraps it through Attach below.
  win::Control* tree = nullptr;
  Bind({{Pan_Main, L"Pan_Main"},
        {Pan_Top, L"Pan_Top"},
        {Chp_Nom, L"Chp_Nom"},
        {Nbt_Prefix, L"Nbt_Prefix"},
        {Chp_OkIndice, L"Chp_OkIndice"},
        {Lab_Formats, L"Lab_Formats"},
        {Pan_Taille, L"Pan_Taille"},
        {Chp_Lrg, L"Chp_Lrg"},
        {Chp_Ht, L"Chp_Ht"},
        {Nbt_Undo, L"Nbt_Undo"},
        {Pan_Bottom, L"Pan_Bottom"},
        {tree, L"Dir_T"},
        {Chp_Format, L"Chp_Format"},
        {Pan_BMP, L"Pan_BMP"},
        {Chp_BmpColor, L"Chp_BmpColor"},
        {Pan_Pdf, L"Pan_Pdf"},
        {Chp_Pdf, L"Chp_Pdf"},
        {Nbt_HistoDir, L"Nbt_HistoDir"},
        {Nbt_Home, L"Nbt_Home"},
        {Nbt_NewDir, L"Nbt_NewDir"},
        {Nbt_Ok, L"Nbt_Ok"},
        {Nbt_Cancel, L"Nbt_Cancel"},
        {Stb_1, L"Stb_1"}});

  // Held until Prepare ends, so the item and value changes made during set-up run no handler.
  Busy = true;
  // SaveFormat applies a slot only when its BitsPerSample is not -1, so slots stay unused until
  // Preselect keeps a depth.
  KeptDepth.fill(Depth{});
  // ShowSizePanel compares against this to shrink the dialog at most once.
  topDesignHeight_ = kTopH;

  Chp_Format->SetColumns({{L"", 136}});
  std::vector<std::wstring> names;
  for (const auto& f : kFormats) names.push_back(f.name);
  Chp_Format->SetItems(names);
  // The list's design height with a settings panel under it; RefreshState adds kPanelH when none
  // shows.
  Chp_Format->Tag = kListH;
  Chp_BmpColor->SetItems(BmpDepthNames());
  Chp_BmpColor->SetItemIndex(kBmpTrueColour);
  Chp_Pdf->SetItems(PaperNames());
  Chp_Pdf->SetItemIndex(kDefaultPaper);
  // A spin value may be 0; RefreshState then keeps OK disabled while resizing is allowed.
  for (win::Control* side : {Chp_Lrg, Chp_Ht}) side->SetRange(0, kMaxSide);
  ::SendMessageW(Chp_Nom->Hwnd(), EM_LIMITTEXT, MAX_PATH, 0);

  // Both settings panels take the same place under the list.
  const RECT bmp = Pan_BMP->Bounds();
  // Uses Pan_BMP's bounds after building, so Pan_Pdf also gets the scaled position.
  Pan_Pdf->SetBounds(bmp.left, bmp.top, bmp.right - bmp.left, bmp.bottom - bmp.top);

  // The dialog's own copy of the picture starts as an empty white pixel.
  ImageCopy.Image = img::Image(1, 1, img::Argb(255, 255, 255, 255));
  // Parameters reset so a file that fails to load is not saved with stale settings.
  ImageCopy.Params = img::FileParams();

  Dir_T.Attach(*tree);
  // Muted while Reloading, so Fill and the first selection cause no RefreshState with half-set
  // state.
  tree->OnChange = [this] {
    if (!Reloading) RefreshState();
  };
  Chp_Nom->OnChange = [this] { Chp_NomChange(); };
  Chp_Format->OnChange = [this] { Chp_FormatChange(); };
  // Both events refresh, so a toggled check mark as well as a moved highlight updates OK and the
  // panels.
  Chp_Format->OnClick = [this] { Chp_FormatChange(); };
  Chp_Lrg->OnChange = [this] { Chp_LrgChange(); };
  Chp_Ht->OnChange = [this] { Chp_HtChange(); };
  Nbt_Undo->OnClick = [this] { Nbt_UndoClick(); };
  Chp_OkIndice->OnClick = [this] { Chp_OkIndiceClick(); };
  Nbt_Prefix->OnClick = [this] { Nbt_PrefixClick(); };
  Nbt_HistoDir->OnClick = [this] { Nbt_HistoDirClick(); };
  Nbt_Home->OnClick = [this] { Nbt_HomeClick(); };
  Nbt_NewDir->OnClick = [this] { Nbt_NewDirClick(); };
  Nbt_Ok->OnClick = [this] { Nbt_OkClick(); };
  Nbt_Cancel->OnClick = [this] { Nbt_CancelClick(); };

  FitControlsToForm(*this, 4);
  // Centred here at full height; ShowSoveImage centres again after Prepare, which may shrink the
  // dialog.
  CentreOnWindow(Hwnd(), owner.Hwnd());
  KeepOnMonitor(Hwnd());
}

// The wrapper lets go of the tree before the form's controls go away.
TFrm_SoveImage::~TFrm_SoveImage() { Dir_T.Detach(); }

void TFrm_SoveImage::OnLanguageChanged() {
  if (!Chp_BmpColor) return;  // at Build, before the controls are bound
  SetItemsKeepingChoice(*Chp_BmpColor, BmpDepthNames());
  SetItemsKeepingChoice(*Chp_Pdf, PaperNames());
  // The caller's caption is not the design's: the switch must not undo it.
  if (!IsBlank(callerCaption_)) SetCaption(L" " + callerCaption_);
}

// An index outside the table gives an empty name.
std::wstring TFrm_SoveImage::FormatName(int entry) const {
  return entry >= 0 && entry < kFormatCount ? kFormats[entry].name : std::wstring();
}

int TFrm_SoveImage::CurrentFormat() const { return Chp_Format->ItemIndex(); }

// The size panel and the top Lab_Formats label take turns, as Lab_FormatsTaille labels the list
// while the panel shows. Hiding it once moves the bottom panel up and shortens everything by 27
// units: the top panel 100 to 73, the main panel 474 to 447, the client 494 to 467. Showing it
// again does not restore those heights.
void TFrm_SoveImage::ShowSizePanel(bool on) {
  Pan_Taille->SetVisible(on);
  Lab_Formats->SetVisible(!on);
  if (on || topDesignHeight_ != kTopH) return;
  // Without the size panel the top panel and the whole dialog lose its height.
  topDesignHeight_ = kTopH - kSizeH;
  const RECT t = Pan_Top->Bounds();
  Pan_Top->SetBounds(t.left, t.top, t.right - t.left, Scale(topDesignHeight_));
  const RECT b = Pan_Bottom->Bounds();
  Pan_Bottom->SetBounds(b.left, b.top - Scale(kSizeH), b.right - b.left, b.bottom - b.top);
  const RECT m = Pan_Main->Bounds();
  Pan_Main->SetBounds(m.left, m.top, m.right - m.left, m.bottom - m.top - Scale(kSizeH));
  SizeClientArea(*this, kClientW, kClientH - kSizeH);
  ::SendMessageW(Stb_1->Hwnd(), WM_SIZE, 0, 0);
  FitControlsToForm(*this, 4);
}

void TFrm_SoveImage::Prepare(const std::wstring& fileName, const std::wstring& startFolder,
                             const std::wstring& caption, bool allowResize) {
  // Busy stays set while fields are filled, and OK is disabled until the closing RefreshState
  // decides.
  Busy = true;
  Nbt_Ok->SetEnabled(false);
  // Only paths written by this showing are reported.
  ResultList.clear();
  callerCaption_ = caption;
  if (!IsBlank(caption)) SetCaption(L" " + caption);

  // A file that cannot be read leaves the white pixel, saved as such.
  LoadImageFile(fileName, ImageCopy);
  SourceFile = fileName;

  // A file with more than one image is treated as multi-frame, which also never offers the size
  // panel.
  MultiFrame = FileExists(SourceFile) && ImageCountOfFile(SourceFile) > 1;
  ResizeAllowed = allowResize && !MultiFrame;
  ShowSizePanel(ResizeAllowed);

  const int width = ImageCopy.Image.Width(), height = ImageCopy.Image.Height();
  Chp_Lrg->SetValue(width);
  Chp_Ht->SetValue(height);
  // The Tags keep the original size for Undo and for the resize check in SaveChecked.
  Chp_Lrg->Tag = width;
  Chp_Ht->Tag = height;
  // Width over height, e.g. 1600 x 1200 gives 1.333; a zero height gives 1.0, a zero width 0,
  // which turns off the linked spin edits.
  Ratio = height != 0 ? static_cast<double>(width) / height : 1.0;

  std::wstring initialPath;
  // The source's own folder is proposed unless the file is missing or lies in the work temp
  // folder; then the stored save folder, or the application folder, with the source's file name.
  if (!IsBlank(SourceFile) && FileExists(SourceFile) && !SameFolder(FolderOf(SourceFile), WorkTempFolder)) {
    initialPath = SourceFile;
  } else {
    const std::wstring stored = setting::ReadFolder(setting::SaveImagePath, L"");
    initialPath = (FolderExists(stored) ? AddSlash(stored) : AppFolder) + ExtractFileName(SourceFile);
  }

  {
    // Reloading is held for this block only, covering Fill and the selection.
    FlagScope reloading(Reloading);
    Dir_T.Fill();
    const std::wstring shown =
        !IsBlank(startFolder) && FolderExists(startFolder) ? startFolder : ExtractFilePath(initialPath);
    // When the folder cannot be selected and nothing is selected, the root is, so SelectedFolder
    // has something to return.
    if (!Dir_T.SelectFolder(shown) && !TreeView_GetSelection(Dir_T.Hwnd()))
      TreeView_SelectItem(Dir_T.Hwnd(), TreeView_GetRoot(Dir_T.Hwnd()));
  }
  // What Nbt_Home returns to later.
  HomeFolder = Dir_T.SelectedFolder();

  Preselect();

  std::wstring name = Trim(BareFileName(SourceFile));
  // A blank or unreadable source name proposes "Image".
  Chp_Nom->SetText(name.empty() ? L"Image" : name);

  ShowHint(Caption());
  Busy = false;
  // One refresh with every field set, now that Busy is cleared.
  RefreshState();
}

// Checks one entry from the source's type. TIFF, GIF, PNG and TGA also keep the source's depth for
// SaveFormat; BMP sets the colour combo instead; any other type, listed here or not, checks Jpg.
void TFrm_SoveImage::Preselect() {
  const img::FileParams& p = ImageCopy.Params;
  auto keep = [&](DepthSlot slot) { KeptDepth[slot] = {p.BitsPerSample, p.SamplesPerPixel}; };
  int entry = fmJpg;
  bool makeCurrent = true;
  switch (p.FileType) {
    case img::ftTIFF: entry = fmTif; keep(dsTiff); break;
    case img::ftGIF: entry = fmGif; keep(dsGif); break;
    case img::ftPCX: entry = fmPcx; break;
    case img::ftBMP:
      entry = fmBmp;
      if (p.SamplesPerPixel == 1) {
        // Only palette depths map: 1 bit to monochrome, 4 to 16 colours, 8 to 256 colours;
        // anything else leaves the true colour default.
        const int index = p.BitsPerSample == 1 ? 0 : p.BitsPerSample == 4 ? 1 : p.BitsPerSample == 8 ? 2 : -1;
        if (index >= 0) Chp_BmpColor->SetItemIndex(index);
      }
      break;
    case img::ftICO: entry = fmIco; break;
    case img::ftPNG: entry = fmPng; keep(dsPng); break;
    case img::ftTGA:
      entry = fmTga;
      keep(dsTga);
      // TGA is checked but the highlight stays where it was, so no settings panel follows it.
      makeCurrent = false;
      break;
    case img::ftPXM: entry = fmPxm; break;
    case img::ftPS: entry = fmPs; break;
    case img::ftPDF: entry = fmPdf; break;
    case img::ftDCX: entry = fmDcx; break;
    case img::ftPSD: entry = fmPsd; break;
    default: entry = fmJpg; break;
  }
  Chp_Format->SetItemChecked(entry, true);
  if (makeCurrent) Chp_Format->SetItemIndex(entry);
}

void TFrm_SoveImage::RefreshState() {
  Writable = FolderIsWritable(Dir_T.SelectedFolder());
  Nbt_NewDir->SetEnabled(Writable);

  bool anyChecked = false;
  // Stops at the first checked entry.
  for (int i = 0; i < Chp_Format->ItemCount() && !anyChecked; ++i) anyChecked = Chp_Format->ItemChecked(i);
  // A side of 0 cannot be resampled to: OK waits for a real size.
  const bool sizeUsable = !ResizeAllowed || (Chp_Lrg->Value() > 0 && Chp_Ht->Value() > 0);
  // OK needs a writable folder, a name that survives ValidFileName, at least one checked format
  // and a usable size.
  Nbt_Ok->SetEnabled(Writable && !ValidFileName(Chp_Nom->Text()).empty() && anyChecked &&
                                sizeUsable);

  // The settings panels follow the highlighted entry, not the check marks.
  const int current = Chp_Format->ItemIndex();
  const bool bmp = current == fmBmp, pdf = current == fmPdf;
  Pan_BMP->SetVisible(bmp);
  Pan_Pdf->SetVisible(pdf);
  const RECT r = Chp_Format->Bounds();
  // E.g. 280 units while Bmp or Pdf is highlighted, 333 otherwise; bounds change only when the
  // height differs.
  const int height = Scale(Chp_Format->Tag + (bmp || pdf ? 0 : kPanelH));
  if (r.bottom - r.top != height) Chp_Format->SetBounds(r.left, r.top, r.right - r.left, height);
}

void TFrm_SoveImage::Chp_NomChange() {
  // Ignores changes made by code while Busy; the same guard opens each handler below.
  if (Busy) return;
  RefreshState();
}

void TFrm_SoveImage::Chp_FormatChange() {
  if (Busy) return;
  RefreshState();
}

void TFrm_SoveImage::Chp_LrgChange() {
  if (Busy) return;
  // Busy is held while the other side is set, so its handler does not answer back. E.g. Ratio 1.5
  // and width 300 give height 200.
  if (Ratio != 0) {
    FlagScope busy(Busy);
    Chp_Ht->SetValue(ClampSide(Chp_Lrg->Value() / Ratio));
  }
  RefreshState();
}

void TFrm_SoveImage::Chp_HtChange() {
  if (Busy) return;
  // E.g. Ratio 1.5 and height 200 give width 300.
  if (Ratio != 0) {
    FlagScope busy(Busy);
    Chp_Lrg->SetValue(ClampSide(Chp_Ht->Value() * Ratio));
  }
  RefreshState();
}

void TFrm_SoveImage::Nbt_UndoClick() {
  if (Busy) return;
  {
    // Both sides go back to the loaded size together, without each recomputing the other.
    FlagScope busy(Busy);
    Chp_Lrg->SetValue(Chp_Lrg->Tag);
    Chp_Ht->SetValue(Chp_Ht->Tag);
  }
  RefreshState();
}

void TFrm_SoveImage::Chp_OkIndiceClick() {
  if (Busy) return;
  // Checking keeps the typed name and puts its stripped form in the field; unchecking restores the
  // kept name only while the field still holds exactly that stripped text.
  if (Chp_OkIndice->Checked()) {
    NameBeforePrefix = Chp_Nom->Text();
    StripNameIndex(NameBeforePrefix, StrippedName);
    Chp_Nom->SetText(StrippedName);
  } else if (!NameBeforePrefix.empty() && !StrippedName.empty() && Chp_Nom->Text() == StrippedName) {
    Chp_Nom->SetText(NameBeforePrefix);
  }
  FocusControlRetry(Chp_Nom, 10);
  RefreshState();
}

void TFrm_SoveImage::Nbt_PrefixClick() {
  // The dialog returns 0 only when a prefix was confirmed; then numbering is switched on and the
  // field takes that prefix.
  std::wstring prefix = Chp_Nom->Text();
  if (ShowRename(*this, prefix, -30) != 0) return;
  Chp_OkIndice->SetChecked(true);
  Chp_Nom->SetText(prefix);
  RefreshState();
}

void TFrm_SoveImage::Nbt_HistoDirClick() {
  std::wstring folder;
  // Reads the same "WorkDir" history that SaveChecked adds to.
  if (ShowHistoDirs(*this, L"WorkDir", folder)) Dir_T.SelectFolder(folder);
}

void TFrm_SoveImage::Nbt_HomeClick() {
  Dir_T.SelectFolder(HomeFolder);
  if (Dir_T.Control()->CanFocus()) Dir_T.Control()->Focus();
}

// Acts only while the folder is writable; the tree is refilled under a redraw lock and with
// Reloading held, then pending messages run before a single RefreshState.
void TFrm_SoveImage::Nbt_NewDirClick() {
  if (Nbt_NewDir->Enabled()) {
    std::wstring newFolder;
    if (ShowCreaDos(*this, Dir_T.SelectedFolder(), newFolder, 0, 0)) {
      bool made = false;
      {
        FlagScope reloading(Reloading);
        BeginRedrawLock(Pan_Bottom->Hwnd());
        ScopeExit redraw([this] { EndRedrawLock(Pan_Bottom->Hwnd()); });
        // A folder that already exists counts as created, so the tree moves to it.
        made = FolderExists(newFolder) || ForceFolders(newFolder);
        if (made) {
          Dir_T.Fill();
          Dir_T.SelectFolder(newFolder);
        }
      }
      win::ProcessPendingMessages();
      RefreshState();
      if (!made) ShowNotice(*this, FillPlaceholders(LoadResString(IDS_FOLDER_NOT_CREATED), newFolder), 5);
    }
  }
  // Focus returns to the tree in every case.
  Dir_T.Control()->Focus();
}

void TFrm_SoveImage::Nbt_CancelClick() { SetModalResult(win::mrCancel); }

// Returning true swallows the message. Characters for the name field are dropped when
// NameCharFilter gives L'\0'.
bool TFrm_SoveImage::PreviewKey(const MSG& msg) {
  if (msg.message == WM_CHAR && msg.hwnd == Chp_Nom->Hwnd())
    return NameCharFilter(static_cast<wchar_t>(msg.wParam)) == L'\0';
  // VK_NEXT to VK_DOWN covers PgDn, End, Home and the arrows; pending messages run first so the
  // highlight has moved before the panels follow it, and the key still passes on.
  if (msg.message == WM_KEYUP && msg.hwnd == Chp_Format->Hwnd() && msg.wParam >= VK_NEXT &&
      msg.wParam <= VK_DOWN) {
    if (!Busy) {
      win::ProcessPendingMessages();
      RefreshState();
    }
    return false;
  }
  if (msg.message != WM_KEYDOWN) return false;
  switch (msg.wParam) {
    case VK_ESCAPE:
      Nbt_CancelClick();
      return true;
    case VK_F12:
      if (!Busy) {
        RefreshState();
        // F12 saves only when the refreshed OK button can take focus.
        if (Nbt_Ok->CanFocus()) Nbt_OkClick();
      }
      return true;
    default:
      return false;
  }
}

void TFrm_SoveImage::PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text) {
  // A blank status text shows the caption.
  Form::PaintStatusText(dis, IsBlank(text) ? Caption() : text);
}

// ------------------------------------------------------------ saving

void TFrm_SoveImage::Nbt_OkClick() {
  // Refreshes and lets the refresh settle before checking, so a stale enabled state cannot start a
  // save.
  if (Busy) return;
  RefreshState();
  win::ProcessPendingMessages();
  if (!Nbt_Ok->Enabled()) return;

  bool saved = false;
  {
    // The previous cursor comes back after the save, or the arrow when there was none.
    const HCURSOR previousCursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    ScopeExit cursor(
        [previousCursor] { ::SetCursor(previousCursor ? previousCursor : ::LoadCursorW(nullptr, IDC_ARROW)); });
    // Busy and a frozen panel keep the fields still while saving; the guard re-enables the panel
    // even when SaveChecked throws.
    FlagScope busy(Busy);
    FreezePanel(*Pan_Main);
    ScopeExit thaw([this] { Pan_Main->SetEnabled(true); });
    saved = SaveChecked();
  }
  win::ProcessPendingMessages();
  // The dialog closes only when every checked format was handled; otherwise it stays open, and
  // SaveFormat has already unchecked the formats done, so a retry writes only the rest.
  if (saved) SetModalResult(win::mrOk);
}

// Asks before resampling, then saves each checked format. False when the resize is refused or
// fails, or a format is cancelled or fails.
bool TFrm_SoveImage::SaveChecked() {
  bool proceed = true;
  if (MultiFrame) Frames.clear();

  // Only the width is compared: a height edit reaches it because Chp_HtChange rewrites the width
  // whenever Ratio is non-zero.
  if (ResizeAllowed && Chp_Lrg->Value() != Chp_Lrg->Tag) {
    const int newWidth = Chp_Lrg->Value(), newHeight = Chp_Ht->Value();
    const std::wstring sizeText =
        FillPlaceholders(LoadResString(IDS_SAVE_SIZE), {std::to_wstring(newWidth), std::to_wstring(newHeight),
                                                        std::to_wstring(Chp_Lrg->Tag), std::to_wstring(Chp_Ht->Tag)});
    if (!AskYesNo(*this, FillPlaceholders(LoadResString(IDS_SAVE_SIZE_ASK), sizeText))) {
      proceed = false;
    } else {
      // Lanczos3 when both sides are at least 100, Linear for smaller results.
      const auto filter =
          newWidth >= 100 && newHeight >= 100 ? img::ResampleFilter::Lanczos3 : img::ResampleFilter::Linear;
      try {
        // A landscape picture is resampled to the new width, any other to the new height; the
        // other side follows the picture's proportions rather than the spin value.
        img::Image resized = Ratio > 1.0 ? img::ResampleToWidth(ImageCopy.Image, newWidth, filter)
                                         : img::ResampleToHeight(ImageCopy.Image, newHeight, filter);
        ImageCopy.Image = std::move(resized);
        // The parameters take the real resampled size.
        ImageCopy.Params.Width = ImageCopy.Image.Width();
        ImageCopy.Params.Height = ImageCopy.Image.Height();
      } catch (const std::exception&) {
        // Too large for the library: said like a write failure, nothing written.
        proceed = false;
        ShowNotice(*this, FillPlaceholders(LoadResString(IDS_IMAGE_NOT_SAVED), Chp_Nom->Text()));
      }
    }
  }

  if (proceed) {
    // Recorded in the "WorkDir" history before any file is written, so it stays there even when
    // writing fails.
    const std::wstring folder = AddSlash(Dir_T.SelectedFolder());
    AddHistoDir(L"WorkDir", folder);
    const std::wstring name = ValidFileName(Chp_Nom->Text());
    // One choice travels through all formats; once it reaches qfForAll or above, SaveFormat stops
    // asking.
    int choice = qfCopy;
    // Stops at the first format that fails or is cancelled.
    for (int entry = 0; entry < kFormatCount && proceed; ++entry)
      if (Chp_Format->ItemChecked(entry)) proceed = SaveFormat(entry, folder, name, choice);
    if (MultiFrame) Frames.clear();
  }
  return proceed;
}

// Decides whether target may be written. The remainder by qfForAll drops the "for all" part;
// Replace deletes an existing file first, Copy moves target to the name UniqueCopyName returns.
bool TFrm_SoveImage::ResolveExisting(std::wstring& target, int choice) const {
  switch (choice % qfForAll) {
    case qfSkip:
      // Skipping means what it says: an existing file stays as it is and
      // this format is not written in this attempt.
      return !FileExists(target);
    case qfReplace:
      if (FileExists(target)) DeleteFileSafe(target, true, false);
      return true;
    case qfCopy:
      target = UniqueCopyName(target);
      return true;
    default:
      return true;
  }
}

// Picks the target name, fills the file parameters for this format, writes, then records the
// result. Returns false only when the overwrite question is cancelled or writing throws.
bool TFrm_SoveImage::SaveFormat(int entry, const std::wstring& folder, const std::wstring& name, int& choice) {
  const FormatInfo& format = kFormats[entry];
  std::wstring target;
  try {
    if (Chp_OkIndice->Checked()) {
      // Each format takes its own number; numbers whose file exists are passed over.
      do {
        std::wstring indexed;
        // Draws the prefix's next number; the loop draws again while a file by that name already
        // exists.
        NextIndexedName(name, false, indexed);
        target = folder + indexed + format.ext;
      } while (FileExists(target));
    } else {
      target = folder + name + format.ext;
      // Asks only while the choice is not yet for all and the file exists; a cancel ends the whole
      // save with nothing more written.
      if (choice < qfForAll && FileExists(target) && !ShowQueFaire(*this, target, choice, L"", 0, 0)) return false;
    }

    // These are ImageCopy's own parameters and carry over from one format to the next, so a depth
    // set here stays for later formats that set none.
    img::FileParams& params = ImageCopy.Params;
    params.FileType = format.type;
    auto useKept = [&](DepthSlot slot) {
      if (KeptDepth[slot].BitsPerSample == -1) return;
      params.BitsPerSample = KeptDepth[slot].BitsPerSample;
      params.SamplesPerPixel = KeptDepth[slot].SamplesPerPixel;
    };
    int paper = kDefaultPaper;
    switch (entry) {
      case fmJpg: {
        int quality = kDefaultJpegQuality;
        img::Bytes source;
        // The source's estimated quality is used only when the target is the source file itself.
        if (SameTextI(target, SourceFile) && FileExists(SourceFile) && ReadWholeFile(SourceFile, source)) {
          const int estimated = img::EstimateJpegQuality(source);
          if (estimated > 0) quality = estimated;  // no tables to go by: the usual quality
        }
        params.JpegQuality = quality;
        break;
      }
      case fmBmp: {
        const int index = Chp_BmpColor->ItemIndex();
        // An index outside the five rows falls back to true colour.
        const BmpDepth& d = kBmpDepths[index >= 0 && index < 5 ? index : kBmpTrueColour];
        params.BitsPerSample = d.bits;
        params.SamplesPerPixel = d.samples;
        break;
      }
      case fmGif: useKept(dsGif); break;
      case fmTif: useKept(dsTiff); break;
      case fmPng: useKept(dsPng); break;
      case fmTga: useKept(dsTga); break;
      case fmPdf: {
        const int index = Chp_Pdf->ItemIndex();
        // No choice gives A4.
        paper = index >= 0 ? index : kDefaultPaper;
        break;
      }
      default: break;
    }

    bool skipped = false;
    // Multi-frame sources keep their frames in GIF, TIFF, ICO and DCX; every other case writes the
    // single picture once ResolveExisting allows it.
    if (MultiFrame && (entry == fmGif || entry == fmTif)) {
      SaveFramesInPlace(target, format.type, choice, skipped);
    } else if (MultiFrame && (entry == fmIco || entry == fmDcx)) {
      SaveFrameList(target, format.type, choice, skipped);
    } else if (ResolveExisting(target, choice)) {
      SaveViewToFile(ImageCopy, target, false, paper);
    } else {
      skipped = true;
    }
    if (!skipped) {
      // Joined with commas, e.g. "x.jpg" then "x.jpg,x.png".
      ResultList += (ResultList.empty() ? L"" : L",") + target;
      // From the file's header where it has one: an icon is written smaller than the picture.
      if (FileExists(target))
        RecordInJournal(*this, JournalEntryOfFile(target, JournalKind::SaveAs, ImageCopy.Image.Width(),
                                                  ImageCopy.Image.Height(), true));
    }
    // Unchecked once handled, skipped included, so a retry after a later failure does not write it
    // again.
    Chp_Format->SetItemChecked(entry, false);
    return true;
  } catch (const StoreWriteError& e) {
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_IMAGE_NOT_SAVED), e.Path()));
  } catch (const FileWriteError& e) {
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_IMAGE_NOT_SAVED), e.Path()));
  } catch (const std::exception&) {
    // Whatever the library raised mid-attempt: said, and the attempt ends
    // as a cancelled one does; what was written stays written.
    ShowNotice(*this, FillPlaceholders(LoadResString(IDS_IMAGE_NOT_SAVED),
                                       target.empty() ? folder + name + format.ext : target));
  }
  return false;
}

// A multi-frame GIF or TIFF: the source's frames under the new name with
// frame 0 replaced by the picture. The new file is made from the source's
// contents directly rather than from a copy of it, so the recycle bin
// receives no intermediate copy; when the source is of another format its
// frames are rewritten in the target's.
void TFrm_SoveImage::SaveFramesInPlace(std::wstring& target, img::TImageFileType type, int choice, bool& skipped) {
  // An unreadable source throws, which SaveFormat reports as a failed write. Writing over the
  // source itself skips ResolveExisting. The same type has frame 0 replaced inside the source's
  // data; another type is decoded frame by frame and encoded anew, with one blank frame added when
  // none could be read.
  target = ApplyExtCase(target);
  img::Bytes source;
  if (!ReadWholeFile(SourceFile, source)) throw FileWriteError(SourceFile, "the source file cannot be read");
  if (!SameTextI(target, SourceFile) && !ResolveExisting(target, choice)) {
    skipped = true;
    return;
  }
  img::FileParams& params = ImageCopy.Params;
  params.FrameIndex = 0;
  const img::TImageFileType sourceType = img::DetectFileType(source, img::FileTypeOfName(SourceFile));
  img::Bytes out;
  if (sourceType == type) {
    out = img::ReplaceFrame0(source, ImageCopy.Image, params, type);
  } else {
    std::vector<img::Image> frames = img::ReadImageFrames(source, nullptr, sourceType);
    if (frames.empty()) frames.emplace_back();
    frames[0] = ImageCopy.Image;
    out = img::WriteImageFrames(frames, params, type);
  }
  WriteFileReplacing(target, out);
}

// A multi-frame source saved as ICO or DCX: every frame of the source, the
// first one replaced by the picture. Reading or writing the frames may fail
// quietly: the target still counts as written.
void TFrm_SoveImage::SaveFrameList(std::wstring& target, img::TImageFileType type, int choice, bool& skipped) {
  // Read errors are traced and dropped, leaving a single frame made of the picture. As with GIF
  // and TIFF, writing over the source skips ResolveExisting.
  target = ApplyExtCase(target);
  Frames.clear();
  if (FileExists(SourceFile)) {
    try {
      img::Bytes source;
      if (ReadWholeFile(SourceFile, source))
        Frames = img::ReadImageFrames(source, nullptr, img::FileTypeOfName(SourceFile));
    } catch (...) {
      win::TraceDroppedError(__func__);
      Frames.clear();
    }
  }
  if (!SameTextI(target, SourceFile) && !ResolveExisting(target, choice)) {
    skipped = true;
    return;
  }
  if (Frames.empty()) Frames.emplace_back();
  Frames[0] = ImageCopy.Image;
  try {
    // A failed write is only traced, so SaveFormat still lists the target as written.
    WriteFileReplacing(target, img::WriteImageFrames(Frames, ImageCopy.Params, type));
  } catch (...) {
    win::TraceDroppedError(__func__);
  }
}

// ------------------------------------------------------------ entry

bool ShowSoveImage(win::Form& owner, const std::wstring& fileName, const std::wstring& startFolder,
                   const std::wstring& caption, bool allowResize, std::wstring& resultList) {
  // The list is cleared first, so a cancel always returns it empty.
  resultList.clear();
  bool ok = false;
  {
    // The dialog lives only in this block and is destroyed before control returns to the owner's
    // caller.
    TFrm_SoveImage dlg(owner);
    dlg.Prepare(fileName, startFolder, caption, allowResize);
    // Set-up may have made it shorter.
    CentreOnWindow(dlg.Hwnd(), owner.Hwnd());
    KeepOnMonitor(dlg.Hwnd());
    ok = win::ShowModal(dlg) == win::mrOk;
    if (ok) {
      win::ProcessPendingMessages();
      // Only a confirmed save stores the folder proposed next time.
      setting::WriteFolder(setting::SaveImagePath, dlg.Dir_T.SelectedFolder());
      resultList = dlg.ResultList;
    }
    ReturnToOwner(owner);
  }
  return ok;
}

}  // namespace vexa
