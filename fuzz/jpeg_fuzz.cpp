// The JPEG reader and the quality estimate's table parser.
#include <cstddef>
#include <cstdint>

#include "imaging/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vexa::img::ByteView bytes(data, size);
  vexa::img::EstimateJpegQuality(bytes);
  try {
    vexa::img::ReadJpeg(bytes, nullptr, size % 2 ? 150 : 0);
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
