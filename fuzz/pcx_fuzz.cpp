// libFuzzer target: the PCX and DCX readers.
#include <cstddef>
#include <cstdint>

#include "imaging/PcxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vexa::img::ByteView bytes(data, size);
  try {
    vexa::img::FileParams params;
    vexa::img::ReadPcxParams(bytes);
    vexa::img::ReadPcx(bytes, &params);
  } catch (const vexa::img::ImageError&) {
  }
  try {
    vexa::img::ReadDcxParams(bytes);
    vexa::img::ReadDcxFrames(bytes);
  } catch (const vexa::img::ImageError&) {
  }
  return 0;
}
