/*
 * Exercises MemTable's column storage through four paths: the different cell readers must agree on
 * the same data, random appends, edits and deletes must stay in line with a plain vector model,
 * listener tokens must receive change notices only while they are subscribed, and the bulk text
 * loader must match the line-by-line loader, damaged lines included. Every test calls Define
 * before loading or editing. The bulk tests raise the thread count with SetProcessorCount for one
 * load and reset it to 0 afterwards.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/MemTable.h"
#include "core/Parallel.h"
#include "core/TextLines.h"

using namespace vexa;

namespace {
// Name is a text field of size 6, so longer text is cut on store. Open comes only after all five
// fields are declared.
void Define(MemTable& t) {
  t.AddField(L"Name", FieldKind::Text, 6);
  t.AddField(L"Count", FieldKind::Integer);
  t.AddField(L"Price", FieldKind::Float);
  t.AddField(L"Ok", FieldKind::Boolean);
  t.AddField(L"When", FieldKind::DateTime);
  t.Open();
}

// Logs each notification as a short string so a test can compare the exact order and row numbers
// received.
struct Recorder : TableListener {
  std::vector<std::wstring> Calls;
  void Reset() override { Calls.push_back(L"reset"); }
  void Inserted(int row) override { Calls.push_back(L"ins " + std::to_wstring(row)); }
  void Updated(int row) override { Calls.push_back(L"upd " + std::to_wstring(row)); }
  void Deleted(int row) override { Calls.push_back(L"del " + std::to_wstring(row)); }
};
}  // namespace

TEST(TableColumns, CellReadsMatchTheRowInterface) {
  MemTable t;
  Define(t);
  // The rows are: one that tests truncation and a full date-time, an all-empty row, and one
  // holding the largest 64-bit integer, which must come back unchanged as text.
  ASSERT_TRUE(t.LoadFromLines({L"Name;Count;Price;Ok;When", L"abcdefgh;-12;2.5;True;03/04/2021 10:20:30", L";;;;",
                               L"x;9223372036854775807;0;false;01/01/1900"}));
  ASSERT_EQ(t.RecordCount(), 3);
  std::wstring cell;
  // For every cell, CellText, TextView and TextAt must give the same text, and IsNullAt must be
  // true exactly when ValueAt holds monostate.
  for (int row = 0; row < 3; ++row)
    for (int f = 0; f < t.FieldCount(); ++f) {
      t.CellText(row, f, cell);
      EXPECT_EQ(cell, t.TextAt(row, f)) << row << "," << f;
      EXPECT_EQ(std::wstring(t.TextView(row, f)), t.TextAt(row, f));
      EXPECT_EQ(t.IsNullAt(row, f), std::holds_alternative<std::monostate>(t.ValueAt(row, f)));
    }
  EXPECT_EQ(t.TextView(0, 0), L"abcdef");  // cut to the field's size
  EXPECT_EQ(t.Number(0, 1), -12);
  EXPECT_EQ(t.Number(0, 2), 2.5);
  // A Boolean True reads as the number 1.
  EXPECT_EQ(t.Number(0, 3), 1);
  // In the all-empty row Count reads as 0 through Number, while Name reports null.
  EXPECT_EQ(t.Number(1, 1), 0);
  EXPECT_TRUE(t.IsNullAt(1, 0));
  EXPECT_EQ(t.TextAt(2, 1), L"9223372036854775807");
}

TEST(TableColumns, EditsAndDeletesKeepEveryColumnInStep) {
  MemTable t;
  Define(t);
  // A fixed seed makes every failure replay with the same steps.
  std::mt19937 rng(7);
  std::vector<std::vector<std::wstring>> model;
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(rng() % 4);
    // Ops 0 and 1 append, so about half of the steps append. An empty model forces an append
    // because edit and delete need a row.
    if (op <= 1 || model.empty()) {
      t.Append();
      // Name is 0 to 6 copies of one letter. Count is empty one time in five, otherwise a value
      // from -500 to 499. Price and When are never set. Ok is "True" or empty.
      std::vector<std::wstring> row{std::wstring(rng() % 7, static_cast<wchar_t>(L'a' + rng() % 26)),
                                    rng() % 5 ? std::to_wstring(static_cast<int>(rng() % 1000) - 500) : L"", L"",
                                    rng() % 2 ? L"True" : L"", L""};
      t.SetString(L"Name", row[0]);
      t.SetString(L"Count", row[1]);
      t.SetString(L"Ok", row[3]);
      t.Post();
      model.push_back(row);
    } else if (op == 2) {
      const int at = static_cast<int>(rng() % model.size());
      t.MoveTo(at);
      t.Edit();
      // Only Name changes, so the other columns must keep their old values.
      model[static_cast<std::size_t>(at)][0] = std::wstring(rng() % 7, L'z');
      t.SetString(L"Name", model[static_cast<std::size_t>(at)][0]);
      t.Post();
    } else {
      const int at = static_cast<int>(rng() % model.size());
      t.MoveTo(at);
      // Deleting the current row must shift every column together, or the later rows would mix
      // values from different records.
      t.Delete();
      model.erase(model.begin() + at);
    }
  }
  ASSERT_EQ(t.RecordCount(), static_cast<int>(model.size()));
  for (int row = 0; row < t.RecordCount(); ++row) {
    const auto& m = model[static_cast<std::size_t>(row)];
    EXPECT_EQ(t.TextView(row, 0), m[0]);
    EXPECT_EQ(t.TextAt(row, 1), m[1]);
    EXPECT_EQ(t.TextAt(row, 3), m[3]);
    // When is never written, so it must stay null after all the moves.
    EXPECT_TRUE(t.IsNullAt(row, 4));
  }
}

TEST(TableColumns, ListenersHearEveryChangeUntilTheirTokenGoes) {
  MemTable t;
  Recorder first, second;
  // first subscribes before Define, so it hears the reset that Open sends. second subscribes later
  // and never does.
  auto a = t.Subscribe(first);
  Define(t);
  {
    auto b = t.Subscribe(second);
    t.Append();
    t.SetString(L"Name", L"a");
    t.Post();
    t.Edit();
    t.SetString(L"Name", L"b");
    t.Post();
    t.Append();
    t.Post();
    t.First();
    t.Delete();
  }
  // b has gone out of scope, so only first hears this reset.
  t.EmptyTable();
  EXPECT_EQ(first.Calls, (std::vector<std::wstring>{L"reset", L"ins 0", L"upd 0", L"ins 1", L"del 0", L"reset"}));
  EXPECT_EQ(second.Calls, (std::vector<std::wstring>{L"ins 0", L"upd 0", L"ins 1", L"del 0"}));
  a.Unsubscribe();
  EXPECT_FALSE(a.Active());
  // After Unsubscribe, Close must not reach first, so its log stays at six entries.
  t.Close();
  EXPECT_EQ(first.Calls.size(), 6u);
  // A token outliving its table is harmless.
  TableSubscription late;
  {
    MemTable gone;
    // The table is destroyed at the end of the block. The token must then report inactive, and
    // Unsubscribe on it must do nothing.
    late = gone.Subscribe(second);
    EXPECT_TRUE(late.Active());
  }
  EXPECT_FALSE(late.Active());
  late.Unsubscribe();
}

TEST(TableColumns, BulkReaderEqualsLineReaderAndKeepsDamagedLines) {
  // Random texts with good and damaged lines, every kind of line end, cut
  // in chunks on several threads.
  std::mt19937 rng(11);
  for (int round = 0; round < 30; ++round) {
    std::wstring text = L"Name;Count;Price;Ok;When;Other\r\n";
    const int lines = static_cast<int>(rng() % 400);
    const wchar_t* ends[] = {L"\r\n", L"\n", L"\r"};
    for (int i = 0; i < lines; ++i) {
      text += std::wstring(rng() % 8, static_cast<wchar_t>(L'a' + rng() % 3));
      // One count in nine is "x", which an integer field cannot read, so that line is damaged.
      text += L";" + (rng() % 9 ? std::to_wstring(rng() % 100) : std::wstring(L"x"));  // "x" is damaged
      text += L";" + std::to_wstring(rng() % 100) + L".5;";
      text += rng() % 2 ? L"True" : L"";
      text += rng() % 3 ? L";12/05/2020 08:09:10" : L";";
      // A sixth column that the table lacks, to be skipped by both loaders.
      text += L";ignored";
      text += ends[rng() % 3];
    }
    // Half the texts end in a last line with no line end.
    if (rng() % 2) text += L"tail;1";
    MemTable byLines, bulk;
    Define(byLines);
    Define(bulk);
    const bool complete = byLines.LoadFromLines(SplitTextLines(text));
    TableLoadReport report;
    // Odd rounds load on 3 threads and even rounds on 1, so both paths are compared against the
    // line reader.
    SetProcessorCount(round % 2 ? 3 : 1);
    EXPECT_EQ(bulk.LoadFromText(text, &report), complete);
    SetProcessorCount(0);
    EXPECT_EQ(report.Records, static_cast<std::size_t>(byLines.RecordCount()));
    EXPECT_EQ(report.Damaged, byLines.UnreadLines().size());
    EXPECT_EQ(bulk.UnreadLines(), byLines.UnreadLines());
    // Equal saved lines show that damaged lines are written back at the same places as the line
    // reader puts them.
    EXPECT_EQ(bulk.SaveToLines(), byLines.SaveToLines());
  }
}

TEST(TableColumns, BulkReaderOnLargeTextSplitsInChunks) {
  std::wstring text = L"Name;Count\n";
  for (int i = 0; i < 60000; ++i)
    text += L"n" + std::to_wstring(i % 1000) + L";" + (i % 997 == 5 ? L"bad" : std::to_wstring(i)) + L"\n";
  MemTable t;
  Define(t);
  TableLoadReport report;
  SetProcessorCount(4);
  EXPECT_FALSE(t.LoadFromText(text, &report));
  SetProcessorCount(0);
  EXPECT_EQ(report.Damaged, 61u);
  EXPECT_EQ(report.Records, 60000u - 61u);
  EXPECT_EQ(t.UnreadLines()[0], (std::pair<std::size_t, std::wstring>(5, L"n5;bad")));
  // Row 5 holds i = 6 because the damaged line i = 5 took no row.
  EXPECT_EQ(t.TextAt(5, 1), L"6");
  const auto lines = t.SaveToLines();
  EXPECT_EQ(lines[6], L"n5;bad");  // written back in its place
  EXPECT_GT(t.MemoryUsed(), 0u);
}
