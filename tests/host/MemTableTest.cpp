/*
 * Tests an in-memory table of typed fields together with the date-time and text helpers it uses.
 * Date-times are doubles counting days from 1899-12-30, with the time of day as the fraction; they
 * are written and read through short-date and long-time pictures. The table loads and saves
 * delimited lines under a header that names the fields, and it keeps lines it could not read so it
 * can write them back in place. A cursor with Append, Edit, Post, Cancel and Delete fires event
 * callbacks. The last tests cover byte-order-mark detection, line splitting and the index behind
 * FindRecord.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/MemTable.h"
#include "core/TextLines.h"

using namespace vexa;

namespace {
// Records a test failure and returns 0 if the parts are not a real date, so an expected value with
// a typo shows up as a failure.
double Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateTimeParts p;
  p.Year = y;
  p.Month = mo;
  p.Day = d;
  p.Hour = h;
  p.Minute = mi;
  p.Second = s;
  double v = 0;
  EXPECT_TRUE(TryEncodeDateTime(p, v));
  return v;
}

// Name text 5, Count integer, Price float, Ok boolean, When date-time.
void DefineSample(MemTable& t) {
  // Name has a length of 5, so longer texts are cut when set or loaded.
  t.AddField(L"Name", FieldKind::Text, 5);
  t.AddField(L"Count", FieldKind::Integer);
  t.AddField(L"Price", FieldKind::Float);
  t.AddField(L"Ok", FieldKind::Boolean);
  t.AddField(L"When", FieldKind::DateTime);
}

// Every record as "Name|Count|Price|Ok|When", empty fields as "-".
std::vector<std::wstring> Dump(const MemTable& t) {
  std::vector<std::wstring> out;
  for (int i = 0; i < t.RecordCount(); ++i) {
    std::wstring row;
    for (int f = 0; f < t.FieldCount(); ++f) {
      if (f > 0) row += L"|";
      // A field holding std::monostate is empty and is shown as -, so empty fields stay visible in
      // the expected rows.
      row += std::holds_alternative<std::monostate>(t.ValueAt(i, f)) ? L"-" : t.TextAt(i, f);
    }
    out.push_back(row);
  }
  return out;
}
}  // namespace

// ------------------------------------------------------------ date and time

TEST(DateTimeValue, KnownSerialsAndDaysBeforeTheEpoch) {
  // 2024-01-01 is 45292 days after day 0. 1900-03-01 at 18:00 is day 61 plus 18/24 = 0.75.
  EXPECT_EQ(Dt(1899, 12, 30), 0.0);
  EXPECT_EQ(Dt(2024, 1, 1), 45292.0);
  EXPECT_EQ(Dt(1900, 3, 1, 18), 61.75);
  // Before the epoch the fraction still counts forwards from midnight.
  EXPECT_EQ(Dt(1899, 12, 29, 6), -1.25);
  DateTimeParts p;
  ASSERT_TRUE(DecodeDateTime(-1.25, p));
  EXPECT_EQ(p.Year * 10000 + p.Month * 100 + p.Day, 18991229);
  EXPECT_EQ(p.Hour, 6);
  ASSERT_TRUE(DecodeDateTime(Dt(2024, 2, 29, 23, 59, 59), p));
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Second, 59);
  EXPECT_EQ(p.DayOfWeek, 4);  // a Thursday
  // Years 1 and 9999 are both accepted, the two ends of the valid range.
  ASSERT_TRUE(DecodeDateTime(Dt(1, 1, 1), p));
  EXPECT_EQ(p.Year, 1);
  ASSERT_TRUE(DecodeDateTime(Dt(9999, 12, 31, 23, 59, 59), p));
  EXPECT_EQ(p.Year, 9999);

  // NaN, infinity, values far out of range, and 2958466 (one day past 9999-12-31) must all fail to
  // decode.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e10, -1e10, 2958466.0})
    EXPECT_FALSE(DecodeDateTime(bad, p)) << bad;
  DateTimeParts invalid;
  invalid.Year = 2023;
  invalid.Month = 2;
  invalid.Day = 29;
  double v = 0;
  // 29 February in a year that is not a leap year must fail to encode.
  EXPECT_FALSE(TryEncodeDateTime(invalid, v));
}

// Each picture pair must write the expected text and read it back to the same serial. The cases
// cover 24-hour and 12-hour clocks with tt, two-digit years, month and day names, quoted literals
// and pictures without separators. A value with no time of day is written as the date alone.
TEST(DateTimeText, LocalePicturesWriteAndReadBack) {
  struct Case {
    const wchar_t* shortDate;
    const wchar_t* longTime;
    double value;
    const wchar_t* text;
  } cases[] = {
      {L"dd/MM/yyyy", L"HH:mm:ss", Dt(2024, 3, 5, 14, 7, 9), L"05/03/2024 14:07:09"},
      {L"M/d/yyyy", L"h:mm:ss tt", Dt(2024, 3, 5, 14, 7, 9), L"3/5/2024 2:07:09 PM"},
      {L"M/d/yyyy", L"h:mm:ss tt", Dt(2024, 12, 25, 0, 30), L"12/25/2024 12:30:00 AM"},
      {L"M/d/yyyy", L"h:mm:ss tt", Dt(2024, 12, 25, 12, 30), L"12/25/2024 12:30:00 PM"},
      {L"yyyy-MM-dd", L"HH:mm:ss", Dt(1999, 1, 2, 3, 4, 5), L"1999-01-02 03:04:05"},
      {L"dd.MM.yy", L"H:mm", Dt(2024, 3, 5, 9, 7), L"05.03.24 9:07"},
      {L"yyyy. MM. dd.", L"H:mm:ss", Dt(2024, 3, 5, 14, 7, 9), L"2024. 03. 05. 14:07:09"},
      {L"d-MMM-yy", L"hh:mm:ss tt", Dt(2024, 9, 1, 8, 0, 1), L"1-Sep-24 08:00:01 AM"},
      {L"dddd d MMMM yyyy", L"HH'h'mm", Dt(2024, 3, 5, 14, 7), L"Tuesday 5 March 2024 14h07"},
      {L"yyyy'\u5E74'M'\u6708'd'\u65E5'", L"H:mm:ss", Dt(2024, 3, 5, 14, 7, 9),
       L"2024\u5E74" L"3\u6708" L"5\u65E5 14:07:09"},
      {L"yyyyMMdd", L"HHmmss", Dt(2024, 3, 5, 14, 7, 9), L"20240305 140709"},
      {L"dd/MM/yyyy", L"HH:mm:ss", Dt(2024, 3, 5), L"05/03/2024"},  // midnight: no time
  };
  for (const auto& c : cases) {
    DateTimeFormat fmt;
    fmt.ShortDate = c.shortDate;
    fmt.LongTime = c.longTime;
    EXPECT_EQ(DateTimeToText(c.value, fmt), c.text) << c.shortDate << " " << c.longTime;
    double back = -1;
    EXPECT_TRUE(TextToDateTime(c.text, fmt, back)) << c.text;
    EXPECT_EQ(back, c.value) << c.text;
  }
}

// Reading accepts one-digit fields, extra spaces, lower-case am/pm and a 24-hour time with no
// mark. It refuses another field order, impossible dates and times, trailing text, an hour above
// 12 with PM, and a date without its year.
TEST(DateTimeText, ReadingIsLooseOnlyWhereItIsSafe) {
  DateTimeFormat fr;  // dd/MM/yyyy HH:mm:ss
  DateTimeFormat us;
  us.ShortDate = L"M/d/yyyy";
  us.LongTime = L"h:mm:ss tt";
  DateTimeFormat de;
  de.ShortDate = L"dd.MM.yy";
  de.LongTime = L"HH:mm:ss";
  struct Case {
    const DateTimeFormat* fmt;
    const wchar_t* text;
    bool ok;
    double value;
  } cases[] = {
      {&fr, L"5/3/2024 9:7:9", true, Dt(2024, 3, 5, 9, 7, 9)},     // one digit where two are written
      {&fr, L"  05/03/2024   14:07:09  ", true, Dt(2024, 3, 5, 14, 7, 9)},
      {&us, L"3/5/2024 2:07:09 pm", true, Dt(2024, 3, 5, 14, 7, 9)},
      {&us, L"3/5/2024 14:07:09", true, Dt(2024, 3, 5, 14, 7, 9)},  // no mark: a 24-hour clock
      {&de, L"01.01.29", true, Dt(2029, 1, 1)},
      {&de, L"01.01.30", true, Dt(1930, 1, 1)},
      {&de, L"01.01.2031", true, Dt(2031, 1, 1)},  // four digits are taken as they are
      {&fr, L"2024-03-05 14:07:09", false, 0},      // another system's format
      {&fr, L"31/02/2024", false, 0},
      {&fr, L"05/13/2024", false, 0},
      {&fr, L"05/03/2024 24:00:00", false, 0},
      {&fr, L"05/03/2024 14:60:00", false, 0},
      {&fr, L"05/03/2024 14:07:09 x", false, 0},
      {&us, L"3/5/2024 13:07:09 PM", false, 0},
      {&fr, L"05/03", false, 0},
      {&fr, L"", false, 0},
      {&fr, L"abc", false, 0},
  };
  // With yy, 29 reads as 2029 but 30 reads as 1930, so the century pivot lies between them.
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(TextToDateTime(c.text, *c.fmt, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// ------------------------------------------------------------------- text form

TEST(MemTableText, ReadingCases) {
  // Each case starts from a table holding one record named old, so a pass also shows that loading
  // replaces records rather than adding to them. Columns are matched to fields by header name
  // regardless of case. The load returns false whenever a data line was dropped.
  struct Case {
    const char* what;
    std::vector<std::wstring> lines;
    bool complete;
    std::vector<std::wstring> rows;
  } cases[] = {
      {"header case and order differ from the fields",
       {L"WHEN;count;nAmE", L"05/03/2024 14:07:09;7;Bob"},
       true,
       {L"Bob|7|-|-|05/03/2024 14:07:09"}},
      {"unknown columns are skipped",
       {L"Name;Extra;Count", L"a;zzz;3"},
       true,
       {L"a|3|-|-|-"}},
      {"missing and empty pieces leave fields empty",
       {L"Name;Count;Price;Ok", L"abc", L";;2.5;", L""},
       true,
       {L"abc|-|-|-|-", L"-|-|2.5|-|-", L"-|-|-|-|-"}},
      {"pieces beyond the header are ignored",
       {L"Name", L"a;b;c"},
       true,
       {L"a|-|-|-|-"}},
      {"a text longer than its field is cut",
       {L"Name;Ok", L"abcdefgh;TRUE", L"\u00E9t\u00E9 2024;false"},
       true,
       {L"abcde|-|-|True|-", L"\u00E9t\u00E9 2|-|-|False|-"}},
      {"a date in another format skips that line alone",
       {L"Name;When", L"a;05/03/2024", L"b;2024-03-05", L"c;06/03/2024", L"d;07/03/2024"},
       false,
       {L"a|-|-|-|05/03/2024", L"c|-|-|-|06/03/2024", L"d|-|-|-|07/03/2024"}},
      {"so does a number that is not one",
       {L"Name;Count;Ok", L"a;1;True", L"b;12x;True", L"c;3;True"},
       false,
       {L"a|1|-|True|-", L"c|3|-|True|-"}},
      {"and a bad boolean", {L"Ok", L"yes"}, false, {}},
      {"a header alone empties the table", {L"Name;Count"}, true, {}},
      {"a header naming nothing gives empty records", {L"Foo", L"x", L"y"}, true, {L"-|-|-|-|-", L"-|-|-|-|-"}},
  };
  for (const auto& c : cases) {
    MemTable t;
    DefineSample(t);
    t.Open();
    t.Append();
    t.SetString(L"Name", L"old");
    t.Post();
    EXPECT_EQ(t.LoadFromLines(c.lines), c.complete) << c.what;
    EXPECT_EQ(Dump(t), c.rows) << c.what;
    // After a load the cursor is on the first record, or at -1 when no record was read.
    EXPECT_EQ(t.RecNo(), c.rows.empty() ? -1 : 0) << c.what;
  }
}

// A line no record could be made of is someone's data: it goes back into the
// file where it was, also after records around it are deleted or added.
TEST(MemTableText, UnreadableLinesAreWrittenBackInTheirPlace) {
  // Unreadable lines keep their place among the records. After a is deleted, bad1 and bad2 still
  // come before b, and the appended d goes after bad3.
  MemTable t;
  t.AddField(L"Name", FieldKind::Text);
  t.AddField(L"When", FieldKind::DateTime);
  t.Open();
  EXPECT_FALSE(t.LoadFromLines({L"Name;When", L"bad1;x", L"a;05/03/2024", L"bad2;2024-03-05", L"b;06/03/2024",
                                L"c;07/03/2024", L"bad3;?"}));
  EXPECT_EQ(t.RecordCount(), 3);
  t.First();
  t.Delete();  // a
  t.Append();
  t.SetString(L"Name", L"d");
  t.Post();
  // The new record d has no date, so its When piece is written empty after the delimiter.
  EXPECT_EQ(t.SaveToLines(), (std::vector<std::wstring>{L"Name;When", L"bad1;x", L"bad2;2024-03-05", L"b;06/03/2024",
                                                        L"c;07/03/2024", L"bad3;?", L"d;"}));
  t.EmptyTable();
  // EmptyTable also drops the kept lines, leaving only the header.
  EXPECT_EQ(t.SaveToLines(), std::vector<std::wstring>{L"Name;When"});
}

TEST(MemTableText, NoLineLeavesTheTableAsItWas) {
  MemTable t;
  DefineSample(t);
  t.Open();
  t.Append();
  t.SetString(L"Name", L"keep");
  t.Post();
  // An empty list has no header, so the load reports success and changes nothing.
  EXPECT_TRUE(t.LoadFromLines({}));
  EXPECT_EQ(Dump(t), std::vector<std::wstring>{L"keep|-|-|-|-"});
}

TEST(MemTableText, WritingAndReadingBack) {
  MemTable t;
  DefineSample(t);
  t.Open();
  t.Append();
  t.SetString(L"Name", L"a b");
  t.SetInteger(L"Count", -12);
  t.SetFloat(L"Price", 0.1);
  t.SetBoolean(L"Ok", true);
  t.SetDateTime(L"When", Dt(2024, 3, 5, 14, 7, 9));
  t.Post();
  t.Append();
  t.SetDateTime(L"When", Dt(2024, 3, 6));
  t.Post();
  // Saving writes a header with every field name, booleans as True, floats in short form such as
  // 0.1, empty fields as nothing between delimiters, and a midnight date without a time.
  const std::vector<std::wstring> lines = t.SaveToLines();
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Name;Count;Price;Ok;When", L"a b;-12;0.1;True;05/03/2024 14:07:09",
                                              L";;;;06/03/2024"}));

  MemTable u;
  DefineSample(u);
  u.Open();
  EXPECT_TRUE(u.LoadFromLines(lines));
  EXPECT_EQ(Dump(u), Dump(t));
  // 0.1 must read back as the identical double. Loaded records get ids 1 and 2 in line order.
  EXPECT_EQ(u.AsFloat(L"Price"), 0.1);
  EXPECT_EQ(u.RecIdAt(0), 1);
  EXPECT_EQ(u.RecIdAt(1), 2);
}

// Delimiter and DateFormat are public members read by both load and save. The header column x
// names no field, and column d matches field D regardless of case.
TEST(MemTableText, AnotherDelimiterAndPictures) {
  MemTable t;
  t.AddField(L"D", FieldKind::DateTime);
  t.Delimiter = L'\t';
  t.DateFormat.ShortDate = L"M/d/yyyy";
  t.DateFormat.LongTime = L"h:mm:ss tt";
  t.Open();
  EXPECT_TRUE(t.LoadFromLines({L"x\td", L"ignored\t3/5/2024 2:07:09 PM"}));
  EXPECT_EQ(t.AsDateTime(L"d"), Dt(2024, 3, 5, 14, 7, 9));
  EXPECT_EQ(t.SaveToLines().back(), L"3/5/2024 2:07:09 PM");
}

// ------------------------------------------------------------ rows and events

TEST(MemTableRows, CursorEditingAndEvents) {
  // Walks the cursor through its life cycle. Calls on a closed table, or outside edit mode, throw
  // MemTableError. OnOpen fires once for each real open, and AfterPost fires with the table
  // already in Browse. RecNo counts from 0, while RecId starts at 1.
  MemTable t;
  DefineSample(t);
  int opened = 0, posted = 0, deleted = 0;
  t.OnOpen = [&](MemTable&) { ++opened; };
  t.AfterPost = [&](MemTable& self) {
    ++posted;
    EXPECT_EQ(self.State(), TableState::Browse);
  };
  t.AfterDelete = [&](MemTable&) { ++deleted; };

  EXPECT_THROW(t.First(), MemTableError);
  t.Open();
  t.Open();  // already open: no second event
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.IsNull(L"Name"));
  EXPECT_THROW(t.Delete(), MemTableError);
  EXPECT_THROW(t.SetString(L"Name", L"x"), MemTableError);  // not editing
  EXPECT_THROW(t.AsString(L"Nope"), MemTableError);

  for (const wchar_t* n : {L"one", L"Two", L"three"}) {
    t.Append();
    t.SetString(L"Name", n);
    t.Post();
  }
  EXPECT_EQ(posted, 3);
  EXPECT_EQ(t.RecNo(), 2);
  EXPECT_EQ(t.RecId(), 3);

  // Walk in the order of addition.
  std::vector<std::wstring> seen;
  for (t.First(); !t.Eof(); t.Next()) seen.push_back(t.AsString(L"Name"));
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"one", L"Two", L"three"}));

  // Locate matches the field name and the value regardless of case, and moves the cursor only when
  // it finds a match.
  EXPECT_TRUE(t.Locate(L"name", L"TWO"));
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_FALSE(t.Locate(L"Name", L"four"));
  EXPECT_EQ(t.RecNo(), 1);

  // An edit is posted by moving on, and a cancelled one leaves no trace.
  t.Edit();
  // Text set into an integer field is trimmed and parsed. Text that is not a whole number throws
  // and leaves the 42 set before it in place.
  t.SetString(L"Count", L" 42 ");
  EXPECT_THROW(t.SetString(L"Count", L"4x"), MemTableError);
  // Moving with Next during an edit posts the edit, which is why posted goes from 3 to 4.
  t.Next();
  EXPECT_EQ(posted, 4);
  t.Prior();
  EXPECT_EQ(t.AsInteger(L"Count"), 42);
  t.Edit();
  t.SetString(L"Name", L"zzz");
  t.Cancel();
  EXPECT_EQ(t.AsString(L"Name"), L"Two");

  // Deleting keeps the order; the next record becomes current.
  t.Delete();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(t.AsString(L"Name"), L"three");
  // Deleting the last record moves the cursor back to the new last record.
  t.Delete();
  EXPECT_EQ(t.AsString(L"Name"), L"one");  // the last one went: back to the new last
  EXPECT_EQ(t.RecId(), 1);

  // A new record gets a number never given before.
  t.Append();
  t.Post();
  EXPECT_EQ(t.RecId(), 4);

  // Closing drops the records; opening again starts empty.
  t.Close();
  EXPECT_THROW(t.Append(), MemTableError);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_EQ(opened, 2);
  // Edit on an empty table appends.
  t.Edit();
  EXPECT_EQ(t.State(), TableState::Insert);
  t.Cancel();
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST(MemTableRows, AnEventErrorReachesTheCallerAfterTheChange) {
  // Post cuts the text to the field length and completes before AfterPost runs. So when the
  // callback throws, the record is already stored and the table is back in Browse.
  MemTable t;
  t.AddField(L"A", FieldKind::Text, 3);
  t.AfterPost = [](MemTable&) { throw std::runtime_error("disk full"); };
  t.Open();
  t.Append();
  t.SetString(L"A", L"abcdef");
  EXPECT_THROW(t.Post(), std::runtime_error);
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.State(), TableState::Browse);
  EXPECT_EQ(t.AsString(L"A"), L"abc");
}

// NaN, a date beyond the valid range, infinity given as text and unparsable dates are refused when
// set, because the text form could not carry them. Exponent text such as 1e3 is accepted, and
// empty text makes the field null.
TEST(MemTableRows, ValuesTheTextFormCannotCarryAreRefused) {
  MemTable t;
  DefineSample(t);
  t.Open();
  t.Append();
  EXPECT_THROW(t.SetFloat(L"Price", std::nan("")), MemTableError);
  EXPECT_THROW(t.SetDateTime(L"When", 1e12), MemTableError);
  EXPECT_THROW(t.SetString(L"Price", L"inf"), MemTableError);
  EXPECT_THROW(t.SetString(L"When", L"yesterday"), MemTableError);
  t.SetString(L"Price", L"1e3");
  EXPECT_EQ(t.AsFloat(L"Price"), 1000.0);
  t.SetString(L"Price", L"");
  EXPECT_TRUE(t.IsNull(L"Price"));
}

// --------------------------------------------------------------- text lines

TEST(TextLines, ByteOrderMarks) {
  // DetectTextEncoding returns the encoding and the number of mark bytes to skip. A partial UTF-8
  // mark, or no mark at all, gives Ansi with 0.
  struct Case {
    std::string bytes;
    TextEncoding encoding;
    std::size_t bom;
  } cases[] = {
      {"\xEF\xBB\xBFx", TextEncoding::Utf8, 3},   {"\xFF\xFEx\0", TextEncoding::Utf16LE, 2},
      {"\xFE\xFF\0x", TextEncoding::Utf16BE, 2}, {"\xEF\xBB", TextEncoding::Ansi, 0},
      {"", TextEncoding::Ansi, 0},               {"Pref;Idx", TextEncoding::Ansi, 0},
  };
  for (const auto& c : cases) {
    std::size_t bom = 99;
    EXPECT_EQ(DetectTextEncoding(c.bytes, bom), c.encoding) << c.bytes;
    EXPECT_EQ(bom, c.bom) << c.bytes;
  }
  // The flag selects big-endian byte order, and a surrogate pair stays as two wchar_t units.
  EXPECT_EQ(DecodeUtf16(std::string("a\0\xE9\0\x3D\xD8\x00\xDEz", 9), false), L"a\u00E9\xD83D\xDE00");
  EXPECT_EQ(DecodeUtf16(std::string("\0a\x65\xE5", 4), true), L"a\u65E5");
}

// CRLF, a lone LF and a lone CR each end one line. So LF followed by CRLF gives an empty line
// between them, and a final line end adds no empty last line.
TEST(TextLines, SplitAndJoin) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {}},
      {L"\r\n", {L""}},
      {L"a\r\nb\r\n", {L"a", L"b"}},
      {L"a\nb", {L"a", L"b"}},
      {L"a\rb\r", {L"a", L"b"}},
      {L"a\r\rb", {L"a", L"", L"b"}},
      {L"a\n\r\nb", {L"a", L"", L"b"}},
      {L"a\r\n\r\n", {L"a", L""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
  EXPECT_EQ(JoinTextLines({L"Pref;Idx", L"Capture;1"}), L"Pref;Idx\r\nCapture;1\r\n");
  EXPECT_EQ(JoinTextLines({}), L"");
  // JoinTextLines ends every line with CRLF, so empty first and last lines survive a join followed
  // by a split.
  EXPECT_EQ(SplitTextLines(JoinTextLines({L"", L"x", L""})), (std::vector<std::wstring>{L"", L"x", L""}));
}

// The look-up from the first row goes through an index: it must follow
// every change of the records, and give the first of equal values.
TEST(MemTableRows, FindRecordFollowsEveryChange) {
  // FindRecord returns a record number and matches values regardless of case. Its optional third
  // argument is the number to start from. After each change below, including an unposted edit, a
  // load and EmptyTable, the look-up must see only the posted data.
  MemTable t;
  t.AddField(L"Orig", FieldKind::Text);
  t.Open();
  const auto add = [&](const wchar_t* v) {
    t.Append();
    t.SetString(L"Orig", v);
    t.Post();
  };
  add(L"A");
  add(L"b");
  add(L"a");
  EXPECT_EQ(t.FindRecord(L"Orig", L"a"), 0);
  EXPECT_EQ(t.FindRecord(L"Orig", L"a", 1), 2);
  EXPECT_EQ(t.FindRecord(L"Orig", L"c"), -1);
  add(L"C");
  EXPECT_EQ(t.FindRecord(L"Orig", L"c"), 3);
  t.First();
  t.Delete();
  // Deleting the first record shifts the later numbers down by one, so a moves from 2 to 1.
  EXPECT_EQ(t.FindRecord(L"Orig", L"a"), 1);
  EXPECT_EQ(t.FindRecord(L"Orig", L"B"), 0);
  t.First();
  t.Edit();
  t.SetString(L"Orig", L"z");
  EXPECT_EQ(t.FindRecord(L"Orig", L"b"), 0);  // not posted yet
  t.Post();
  EXPECT_EQ(t.FindRecord(L"Orig", L"b"), -1);
  EXPECT_EQ(t.FindRecord(L"Orig", L"Z"), 0);
  t.LoadFromLines({L"Orig", L"q"});
  EXPECT_EQ(t.FindRecord(L"Orig", L"z"), -1);
  EXPECT_EQ(t.FindRecord(L"Orig", L"Q"), 0);
  t.EmptyTable();
  EXPECT_EQ(t.FindRecord(L"Orig", L"q"), -1);
}
