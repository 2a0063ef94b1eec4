// Stored layout values from a damaged registry: reading never fails, leaves
// a normal layout, and what it writes reads back the same. The tree then
// builds over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/TextLines.h"
#include "core/TextTools.h"
#include "core/grid/GridTree.h"
#include "core/grid/LayoutCodec.h"

using namespace vexa::grid;

namespace {
GridLayout Design() {
  GridLayout l;
  l.Bands = {{L"A", 100, true}, {L"B", 100, true}};
  const wchar_t* fields[] = {L"Name", L"Count", L"When"};
  for (int i = 0; i < 3; ++i) {
    GridColumn c;
    c.Name = std::wstring(L"Dbg_") + fields[i];
    c.FieldName = fields[i];
    c.Position = i;
    c.GroupByDay = i == 2;
    l.Columns.push_back(c);
  }
  return l;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One "name=value" per line.
  const std::wstring text = vexa::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  LayoutValues values;
  for (const std::wstring& line : vexa::SplitTextLines(text)) {
    const std::size_t eq = line.find(L'=');
    if (eq == std::wstring::npos) continue;
    values.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  GridLayout read = Design();
  DecodeLayout(values, read);
  GridLayout again = Design();
  DecodeLayout(EncodeLayout(read), again);
  if (!(again == read)) std::abort();

  vexa::MemTable t;
  t.AddField(L"Name", vexa::FieldKind::Text);
  t.AddField(L"Count", vexa::FieldKind::Integer);
  t.AddField(L"When", vexa::FieldKind::DateTime);
  t.Open();
  t.LoadFromLines({L"Name;Count;When", L"a;1;01/02/2020", L"B;2;", L"a;;02/02/2020 10:00:00", L";3;01/02/2020"});
  GridTree tree(t, read);
  tree.ExpandAll();
  for (int i = 0; i < tree.VisibleCount(); ++i) {
    if (tree.SiblingIndex(i) >= tree.SiblingCount(i)) std::abort();
    if (tree.Entry(i).Kind == NodeKind::Record && tree.RecordRow(i) < 0) std::abort();
  }
  if (tree.PassingCount() != t.RecordCount()) std::abort();
  return 0;
}
