// The list grid's core on a capture journal of 100,000 rows and 9 columns:
// reading the file into the table, sorting, grouping by day with count and
// sum, filtering, opening every group; and the table's memory. bench/run.sh
// times sqlite3 on the same file beside it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/MemTable.h"
#include "core/TextTools.h"
#include "core/grid/Formulas.h"
#include "core/grid/GridTree.h"

using namespace vexa;
using namespace vexa::grid;

namespace {
constexpr int Rows = 100000;

void Define(MemTable& t) {
  t.AddField(L"Date", FieldKind::DateTime);
  t.AddField(L"Kind", FieldKind::Text);
  t.AddField(L"File", FieldKind::Text);
  t.AddField(L"Folder", FieldKind::Text);
  t.AddField(L"Format", FieldKind::Text);
  t.AddField(L"Width", FieldKind::Integer);
  t.AddField(L"Height", FieldKind::Integer);
  t.AddField(L"Bytes", FieldKind::Integer);
  t.AddField(L"Seconds", FieldKind::Float);
  t.Open();
}

// A year of captures, a few hundred a day, as the journal writes them.
const std::string& JournalBytes() {
  static const std::string text = [] {
    std::mt19937 rng(2024);
    const char* kinds[] = {"Plein écran", "Fenêtre", "Région", "Objet", "Défilement"};
    const char* formats[] = {"JPG", "PNG", "GIF", "BMP", "TIF", "PDF"};
    const char* folders[] = {"C:\\Users\\Marie\\Documents\\Captures", "D:\\Projets\\Client Durand\\Écrans",
                             "C:\\Captures\\Tests", "\\\\serveur\\partage\\équipe\\captures"};
    std::string s = "Date;Kind;File;Folder;Format;Width;Height;Bytes;Seconds\r\n";
    char line[512];
    for (int i = 0; i < Rows; ++i) {
      const int day = i * 365 / Rows, second = static_cast<int>(rng() % 86400);
      const int d = 1 + day % 28, m = 1 + day / 28 % 12;
      const int w = 320 + static_cast<int>(rng() % 3500), h = 200 + static_cast<int>(rng() % 2000);
      const char* fmt = formats[rng() % 6];
      std::snprintf(line, sizeof line, "%02d/%02d/2023 %02d:%02d:%02d;%s;Capture_%06d.%s;%s;%s;%d;%d;%u;%d.%02d\r\n", d,
                    m, second / 3600, second / 60 % 60, second % 60, kinds[rng() % 5], i, fmt, folders[rng() % 4], fmt,
                    w, h, static_cast<unsigned>(w * h / (1 + rng() % 8)), static_cast<int>(rng() % 5),
                    static_cast<int>(rng() % 100));
      s += line;
    }
    return s;
  }();
  return text;
}

void LoadJournal(MemTable& t) { t.LoadFromText(FromUtf8(JournalBytes())); }

GridLayout JournalLayout() {
  GridLayout l;
  l.Bands.push_back({L"", 0, true});
  for (const wchar_t* f :
       {L"Date", L"Kind", L"File", L"Folder", L"Format", L"Width", L"Height", L"Bytes", L"Seconds"}) {
    GridColumn c;
    c.Name = std::wstring(L"DBG_A") + f;
    c.FieldName = f;
    c.Position = static_cast<int>(l.Columns.size());
    l.Columns.push_back(c);
  }
  return l;
}

GridLayout ByDay() {
  GridLayout l = JournalLayout();
  l.Columns[0].GroupByDay = true;
  l.GroupBy(0, 0);
  l.SummaryGroups.push_back({L"", {{L"File", SummaryKind::Count, L""}, {L"Bytes", SummaryKind::Sum, L""}}});
  l.Options.ShowRowFooter = true;
  return l;
}

// File, read and decoded, into the table.
void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    MemTable t;
    Define(t);
    LoadJournal(t);
    benchmark::DoNotOptimize(t.RecordCount());
  }
  MemTable t;
  Define(t);
  LoadJournal(t);
  state.counters["table_MB"] = static_cast<double>(t.MemoryUsed()) / 1e6;
}
BENCHMARK(BM_Load)->Name("grid/load_100k")->Unit(benchmark::kMillisecond)->UseRealTime();

MemTable& Journal() {
  static MemTable* t = [] {
    auto* table = new MemTable;
    Define(*table);
    LoadJournal(*table);
    return table;
  }();
  return *t;
}

