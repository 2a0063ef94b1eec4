#include "core/CaptureJournal.h"

#include <utility>

#include "core/PathLogic.h"
#include "core/ScopeGuard.h"
#include "core/TextTools.h"

namespace vexa {

namespace {
constexpr wchar_t kDelimiter = L';';
// Never part of a Windows name: stands for the delimiter inside a text.
constexpr wchar_t kDelimiterStandIn = L'|';

struct FieldSpec {
  const wchar_t* name;
  FieldKind kind;
  int size;
};
constexpr FieldSpec kFields[] = {
    {kJournalDate, FieldKind::DateTime, 0},  {kJournalKind, FieldKind::Text, 20},
    {kJournalFile, FieldKind::Text, 0},      {kJournalFolder, FieldKind::Text, 0},
    {kJournalFormat, FieldKind::Text, 10},   {kJournalWidth, FieldKind::Integer, 0},
    {kJournalHeight, FieldKind::Integer, 0}, {kJournalBytes, FieldKind::Integer, 0},
};

std::wstring Escaped(std::wstring text) {
  for (wchar_t& c : text)
    if (c == kDelimiter) c = kDelimiterStandIn;
  return text;
}

std::wstring Unescaped(std::wstring text) {
  for (wchar_t& c : text)
    if (c == kDelimiterStandIn) c = kDelimiter;
  return text;
}

std::wstring Count(std::int64_t n) { return n < 0 ? std::wstring() : std::to_wstring(n); }

// Every piece, blank ones at the end too: they count as fields.
std::vector<std::wstring> Split(const std::wstring& line) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(kDelimiter, start)) != std::wstring::npos; start = at + 1)
    pieces.push_back(line.substr(start, at - start));
  pieces.push_back(line.substr(start));
  return pieces;
}
}  // namespace

std::wstring JournalKindText(JournalKind kind) {
  switch (kind) {
    case JournalKind::Desktop: return L"Bureau";
    case JournalKind::Window: return L"Fen\u00EAtre";
    case JournalKind::Client: return L"Int\u00E9rieur";
    case JournalKind::Object: return L"Objet";
    case JournalKind::Region: return L"R\u00E9gion";
    case JournalKind::SaveAs: return L"Enregistrer sous";
    case JournalKind::Unknown: break;
  }
  return std::wstring();
}

JournalEntry JournalEntryOfPath(const std::wstring& path, JournalKind kind, double when) {
  JournalEntry e;
  e.When = when;
  e.Kind = kind;
  e.File = ExtractFileName(path);
  e.Folder = ExtractFilePath(path);
  const std::wstring ext = ExtractFileExt(path);
  e.Format = UpperCase(ext.empty() ? ext : ext.substr(1));
  return e;
}

DateTimeFormat JournalDateFormat() {
  DateTimeFormat fmt;
  fmt.ShortDate = L"yyyy-MM-dd";
  fmt.LongTime = L"HH:mm:ss";
  return fmt;
}

void DefineJournalFields(MemTable& table) {
  for (const FieldSpec& f : kFields) table.AddField(f.name, f.kind, f.size);
  table.Delimiter = kDelimiter;
  table.DateFormat = JournalDateFormat();
}

std::wstring JournalHeaderLine() {
  std::wstring line;
  for (const FieldSpec& f : kFields) {
    if (!line.empty()) line += kDelimiter;
    line += f.name;
  }
  return line;
}

std::wstring JournalLine(const JournalEntry& e) {
  const std::wstring values[] = {DateTimeToText(e.When, JournalDateFormat()),
                                 JournalKindText(e.Kind),
                                 Escaped(e.File),
                                 Escaped(e.Folder),
                                 Escaped(e.Format),
                                 Count(e.Width),
                                 Count(e.Height),
                                 Count(e.Bytes)};
  std::wstring line;
  for (const std::wstring& v : values) {
    if (&v != values) line += kDelimiter;
    line += v;
  }
  return line;
}

int LoadJournalLines(const std::vector<std::wstring>& lines, MemTable& table) {
  table.Delimiter = kDelimiter;
  table.DateFormat = JournalDateFormat();
  MemTable::Event afterPost = std::exchange(table.AfterPost, nullptr);
  ScopeExit restore([&] { table.AfterPost = std::move(afterPost); });

  std::size_t first = 0;
  while (first < lines.size() && IsBlank(lines[first])) ++first;
  std::wstring header = JournalHeaderLine();
  if (first < lines.size()) {
    const std::vector<std::wstring> names = Split(lines[first]);
    bool isHeader = table.FieldIndex(kJournalDate) >= 0;
    bool hasDate = false;
    for (const std::wstring& n : names) {
      isHeader = isHeader && table.FieldIndex(n) >= 0;
      hasDate = hasDate || SameTextI(n, kJournalDate);
    }
    if (isHeader && hasDate) header = lines[first++];
  }
  std::vector<int> columns;
  for (const std::wstring& n : Split(header)) columns.push_back(table.FieldIndex(n));

  std::vector<std::wstring> kept{header};
  std::vector<int> withStandIn;  // rows whose texts had a ";" put back
  int skipped = 0;
  FieldValue value;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (IsBlank(lines[i])) continue;
    const std::vector<std::wstring> pieces = Split(lines[i]);
    bool whole = pieces.size() == columns.size();
    bool dated = false, standIn = false;
    for (std::size_t k = 0; whole && k < pieces.size(); ++k) {
      const int f = columns[k];
      if (f < 0) continue;
      whole = table.TextToValue(f, pieces[k], value);
      const FieldDef& def = table.Field(f);
      if (def.Kind == FieldKind::DateTime) dated = !pieces[k].empty();
      if (const auto* n = std::get_if<std::int64_t>(&value)) whole = whole && *n >= 0;
      if (def.Kind == FieldKind::Text) standIn = standIn || pieces[k].find(kDelimiterStandIn) != std::wstring::npos;
    }
    if (!whole || !dated) {
      ++skipped;
      continue;
    }
    if (standIn) withStandIn.push_back(static_cast<int>(kept.size()) - 1);
    kept.push_back(lines[i]);
  }
  table.LoadFromLines(kept);
  for (int row : withStandIn) {
    table.MoveTo(row);
    table.Edit();
    for (int f = 0; f < table.FieldCount(); ++f) {
      const FieldDef& def = table.Field(f);
      if (def.Kind == FieldKind::Text) table.SetString(def.Name, Unescaped(table.AsString(def.Name)));
    }
    table.Post();
  }
  table.First();
  return skipped;
}

}  // namespace vexa
