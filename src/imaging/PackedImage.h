// A picture kept compressed in memory, for undo lists: a 4K screen capture
// (32 MiB of pixels) shrinks to a few MiB, which matters in a 32-bit process
// that keeps ten of them. Lossless: Unpack gives back exactly the picture
// that was packed.
#pragma once
#include <cstddef>
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

class PackedImage {
 public:
  // An empty picture.
  PackedImage() = default;
  // Packs `image` in bands of rows on every processor. Throws ImageError (or
  // std::bad_alloc) when memory runs out.
  explicit PackedImage(const Image& image);

  // The picture as it was packed, bands unpacked on every processor. Throws
  // ImageError when the packed data is damaged, or std::bad_alloc.
  Image Unpack() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Bytes held for the picture: the compressed bands and their table.
  std::size_t PackedSize() const { return data_.capacity() + bands_.capacity() * sizeof(Band); }

 private:
  // Rows [First, First + rows) compressed on their own, so that bands pack
  // and unpack in parallel. An opaque band leaves its alpha bytes out.
  struct Band {
    std::size_t Offset = 0, Size = 0;
    int First = 0, End = 0;
    bool Opaque = false;
  };

  int width_ = 0, height_ = 0;
  std::vector<Band> bands_;
  Bytes data_;
};

}  // namespace vexa::img
