// libFuzzer target for the TIFF reader and the page copier of ReplaceTiffPage0.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc fuzz/tiff_fuzz.cpp \
//     src/imaging/TiffCodec.cpp src/imaging/Image.cpp src/imaging/Quantize.cpp -lz -o tiff_fuzz
//   ./tiff_fuzz -max_len=65536 corpus/
// Any input must give an answer or an ImageError; a file ReplaceTiffPage0
// accepts must come back with the same page count and our page 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/TiffCodec.h"

using namespace vexa::img;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView in(data, size);
  int pages = -1;  // unknown when the header or page 0 cannot be read
  try {
    pages = ReadTiffParams(in).ImageCount;
  } catch (const ImageError&) {
  }
  try {
    FileParams params;
    const std::vector<Image> images = ReadTiffPages(in, &params);
    if (static_cast<int>(images.size()) != pages || params.ImageCount != pages) std::abort();
  } catch (const ImageError&) {
  }
  try {
    static const Image edited = [] {
      Image img(5, 3, Argb(255, 10, 20, 30));
      img.SetPixel(1, 1, Argb(128, 200, 100, 0));
      return img;
    }();
    const Bytes out = ReplaceTiffPage0(in, edited, FileParams{});
    FileParams params;
    if (!(ReadTiff(out, &params, 0) == edited) || (pages >= 0 && params.ImageCount != pages)) std::abort();
  } catch (const ImageError&) {
  }
  return 0;
}
