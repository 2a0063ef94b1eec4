// libFuzzer target: the Photoshop document reader.
#include <cstddef>
#include <cstdint>

#include "imaging/PsdCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vexa::img::ByteView bytes(data, size);
  try {
    vexa::img::FileParams params;
    vexa::img::ReadPsdParams(bytes);
    vexa::img::ReadPsd(bytes, &params);
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
