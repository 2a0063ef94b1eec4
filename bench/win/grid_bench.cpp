// The list grid under Wine on a journal of 100,000 captures: reading the
// file into the table, binding it grouped by day with sums, repaint times
// while scrolling, and the process's memory for the rows (run by
// bench/run.sh; the host benchmark times the same steps beside sqlite3).
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/MemTable.h"
#include "grid/dxDBGridQV.h"
#include "win/Form.h"

using namespace vexa;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double PrivateMiB() {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  // Wine leaves PrivateUsage at 0; the commit charge is the same figure there.
  return static_cast<double>(pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage) / 1048576.0;
}

// A year of captures, a few hundred a day, in the journal's text form.
std::wstring JournalText() {
  std::mt19937 rng(2024);
  const wchar_t* kinds[] = {L"Bureau", L"Fen\u00EAtre", L"Int\u00E9rieur", L"Objet", L"R\u00E9gion"};
  const wchar_t* formats[] = {L"JPG", L"PNG", L"GIF", L"BMP", L"TIF", L"PDF"};
  const wchar_t* folders[] = {L"C:\\Users\\Marie\\Documents\\Captures", L"D:\\Projets\\Client Durand\\\u00C9crans",
                              L"C:\\Captures\\Tests", L"\\\\serveur\\partage\\\u00E9quipe\\captures"};
  std::wstring s = L"DATEHEURE;GENRE;FICHIER;DOSSIER;FORMAT;LARGEUR;HAUTEUR;OCTETS\r\n";
  wchar_t line[512];
  for (int i = 0; i < kRows; ++i) {
    const int day = i * 365 / kRows, second = static_cast<int>(rng() % 86400);
    const int w = 320 + static_cast<int>(rng() % 3500), h = 200 + static_cast<int>(rng() % 2000);
    const wchar_t* fmt = formats[rng() % 6];
    std::swprintf(line, 512, L"%02d/%02d/2023 %02d:%02d:%02d;%ls;Capture_%06d.%ls;%ls;%ls;%d;%d;%u\r\n",
                  1 + day % 28, 1 + day / 28 % 12, second / 3600, second / 60 % 60, second % 60, kinds[rng() % 5],
                  i, fmt, folders[rng() % 4], fmt, w, h, static_cast<unsigned>(w * h / (1 + rng() % 8)));
    s += line;
  }
  return s;
}

class GridBenchForm : public win::Form {
 public:
  GridBenchForm() {
    RegisterGridKind();
    static const win::ControlDesign kDesign[] = {
        {win::Kind::Grid, L"Dbg_B", nullptr, 0, 0, 1200, 700, L"", L"", win::akAll},
    };
    SetDesignClientSize(1200, 700);
    SetFormName(L"Frm_GridBench");
    CreateForm(L"Grid bench", 1200, 700, nullptr, WS_POPUP | WS_VISIBLE);
    Build(kDesign);
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 1200, 700, SWP_SHOWWINDOW);
  }
  TdxDBGridQV& Grid() { return (*this)[L"Dbg_B"].As<TdxDBGridQV>(); }
};

grid::GridLayout JournalLayout() {
  grid::GridLayout l;
  l.Bands.resize(1);
  const wchar_t* fields[] = {L"DATEHEURE", L"GENRE", L"FICHIER", L"DOSSIER", L"FORMAT",
                             L"LARGEUR",   L"HAUTEUR", L"OCTETS"};
  for (int i = 0; i < 8; ++i) {
    grid::GridColumn c;
    c.Name = std::wstring(L"Dbg_B") + fields[i];
    c.FieldName = c.Caption = fields[i];
    c.Position = i;
    c.Width = i == 3 ? 260 : 110;
    l.Columns.push_back(c);
  }
  l.Columns[0].GroupByDay = true;
  l.Columns[0].GroupIndex = 0;
  l.Columns[0].Sort = grid::SortOrder::Descending;
  l.Columns[0].SortIndex = 0;
  l.Columns[7].FooterKind = grid::SummaryKind::Sum;
  l.SummaryGroups = {{L"Jour", {{L"FICHIER", grid::SummaryKind::Count, L"#0"}, {L"OCTETS", grid::SummaryKind::Sum, L",#0"}}}};
  l.Options.ShowFooter = true;
  return l;
}

