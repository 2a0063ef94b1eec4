#include "imaging/ImageFiles.h"

#include "core/CaptureTimeline.h"
#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/IcoCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/PcxCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/PnmCodec.h"
#include "imaging/PsPdfWriter.h"
#include "imaging/PsdCodec.h"
#include "imaging/TgaCodec.h"
#include "imaging/TiffCodec.h"

namespace vexa::img {

TImageFileType DetectFileType(ByteView data, TImageFileType hint) {
  if (IsJpeg(data)) return ftJPEG;
  if (IsPng(data)) return ftPNG;
  if (IsGif(data)) return ftGIF;
  if (IsTiff(data)) return ftTIFF;
  if (IsBmp(data)) return ftBMP;
  if (IsDcx(data)) return ftDCX;
  if (IsPsd(data)) return ftPSD;
  if (IsIco(data)) return ftICO;
  if (IsPnm(data)) return ftPXM;
  if (IsPcx(data)) return ftPCX;
  // Targa has no signature: trust the extension.
  if (hint == ftTGA && IsTga(data)) return ftTGA;
  return hint;
}

Image ReadImageData(ByteView data, FileParams* params, int frame, TImageFileType hint) {
  switch (DetectFileType(data, hint)) {
    case ftJPEG: return ReadJpeg(data, params);
    case ftPNG: return ReadPng(data, params);
    case ftGIF: return ReadGif(data, params, frame);
    case ftTIFF: return ReadTiff(data, params, frame);
    case ftBMP: return ReadBmp(data, params);
    case ftDCX: return ReadDcx(data, params, frame);
    case ftPSD: return ReadPsd(data, params);
    case ftICO: return ReadIco(data, params, frame);
    case ftPXM: return ReadPnm(data, params);
    case ftPCX: return ReadPcx(data, params);
    case ftTGA: return ReadTga(data, params);
    default: throw ImageError("unknown or unsupported picture format");
  }
}

std::vector<Image> ReadImageFrames(ByteView data, FileParams* params, TImageFileType hint) {
  switch (DetectFileType(data, hint)) {
    case ftGIF: return ReadGifFrames(data, params);
    case ftTIFF: return ReadTiffPages(data, params);
    case ftDCX: return ReadDcxFrames(data, params);
    case ftICO: return ReadIcoFrames(data, params);
    default: {
      std::vector<Image> one;
      one.push_back(ReadImageData(data, params, 0, hint));
      return one;
    }
  }
}

FileParams ReadImageParams(ByteView data, TImageFileType hint) {
  switch (DetectFileType(data, hint)) {
    case ftJPEG: return ReadJpegParams(data);
    case ftPNG: return ReadPngParams(data);
    case ftGIF: return ReadGifParams(data);
    case ftTIFF: return ReadTiffParams(data);
    case ftBMP: return ReadBmpParams(data);
    case ftDCX: return ReadDcxParams(data);
    case ftPSD: return ReadPsdParams(data);
    case ftICO: return ReadIcoParams(data);
    case ftPXM: return ReadPnmParams(data);
    case ftPCX: return ReadPcxParams(data);
    case ftTGA: return ReadTgaParams(data);
    default: throw ImageError("unknown or unsupported picture format");
  }
}

namespace {
Bytes Encode(const Image& image, const FileParams& params, TImageFileType type) {
  switch (type) {
    case ftJPEG: return WriteJpeg(image, params);
    case ftPNG: return WritePng(image, params);
    case ftGIF: return WriteGif(image, params);
    case ftTIFF: return WriteTiff(image, params);
    case ftBMP: return WriteBmp(image, params);
    case ftDCX: return WriteDcx(image, params);
    case ftPSD: return WritePsd(image, params);
    case ftICO: return WriteIco(image, params);
    case ftPXM: return WritePnm(image, params);
    case ftPCX: return WritePcx(image, params);
    case ftTGA: return WriteTga(image, params);
    case ftPS: return WritePostScript(image, params);
    case ftPDF: return WritePdf(image, params);
    default: throw ImageError("no writer for this picture format");
  }
}
}  // namespace

Bytes WriteImageData(const Image& image, const FileParams& params, TImageFileType type) {
  CaptureTimeline::Mark("name");
  Bytes out = Encode(image, params, type);
  CaptureTimeline::Mark("encode");
  return out;
}

bool HasMultiFrameWriter(TImageFileType type) {
  return type == ftGIF || type == ftTIFF || type == ftICO || type == ftDCX;
}

Bytes WriteImageFrames(const std::vector<Image>& frames, const FileParams& params, TImageFileType type) {
  switch (type) {
    case ftGIF: return WriteGifFrames(frames, params);
    case ftTIFF: return WriteTiffPages(frames, params);
    case ftICO: return WriteIcoFrames(frames, params);
    case ftDCX: return WriteDcxFrames(frames, params);
    default: throw ImageError("this picture format holds one picture only");
  }
}

Bytes ReplaceFrame0(ByteView file, const Image& image, const FileParams& params, TImageFileType type) {
  switch (type) {
    case ftGIF: return ReplaceGifFrame0(file, image, params);
    case ftTIFF: return ReplaceTiffPage0(file, image, params);
    default: throw ImageError("only GIF and TIFF frames can be replaced in place");
  }
}

}  // namespace vexa::img

namespace vexa::img {

int AviFrameCount(ByteView data) {
  // RIFF "AVI " LIST "hdrl" "avih": total frames is the fifth field of avih.
  if (data.size() < 56) return 0;
  ByteReader r(data, "AVI");
  if (r.U32BE() != 0x52494646u) return 0;  // "RIFF"
  r.Skip(4);
  if (r.U32BE() != 0x41564920u) return 0;  // "AVI "
  if (r.U32BE() != 0x4C495354u) return 0;  // "LIST"
  r.Skip(4);
  if (r.U32BE() != 0x6864726Cu) return 0;  // "hdrl"
  if (r.U32BE() != 0x61766968u) return 0;  // "avih"
  if (r.U32LE() < 40) return 0;
  r.Skip(16);
  const std::uint32_t frames = r.U32LE();
  return frames > 0x7FFFFFFF ? 0 : static_cast<int>(frames);
}

}  // namespace vexa::img
