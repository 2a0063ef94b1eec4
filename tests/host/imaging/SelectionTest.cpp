#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

namespace {
// The mask as text rows, '#' selected, for comparing with drawn fixtures.
std::vector<std::string> Rows(const Selection& s) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height(); ++y) {
    std::string row;
    for (int x = 0; x < s.Width(); ++x) row += s.Mask()[static_cast<std::size_t>(y) * s.Width() + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

Selection Blank(int w, int h) {
  Selection s;
  s.Reset(w, h);
  return s;
}

// A picture drawn as text rows: '.' light grey, '#' near black.
Image PictureFromRows(const std::vector<std::string>& rows) {
  Image img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      img.SetPixel(x, y, rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? Argb(255, 20, 20, 20)
                                                                                               : Argb(255, 240, 240, 240));
  return img;
}
}  // namespace

TEST(Selection, EllipseTakesThePixelsWhoseCentresLieInside) {
  struct Case {
    PixRect box;
    std::vector<std::string> want;
  } cases[] = {
      {{1, 1, 7, 5}, {"........", "..####..", ".######.", ".######.", "..####..", "........"}},
      {{0, 0, 4, 4}, {".##.....", "####....", "####....", ".##.....", "........", "........"}},
      // One pixel wide, one pixel high, a single pixel: every pixel of the box.
      {{2, 1, 3, 4}, {"........", "..#.....", "..#.....", "..#.....", "........", "........"}},
      {{1, 2, 6, 3}, {"........", "........", ".#####..", "........", "........", "........"}},
      {{7, 5, 8, 6}, {"........", "........", "........", "........", "........", ".......#"}},
      // Clipped by the picture: the shape is that of the whole box.
      {{-2, -2, 4, 4}, {"####....", "####....", "####....", "###.....", "........", "........"}},
      {{3, 3, 3, 5}, {"........", "........", "........", "........", "........", "........"}},
      {{-20, -20, -10, -10}, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const auto& c : cases) {
    Selection s = Blank(8, 6);
    s.SelectEllipse(c.box);
    EXPECT_EQ(Rows(s), c.want) << c.box.Left << "," << c.box.Top << "," << c.box.Right << "," << c.box.Bottom;
    Selection again = s;  // the box must match the mask
    again.UpdateBox();
    EXPECT_EQ(s.Box(), again.Box());
  }
}

TEST(Selection, LargeEllipseIsSymmetricTouchesItsBoxAndLeavesTheCornersOut) {
  for (const PixRect box : {PixRect{3, 5, 40, 27}, PixRect{4, 4, 44, 34}, PixRect{0, 0, 101, 7}}) {
    Selection s = Blank(110, 40);
    s.SelectEllipse(box);
    EXPECT_EQ(s.Box(), box);
    EXPECT_FALSE(s.IsRectangular());
    EXPECT_FALSE(s.Contains(box.Left, box.Top));
    EXPECT_FALSE(s.Contains(box.Right - 1, box.Bottom - 1));
    EXPECT_TRUE(s.Contains((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2));
    for (int y = box.Top; y < box.Bottom; ++y)
      for (int x = box.Left; x < box.Right; ++x) {
        const int mx = box.Left + box.Right - 1 - x, my = box.Top + box.Bottom - 1 - y;
        ASSERT_EQ(s.Contains(x, y), s.Contains(mx, y)) << x << "," << y;
        ASSERT_EQ(s.Contains(x, y), s.Contains(x, my)) << x << "," << y;
      }
  }
}

TEST(Selection, PolygonFillsPixelCentresWithTheNonZeroWindingRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<PixPoint> points;
    std::vector<std::string> want;
  } cases[] = {
      {"square on pixel edges", {{1, 1}, {5, 1}, {5, 4}, {1, 4}}, {"........", ".####...", ".####...", ".####...", "........", "........"}},
      // Centres on the slanted edge stay out, those on the left edge come in.
      {"triangle", {{0, 0}, {6, 0}, {0, 6}}, {"#####...", "####....", "###.....", "##......", "#.......", "........"}},
      {"concave U", {{0, 0}, {2, 0}, {2, 3}, {4, 3}, {4, 0}, {6, 0}, {6, 5}, {0, 5}},
       {"##..##..", "##..##..", "##..##..", "######..", "######..", "........"}},
      // A lasso crossing itself: both loops kept though they turn opposite ways.
      {"bow tie", {{0, 0}, {8, 6}, {8, 0}, {0, 6}},
       {"#......#", "##....##", "###..###", "###..###", "##....##", "#......#"}},
      // Around twice: winding 2 stays selected (even-odd would leave nothing).
      {"loop drawn twice", {{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}, {5, 1}, {5, 4}, {1, 4}},
       {"........", ".####...", ".####...", ".####...", "........", "........"}},
      {"points off the picture", {{-10, -10}, {3, -10}, {3, 20}, {-10, 20}},
       {"###.....", "###.....", "###.....", "###.....", "###.....", "###....."}},
      {"far off the picture", {{-1e12, 1}, {1e12, 1}, {1e12, 3}, {-1e12, 3}},
       {"........", "########", "########", "........", "........", "........"}},
      {"wholly outside", {{10, 0}, {20, 0}, {20, 6}}, {"........", "........", "........", "........", "........", "........"}},
      {"fractional points", {{1.2, 0.4}, {3.6, 0.4}, {3.6, 2.6}, {1.2, 2.6}},
       {".###....", ".###....", ".###....", "........", "........", "........"}},
      {"non-finite point dropped", {{1, 1}, {5, 1}, {nan, 3}, {5, 4}, {1, 4}},
       {"........", ".####...", ".####...", ".####...", "........", "........"}},
      {"two points", {{0, 0}, {8, 6}}, {"........", "........", "........", "........", "........", "........"}},
      {"flat", {{0, 2}, {4, 2}, {8, 2}}, {"........", "........", "........", "........", "........", "........"}},
  };
  for (const auto& c : cases) {
    Selection s = Blank(8, 6);
    s.SelectPolygon(c.points);
    EXPECT_EQ(Rows(s), c.want) << c.name;
    Selection check = s;
    check.UpdateBox();
    EXPECT_EQ(s.Box(), check.Box()) << c.name;
  }
}

TEST(Selection, PentagramKeepsItsCentre) {
  // Each point joined to the second next: the centre is wound twice.
  std::vector<PixPoint> star;
  for (int k = 0; k < 5; ++k) {
    const double a = -M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({20 + 18 * std::cos(a), 20 + 18 * std::sin(a)});
  }
  Selection s = Blank(40, 40);
  s.SelectPolygon(star);
  EXPECT_TRUE(s.Contains(20, 20));
  EXPECT_TRUE(s.Contains(20, 5));    // the top point
  EXPECT_FALSE(s.Contains(30, 8));   // between two points
  EXPECT_FALSE(s.Contains(20, 36));  // between the two lower points
}

TEST(Selection, MagicWandToleranceIsTheLargestChannelDifference) {
  struct Case {
    std::uint32_t seed, other;
    int tolerance;
    bool in;
  } cases[] = {
      {Argb(255, 100, 100, 100), Argb(255, 115, 100, 100), 15, true},
      {Argb(255, 100, 100, 100), Argb(255, 116, 100, 100), 15, false},
      {Argb(255, 100, 100, 100), Argb(255, 100, 85, 100), 15, true},
      {Argb(255, 100, 100, 100), Argb(255, 100, 100, 84), 15, false},
      // Every channel at the limit is still in: not a sum or a Euclidean distance.
      {Argb(255, 100, 100, 100), Argb(255, 115, 85, 115), 15, true},
      {Argb(255, 100, 100, 100), Argb(240, 100, 100, 100), 15, true},
      {Argb(255, 100, 100, 100), Argb(239, 100, 100, 100), 15, false},
      {Argb(255, 10, 10, 10), Argb(255, 11, 9, 10), 1, true},
      {Argb(255, 10, 10, 10), Argb(255, 12, 10, 10), 1, false},
      {Argb(255, 10, 10, 10), Argb(255, 10, 10, 10), 0, true},
      {Argb(255, 10, 10, 10), Argb(255, 10, 11, 10), 0, false},
      {Argb(255, 0, 0, 0), Argb(255, 200, 200, 200), 200, true},
      {Argb(255, 0, 0, 0), Argb(255, 201, 0, 0), 200, false},
      {Argb(255, 250, 250, 250), Argb(255, 0, 0, 0), 255, true},
  };
  for (const auto& c : cases) {
    // Wide enough for the vector path, with a ragged end for the rest.
    Image picture(37, 3, c.other);
    picture.SetPixel(5, 1, c.seed);
    for (bool connected : {true, false}) {
      Selection s = Blank(37, 3);
      s.SelectMagicWand(picture, 5, 1, c.tolerance, connected);
      const PixRect want = c.in ? PixRect{0, 0, 37, 3} : PixRect{5, 1, 6, 2};
      EXPECT_EQ(s.Box(), want) << std::hex << c.other << std::dec << " tolerance " << c.tolerance;
      EXPECT_TRUE(s.IsRectangular());
    }
  }
}

TEST(Selection, ConnectedWandStopsAtOtherColoursAndDiagonals) {
  const Image picture = PictureFromRows({"..#..", "..#..", "##.##", "....."});
  struct Case {
    int x, y;
    bool connected;
    std::vector<std::string> want;
  } cases[] = {
      {0, 0, true, {"##...", "##...", ".....", "....."}},
      {4, 0, true, {"...##", "...##", ".....", "....."}},
      {2, 3, true, {".....", ".....", "..#..", "#####"}},
      {0, 2, true, {".....", ".....", "##...", "....."}},
      {0, 0, false, {"##.##", "##.##", "..#..", "#####"}},
      {2, 0, false, {"..#..", "..#..", "##.##", "....."}},
  };
  for (const auto& c : cases) {
    Selection s = Blank(5, 4);
    s.SelectMagicWand(picture, c.x, c.y, 15, c.connected);
    EXPECT_EQ(Rows(s), c.want) << c.x << "," << c.y << (c.connected ? " connected" : " global");
  }
}

TEST(Selection, WandMatchesABreadthFirstSearchAndAPixelByPixelScan) {
  // Random mazes of two colours: the scanline fill must turn back up and
  // down around every obstacle. The tall one is shared among threads globally.
  std::mt19937 rng(7);
  struct Maze {
    int w, h, percentDark;
  } mazes[] = {{53, 41, 38}, {61, 47, 30}, {40, 40, 45}, {8, 30, 35}, {1, 9, 30}, {70, 1, 30}, {19, 300, 38}};
  for (const auto& [w, h, percentDark] : mazes) {
    Image picture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        picture.SetPixel(x, y, static_cast<int>(rng() % 100) < percentDark ? Argb(255, 20, 20, 20)
                                                                          : Argb(255, 240, 240, 240));
    for (int trial = 0; trial < 20; ++trial) {
      const int sx = static_cast<int>(rng() % w), sy = static_cast<int>(rng() % h);
      std::vector<std::uint8_t> want(static_cast<std::size_t>(w) * h, 0);
      std::vector<std::pair<int, int>> queue{{sx, sy}};
      want[static_cast<std::size_t>(sy) * w + sx] = 255;
      for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto [x, y] = queue[i];
        for (const auto& [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 1}, std::pair{x, y + 1}}) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          auto& m = want[static_cast<std::size_t>(ny) * w + nx];
          if (m || picture.Pixel(nx, ny) != picture.Pixel(sx, sy)) continue;
          m = 255;
          queue.push_back({nx, ny});
        }
      }
      Selection s = Blank(w, h);
      s.SelectMagicWand(picture, sx, sy, 15, true);
      ASSERT_EQ(s.Mask(), want) << w << "x" << h << " seed " << sx << "," << sy;
      Selection check = s;
      check.UpdateBox();
      ASSERT_EQ(s.Box(), check.Box());

      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          want[static_cast<std::size_t>(y) * w + x] = picture.Pixel(x, y) == picture.Pixel(sx, sy) ? 255 : 0;
      Selection global = Blank(w, h);
      global.SelectMagicWand(picture, sx, sy, 15, false);
      ASSERT_EQ(global.Mask(), want) << w << "x" << h << " seed " << sx << "," << sy;
      check = global;
      check.UpdateBox();
      ASSERT_EQ(global.Box(), check.Box());
    }
  }
}

