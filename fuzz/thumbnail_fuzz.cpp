// Thumbnails read PNG rows through their own decoding loop and reduce any
// picture size; both are fed arbitrary bytes, with and without a type hint.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "imaging/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vexa::img::ByteView bytes(data, size);
  for (auto hint : {vexa::img::ftUnknown, vexa::img::ftTGA}) {
    try {
      const vexa::img::Image t = vexa::img::MakeThumbnail(bytes, 37, 21, hint);
      if (t.Width() > 37 || t.Height() > 21 || t.Empty()) __builtin_trap();
    } catch (const vexa::img::ImageError&) {
    }
  }
  return 0;
}
