#include "toolkit/ToolsImg.h"

#include <windows.h>

#include "core/PathLogic.h"
#include "core/TextTools.h"
#include "imaging/FileTypes.h"
#include "imaging/ImageFiles.h"
#include "imaging/PsPdfWriter.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"

namespace vexa {

FileWriteError::FileWriteError(const std::wstring& path, const std::string& why)
    : std::runtime_error(why + ": " + ToUtf8(path)), path_(path) {}

bool ReadWholeFile(const std::wstring& path, img::Bytes& out, std::size_t maxBytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = ::GetFileSizeEx(h, &size) && size.QuadPart >= 0 && static_cast<ULONGLONG>(size.QuadPart) <= maxBytes;
  if (ok) {
    try {
      out.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::size_t done = 0;
  while (ok && done < out.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 24));
    ok = ::ReadFile(h, out.data() + done, want, &got, nullptr) && got > 0;
    done += got;
  }
  ::CloseHandle(h);
  if (!ok) out.clear();
  return ok;
}

void WriteFileReplacing(const std::wstring& path, const img::Bytes& data) {
  const std::wstring folder = ExtractFilePath(path);
  const std::wstring temp = folder + L"~" + BareFileName(path) + L"." + std::to_wstring(::GetCurrentProcessId()) +
                            L"." + std::to_wstring(::GetTickCount()) + L".tmp";
  HANDLE h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw FileWriteError(path, "cannot create a file in this folder");
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 24));
    ok = ::WriteFile(h, data.data() + done, want, &put, nullptr) && put == want;
    done += put;
  }
  ok = ::FlushFileBuffers(h) && ok;
  ::CloseHandle(h);
  if (!ok) {
    ::DeleteFileW(temp.c_str());
    throw FileWriteError(path, "the file could not be written completely (disk full?)");
  }
  // Only now may the previous version go, and only to the recycle bin.
  if (FileExists(path) && !DeleteFileSafe(path, true, false)) {
    ::DeleteFileW(temp.c_str());
    throw FileWriteError(path, "the existing file could not be moved to the recycle bin");
  }
  if (!::MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temp.c_str());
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
  const std::wstring ext = UpperCase(ExtractFileExt(fileName));
  if (img::IsSupportedExt(ext)) {
    if (img::IsJpegExt(ext)) view.Params.FileType = img::ftJPEG;
  } else if (!img::SaveTypeOfExt(ext, view.Params.FileType)) {
    view.Params.FileType = img::ftJPEG;
    fileName = ChangeFileExt(fileName, L".Jpg");
  }
  fileName = ApplyExtCase(fileName);
  if (makeUnique) fileName = UniqueCopyName(fileName);

  if (view.Params.FileType == img::ftPDF && pdfPaper < 10) {
    SavePdfPage(view, pdfPaper, fileName);
    return;
  }
  img::TImageFileType type = view.Params.FileType;
  if (type != img::ftJPEG && type != img::ftPDF) {
    // The extension decides; otherwise the save by extension, then the type set.
    if (!TypeOfSaveExt(ext, type) && !img::SaveTypeOfExt(ext, type)) type = view.Params.FileType;
  }
  img::FileParams params = view.Params;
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
  int count = 1;
  try {
    img::Bytes data;
    if (!ReadWholeFile(fileName, data)) return count;
    const img::TImageFileType byName = img::FileTypeOfName(fileName);
    if (byName == img::ftAVI) {
      const int frames = img::AviFrameCount(data);
      return frames > 0 ? frames : count;
    }
    const img::FileParams p = img::ReadImageParams(data, byName);
    if (p.ImageCount > 0) count = p.ImageCount;
  } catch (...) {
  }
  return count;
}

bool LoadImageFile(const std::wstring& fileName, ImageHolder& holder, int frame) {
  try {
    img::Bytes data;
    if (!ReadWholeFile(fileName, data)) return false;
    img::FileParams params;
    img::Image image = img::ReadImageData(data, &params, frame, img::FileTypeOfName(fileName));
    holder.Image = std::move(image);
    holder.Params = params;
    return true;
  } catch (...) {
    return false;
  }
}

void WritePlaceholderImages() {
  struct Placeholder {
    const std::wstring& folder;
    const wchar_t* name;
  } const placeholders[] = {{DataFolder, L"ImgNotFound.Jpg"}, {MiniSkinFolder, L"MiniSkin_00000.Png"}};
  for (const auto& p : placeholders) {
    if (p.folder.empty() || !FolderExists(p.folder) || FileExists(p.folder + p.name)) continue;
    ImageHolder white;
    white.Image = img::Image(350, 350, img::Argb(255, 255, 255, 255));
    std::wstring name = p.folder + p.name;
    try {
      SaveViewToFile(white, name, false, 10);
    } catch (...) {
      // A folder that refuses the file only loses its placeholder.
    }
  }
}

}  // namespace vexa
