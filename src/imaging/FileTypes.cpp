#include "imaging/FileTypes.h"

#include "core/PathLogic.h"
#include "core/TextTools.h"

namespace vexa::img {

const std::wstring SupportedExtensions =
    L".tif;.gif;.jpg;.pcx;.bmp;.ico;.png;.tga;.pxm;.dcx;.psd;.pdf;.ps;.tiff;.jpeg;.jpe;.jif;.dib;.rle;.fax;.g3n;"
    L".g3f;.xif;.pbm;.ppm;.pgm;.jp2;.j2k;.jpc;.j2c;.eps;.ps;.vst;.targa;.vda;.icb;.pix";
const std::wstring JpegExtensions = L".jpg;.jpeg;.jpe;.jif;.jpc";

namespace {
struct ExtType {
  const wchar_t* ext;
  TImageFileType type;
  bool savable;
};
constexpr ExtType kTable[] = {
    {L".JPG", ftJPEG, true},  {L".JPEG", ftJPEG, true}, {L".JPE", ftJPEG, true},  {L".JIF", ftJPEG, true},
    {L".TIF", ftTIFF, true},  {L".TIFF", ftTIFF, true}, {L".FAX", ftTIFF, true},  {L".G3F", ftTIFF, true},
    {L".G3N", ftTIFF, true},  {L".GIF", ftGIF, true},   {L".BMP", ftBMP, true},   {L".DIB", ftBMP, true},
    {L".RLE", ftBMP, true},   {L".ICO", ftICO, true},   {L".PNG", ftPNG, true},   {L".PCX", ftPCX, true},
    {L".TGA", ftTGA, true},   {L".TARGA", ftTGA, true}, {L".VDA", ftTGA, true},   {L".ICB", ftTGA, true},
    {L".VST", ftTGA, true},   {L".WIN", ftTGA, true},   {L".PXM", ftPXM, true},   {L".PBM", ftPXM, true},
    {L".PGM", ftPXM, true},   {L".PPM", ftPXM, true},   {L".PDF", ftPDF, true},   {L".DCX", ftDCX, true},
    {L".PSD", ftPSD, true},   {L".WMV", ftWMV, false},  {L".MPEG", ftMPEG, false}, {L".MPG", ftMPEG, false},
    {L".AVI", ftAVI, false},
};

const ExtType* Lookup(const std::wstring& ext) {
  const std::wstring up = UpperCase(ext);
  for (const auto& e : kTable)
    if (up == e.ext) return &e;
  return nullptr;
}

// A bare extension (".png") or a path; both give the part from the last dot.
std::wstring ExtOf(const std::wstring& name) {
  const std::wstring ext = ExtractFileExt(name);
  return ext.empty() && !name.empty() && name[0] == L'.' ? name : ext;
}
}  // namespace

TImageFileType FileTypeOfName(const std::wstring& fileName) {
  const ExtType* e = Lookup(ExtOf(fileName));
  return e ? e->type : ftUnknown;
}

bool SaveTypeOfExt(const std::wstring& ext, TImageFileType& type) {
  const ExtType* e = Lookup(ExtOf(ext));
  if (!e || !e->savable) return false;
  type = e->type;
  return true;
}

bool IsSupportedExt(const std::wstring& ext) {
  return !ext.empty() && UpperCase(SupportedExtensions).find(UpperCase(ext)) != std::wstring::npos;
}

bool IsJpegExt(const std::wstring& ext) {
  return !ext.empty() && UpperCase(JpegExtensions).find(UpperCase(ext)) != std::wstring::npos;
}

}  // namespace vexa::img
