// Small files that declare pictures larger than the program may hold are
// refused with a clear message before any large allocation is made.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ImagingTestUtil.h"
#include "imaging/ImageFiles.h"
#include "imaging/Thumbnail.h"

namespace {
// The largest single request to operator new while the probe is armed.
std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

namespace {
void* Allocate(std::size_t n) noexcept {
  if (g_armed.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load();
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  return std::malloc(n ? n : 1);
}
void* AllocateOrThrow(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every unaligned form, so that each allocation and its release pair up.
void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace vexa::img;

namespace {

struct Probe {
  Probe() {
    g_largest = 0;
    g_armed = true;
  }
  ~Probe() { g_armed = false; }
  std::size_t Largest() const { return g_largest.load(); }
};

void Put16BE(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}
void Put32BE(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void Append16LE(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32LE(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Image Small() { return test::ScreenLike(32, 24); }

// A real JPEG of 32 x 24 whose frame header says `side` x `side`.
Bytes JpegDeclaring(int side) {
  FileParams p;
  p.JpegQuality = 80;
  Bytes b = WriteImageData(Small(), p, ftJPEG);
  for (std::size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      Put16BE(b, i + 5, static_cast<unsigned>(side));
      Put16BE(b, i + 7, static_cast<unsigned>(side));
      return b;
    }
  ADD_FAILURE() << "no frame header";
  return b;
}

// A real PNG whose header chunk (with a right checksum) says `side` x `side`.
Bytes PngDeclaring(int side) {
  Bytes b = WriteImageData(Small(), FileParams(), ftPNG);
  Put32BE(b, 16, static_cast<std::uint32_t>(side));
  Put32BE(b, 20, static_cast<std::uint32_t>(side));
  Put32BE(b, 29, static_cast<std::uint32_t>(crc32(0, b.data() + 12, 17)));
  return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes BmpDeclaring(int side) {
  Bytes b = Text("BM");
  Append32LE(b, 54 + 64);
  Append32LE(b, 0);
  Append32LE(b, 54);
  Append32LE(b, 40);
  Append32LE(b, static_cast<std::uint32_t>(side));
  Append32LE(b, static_cast<std::uint32_t>(side));
  Append16LE(b, 1);
  Append16LE(b, 24);
  for (int i = 0; i < 6; ++i) Append32LE(b, 0);
  b.resize(b.size() + 64, 0x55);
  return b;
}

Bytes TgaDeclaring(int side) {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Append16LE(b, static_cast<unsigned>(side));
  Append16LE(b, static_cast<unsigned>(side));
  b.push_back(24);
  b.push_back(0x20);
  b.resize(b.size() + 64, 0x55);
  return b;
}

Bytes PcxDeclaring(int side) {
  Bytes b = {0x0A, 5, 1, 8};
  for (unsigned v : {0u, 0u, static_cast<unsigned>(side - 1), static_cast<unsigned>(side - 1), 96u, 96u}) Append16LE(b, v);
  b.resize(65, 0);
  b.push_back(3);
  Append16LE(b, static_cast<unsigned>(side));
  Append16LE(b, 1);
  b.resize(128 + 64, 0x55);
  return b;
}

Bytes GifDeclaring(int side) {
  Bytes b = Text("GIF89a");
  Append16LE(b, static_cast<unsigned>(side));
  Append16LE(b, static_cast<unsigned>(side));
  for (std::uint8_t v : {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C}) b.push_back(v);
  for (unsigned v : {0u, 0u, static_cast<unsigned>(side), static_cast<unsigned>(side)}) Append16LE(b, v);
  for (std::uint8_t v : {0, 2, 2, 0x4C, 0x01, 0, 0x3B}) b.push_back(v);
  return b;
}

Bytes PsdDeclaring(int side) {
  Bytes b = Text("8BPS");
  b.resize(26, 0);
  Put16BE(b, 4, 1);
  Put16BE(b, 12, 3);
  Put32BE(b, 14, static_cast<std::uint32_t>(side));
  Put32BE(b, 18, static_cast<std::uint32_t>(side));
  Put16BE(b, 22, 8);
  Put16BE(b, 24, 3);
  b.resize(26 + 12 + 2 + 64, 0);
  return b;
}

Bytes TiffDeclaring(int side) {
  Bytes b = Text("II*");
  b.push_back(0);
  Append32LE(b, 8);
  const std::uint32_t s = static_cast<std::uint32_t>(side);
  const struct {
    unsigned tag, type;
    std::uint32_t value;
  } entries[] = {{256, 4, s}, {257, 4, s}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                 {273, 4, 200}, {277, 3, 1}, {278, 4, s}, {279, 4, 64}};
  Append16LE(b, static_cast<unsigned>(std::size(entries)));
  for (const auto& e : entries) {
    Append16LE(b, e.tag);
    Append16LE(b, e.type);
    Append32LE(b, 1);
    Append32LE(b, e.value);
  }
  Append32LE(b, 0);
  b.resize(264, 0x55);
  return b;
}

Bytes PnmDeclaring(int side) { return Text("P6\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n\x01\x02"); }

}  // namespace

TEST(HugePicture, EveryReaderRefusesBeforeAllocating) {
  // 16384 x 16384 is exactly 1 GiB of pixels; 9000 x 9000 (324 MB) was taken
  // before the cap for one picture came down to 256 MB.
  const struct {
    const char* name;
    Bytes (*make)(int side);
    TImageFileType type;  // as the file's name gives it
  } formats[] = {{"JPEG", JpegDeclaring, ftJPEG}, {"PNG", PngDeclaring, ftPNG},   {"BMP", BmpDeclaring, ftBMP},
                 {"TGA", TgaDeclaring, ftTGA},    {"PCX", PcxDeclaring, ftPCX},   {"GIF", GifDeclaring, ftGIF},
                 {"PSD", PsdDeclaring, ftPSD},    {"TIFF", TiffDeclaring, ftTIFF}, {"PNM", PnmDeclaring, ftPXM}};
  constexpr std::size_t kBig = 16u << 20;
  for (const auto& f : formats)
    for (int side : {16384, 9000}) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(side));
      const Bytes file = f.make(side);
      EXPECT_LT(file.size(), 2000u);
      const TImageFileType type = f.type;
      Probe probe;
      test::ExpectRefused([&] { ReadImageData(file, nullptr, 0, type); },
                          "picture size " + std::to_string(side) + " x " + std::to_string(side) +
                              " not allowed: more than 256 MB of pixels");
      EXPECT_THROW(MakeThumbnail(file, 148, 148, type), ImageError);
      EXPECT_LT(probe.Largest(), kBig);
    }
}
