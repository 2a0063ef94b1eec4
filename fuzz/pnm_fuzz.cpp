// libFuzzer target: the PBM, PGM, PPM and PAM reader.
#include <cstddef>
#include <cstdint>

#include "imaging/PnmCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vexa::img::ByteView bytes(data, size);
  try {
    vexa::img::FileParams params;
    vexa::img::ReadPnmParams(bytes);
    vexa::img::ReadPnm(bytes, &params);
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
