#include "core/SkinText.h"

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(SkinText, ReadsEveryKeyWithCommentsBlanksAndAnyCase) {
  const auto skin = ParseSkin(
      "\xEF\xBB\xBF# a skin\r\n"
      "; another comment\r\n"
      "\r\n"
      "  name =  Glacier d\xC3\xA9gel\xC3\xA9  \r\n"
      "WINDOWCOLOR=#1a2B3c\r\n"
      "TextColor = #000080");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->Name, L"Glacier d\u00E9gel\u00E9");
  EXPECT_EQ(skin->WindowColor, MakeColor(0x1A, 0x2B, 0x3C));
  EXPECT_EQ(skin->TextColor, MakeColor(0, 0, 0x80));
}

TEST(SkinText, OptionalKeysTakeTheirDefaults) {
  const auto skin = ParseSkin("WindowColor=#FFEEDD\n");
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->Name, L"");
  EXPECT_EQ(skin->WindowColor, MakeColor(0xFF, 0xEE, 0xDD));
  EXPECT_EQ(skin->TextColor, MakeColor(0, 0, 0));
}

TEST(SkinText, AFaultAnywhereRejectsTheWholeFile) {
  const char* const rejected[] = {
      "",                                        // no window colour
      "Name=Only a name\n",                      // no window colour
      "WindowColor=#FFEEDD\nthis line has no equals sign\n",
      "WindowColor=#FFEEDD\nMenuColor=#000000\n",  // unknown key
      "WindowColor=#FFEEDD\nWindowColor=#000000\n",  // repeated key
      "WindowColor=#FFEEDD\nName=a\nName=b\n",
      "WindowColor=FFEEDD\n",
      "WindowColor=#FFEED\n",
      "WindowColor=#FFEEDDA\n",
      "WindowColor=#GGEEDD\n",
      "WindowColor=\n",
      "WindowColor=#FFEEDD\nTextColor=black\n",
      "WindowColor=#FFEEDD\nName=bad \xC3\n",     // cut UTF-8 sequence
      "WindowColor=#FFEEDD\nName=\xFF\xFE\n",     // not UTF-8 at all
  };
  for (const char* text : rejected) EXPECT_FALSE(ParseSkin(text)) << text;
  EXPECT_FALSE(ParseSkin(std::string_view("WindowColor=#FFEEDD\n\0\n", 22)));
  std::string huge = "WindowColor=#FFEEDD\n" + std::string(kMaxSkinFileBytes, '#');
  EXPECT_FALSE(ParseSkin(huge));
}

}  // namespace
}  // namespace vexa
