// GIF reader fuzz target: header walk, every composed frame, and replacing
// frame 0 (whose result must read back with the same frame count).
#include <cstdint>
#include <cstdlib>

#include "imaging/GifCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexa::img;
  const ByteView input(data, size);
  FileParams params;
  try {
    params = ReadGifParams(input);
  } catch (const ImageError&) {
    return 0;
  }
  // Huge screens only cost time here (their limits have unit tests).
  if (static_cast<std::int64_t>(params.Width) * params.Height > (1 << 22)) return 0;
  try {
    FileParams read;
    const std::vector<Image> frames = ReadGifFrames(input, &read);
    if (read.ImageCount != params.ImageCount || frames.size() != static_cast<std::size_t>(params.ImageCount)) abort();
    for (const Image& f : frames)
      if (f.Width() != params.Width || f.Height() != params.Height) abort();
  } catch (const ImageError&) {
  }
  try {
    const Image small(3, 2, Argb(255, 10, 20, 30));
    const Bytes replaced = ReplaceGifFrame0(input, small);
    const FileParams after = ReadGifParams(replaced);
    if (after.ImageCount < 1 || (params.ImageCount < kGifMaxFrames && after.ImageCount != params.ImageCount)) abort();
    if (ReadGif(replaced).Pixel(0, 0) != Argb(255, 10, 20, 30)) abort();
  } catch (const ImageError&) {
  }
  return 0;
}
