#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include "WinTestUtil.h"
#include "core/TextTools.h"
#include "imaging/ImageFiles.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/PsPdfWriter.h"
#include "toolkit/AppFolders.h"
#include "toolkit/FileOps.h"
#include "toolkit/ToolsImg.h"

using namespace vexa;
using vexa::test::Exists;
using vexa::test::ReadBytes;
using vexa::test::ScratchFolder;

namespace {
ImageHolder Picture(int w = 40, int h = 30) {
  ImageHolder v;
  v.Image = img::Image(w, h, img::Argb(255, 30, 120, 200));
  v.Image.SetPixel(0, 0, img::Argb(255, 250, 10, 10));
  return v;
}
img::Bytes AsBytes(const std::string& s) { return img::Bytes(s.begin(), s.end()); }

class ToolsImgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAppFolders();
    ExtCaseMode = 2;
  }
  void TearDown() override { ExtCaseMode = 2; }
  ScratchFolder dir{L"toolsimg"};
};
}  // namespace

TEST_F(ToolsImgTest, UnknownExtensionsBecomeJpegInTheConfiguredCase) {
  const wchar_t* expected[] = {L"shot.Jpg", L"shot.JPG", L"shot.jpg"};
  for (int mode = 0; mode < 3; ++mode) {
    ExtCaseMode = mode;
    ImageHolder v = Picture();
    std::wstring name = dir / (L"shot" + std::to_wstring(mode) + L".xyz");
    SaveViewToFile(v, name, false, 4);
    EXPECT_EQ(ExtractFileName(name), std::wstring(L"shot") + std::to_wstring(mode) + (expected[mode] + 4));
    EXPECT_TRUE(img::IsJpeg(AsBytes(ReadBytes(name)))) << mode;
    EXPECT_EQ(v.Params.FileType, img::ftJPEG);
  }
}

TEST_F(ToolsImgTest, TheTypeSetFirstWinsOverTheExtension) {
  ImageHolder v = Picture();
  v.Params.FileType = img::ftJPEG;  // left from an earlier save
  std::wstring name = dir / L"still.png";
  SaveViewToFile(v, name, false, 4);
  EXPECT_TRUE(img::IsJpeg(AsBytes(ReadBytes(name))));
  v.Params.FileType = img::ftUnknown;  // a reset view: the extension decides
  name = dir / L"real.PNG";
  SaveViewToFile(v, name, false, 4);
  EXPECT_EQ(ExtractFileName(name), L"real.png");
  EXPECT_EQ(img::ReadPng(AsBytes(ReadBytes(name))), v.Image);
}

TEST_F(ToolsImgTest, ReplacingKeepsTheOldFileUntilTheNewOneIsWritten) {
  const std::wstring name0 = dir / L"keep.png";
  ASSERT_TRUE(test::WriteBytes(name0, "previous version"));
  // A picture that cannot be encoded: the existing file must survive.
  ImageHolder empty;
  std::wstring name = name0;
  EXPECT_THROW(SaveViewToFile(empty, name, false, 4), img::ImageError);
  EXPECT_EQ(ReadBytes(name0), "previous version");

  ImageHolder v = Picture();
  name = name0;
  SaveViewToFile(v, name, false, 4);
  EXPECT_EQ(img::ReadPng(AsBytes(ReadBytes(name0))), v.Image);
  EXPECT_TRUE(test::InTrash(L"keep.png"));  // the previous version went to the recycle bin

  // A folder that does not exist: a clear error naming the file, nothing created.
  name = dir / L"missing\\x.png";
  try {
    SaveViewToFile(v, name, false, 4);
    FAIL() << "no error";
  } catch (const FileWriteError& e) {
    EXPECT_EQ(e.Path(), dir / L"missing\\x.png");
  }
  // With makeUnique the existing file stays and a copy name is used.
  name = name0;
  SaveViewToFile(v, name, true, 4);
  EXPECT_EQ(name, dir / L"keep - Copie.png");
}

// Without a usable recycle bin the previous version goes only with the
// user's word; kept, it stays whole and the new file is not put in its place.
TEST_F(ToolsImgTest, APreviousVersionTheRecycleBinCannotTakeIsReplacedOnlyWithTheUsersWord) {
  test::BrokenTrash broken;
  const std::wstring name = dir / L"crop.png";
  for (bool agree : {false, true}) {
    ASSERT_TRUE(test::WriteBytes(name, "previous version"));
    int asked = 0;
    ConfirmDeleteForGood = [&](const std::wstring& path) {
      EXPECT_EQ(path, name);
      ++asked;
      return agree;
    };
    if (agree) {
      WriteFileReplacing(name, AsBytes("new"));
      EXPECT_EQ(ReadBytes(name), "new");
    } else {
      try {
        WriteFileReplacing(name, AsBytes("new"));
        ADD_FAILURE() << "replaced";
      } catch (const FileWriteError& e) {
        EXPECT_TRUE(e.PreviousKept());
      }
      EXPECT_EQ(ReadBytes(name), "previous version");
    }
    EXPECT_EQ(asked, 1);
  }
  ConfirmDeleteForGood = nullptr;
  // Nothing of ours is left beside the file.
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileW((dir / L"~*").c_str(), &fd);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << ToUtf8(fd.cFileName);
  if (h != INVALID_HANDLE_VALUE) ::FindClose(h);
}

TEST_F(ToolsImgTest, PdfOnPaperAndOnThePicturesSize) {
  ImageHolder v = Picture(400, 300);  // landscape
  v.Params.FileType = img::ftPDF;
  std::wstring name = dir / L"page.pdf";
  SaveViewToFile(v, name, false, 4);  // A4
  const std::string pdf = ReadBytes(name);
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(pdf.find("842]"), std::string::npos) << "A4 height of the turned picture";
  name = dir / L"own.pdf";
  SaveViewToFile(v, name, false, 10);
  const std::string own = ReadBytes(name);
  EXPECT_NE(own.find("400 300]"), std::string::npos) << "a page of the picture's own size";
}

