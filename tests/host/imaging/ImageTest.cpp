#include <gtest/gtest.h>

#include "imaging/Image.h"

using namespace vexa::img;

TEST(Image, SizeLimitsAreCheckedBeforeAllocating) {
  EXPECT_TRUE(Image::SizeAllowed(3840, 2160));
  EXPECT_TRUE(Image::SizeAllowed(8192, 8192));    // exactly at the 256 MB bound is fine
  EXPECT_TRUE(Image::SizeAllowed(32767, 2048));
  EXPECT_TRUE(Image::SizeAllowed(11520, 2160));   // three 4K screens side by side
  EXPECT_FALSE(Image::SizeAllowed(32768, 1));
  EXPECT_FALSE(Image::SizeAllowed(8192, 8193));   // more than 256 MB
  EXPECT_FALSE(Image::SizeAllowed(16384, 16384));
  EXPECT_FALSE(Image::SizeAllowed(0, 10));
  EXPECT_FALSE(Image::SizeAllowed(-1, 10));
  EXPECT_THROW(Image(40000, 2), ImageError);
  try {
    Image(16384, 16384);
    ADD_FAILURE() << "allocated";
  } catch (const ImageError& e) {
    EXPECT_STREQ(e.what(), "picture size 16384 x 16384 not allowed: more than 256 MB of pixels, too large to open");
  }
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