TEST(Selection, ToolsThatSelectNothingNewClearOnReplaceAndKeepOnAdd) {
  const Image picture = PictureFromRows({"#.....", "......", "......", "......"});
  struct Case {
    const char* name;
    std::function<void(Selection&, SelectOp)> tool;
    std::vector<std::string> added;  // with Add over the earlier rectangle
  } cases[] = {
      {"ellipse", [](Selection& s, SelectOp op) { s.SelectEllipse({2, 0, 6, 4}, op); },
       {"##.##.", "######", "..####", "...##."}},
      {"polygon", [](Selection& s, SelectOp op) { s.SelectPolygon({{4, 2}, {6, 2}, {6, 4}}, op); },
       {"##....", "##....", "....##", ".....#"}},
      {"wand", [&](Selection& s, SelectOp op) { s.SelectMagicWand(picture, 5, 3, 15, true, op); },
       {"######", "######", "######", "######"}},
      {"empty box", [](Selection& s, SelectOp op) { s.SelectEllipse({4, 4, 2, 6}, op); },
       {"##....", "##....", "......", "......"}},
      {"two points", [](Selection& s, SelectOp op) { s.SelectPolygon({{0, 0}, {6, 4}}, op); },
       {"##....", "##....", "......", "......"}},
      {"seed left of the picture", [&](Selection& s, SelectOp op) { s.SelectMagicWand(picture, -1, 0, 15, true, op); },
       {"##....", "##....", "......", "......"}},
      {"seed below the picture", [&](Selection& s, SelectOp op) { s.SelectMagicWand(picture, 0, 4, 15, false, op); },
       {"##....", "##....", "......", "......"}},
      {"picture of another size",
       [&](Selection& s, SelectOp op) { s.SelectMagicWand(PictureFromRows({"..", ".."}), 0, 0, 15, true, op); },
       {"##....", "##....", "......", "......"}},
  };
  for (const auto& c : cases) {
    Selection s = Blank(6, 4);
    s.SelectRect({0, 0, 2, 2});
    c.tool(s, SelectOp::Add);
    EXPECT_EQ(Rows(s), c.added) << c.name;
    Selection check = s;
    check.UpdateBox();
    EXPECT_EQ(s.Box(), check.Box()) << c.name;

    Selection replaced = Blank(6, 4);
    replaced.SelectRect({0, 0, 2, 2});
    c.tool(replaced, SelectOp::Replace);
    EXPECT_FALSE(replaced.Contains(0, 0)) << c.name;
    Selection fresh = Blank(6, 4);
    c.tool(fresh, SelectOp::Add);
    EXPECT_EQ(replaced.Mask(), fresh.Mask()) << c.name;
    EXPECT_EQ(replaced.Box(), fresh.Box()) << c.name;
  }
}