// Repaint times after each of `steps` changes; the median.
double Repaints(const char* name, TdxDBGridQV& grid, int steps, const std::function<void(int)>& change) {
  std::vector<double> ms;
  for (int i = 0; i < steps; ++i) {
    change(i);
    ::RedrawWindow(grid.Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ms.push_back(grid.LastPaintMs());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("grid/%-30s median %5.1f ms  max %5.1f ms  (%d repaints; goal <= 16 ms)\n", name, ms[ms.size() / 2],
              ms.back(), steps);
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  const std::wstring text = JournalText();
  GridBenchForm form;
  TdxDBGridQV& grid = form.Grid();
  const double before = PrivateMiB();

  MemTable table;
  table.AddField(L"DATEHEURE", FieldKind::DateTime);
  for (const wchar_t* f : {L"GENRE", L"FICHIER", L"DOSSIER", L"FORMAT"}) table.AddField(f, FieldKind::Text);
  for (const wchar_t* f : {L"LARGEUR", L"HAUTEUR", L"OCTETS"}) table.AddField(f, FieldKind::Integer);
  table.DateFormat.ShortDate = L"dd/MM/yyyy";
  table.DateFormat.LongTime = L"HH:mm:ss";
  table.Open();
  auto t = Clock::now();
  table.LoadFromText(text);
  const double load = Ms(Clock::now() - t);
  const double loaded = PrivateMiB();

  t = Clock::now();
  grid.Bind(&table, JournalLayout());
  grid.ExpandToLevel(1);
  const double bind = Ms(Clock::now() - t);
  std::printf("grid/load_100k_rows_wine            %7.1f ms  (%d rows)\n", load, table.RecordCount());
  std::printf("grid/group_by_day_expand_all_wine   %7.1f ms  (%d lines)\n", bind, grid.VisibleRowCount());

  grid.GoFirstRow();
  const int count = grid.VisibleRowCount();
  Repaints("scroll_line_down", grid, 200, [&](int) { ::SendMessageW(grid.Hwnd(), WM_VSCROLL, SB_LINEDOWN, 0); });
  Repaints("scroll_page_down", grid, 200, [&](int) { ::SendMessageW(grid.Hwnd(), WM_VSCROLL, SB_PAGEDOWN, 0); });
  Repaints("focus_down_key", grid, 200, [&](int) { ::SendMessageW(grid.Hwnd(), WM_KEYDOWN, VK_DOWN, 1); });
  std::mt19937 rng(7);
  Repaints("thumb_jumps", grid, 100, [&](int) { grid.ShowRowsAbove(0), grid.SetFocusedNode(static_cast<int>(rng() % count)); });

  // Formula columns, as the journal has them: a product on every line, each
  // line's share of its day and the day's average; against the same pages without.
  const auto pages = [&](int) { ::SendMessageW(grid.Hwnd(), WM_VSCROLL, SB_PAGEDOWN, 0); };
  grid.GoFirstRow();
  const double plain = Repaints("page_down_no_formulas", grid, 200, pages);
  grid.QVAddOn.Formules.CellsFormules = {L"LARGEUR=", L"MULTIPLICATION", L"", L"LARGEUR", L"HAUTEUR", L"FIN",
                                         L"OCTETS=",   L"CALCPOIDS",      L"0.0", L"OCTETS", L"FIN"};
  grid.QVAddOn.Formules.SummaryGroupFormules = {L"00OCTETS=", L"DIVISION", L",#0", L"OCTETS", L"FICHIER", L"FIN"};
  grid.AddOnChanged();
  grid.GoFirstRow();
  const double formulas = Repaints("page_down_formulas", grid, 200, pages);
  std::printf("grid/formula_columns_cost             %+.0f %% of the repaint (goal <= +20 %%)\n",
              (formulas / plain - 1) * 100);

  std::printf("grid/memory_100k_rows_wine          table %.1f MiB, with the tree and window %.1f MiB (goal <= 100 MB)\n",
              loaded - before, PrivateMiB() - before);
  form.DestroyWnd();
  return 0;
}
