// The image helpers of the toolkit that work on files: saving what a view
// holds in the format its name asks for, PDF pages on paper sizes, counting
// the pictures of a file, and the placeholder pictures written at start.
#pragma once
#include <stdexcept>
#include <string>

#include "imaging/Image.h"

namespace vexa {

// What an image view holds: the picture and its file parameters.
struct ImageHolder {
  img::Image Image;
  img::FileParams Params;
};

// A file that could not be written; nothing at its path was lost.
class FileWriteError : public std::runtime_error {
 public:
  FileWriteError(const std::wstring& path, const std::string& why);
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// The whole file, or false when it cannot be read or exceeds maxBytes.
bool ReadWholeFile(const std::wstring& path, img::Bytes& out, std::size_t maxBytes = 512u << 20);
// Writes `data` beside `path` first, then moves a file already at `path` to
// the recycle bin and puts the new one in its place. Throws FileWriteError.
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
// "ImgNotFound.Jpg" in the data folder and "MiniSkin_00000.Png" in the
// mini-skin folder: white 350 x 350 pictures, made when missing and their
// folder exists.
void WritePlaceholderImages();

}  // namespace vexa
