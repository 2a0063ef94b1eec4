#include <gtest/gtest.h>

#include "imaging/Image.h"

using namespace vexa::img;

TEST(Image, SizeLimitsAreCheckedBeforeAllocating) {
  EXPECT_TRUE(Image::SizeAllowed(3840, 2160));
  EXPECT_TRUE(Image::SizeAllowed(32767, 8192));   // exactly at the 1 GiB bound is fine
  EXPECT_FALSE(Image::SizeAllowed(32768, 1));
  EXPECT_FALSE(Image::SizeAllowed(32767, 8193));  // more than 1 GiB
  EXPECT_FALSE(Image::SizeAllowed(0, 10));
  EXPECT_FALSE(Image::SizeAllowed(-1, 10));
  EXPECT_THROW(Image(40000, 2), ImageError);
  EXPECT_TRUE(Image(0, 0).Empty());
}

TEST(Image, PixelsAreBgraBytes) {
  Image img(3, 2, Argb(255, 1, 2, 3));
  EXPECT_EQ(img.Row(1)[0], 3);  // blue first
  EXPECT_EQ(img.Row(1)[2], 1);
  EXPECT_EQ(img.Row(1)[3], 255);
  EXPECT_FALSE(img.HasAlpha());
  img.SetPixel(2, 1, Argb(128, 9, 9, 9));
  EXPECT_EQ(img.Pixel(2, 1), Argb(128, 9, 9, 9));
  EXPECT_TRUE(img.HasAlpha());
  EXPECT_FALSE(img.IsGrey());
}

TEST(ByteReader, RefusesReadsPastTheEnd) {
  const Bytes data{1, 2, 3};
  ByteReader r(data, "test");
  EXPECT_EQ(r.U16LE(), 0x0201);
  EXPECT_THROW(r.U16BE(), ImageError);
  EXPECT_EQ(r.U8(), 3);
  EXPECT_THROW(r.U8(), ImageError);
  EXPECT_THROW(r.Seek(4), ImageError);
}
