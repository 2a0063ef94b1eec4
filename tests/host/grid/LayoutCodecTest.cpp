/*
 * Checks the conversion of a GridLayout to name/value pairs and back. Design plays the layout a
 * form defines before stored values are applied. A round trip must reproduce every user change and
 * encode the same again. Bad values and unknown names are skipped, columns without stored values
 * keep their design, and GridRegistryPath builds the storage key from the executable, parent and
 * grid names.
 */
#include "core/grid/LayoutCodec.h"

#include <gtest/gtest.h>

using namespace vexa::grid;

namespace {
// Two visible bands and three columns with widths 80, 81 and 82.
GridLayout Design() {
  GridLayout l;
  l.Bands = {{L"Main", 300, true}, {L"More", 200, true}};
  const wchar_t* names[] = {L"Dbg_1Pref", L"Dbg_1Idx", L"Dbg_1When"};
  const wchar_t* fields[] = {L"Pref", L"Idx", L"When"};
  for (int i = 0; i < 3; ++i) {
    GridColumn c;
    c.Name = names[i];
    c.FieldName = fields[i];
    c.Position = i;
    c.Width = 80 + i;
    l.Columns.push_back(c);
  }
  return l;
}
}  // namespace

TEST(LayoutCodec, RoundTripKeepsWhatAUserChanges) {
  GridLayout changed = Design();
  changed.Columns[0].Width = 150;
  changed.Columns[1].Visible = false;
  changed.Columns[2].Band = 1;
  changed.Columns[2].Position = 0;
  changed.GroupBy(2, 0);
  changed.Columns[2].Sort = SortOrder::Descending;
  changed.ClickSort(0, false);
  changed.Bands[1].Visible = false;
  changed.Bands[0].Width = 420;
  changed.Options.ShowFooter = true;
  changed.Options.ShowRowFooter = true;
  changed.Options.AutoWidth = true;
  changed.Normalize();
  GridLayout read = Design();
  DecodeLayout(EncodeLayout(changed), read);
  // Decoding onto a fresh design must rebuild the changed layout exactly.
  EXPECT_EQ(read, changed);
  EXPECT_EQ(EncodeLayout(read), EncodeLayout(changed));
}

TEST(LayoutCodec, BadValuesAndUnknownNamesAreSkipped) {
  // Unparsable, negative, overflowing and out-of-range values keep the design. Unknown column,
  // band and option names are ignored, and an unfamiliar Version does not stop decoding.
  const LayoutValues stored = {
      {L"Version", L"99"},
      {L"Dbg_1Pref.Width", L"abc"},
      {L"Dbg_1Pref.Visible", L"0"},
      {L"Dbg_1Idx.Width", L"-5"},
      {L"Dbg_1Idx.Sort", L"7"},
      {L"Dbg_1Gone.Width", L"10"},
      {L"Dbg_1When.Band", L"9"},
      {L"Dbg_1When.GroupIndex", L"0"},
      {L"Band7.Width", L"10"},
      {L"Band1.Visible", L"maybe"},
      {L"ShowFooter", L"1"},
      {L"Nonsense", L"1"},
      {L"dbg_1idx.width", L"120"},
      {L".Width", L"3"},
      {L"Dbg_1When.Width", L"99999999999999999999"},
  };
  GridLayout l = Design();
  DecodeLayout(stored, l);
  EXPECT_EQ(l.Columns[0].Width, 80);  // "abc"
  EXPECT_FALSE(l.Columns[0].Visible);
  // The lowercase key later in the list sets 120 after "-5" is refused.
  EXPECT_EQ(l.Columns[1].Width, 120);  // names ignore case; -5 refused
  EXPECT_EQ(l.Columns[1].Sort, SortOrder::None);
  EXPECT_EQ(l.Columns[2].Band, 0);  // no band 9
  EXPECT_EQ(l.Columns[2].Width, 82);
  EXPECT_EQ(l.Columns[2].GroupIndex, 0);
  EXPECT_TRUE(l.Bands[1].Visible);
  EXPECT_TRUE(l.Options.ShowFooter);
}

TEST(LayoutCodec, AbsentColumnsKeepTheirDesign) {
  GridLayout l = Design();
  DecodeLayout({{L"Dbg_1Idx.Width", L"200"}}, l);
  GridLayout expected = Design();
  expected.Columns[1].Width = 200;
  EXPECT_EQ(l, expected);
}

// The path uses the executable's file name without directory or last extension, then GRILLES, then
// parents and grid joined with underscores.
TEST(LayoutCodec, RegistryPath) {
  struct Case {
    const wchar_t* Exe;
    std::vector<std::wstring> Parents;
    const wchar_t* Grid;
    const wchar_t* Path;
  } cases[] = {
      {L"VexaCap.exe", {L"RzPanel1", L"Frm_Rename"}, L"Dbg_1", L"\\VexaCap\\GRILLES\\RzPanel1_Frm_Rename_Dbg_1"},
      {L"C:\\Program Files\\Vexa\\VexaCap.exe", {L"Frm_Journal"}, L"DBG_A", L"\\VexaCap\\GRILLES\\Frm_Journal_DBG_A"},
      {L"tool", {}, L"G", L"\\tool\\GRILLES\\G"},
      {L"my.app.exe", {L"P"}, L"G", L"\\my.app\\GRILLES\\P_G"},
  };
  for (const Case& c : cases) EXPECT_EQ(GridRegistryPath(c.Exe, c.Parents, c.Grid), c.Path) << c.Exe;
}
