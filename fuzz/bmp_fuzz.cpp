#include <cstddef>
#include <cstdint>

#include "imaging/BmpCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vexa::img::ReadBmpParams(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  try {
    vexa::img::ReadBmp(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
