#include "core/CaptureNames.h"

#include <gtest/gtest.h>

#include <set>

#include "core/TextTools.h"

using namespace vexa;

TEST(CaptureNames, FiveDigitsThenAsManyAsNeeded) {
  struct Case {
    long long index;
    const wchar_t* name;
  } cases[] = {{1, L"CAPTURE_00001.Jpg"},      {99999, L"CAPTURE_99999.Jpg"},
               {100000, L"CAPTURE_100000.Jpg"}, {1234567, L"CAPTURE_1234567.Jpg"}};
  for (const Case& c : cases) EXPECT_EQ(CaptureFileName(L"CAPTURE", c.index, L".Jpg"), c.name);
}

TEST(CaptureNames, FirstFreeNameIgnoresCaseAndOnlyMovesForward) {
  // Names on disk, compared without regard to case as Windows does.
  std::set<std::wstring> disk = {L"D:\\CAPTURE_00002.PNG", L"D:\\capture_00003.png", L"D:\\CAPTURE_00005.Jpg",
                                 L"D:\\Other_00004.png"};
  auto exists = [&](const std::wstring& p) {
    for (const auto& f : disk)
      if (SameTextI(f, p)) return true;
    return false;
  };
  long long index = 2;
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00004.Png");
  EXPECT_EQ(index, 4);
  index = 5;  // a .Jpg alone does not block a .Png
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00005.Png");
  index = 0;
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00001.Png");
}

TEST(CaptureNames, PastTheFifthDigitNamesStayUniqueAndTheSearchEnds) {
  long long index = 99998;
  std::set<std::wstring> taken;
  for (int i = 0; i < 4; ++i) {
    const std::wstring name =
        FirstFreeCaptureName(L"", L"A", index, L".png", [&](const std::wstring& p) { return taken.count(p) > 0; });
    EXPECT_TRUE(taken.insert(name).second) << "repeated " << ToUtf8(name);
  }
  EXPECT_EQ(taken.count(L"A_100001.png"), 1u);
  long long busy = 1;
  EXPECT_THROW(FirstFreeCaptureName(L"", L"A", busy, L".png", [](const std::wstring&) { return true; }, 1000),
               std::runtime_error);
}
