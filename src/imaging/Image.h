// The picture every part of the program passes around: 32-bit BGRA with a
// real alpha channel, plus the file parameters the readers fill and the
// writers honour.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexa::img {

// File type codes, as image views carry them.
enum TImageFileType : int {
  ftUnknown = 0,
  ftTIFF = 1,
  ftGIF = 2,
  ftJPEG = 3,
  ftPCX = 4,
  ftBMP = 5,
  ftICO = 6,
  ftPNG = 8,
  ftTGA = 11,
  ftPXM = 12,
  ftAVI = 15,
  ftPS = 17,
  ftPDF = 18,
  ftDCX = 19,
  ftWMV = 22,
  ftMPEG = 23,
  ftPSD = 24,
};

// What a reader found in a file and what a writer is asked to produce.
struct FileParams {
  TImageFileType FileType = ftUnknown;
  int BitsPerSample = 8;    // 1, 4 or 8 (16 read from some files)
  int SamplesPerPixel = 3;  // 1 grey or palette, 3 colour, 4 colour with alpha
  int Width = 0, Height = 0;
  int JpegQuality = 80;     // 1..100
  int FrameIndex = 0;       // frame read or replaced in a multi-frame file
  int ImageCount = 1;       // frames in the file, when the reader knows
  int PdfPageWidth = 0, PdfPageHeight = 0;  // PDF page in points; 0 means the image size
};

// A reader or writer failure: damaged, truncated, unsupported or too large.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels are stored B, G, R, A, rows top to bottom without padding.
class Image {
 public:
  static constexpr int kMaxSide = 32767;
  // Pixels of one picture. The program is 32-bit: 2 GB of addresses on a
  // 32-bit Windows, 4 GB on a 64-bit one (it is large-address-aware), and a
  // picture is one block among the view, its undo copy and a save-as copy,
  // which may all be held at once beside the program's own memory. 256 MB
  // (8192 x 8192, or three 4K screens side by side) leaves room for that.
  static constexpr std::uint64_t kMaxBytes = 256ull << 20;
  // True when a w x h picture may be allocated: positive sides up to
  // kMaxSide and at most kMaxBytes of pixels. Readers check before allocating.
  static bool SizeAllowed(std::int64_t w, std::int64_t h);
  // The message for a size SizeAllowed refuses, saying why.
  static std::string SizeRefusal(std::int64_t w, std::int64_t h);

  Image() = default;
  // Filled with `argb` (transparent black by default). Throws ImageError
  // when the size is not allowed.
  Image(int width, int height, std::uint32_t argb = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 4; }

  std::uint8_t* Row(int y) { return data_.data() + static_cast<std::size_t>(y) * Stride(); }
  const std::uint8_t* Row(int y) const { return data_.data() + static_cast<std::size_t>(y) * Stride(); }
  std::uint8_t* Bits() { return data_.data(); }
  const std::uint8_t* Bits() const { return data_.data(); }
  std::size_t ByteSize() const { return data_.size(); }

  // 0xAARRGGBB, as the bytes B, G, R, A read in little-endian order.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t argb);
  void Fill(std::uint32_t argb);

  // Some pixel is not fully opaque.
  bool HasAlpha() const;
  // Every pixel has red = green = blue.
  bool IsGrey() const;

  bool operator==(const Image& o) const {
    return width_ == o.width_ && height_ == o.height_ && data_ == o.data_;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> data_;
};

constexpr std::uint32_t Argb(int a, int r, int g, int b) {
  return (static_cast<std::uint32_t>(a & 0xFF) << 24) | (static_cast<std::uint32_t>(r & 0xFF) << 16) |
         (static_cast<std::uint32_t>(g & 0xFF) << 8) | static_cast<std::uint32_t>(b & 0xFF);
}
constexpr int AlphaOf(std::uint32_t argb) { return static_cast<int>(argb >> 24); }
constexpr int RedOf(std::uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
constexpr int GreenOf(std::uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
constexpr int BlueOf(std::uint32_t argb) { return static_cast<int>(argb & 0xFF); }

// A channel value as seen over white through alpha `a`.
constexpr std::uint8_t OverWhite(int c, int a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}
// The picture shown over white, every pixel opaque: for formats and
// programs without transparency.
Image OnWhite(const Image& image);

// What an image view holds: the picture and its file parameters.
struct ImageHolder {
  img::Image Image;
  FileParams Params;
};

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Little helpers for the codecs: bounds-checked reading of a byte buffer.
// Every read past the end throws ImageError("truncated ...").
class ByteReader {
 public:
  explicit ByteReader(ByteView data, const char* what = "image") : data_(data), what_(what) {}
  std::size_t Pos() const { return pos_; }
  std::size_t Size() const { return data_.size(); }
  std::size_t Left() const { return data_.size() - pos_; }
  void Seek(std::size_t pos);
  void Skip(std::size_t n);
  std::uint8_t U8();
  std::uint16_t U16LE();
  std::uint32_t U32LE();
  std::uint16_t U16BE();
  std::uint32_t U32BE();
  ByteView Take(std::size_t n);
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  ByteView data_;
  std::size_t pos_ = 0;
  const char* what_;
};

class ByteWriter {
 public:
  Bytes& Out() { return out_; }
  std::size_t Size() const { return out_.size(); }
  void U8(std::uint8_t v) { out_.push_back(v); }
  void U16LE(std::uint16_t v);
  void U32LE(std::uint32_t v);
  void U16BE(std::uint16_t v);
  void U32BE(std::uint32_t v);
  void Append(ByteView bytes);
  void Append(const std::string& text);
  void PatchU32LE(std::size_t at, std::uint32_t v);
  void PatchU32BE(std::size_t at, std::uint32_t v);

 private:
  Bytes out_;
};

}  // namespace vexa::img
