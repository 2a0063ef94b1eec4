// The selection of an image view: a mask over the picture, one byte per
// pixel (0 or 255), with its bounding box. Tools add areas to it; whatever
// the tools, what is captured or cropped is decided by this mask alone.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/Image.h"

namespace vexa::img {

// Right and bottom are exclusive.
struct PixRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const PixRect&) const = default;
};

// A piece of outline between a selected and an unselected pixel (or the
// picture's edge), in picture coordinates: a horizontal run from (X, Y) to
// (X + Length, Y) or a vertical one from (X, Y) to (X, Y + Length).
struct OutlineRun {
  int X, Y, Length;
  bool Vertical;
};

enum class SelectOp { Replace, Add };

class Selection {
 public:
  // An empty selection over a w x h picture.
  void Reset(int width, int height);
  void Clear();
  bool Empty() const { return box_.Empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bounding box of the selected pixels (empty without a selection).
  const PixRect& Box() const { return box_; }
  bool Contains(int x, int y) const;
  // True when every pixel of the bounding box is selected (and for an empty box).
  bool IsRectangular() const;

  // The rectangle is clipped to the picture.
  void SelectRect(PixRect r, SelectOp op = SelectOp::Replace);
  // Selects what was not selected, within the picture.
  void Invert();

  const std::vector<std::uint8_t>& Mask() const { return mask_; }
  // Tools that rasterise their own shapes fill the mask and call this.
  std::vector<std::uint8_t>& MutableMask() { return mask_; }
  void UpdateBox();

  // The borders of the selected area, merged into runs.
  std::vector<OutlineRun> Outline() const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> mask_;
  PixRect box_;
};

// The selected part of `picture`: the bounding box, filled with `background`
// and then with the selected pixels; alpha is the picture's own (255 when it
// has none) inside the selection and 0 outside.
Image CopySelection(const Image& picture, const Selection& selection, std::uint32_t background);

}  // namespace vexa::img
