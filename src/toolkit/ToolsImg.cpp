/*
 * Saves, loads and displays pictures for the program's image views and thumbnail strips. Saving
 * settles the file type and name from the extension, encodes the picture and passes the bytes to
 * WriteFileReplacing, which turns each failed outcome of the write-and-replace into a
 * FileWriteError. Loading reads the whole file first and touches the holder only after decoding
 * succeeds. The view helpers set zoom, scroll bars, filters and selection grips while painting is
 * suspended. One TImgTools, made through CreateImgTools, opens the history and writes the
 * placeholder pictures.
 */
#include "toolkit/ToolsImg.h"

#include <windows.h>

#include "core/PathLogic.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/ImageFiles.h"
#include "imaging/PsPdfWriter.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "toolkit/ImgStores.h"
#include "win/FileStore.h"
#include "win/Form.h"

namespace vexa {

// The message is why, then a colon, then the path in UTF-8.
FileWriteError::FileWriteError(const std::wstring& path, const std::string& why, bool previousKept)
    : std::runtime_error(why + ": " + ToUtf8(path)), path_(path), previousKept_(previousKept) {}

void WriteFileReplacing(const std::wstring& path, const img::Bytes& data) {
  // Only once the new file is written may the previous version go, and only
  // to the recycle bin or with the user's word.
  const auto recycled = [&] { return !FileExists(path) || RecycleFile(path) != RecycleOutcome::Kept; };
  switch (WriteThenReplace(path, data.data(), data.size(), recycled)) {
    case ReplaceOutcome::Replaced:
      return;
    case ReplaceOutcome::NotWritten:
      // Only Declined sets previousKept; every other failure is thrown with it false.
      throw FileWriteError(path, "the file could not be written completely (disk full?)");
    case ReplaceOutcome::Declined:
      throw FileWriteError(path, "the existing file was kept: it could not go to the recycle bin", true);
    case ReplaceOutcome::NotPlaced:
      throw FileWriteError(path, "the new file could not be put in place");
  }
}

namespace {
// The writer for an extension that names its format without a type of its own.
bool TypeOfSaveExt(const std::wstring& ext, img::TImageFileType& type) {
  struct Ext {
    const wchar_t* ext;
    img::TImageFileType type;
  };
  // The keys are upper case because the caller passes the upper-cased extension; .EPS uses the PS
  // writer.
  static const Ext table[] = {{L".BMP", img::ftBMP}, {L".TIF", img::ftTIFF}, {L".GIF", img::ftGIF},
                              {L".PNG", img::ftPNG}, {L".PCX", img::ftPCX},  {L".TGA", img::ftTGA},
                              {L".ICO", img::ftICO}, {L".PXM", img::ftPXM},  {L".PS", img::ftPS},
                              {L".PSD", img::ftPSD}, {L".DCX", img::ftDCX},  {L".EPS", img::ftPS}};
  for (const auto& e : table)
    if (ext == e.ext) {
      type = e.type;
      return true;
    }
  return false;
}
}  // namespace

void SaveViewToFile(ImageHolder& view, std::wstring& fileName, bool makeUnique, int pdfPaper) {
  // ext keeps the name's original extension even after the rename below.
  const std::wstring ext = UpperCase(ExtractFileExt(fileName));
  // A supported extension keeps the type already in Params unless it is a JPEG extension. An
  // unsupported extension takes its save type, or else becomes JPEG: "scan.xyz" with no save type
  // is written as "scan.Jpg", with the extension case applied afterwards.
  if (img::IsSupportedExt(ext)) {
    if (img::IsJpegExt(ext)) view.Params.FileType = img::ftJPEG;
  } else if (!img::SaveTypeOfExt(ext, view.Params.FileType)) {
    view.Params.FileType = img::ftJPEG;
    fileName = ChangeFileExt(fileName, L".Jpg");
  }
  fileName = ApplyExtCase(fileName);
  if (makeUnique) fileName = UniqueCopyName(fileName);

  // Paper 0 to 9 goes to SavePdfPage; from 10 up, the PDF page takes the picture's own size below.
  if (view.Params.FileType == img::ftPDF && pdfPaper < 10) {
    SavePdfPage(view, pdfPaper, fileName);
    return;
  }
  img::TImageFileType type = view.Params.FileType;
  // For other types the extension may choose a different writer; when neither lookup knows it, the
  // type in Params is used.
  if (type != img::ftJPEG && type != img::ftPDF) {
    // The extension decides; otherwise the save by extension, then the type set.
    if (!TypeOfSaveExt(ext, type) && !img::SaveTypeOfExt(ext, type)) type = view.Params.FileType;
  }
  img::FileParams params = view.Params;
  // The page size goes into a copy, so view.Params is not changed by it.
  if (type == img::ftPDF) {
    params.PdfPageWidth = view.Image.Width();
    params.PdfPageHeight = view.Image.Height();
  }
  WriteFileReplacing(fileName, img::WriteImageData(view.Image, params, type));
}

void SavePdfPage(const ImageHolder& view, int pdfPaper, const std::wstring& fileName) {
  WriteFileReplacing(fileName, img::WritePdfPage(view.Image, pdfPaper));
}

int ImageCountOfFile(const std::wstring& fileName) {
  // The result is also 1 when the file cannot be read, when its count is not positive, or when
  // decoding throws.
  int count = 1;
  try {
    img::Bytes data;
    if (!ReadWholeFile(fileName, data)) return count;
    const img::TImageFileType byName = img::FileTypeOfName(fileName);
    if (byName == img::ftAVI) {
      // AVI files are counted by their frames, other types by the ImageCount that ReadImageParams
      // returns.
      const int frames = img::AviFrameCount(data);
      return frames > 0 ? frames : count;
    }
    const img::FileParams p = img::ReadImageParams(data, byName);
    if (p.ImageCount > 0) count = p.ImageCount;
  } catch (...) {
    win::TraceDroppedError(__func__);
  }
  return count;
}

bool LoadImageFile(const std::wstring& fileName, ImageHolder& holder, int frame) {
  try {
    img::Bytes data;
    if (!ReadWholeFile(fileName, data)) return false;
    img::FileParams params;
    // The picture and parameters are decoded into locals, so a throw here leaves holder as it was.
    img::Image image = img::ReadImageData(data, &params, frame, img::FileTypeOfName(fileName));
    holder.Image = std::move(image);
    holder.Params = params;
    return true;
  } catch (...) {
    win::TraceDroppedError(__func__);
    return false;
  }
}

void ResetImageView(win::ImageView& view) {
  auto paintLock = view.SuspendPaint();
  try {
    view.Deselect();
    view.ClearUndo();
    view.SetZoom(100);
    view.Bitmap() = img::Image(1, 1, img::Argb(255, 255, 255, 255));
    view.Update();
  } catch (...) {
    win::TraceDroppedError(__func__);
    // An empty view is the goal; what failed stays as it was.
  }
  // This runs outside the try, so the parameters are reset even when a step above failed.
  view.Params() = img::FileParams();
}

namespace {
// Scroll bars neither kept nor shown while fitting, restored afterwards.
class ScrollBarsAside {
 public:
  explicit ScrollBarsAside(win::ImageView& view)
      : view_(view), keep_(view.KeepScrollBarsVisible()), bars_(view.ScrollBars()) {
    view_.SetKeepScrollBarsVisible(false);
    // Only a view with a window gets its bars switched off; the destructor restores both settings
    // either way.
    if (view_.Hwnd()) view_.SetScrollBars(win::ScrollBarSetting::None);
  }
  ~ScrollBarsAside() {
    view_.SetKeepScrollBarsVisible(keep_);
    view_.SetScrollBars(bars_);
  }

