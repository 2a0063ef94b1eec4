#include <cstddef>
#include <cstdint>

#include "imaging/TgaCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vexa::img::ReadTgaParams(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  try {
    vexa::img::ReadTga(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
