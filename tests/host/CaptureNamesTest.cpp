/*
 * Tests the helpers that build, search for and parse numbered capture file names. A name is a
 * prefix, an underscore, an index padded to at least five digits and an extension. The search
 * tests never touch the disk: they pass a lambda that answers from an in-memory set. The index is
 * passed by reference, so each call's result depends only on that set and on where the previous
 * call left the index.
 */
#include "core/CaptureNames.h"

#include <gtest/gtest.h>

#include <set>

#include "core/TextTools.h"

using namespace vexa;

// 99999 just fills the five digits, and 100000 needs a sixth, so the index widens and is never cut
// back to five.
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
  // SameTextI makes "capture_00003.png" on disk block "CAPTURE_00003.Png", just as the file system
  // would.
  auto exists = [&](const std::wstring& p) {
    for (const auto& f : disk)
      if (SameTextI(f, p)) return true;
    return false;
  };
  long long index = 2;
  // Trace from index 2: 00002 is taken, and 00003 is taken in another case. Other_00004 has
  // another prefix, so 4 is free, and the index is left at the number that was handed out.
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00004.Png");
  EXPECT_EQ(index, 4);
  index = 5;  // a .Jpg alone does not block a .Png
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00005.Png");
  // Starting from 0, the first name handed out is 00001, never 00000.
  index = 0;
  EXPECT_EQ(FirstFreeCaptureName(L"D:\\", L"CAPTURE", index, L".Png", exists), L"CAPTURE_00001.Png");
}

TEST(CaptureNames, PastTheFifthDigitNamesStayUniqueAndTheSearchEnds) {
  long long index = 99998;
  std::set<std::wstring> taken;
  // Each name found is added to the taken set, so the four calls give A_99998, A_99999, A_100000
  // and A_100001, crossing into six digits without a repeat.
  for (int i = 0; i < 4; ++i) {
    const std::wstring name =
        FirstFreeCaptureName(L"", L"A", index, L".png", [&](const std::wstring& p) { return taken.count(p) > 0; });
    EXPECT_TRUE(taken.insert(name).second) << "repeated " << ToUtf8(name);
  }
  EXPECT_EQ(taken.count(L"A_100001.png"), 1u);
  // Every name is reported taken, so the search can only end by the throw, after the bound passed
  // as the last argument.
  long long busy = 1;
  EXPECT_THROW(FirstFreeCaptureName(L"", L"A", busy, L".png", [](const std::wstring&) { return true; }, 1000),
               std::runtime_error);
}

TEST(CaptureNames, ParsingGivesBackWhatTheNameWasMadeOf) {
  struct Case {
    const wchar_t* name;
    bool ok;
    const wchar_t* prefix;
    long long index;
    const wchar_t* ext;
  } cases[] = {
      {L"CAPTURE_00012.Jpg", true, L"CAPTURE", 12, L".Jpg"},
      {L"My_shot_00001.png", true, L"My_shot", 1, L".png"},
      {L"CAPTURE_123456.Gif", true, L"CAPTURE", 123456, L".Gif"},
      {L"CAPTURE_00003", true, L"CAPTURE", 3, L""},
      {L"CAPTURE_0012.Jpg", false, L"", 0, L""},    // four digits: not ours
      {L"CAPTURE_012345.Jpg", false, L"", 0, L""},  // a sixth digit never starts with 0
      {L"CAPTURE_0001x.Jpg", false, L"", 0, L""},
      {L"_00001.Jpg", false, L"", 0, L""},
      {L"photo.jpg", false, L"", 0, L""},
  };
  // Each accepted name must rebuild exactly. This shows that parsing keeps the extension's case,
  // accepts an empty extension, and splits the prefix at its last underscore.
  for (const Case& c : cases) {
    CaptureNameParts parts;
    ASSERT_EQ(ParseCaptureFileName(c.name, parts), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(parts.Prefix, c.prefix) << c.name;
    EXPECT_EQ(parts.Index, c.index) << c.name;
    EXPECT_EQ(parts.Ext, c.ext) << c.name;
    EXPECT_EQ(CaptureFileName(parts.Prefix, parts.Index, parts.Ext), c.name);
  }
}
