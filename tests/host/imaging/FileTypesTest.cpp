#include <gtest/gtest.h>

#include "imaging/FileTypes.h"

using namespace vexa::img;

TEST(FileTypes, ByExtension) {
  struct Case {
    const wchar_t* name;
    TImageFileType type;
    bool savable;
  } cases[] = {
      {L"C:\\x\\a.jpg", ftJPEG, true}, {L"a.JIF", ftJPEG, true},  {L"b.Tiff", ftTIFF, true}, {L"fax.g3n", ftTIFF, true},
      {L"x.rle", ftBMP, true},         {L"x.win", ftTGA, true},   {L"x.pgm", ftPXM, true},   {L".psd", ftPSD, true},
      {L"clip.mpg", ftMPEG, false},    {L"v.wmv", ftWMV, false},  {L"v.AVI", ftAVI, false},  {L"x.xyz", ftUnknown, false},
      {L"noext", ftUnknown, false},    {L"x.ps", ftUnknown, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileTypeOfName(c.name), c.type) << c.name;
    TImageFileType t = ftGIF;
    EXPECT_EQ(SaveTypeOfExt(c.name, t), c.savable) << c.name;
    EXPECT_EQ(t, c.savable ? c.type : ftGIF) << c.name;
  }
}

TEST(FileTypes, ListsUseASubstringTest) {
  for (const wchar_t* ext : {L".PNG", L".ps", L".J", L".P", L".jp2", L".eps", L".pix"})
    EXPECT_TRUE(IsSupportedExt(ext)) << ext;
  for (const wchar_t* ext : {L".xyz", L".webp", L""}) EXPECT_FALSE(IsSupportedExt(ext)) << ext;
  for (const wchar_t* ext : {L".JPG", L".jpc", L".J", L".JP"}) EXPECT_TRUE(IsJpegExt(ext)) << ext;
  for (const wchar_t* ext : {L".png", L".jp2"}) EXPECT_FALSE(IsJpegExt(ext)) << ext;
}
