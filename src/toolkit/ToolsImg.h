// The image helpers of the toolkit that work on files: saving what a view
// holds in the format its name asks for, PDF pages on paper sizes, counting
// the pictures of a file, and the placeholder pictures written at start.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "imaging/Image.h"
#include "win/FileStore.h"
#include "win/ImageView.h"
#include "win/ThumbStrip.h"

namespace vexa {

using img::ImageHolder;

// A file that could not be written; nothing at its path was lost.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::wstring& path, const std::string& why, bool previousKept = false);
  const std::wstring& Path() const { return path_; }
  // The file there could not go to the recycle bin and the user kept it.
  bool PreviousKept() const { return previousKept_; }

 private:
  std::wstring path_;
  bool previousKept_;
};

// Writes `data` beside `path` first, then sends a file already at `path` to
// the recycle bin (RecycleFile: a file the bin cannot take is deleted for
// good only with the user's word) and puts the new one in its place. Throws
// FileWriteError.
void WriteFileReplacing(const std::wstring& path, const img::Bytes& data);

// Saves the picture in the format the name asks for (unknown extensions
// become ".Jpg" with JPEG data), with the extension case applied and, with
// makeUnique, a free copy name; fileName returns the name written. Paper
// index 0..9 puts a PDF on that paper, 10 and above on a page of the
// picture's size. Throws FileWriteError or img::ImageError.
void SaveViewToFile(ImageHolder& view, std::wstring& fileName, bool makeUnique, int pdfPaper);
// A PDF of one page of paper `pdfPaper` (0..9), landscape pictures turned.
void SavePdfPage(const ImageHolder& view, int pdfPaper, const std::wstring& fileName);
// Pages, frames or icon entries in a file; 1 when it cannot be read.
int ImageCountOfFile(const std::wstring& fileName);
// Reads a picture file; false (holder untouched) when it cannot be read.
bool LoadImageFile(const std::wstring& fileName, ImageHolder& holder, int frame = 0);
// Empties a view: no selection, layers, undo; zoom 100; a 1 x 1 picture;
// default file parameters (type unknown).
void ResetImageView(win::ImageView& view);
// Fits the picture to the view, at most 750 % for small pictures and 10
// pixels narrower than a plain fit otherwise, then at most maxZoom; true
// when the final zoom is below 100.
bool FitImageView(win::ImageView& view, int maxZoom);
// Loads a file into the view (a file that cannot be read leaves it as it
// was) and fits it when asked. Always true.
bool LoadImageToView(win::ImageView& view, const std::wstring& fileName, bool fit);
// Sets the view's file type from a save extension; false when unknown.
bool SetSaveTypeByExt(win::ImageView& view, const std::wstring& ext);
// SaveViewToFile on a view's picture and parameters; then, when a strip
// is given and thumbIndex is one of its thumbnails, that thumbnail is made
// again from the file.
void SaveViewToFile(win::ImageView& view, std::wstring& fileName, bool makeUnique, int pdfPaper, int thumbIndex = -1,
                    win::ThumbStrip* thumbView = nullptr);
bool IsSelectionRectangular(const win::ImageView& view);
// Turns view coordinates into picture ones in place; true when the point
// (give or take margin) is on the picture, or near the selection when there
// is one and onImageOnly is false.
bool PointOnImage(const win::ImageView& view, int& x, int& y, bool onImageOnly, int margin);
int SelectionWidth(const win::ImageView& view);
int SelectionHeight(const win::ImageView& view);
void SetSelectionGrips(win::ImageView& view, ColorRef outlineColor, ColorRef fillColor, bool midEdgeGrips, bool hollow,
                       int size);
// largeFilter for pictures at least minSize wide and high, smallFilter
// otherwise; while the pixel grid holds the filter off, only the filter it
// will bring back is replaced.
void ChooseZoomFilter(win::ImageView& view, int minSize, win::ZoomFilter largeFilter, win::ZoomFilter smallFilter);

// Keeps the selected thumbnail in sight: scrolled into view when hidden,
// nudged by 5 pixels until whole (and 5 more) when partly shown.
void ShowSelectedThumbnail(win::ThumbStrip& strip);

// The image toolkit module, made once by the main window: its creation
// opens the moved-file history and writes the placeholder pictures.
class TImgTools {
 public:
  TImgTools();
  TImgTools(const TImgTools&) = delete;
  TImgTools& operator=(const TImgTools&) = delete;
};
extern std::unique_ptr<TImgTools> ImgTools;
void CreateImgTools();
// Closes the module's tables and frees it (the main window's close).
void CloseImgTools();

// "ImgNotFound.Jpg" in the data folder and "MiniSkin_00000.Png" in the
// mini-skin folder: white 350 x 350 pictures, made when missing and their
// folder exists.
void WritePlaceholderImages();

}  // namespace vexa