 private:
  win::ImageView& view_;
  bool keep_;
  win::ScrollBarSetting bars_;
};
}  // namespace

bool FitImageView(win::ImageView& view, int maxZoom) {
  ScrollBarsAside aside(view);
  // paintLock is built after aside, so painting resumes before the scroll bars are restored.
  auto paintLock = view.SuspendPaint();
  view.Fit();
  const int w = view.Bitmap().Width();
  // For example, a 400-pixel-wide picture fitted at 150 % is shown 600 pixels wide, and (600 - 10)
  // * 100 / 400 gives 147.5 %. A fit above 750 % is cut to 750 % instead.
  if (view.Zoom() > 750) {
    view.SetZoom(750);
  } else if (w > 0) {
    const int shown = static_cast<int>(w * view.Zoom() / 100.0);
    view.SetZoom((shown - 10) * 100.0 / w);
  }
  // maxZoom caps the result last, so it takes precedence over both rules above.
  if (view.Zoom() > maxZoom) view.SetZoom(maxZoom);
  return view.Zoom() < 100;
}

bool LoadImageToView(win::ImageView& view, const std::wstring& fileName, bool fit) {
  ScrollBarsAside aside(view);
  const HCURSOR cursor = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  // restoreCursor puts the previous cursor back on every return.
  ScopeExit restoreCursor([cursor] { ::SetCursor(cursor); });
  auto paintLock = view.SuspendPaint();
  const std::wstring ext = UpperCase(ExtractFileExt(fileName));
  // Layered files are fitted even when fit is false, with a cap of 1200 %.
  const bool layered = ext == L".ALL" || ext == L".IEV" || ext == L".LYR";
  // Update runs only after a successful load; a failed load leaves the view as it was and still
  // returns true.
  if (LoadImageFile(fileName, view.Holder())) view.Update();
  if (fit || layered) {
    FitImageView(view, 1200);
    view.Refresh();
  }
  return true;
}

bool SetSaveTypeByExt(win::ImageView& view, const std::wstring& ext) {
  // The extension is upper-cased first, as SaveViewToFile also does before this lookup.
  return img::SaveTypeOfExt(UpperCase(ext), view.Params().FileType);
}

void SaveViewToFile(win::ImageView& view, std::wstring& fileName, bool makeUnique, int pdfPaper, int thumbIndex,
                    win::ThumbStrip* thumbView) {
  SaveViewToFile(view.Holder(), fileName, makeUnique, pdfPaper);
  // Pending messages are handled before the thumbnail is refreshed; an exception from the save
  // skips both steps.
  win::ProcessPendingMessages();
  if (thumbView && thumbIndex >= 0 && thumbIndex < thumbView->Count()) thumbView->RefreshThumbnail(thumbIndex);
}

void ShowSelectedThumbnail(win::ThumbStrip& strip) {
  const int i = strip.Selected();
  // Nothing is done for an empty or locked strip, or when no thumbnail is selected.
  if (strip.Count() < 1 || strip.IsLocked() || i < 0) return;
  try {
    switch (strip.VisibilityOf(i)) {
      case win::Visibility::None:
        strip.ScrollIntoView(i);
        break;
      case win::Visibility::Partly:
        // The strip has one fixed column, so it works vertically.
        if (strip.Layout().ThumbHeight + 40 < strip.ViewSize()) {
          // A thumbnail whose top is above the view scrolls by -5, any other by +5.
          const int step = strip.ThumbRect(i).top < 0 ? -5 : 5;
          // A strip that cannot move further ends the nudging.
          while (strip.VisibilityOf(i) != win::Visibility::Wholly)
            if (strip.ScrollBy(step) == 0) break;
          // One more step is taken after the thumbnail became whole or the strip stopped moving.
          strip.ScrollBy(step);
        } else {
          strip.ScrollIntoView(i);
        }
        break;
      case win::Visibility::Wholly:
        break;
    }
  } catch (...) {
    win::TraceDroppedError(__func__);
  }
}

// Holds the single module; it is empty until CreateImgTools and again after CloseImgTools.
std::unique_ptr<TImgTools> ImgTools;

TImgTools::TImgTools() {
  // The history is opened before the placeholders are written.
  OpenHistoGes();
  WritePlaceholderImages();
}

void CreateImgTools() {
  // A second call keeps the existing module.
  if (!ImgTools) ImgTools = std::make_unique<TImgTools>();
}

void CloseImgTools() {
  // The stores are closed before the module is freed.
  CloseStores();
  ImgTools.reset();
}

bool IsSelectionRectangular(const win::ImageView& view) {
  return view.HasSelection() && view.Selection().IsRectangular();
}

bool PointOnImage(const win::ImageView& view, int& x, int& y, bool onImageOnly, int margin) {
  const POINT p = view.ViewToPicture(x, y);
  x = p.x;
  y = p.y;
  if (!view.HasSelection() || onImageOnly) {
    const int w = view.Bitmap().Width(), h = view.Bitmap().Height();
    // For example, a 100 x 50 picture with margin 2 accepts x from -2 to 101 and y from -2 to 51.
    return x >= -margin && x < w + margin && y >= -margin && y < h + margin;
  }
  // With a selection, the point counts when any of six points shifted by margin (four sides and
  // two diagonals) lies inside it; with margin 0 all six are the point itself.
  const POINT around[] = {{x + margin, y},     {x, y + margin},          {x - margin, y},
                          {x, y - margin},     {x + margin, y + margin}, {x - margin, y - margin}};
  for (const POINT& q : around)
    if (view.Selection().Contains(q.x, q.y)) return true;
  return false;
}

int SelectionWidth(const win::ImageView& view) { return view.HasSelection() ? view.Selection().Box().Width() : 0; }

int SelectionHeight(const win::ImageView& view) {
  return view.HasSelection() ? view.Selection().Box().Height() : 0;
}

void SetSelectionGrips(win::ImageView& view, ColorRef outlineColor, ColorRef fillColor, bool midEdgeGrips, bool hollow,
                       int size) {
  view.SelectionGrips = {size, outlineColor, fillColor, midEdgeGrips, hollow};
  view.Refresh();
}

void ChooseZoomFilter(win::ImageView& view, int minSize, win::ZoomFilter largeFilter, win::ZoomFilter smallFilter) {
  const img::Image& bmp = view.Bitmap();
  // Both sides must reach minSize: with minSize 100, a 100 x 80 picture gets smallFilter.
  const win::ZoomFilter chosen = bmp.Width() >= minSize && bmp.Height() >= minSize ? largeFilter : smallFilter;
  if (view.GridShowing() && view.GridDisablesFilter) {
    // While the grid holds the filter off, only a pending filter is replaced.
    if (view.FilterPending()) view.SetFilter(chosen);
  } else {
    view.SetFilter(chosen);
  }
}

void WritePlaceholderImages() {
  struct Placeholder {
    const std::wstring& folder;
    const wchar_t* name;
  } const placeholders[] = {{DataFolder, L"ImgNotFound.Jpg"}, {MiniSkinFolder, L"MiniSkin_00000.Png"}};
  for (const auto& p : placeholders) {
    // The step is skipped when the folder is empty or missing or the file exists, so an existing
    // file is never replaced. The name is appended with no separator added.
    if (p.folder.empty() || !FolderExists(p.folder) || FileExists(p.folder + p.name)) continue;
    ImageHolder white;
    white.Image = img::Image(350, 350, img::Argb(255, 255, 255, 255));
    std::wstring name = p.folder + p.name;
    try {
      // makeUnique is false, and paper 10 plays no part here because both names end in .Jpg or
      // .Png.
      SaveViewToFile(white, name, false, 10);
    } catch (...) {
      win::TraceDroppedError(__func__);
      // A folder that refuses the file only loses its placeholder.
    }
  }
}

}  // namespace vexa