TEST(Selection, TranslateMovesTheAreaAndLosesWhatLeavesThePicture) {
  struct Case {
    int dx, dy;
    std::vector<std::string> want;
    PixRect box;
  } cases[] = {
      {0, 0, {"......", ".##...", ".#....", "......"}, {1, 1, 3, 3}},
      {1, 1, {"......", "......", "..##..", "..#..."}, {2, 2, 4, 4}},
      {4, -1, {".....#", ".....#", "......", "......"}, {5, 0, 6, 2}},
      // The box shrinks to what is left.
      {-2, 0, {"......", "#.....", "......", "......"}, {0, 1, 1, 2}},
      {0, 2, {"......", "......", "......", ".##..."}, {1, 3, 3, 4}},
      {6, 0, {"......", "......", "......", "......"}, {}},
      {0, -3, {"......", "......", "......", "......"}, {}},
      {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), {"......", "......", "......", "......"}, {}},
  };
  for (const auto& c : cases) {
    Selection s = FromRows({"......", ".##...", ".#....", "......"});
    s.Translate(c.dx, c.dy);
    EXPECT_EQ(Rows(s), c.want) << c.dx << "," << c.dy;
    EXPECT_EQ(s.Box(), c.box) << c.dx << "," << c.dy;
  }
}

TEST(Selection, CopyOfAnEllipseHasTransparentCornersAndTheSizeOfItsBox) {
  Image picture(12, 9, Argb(255, 10, 20, 30));
  Selection rect = Blank(12, 9), ellipse = Blank(12, 9);
  rect.SelectRect({2, 1, 10, 7});
  ellipse.SelectEllipse({2, 1, 10, 7});
  const Image fromRect = CopySelection(picture, rect, Argb(0, 1, 2, 3));
  const Image fromEllipse = CopySelection(picture, ellipse, Argb(0, 1, 2, 3));
  ASSERT_EQ(fromEllipse.Width(), fromRect.Width());
  ASSERT_EQ(fromEllipse.Height(), fromRect.Height());
  EXPECT_TRUE(rect.IsRectangular());
  EXPECT_FALSE(ellipse.IsRectangular());
  EXPECT_FALSE(fromRect.HasAlpha());
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 0}, std::pair{0, 5}, std::pair{7, 5}})
    EXPECT_EQ(AlphaOf(fromEllipse.Pixel(x, y)), 0) << x << "," << y;
  EXPECT_EQ(fromEllipse.Pixel(4, 3), Argb(255, 10, 20, 30));
  EXPECT_EQ(fromEllipse.Pixel(0, 3), Argb(255, 10, 20, 30));
}