void BM_SortByFile(benchmark::State& state) {
  GridLayout l = JournalLayout();
  l.ClickSort(2, false);
  l.ClickSort(2, false);  // descending: no help from the file's order
  for (auto _ : state) {
    GridTree tree(Journal(), l);
    benchmark::DoNotOptimize(tree.VisibleCount());
  }
}
BENCHMARK(BM_SortByFile)->Name("grid/sort_text_100k")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GroupByDay(benchmark::State& state) {
  const GridLayout l = ByDay();
  double total = 0;
  for (auto _ : state) {
    GridTree tree(Journal(), l);
    total = *tree.Summary(-1, 0, 1);
    benchmark::DoNotOptimize(total);
  }
  state.counters["groups"] = GridTree(Journal(), l).GroupCountAt(0);
}
BENCHMARK(BM_GroupByDay)->Name("grid/group_by_day_100k")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Filter(benchmark::State& state) {
  GridTree tree(Journal(), ByDay());
  GridLayout on = ByDay(), off = ByDay();
  on.Filter.Conditions = {{L"Kind", FilterOp::Contains, L"FEN"}, {L"Bytes", FilterOp::Greater, L"1000000"}};
  for (auto _ : state) {
    tree.SetLayout(on);
    benchmark::DoNotOptimize(tree.PassingCount());
    state.PauseTiming();
    tree.SetLayout(off);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Filter)->Name("grid/filter_100k")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpandAll(benchmark::State& state) {
  GridTree tree(Journal(), ByDay());
  for (auto _ : state) {
    tree.ExpandAll();
    benchmark::DoNotOptimize(tree.VisibleCount());
    state.PauseTiming();
    tree.CollapseAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExpandAll)->Name("grid/expand_all_100k")->Unit(benchmark::kMillisecond)->UseRealTime();

// Peak memory of a process that loads the journal and groups it, once.
void BM_PeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    GridTree tree(Journal(), ByDay());
    tree.ExpandAll();
    benchmark::DoNotOptimize(tree.VisibleCount());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["table_MB"] = static_cast<double>(Journal().MemoryUsed()) / 1e6;
}
BENCHMARK(BM_PeakMemory)->Name("grid/memory_100k")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Formula cells as a paint asks for them, one visible cell at a time:
// 100,000 evaluations per function, blocks compiled once.
struct BenchValues : FormulaValues {
  std::vector<double> qte, pu;
  bool HasColumn(std::wstring_view f) const override { return f == L"QTE" || f == L"PU"; }
  int GroupCount() const override { return 0; }
  std::optional<double> CellValue(int record, std::wstring_view f) const override {
    return (f == L"QTE" ? qte : pu)[static_cast<std::size_t>(record)];
  }
  std::optional<double> FooterValue(std::wstring_view) const override { return 1000; }
  std::optional<double> GroupValue(int, int, std::wstring_view) const override { return std::nullopt; }
  std::optional<std::wstring> NodeText(const FormulaContext&, std::wstring_view) const override {
    return std::nullopt;
  }
};

void BM_Formulas(benchmark::State& state) {
  static const wchar_t* fields[] = {L"MULT", L"POLKA", L"EXPR"};
  QVAddOn a;
  a.Formules.CellsFormules.insert(a.Formules.CellsFormules.end(),
                                  {L"MULT=", L"MULTIPLICATION", L"", L"QTE", L"PU", L"FIN", L"POLKA=", L"POLKA",
                                   L"", L"QTE", L"PU", L"*", L"10", L"+", L"FIN", L"EXPR=", L"EXPRESSION", L"MARGE",
                                   L"", L"QTE", L"PU", L"FIN"});
  a.Formules.Expressions.insert(a.Formules.Expressions.end(),
                                {L"MARGE", L"Result := IF(A = 0, 0, (A - B) / A * 100)", L"FIN"});
  const FormulaSet set(a);
  BenchValues v;
  std::mt19937 rng(7);
  for (int i = 0; i < 100000; ++i) {
    v.qte.push_back(static_cast<double>(rng() % 100));
    v.pu.push_back(static_cast<double>(rng() % 10000) / 100);
  }
  FormulaContext c;
  c.column = 1;
  c.fieldName = fields[state.range(0)];
  std::wstring text;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      c.record = i;
      set.Apply(c, v, text);
      benchmark::DoNotOptimize(text.data());
    }
  }
}
BENCHMARK(BM_Formulas)->Name("grid/formulas_100k")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  // --dump-journal FILE writes the journal for the reference tools.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--dump-journal") == 0) {
      std::ofstream(argv[i + 1], std::ios::binary) << JournalBytes();
      return 0;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
