#include "imaging/Selection.h"

#include <algorithm>
#include <cstring>

namespace vexa::img {

void Selection::Reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  mask_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  box_ = {};
}

void Selection::Clear() {
  if (!box_.Empty()) {
    for (int y = box_.Top; y < box_.Bottom; ++y)
      std::memset(mask_.data() + static_cast<std::size_t>(y) * width_ + box_.Left, 0,
                  static_cast<std::size_t>(box_.Width()));
  }
  box_ = {};
}

bool Selection::Contains(int x, int y) const {
  if (x < box_.Left || x >= box_.Right || y < box_.Top || y >= box_.Bottom) return false;
  return mask_[static_cast<std::size_t>(y) * width_ + x] != 0;
}

bool Selection::IsRectangular() const {
  for (int y = box_.Top; y < box_.Bottom; ++y) {
    const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * width_;
    for (int x = box_.Left; x < box_.Right; ++x)
      if (!row[x]) return false;
  }
  return true;
}

void Selection::SelectRect(PixRect r, SelectOp op) {
  if (op == SelectOp::Replace) Clear();
  r.Left = std::clamp(r.Left, 0, width_);
  r.Right = std::clamp(r.Right, 0, width_);
  r.Top = std::clamp(r.Top, 0, height_);
  r.Bottom = std::clamp(r.Bottom, 0, height_);
  if (r.Empty()) return;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memset(mask_.data() + static_cast<std::size_t>(y) * width_ + r.Left, 255, static_cast<std::size_t>(r.Width()));
  if (box_.Empty()) {
    box_ = r;
  } else {
    box_ = {std::min(box_.Left, r.Left), std::min(box_.Top, r.Top), std::max(box_.Right, r.Right),
            std::max(box_.Bottom, r.Bottom)};
  }
}

void Selection::Invert() {
  for (auto& m : mask_) m = m ? 0 : 255;
  UpdateBox();
}

void Selection::UpdateBox() {
  PixRect b{width_, height_, 0, 0};
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = mask_.data() + static_cast<std::size_t>(y) * width_;
    const std::uint8_t* first = std::find_if(row, row + width_, [](std::uint8_t v) { return v != 0; });
    if (first == row + width_) continue;
    const int left = static_cast<int>(first - row);
    int right = width_;
    while (!row[right - 1]) --right;
    b.Left = std::min(b.Left, left);
    b.Right = std::max(b.Right, right);
    b.Top = std::min(b.Top, y);
    b.Bottom = y + 1;
  }
  box_ = b.Right > b.Left ? b : PixRect{};
}

std::vector<OutlineRun> Selection::Outline() const {
  std::vector<OutlineRun> runs;
  if (box_.Empty()) return runs;
  auto at = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && mask_[static_cast<std::size_t>(y) * width_ + x] != 0;
  };
  // Horizontal borders lie between rows y-1 and y.
  for (int y = box_.Top; y <= box_.Bottom; ++y) {
    int start = -1;
    for (int x = box_.Left; x <= box_.Right; ++x) {
      const bool edge = x < box_.Right && at(x, y) != at(x, y - 1);
      if (edge && start < 0) start = x;
      if (!edge && start >= 0) {
        runs.push_back({start, y, x - start, false});
        start = -1;
      }
    }
  }
  // Vertical borders lie between columns x-1 and x.
  for (int x = box_.Left; x <= box_.Right; ++x) {
    int start = -1;
    for (int y = box_.Top; y <= box_.Bottom; ++y) {
      const bool edge = y < box_.Bottom && at(x, y) != at(x - 1, y);
      if (edge && start < 0) start = y;
      if (!edge && start >= 0) {
        runs.push_back({x, start, y - start, true});
        start = -1;
      }
    }
  }
  return runs;
}

Image CopySelection(const Image& picture, const Selection& selection, std::uint32_t background) {
  const PixRect& b = selection.Box();
  if (b.Empty() || picture.Width() != selection.Width() || picture.Height() != selection.Height()) return Image();
  const bool ownAlpha = picture.HasAlpha();
  Image out(b.Width(), b.Height(), (background & 0x00FFFFFFu));
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* src = picture.Row(b.Top + y) + 4 * b.Left;
    const std::uint8_t* m = selection.Mask().data() + static_cast<std::size_t>(b.Top + y) * selection.Width() + b.Left;
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < b.Width(); ++x, src += 4, dst += 4) {
      if (m[x]) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = ownAlpha ? src[3] : 255;
      }
    }
  }
  return out;
}

}  // namespace vexa::img
