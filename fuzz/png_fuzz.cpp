#include <cstddef>
#include <cstdint>

#include "imaging/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vexa::img::ReadPng(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
