#include <cstddef>
#include <cstdint>

#include "imaging/IcoCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    vexa::img::ReadIcoParams(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  try {
    vexa::img::ReadIcoFrames(vexa::img::ByteView(data, size));
  } catch (const vexa::img::ImageError&) {
  }
  try {
    vexa::img::ReadIco(vexa::img::ByteView(data, size), nullptr, vexa::img::kIcoBestFrame);
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
