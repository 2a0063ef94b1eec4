// The table reader on any text: it must not fail, and what it writes must
// read back complete and write again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/MemTable.h"
#include "core/TextLines.h"
#include "core/TextTools.h"

namespace {
struct Pictures {
  const wchar_t* ShortDate;
  const wchar_t* LongTime;
};
constexpr Pictures pictures[] = {
    {L"dd/MM/yyyy", L"HH:mm:ss"},   {L"M/d/yyyy", L"h:mm:ss tt"}, {L"dd.MM.yy", L"H:mm"},
    {L"yyyy. MM. dd.", L"H:mm:ss"}, {L"d-MMM-yy", L"hh:mm tt"},   {L"dddd d MMMM yyyy", L"HH'h'mm"},
    {L"yyyyMMdd", L"HHmmss"},       {L"'le' d/M/y", L"t h:m:s"},
};

void Define(vexa::MemTable& t, const Pictures& p) {
  t.AddField(L"Name", vexa::FieldKind::Text, 8);
  t.AddField(L"Count", vexa::FieldKind::Integer);
  t.AddField(L"Price", vexa::FieldKind::Float);
  t.AddField(L"Ok", vexa::FieldKind::Boolean);
  t.AddField(L"When", vexa::FieldKind::DateTime);
  t.DateFormat.ShortDate = p.ShortDate;
  t.DateFormat.LongTime = p.LongTime;
  t.Open();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Pictures& p = pictures[data[0] % (sizeof pictures / sizeof pictures[0])];
  const std::wstring text = vexa::FromUtf8(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  vexa::MemTable first;
  Define(first, p);
  first.LoadFromLines(vexa::SplitTextLines(text));
  const std::vector<std::wstring> written = first.SaveToLines();

  vexa::MemTable second;
  Define(second, p);
  if (!second.LoadFromLines(vexa::SplitTextLines(vexa::JoinTextLines(written)))) std::abort();
  if (second.RecordCount() != first.RecordCount() || second.SaveToLines() != written) std::abort();

  double value = 0;
  if (vexa::TextToDateTime(text, first.DateFormat, value) && vexa::DateTimeToText(value, first.DateFormat).empty())
    std::abort();
  return 0;
}
