// The bulk table reader on any text, cut into chunks on several threads: it
// must read exactly what the line reader reads and keep the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/MemTable.h"
#include "core/Parallel.h"
#include "core/TextLines.h"
#include "core/TextTools.h"

namespace {
void Define(vexa::MemTable& t) {
  t.AddField(L"Name", vexa::FieldKind::Text, 8);
  t.AddField(L"Count", vexa::FieldKind::Integer);
  t.AddField(L"Price", vexa::FieldKind::Float);
  t.AddField(L"Ok", vexa::FieldKind::Boolean);
  t.AddField(L"When", vexa::FieldKind::DateTime);
  t.Open();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::wstring text = vexa::FromUtf8(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  vexa::MemTable lines, bulk;
  Define(lines);
  Define(bulk);
  const bool complete = lines.LoadFromLines(vexa::SplitTextLines(text));
  vexa::SetProcessorCount(1 + data[0] % 4);
  vexa::TableLoadReport report;
  const bool bulkComplete = bulk.LoadFromText(text, &report);
  vexa::SetProcessorCount(0);
  if (bulkComplete != complete || report.Records != static_cast<std::size_t>(lines.RecordCount()) ||
      report.Damaged != lines.UnreadLines().size() || bulk.UnreadLines() != lines.UnreadLines() ||
      bulk.SaveToLines() != lines.SaveToLines())
    std::abort();
  std::wstring cell;
  for (int row = 0; row < bulk.RecordCount(); ++row)
    for (int f = 0; f < bulk.FieldCount(); ++f) {
      bulk.CellText(row, f, cell);
      if (cell != bulk.TextAt(row, f) || bulk.IsNullAt(row, f) != cell.empty()) std::abort();
    }
  return 0;
}
