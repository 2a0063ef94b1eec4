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

// A point in picture coordinates, in pixels: pixel (x, y) covers x..x+1 and
// y..y+1, so its centre is at (x + 0.5, y + 0.5). Fractional because the
// mouse gives finer positions than pixels when the view is zoomed in.
struct PixPoint {
  double X = 0, Y = 0;
  bool operator==(const PixPoint&) const = default;
};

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
  // The ellipse inscribed in `box`: the pixels whose centres lie inside it or
  // on it, clipped to the picture. A box 1 pixel wide or high selects all its
  // pixels; an empty box selects nothing new.
  void SelectEllipse(PixRect box, SelectOp op = SelectOp::Replace);
  // The closed polygon through `points` (the lasso and the polygon tool),
  // filled at pixel centres with the non-zero winding rule, so that the loops
  // of a lasso crossing itself all stay selected. Clipped to the picture;
  // fewer than 3 points (non-finite ones are dropped) select nothing new.
  void SelectPolygon(const std::vector<PixPoint>& points, SelectOp op = SelectOp::Replace);
  // Magic wand: the pixels whose colour lies within `tolerance` of the colour
  // of the seed pixel (x, y). The distance of two colours is the largest
  // difference of one channel, alpha included, so 0 means the exact colour.
  // Connected: the 4-connected area of such pixels reachable from the seed;
  // otherwise every such pixel of the picture. A seed outside the picture, or
  // a picture not of the selection's size, selects nothing new.
  void SelectMagicWand(const Image& picture, int x, int y, int tolerance, bool connected,
                       SelectOp op = SelectOp::Replace);
  // Selects what was not selected, within the picture.
  void Invert();
  // Moves the selected area by dx, dy pixels; what leaves the picture is lost.
  void Translate(int dx, int dy);

  const std::vector<std::uint8_t>& Mask() const { return mask_; }
  // Tools that rasterise their own shapes fill the mask and call this.
  std::vector<std::uint8_t>& MutableMask() { return mask_; }
  void UpdateBox();

  // The borders of the selected area, merged into runs.
  std::vector<OutlineRun> Outline() const;

 private:
  // The bounding box of the selected pixels inside `area`.
  PixRect BoxWithin(PixRect area) const;
  // Grows the bounding box to take in `r` (pixels the caller has selected).
  void GrowBox(const PixRect& r);
  std::uint8_t* MaskRow(int y) { return mask_.data() + static_cast<std::size_t>(y) * width_; }

  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> mask_;
  PixRect box_;
};

// The selected part of `picture`: the bounding box, filled with `background`
// and then with the selected pixels; alpha is the picture's own (255 when it
// has none) inside the selection and 0 outside.
Image CopySelection(const Image& picture, const Selection& selection, std::uint32_t background);

}  // namespace vexa::img