TEST_F(ToolsImgTest, CountsPicturesInFiles) {
  std::vector<img::Image> pages(3, img::Image(8, 8, img::Argb(255, 1, 2, 3)));
  const std::wstring tif = dir / L"three.tif";
  ASSERT_TRUE(test::WriteBytes(tif, [&] {
    const img::Bytes b = img::WriteImageFrames(pages, img::FileParams{}, img::ftTIFF);
    return std::string(b.begin(), b.end());
  }()));
  EXPECT_EQ(ImageCountOfFile(tif), 3);
  EXPECT_EQ(ImageCountOfFile(dir / L"nothing.tif"), 1);
  ASSERT_TRUE(test::WriteBytes(dir / L"junk.gif", "not a gif at all"));
  EXPECT_EQ(ImageCountOfFile(dir / L"junk.gif"), 1);

  ImageHolder loaded;
  EXPECT_TRUE(LoadImageFile(tif, loaded, 2));
  EXPECT_EQ(loaded.Image, pages[2]);
  EXPECT_EQ(loaded.Params.FileType, img::ftTIFF);
  EXPECT_FALSE(LoadImageFile(dir / L"junk.gif", loaded));
}

TEST_F(ToolsImgTest, PlaceholdersAreWrittenOnceWhereTheirFolderExists) {
  const std::wstring data = DataFolder, skins = MiniSkinFolder;
  DataFolder = dir / L"Datas\\";
  MiniSkinFolder = dir / L"SkinsMini\\";  // left missing: no placeholder there
  ASSERT_TRUE(ForceFolders(DataFolder));
  WritePlaceholderImages();
  DataFolder = data;
  MiniSkinFolder = skins;
  ImageHolder h;
  ASSERT_TRUE(LoadImageFile(dir / L"Datas\\ImgNotFound.Jpg", h));
  EXPECT_EQ(h.Image.Width(), 350);
  EXPECT_EQ(h.Image.Pixel(175, 175), img::Argb(255, 255, 255, 255));
  EXPECT_FALSE(Exists(dir / L"SkinsMini"));
}

// The codecs built for Windows read back what they write (the host tests
// cover them in depth; this catches what only the 32-bit Windows build does).
TEST(WindowsCodecs, EveryWriterRoundTrips) {
  img::Image pic(301, 203);
  for (int y = 0; y < pic.Height(); ++y)
    for (int x = 0; x < pic.Width(); ++x)
      pic.SetPixel(x, y, img::Argb(255, x * 255 / 300, y * 255 / 202, (x + y) * 255 / 502));
  struct Case {
    img::TImageFileType type;
    int tolerance;
  } cases[] = {{img::ftPNG, 0}, {img::ftBMP, 0}, {img::ftTIFF, 0}, {img::ftPCX, 0}, {img::ftTGA, 0},
               {img::ftPXM, 0}, {img::ftPSD, 0}, {img::ftDCX, 0}, {img::ftICO, 0}, {img::ftJPEG, 8},
               {img::ftGIF, 24}};
  for (const auto& c : cases) {
    const img::Bytes data = img::WriteImageData(pic, img::FileParams{}, c.type);
    img::FileParams params;
    const img::Image back = img::ReadImageData(data, &params, 0, c.type);
    EXPECT_EQ(img::DetectFileType(data, c.type), c.type);
    if (c.type == img::ftICO) {  // icons are at most 256 pixels a side
      EXPECT_EQ(back.Width(), 256);
      continue;
    }
    ASSERT_EQ(back.Width(), pic.Width()) << c.type;
    int worst = 0;
    for (std::size_t i = 0; i < back.ByteSize(); ++i)
      worst = std::max(worst, std::abs(int(back.Bits()[i]) - int(pic.Bits()[i])));
    EXPECT_LE(worst, c.tolerance) << c.type;
  }
  // The filters and the rotation, as the PDF pages use them.
  EXPECT_EQ(img::WritePdfPage(pic, 4).empty(), false);
}

namespace {
// A real 32 x 24 picture whose header declares `side` x `side`.
std::string DeclaringHuge(img::TImageFileType type, int side) {
  img::Bytes b = img::WriteImageData(img::Image(32, 24, img::Argb(255, 9, 99, 199)), img::FileParams{}, type);
  const auto put = [&](std::size_t at, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(side >> (8 * (bytes - 1 - i)));
  };
  if (type == img::ftPNG) {
    put(16, 4);
    put(20, 4);
  } else {
    for (std::size_t i = 2; i + 9 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        put(i + 5, 2);
        put(i + 7, 2);
        break;
      }
  }
  return std::string(b.begin(), b.end());
}
}  // namespace

TEST_F(ToolsImgTest, PicturesLargerThanTheProgramCanHoldAreNotLoaded) {
  // 16384 x 16384 (1 GiB of pixels) declared by a file of a few hundred
  // bytes: refused as any unreadable file, before allocating.
  ImageHolder loaded;
  for (img::TImageFileType type : {img::ftJPEG, img::ftPNG}) {
    const std::wstring name = dir / (type == img::ftJPEG ? L"huge.jpg" : L"huge.png");
    ASSERT_TRUE(test::WriteBytes(name, DeclaringHuge(type, 16384)));
    PROCESS_MEMORY_COUNTERS before{}, after{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof before);
    EXPECT_FALSE(LoadImageFile(name, loaded));
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof after);
    EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + (64u << 20));
    EXPECT_EQ(ImageCountOfFile(name), 1);
  }
}
