#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/Selection.h"

using namespace vexa::img;

namespace {
// The mask drawn as text rows, '#' selected.
Selection FromRows(std::initializer_list<const char*> rows) {
  Selection s;
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(std::strlen(*rows.begin()));
  s.Reset(w, h);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < w; ++x)
      if (row[x] == '#') s.MutableMask()[static_cast<std::size_t>(y) * w + x] = 255;
    ++y;
  }
  s.UpdateBox();
  return s;
}
}  // namespace

TEST(Selection, BoxRectangularityAndInversion) {
  struct Case {
    Selection sel;
    PixRect box;
    bool rectangular;
  } cases[] = {
      {FromRows({"....", ".##.", ".##.", "...."}), {1, 1, 3, 3}, true},
      {FromRows({"....", ".#..", ".##.", "...."}), {1, 1, 3, 3}, false},
      {FromRows({"#...", "....", "....", "...#"}), {0, 0, 4, 4}, false},
      {FromRows({"....", "....", "....", "...."}), {}, true},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.sel.Box(), c.box);
    EXPECT_EQ(c.sel.IsRectangular(), c.rectangular);
  }
  Selection s = FromRows({"....", ".##.", ".##.", "...."});
  s.Invert();
  EXPECT_EQ(s.Box(), (PixRect{0, 0, 4, 4}));
  EXPECT_FALSE(s.Contains(1, 1));
  EXPECT_TRUE(s.Contains(0, 3));
  // Everything selected, inverted: nothing remains.
  s.SelectRect({-5, -5, 50, 50});
  EXPECT_EQ(s.Box(), (PixRect{0, 0, 4, 4}));
  s.Invert();
  EXPECT_TRUE(s.Empty());
}

TEST(Selection, AddedRectanglesGrowTheBoxAndReplaceStartsAgain) {
  Selection s;
  s.Reset(10, 10);
  s.SelectRect({1, 1, 3, 3});
  s.SelectRect({6, 5, 8, 9}, SelectOp::Add);
  EXPECT_EQ(s.Box(), (PixRect{1, 1, 8, 9}));
  EXPECT_FALSE(s.IsRectangular());
  s.SelectRect({4, 4, 5, 5});
  EXPECT_EQ(s.Box(), (PixRect{4, 4, 5, 5}));
  EXPECT_FALSE(s.Contains(1, 1));
  s.Clear();
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(std::all_of(s.Mask().begin(), s.Mask().end(), [](auto v) { return v == 0; }));
}

TEST(Selection, OutlineFollowsTheBorderOfTheArea) {
  // An L shape: its border is 8 unit-length-merged runs.
  const Selection s = FromRows({"#..", "##.", "..."});
  const auto runs = s.Outline();
  int horizontal = 0, vertical = 0;
  for (const auto& r : runs) (r.Vertical ? vertical : horizontal) += r.Length;
  EXPECT_EQ(horizontal, 4);  // top 1, step 1, bottom 2
  EXPECT_EQ(vertical, 4);    // left 2, right 1 + 1
  EXPECT_EQ(runs.size(), 6u);
  EXPECT_TRUE(FromRows({"..", ".."}).Outline().empty());
}

TEST(Selection, CopyKeepsSelectedPixelsAndMakesTheRestTransparent) {
  Image picture(4, 3, Argb(255, 10, 20, 30));
  picture.SetPixel(2, 1, Argb(255, 200, 100, 50));
  const Selection s = FromRows({"....", ".#..", ".##."});
  const Image out = CopySelection(picture, s, Argb(0, 1, 2, 3));
  ASSERT_EQ(out.Width(), 2);
  ASSERT_EQ(out.Height(), 2);
  EXPECT_EQ(out.Pixel(0, 0), Argb(255, 10, 20, 30));
  EXPECT_EQ(out.Pixel(1, 0), Argb(0, 1, 2, 3));  // background colour, transparent
  EXPECT_EQ(out.Pixel(1, 1), Argb(255, 10, 20, 30));
  // The picture's own alpha is kept inside.
  picture.SetPixel(1, 1, Argb(90, 1, 1, 1));
  EXPECT_EQ(AlphaOf(CopySelection(picture, s, 0).Pixel(0, 0)), 90);
  EXPECT_TRUE(CopySelection(picture, Selection(), 0).Empty());
}
