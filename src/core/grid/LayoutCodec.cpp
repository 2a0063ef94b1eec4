/*
 * Turns a GridLayout into name/value string pairs and back, and builds the registry path those
 * pairs are stored under. EncodeLayout writes the version, then per named column, per band and per
 * option flag; DecodeLayout matches the same names ignoring case and range-checks every number
 * before writing it over the design it is given. A value that fails its check leaves the design's
 * value in place, and Normalize runs once at the end.
 */
#include "core/grid/LayoutCodec.h"

#include <algorithm>

#include "core/TextTools.h"

namespace vexa::grid {

namespace {
std::wstring Flag(bool on) { return on ? L"1" : L"0"; }

// Fails, leaving `out` untouched, when the text is not an integer or lies outside [low, high].
bool ReadNumber(const std::wstring& text, int low, int high, int& out) {
  long long v = 0;
  if (!TryParseInt(text, v) || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

// Accepts the "1" and "0" that Flag writes, and also True and False in any case.
bool ReadFlag(const std::wstring& text, bool& out) {
  if (text == L"1" || SameTextI(text, L"True")) {
    out = true;
    return true;
  }
  if (text == L"0" || SameTextI(text, L"False")) {
    out = false;
    return true;
  }
  return false;
}

// Each stored flag name paired with its GridOptions member, so encoding and decoding walk the same
// table.
struct FlagName {
  const wchar_t* Name;
  bool GridOptions::*Member;
};
constexpr FlagName flags[] = {
    {L"ShowGroupPanel", &GridOptions::ShowGroupPanel}, {L"ShowFooter", &GridOptions::ShowFooter},
    {L"ShowRowFooter", &GridOptions::ShowRowFooter},   {L"ShowPreview", &GridOptions::ShowPreview},
    {L"AutoWidth", &GridOptions::AutoWidth},
};

constexpr int MaxPixels = 100000;
constexpr int MaxIndex = 10000;
}  // namespace

LayoutValues EncodeLayout(const GridLayout& layout) {
  LayoutValues out;
  out.emplace_back(L"Version", std::to_wstring(LayoutVersion));
  for (const GridColumn& c : layout.Columns) {
    // A column without a name could not be matched on decoding, so it is not written.
    if (c.Name.empty()) continue;
    out.emplace_back(c.Name + L".Band", std::to_wstring(c.Band));
    out.emplace_back(c.Name + L".Position", std::to_wstring(c.Position));
    out.emplace_back(c.Name + L".Width", std::to_wstring(c.Width));
    out.emplace_back(c.Name + L".Visible", Flag(c.Visible));
    out.emplace_back(c.Name + L".Sort", std::to_wstring(static_cast<int>(c.Sort)));
    out.emplace_back(c.Name + L".SortIndex", std::to_wstring(c.SortIndex));
    out.emplace_back(c.Name + L".GroupIndex", std::to_wstring(c.GroupIndex));
  }
  for (std::size_t b = 0; b < layout.Bands.size(); ++b) {
    const std::wstring band = L"Band" + std::to_wstring(b);
    out.emplace_back(band + L".Width", std::to_wstring(layout.Bands[b].Width));
    out.emplace_back(band + L".Visible", Flag(layout.Bands[b].Visible));
  }
  for (const FlagName& f : flags) out.emplace_back(f.Name, Flag(layout.Options.*f.Member));
  return out;
}

void DecodeLayout(const LayoutValues& values, GridLayout& layout) {
  for (const auto& [name, value] : values) {
    bool on = false;
    int n = 0;
    bool known = false;
    for (const FlagName& f : flags)
      if (SameTextI(name, f.Name)) {
        known = true;
        if (ReadFlag(value, on)) layout.Options.*f.Member = on;
      }
    // A flag name whose value does not read is still consumed here and never reaches the column
    // lookup.
    if (known) continue;
    // Split at the last dot: "A.B.Width" is property Width of owner "A.B".
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) continue;  // "Version" and the unknown
    const std::wstring owner = name.substr(0, dot), prop = name.substr(dot + 1);
    // Only a Band owner with a numeric, in-range index stops here; anything else falls through, so
    // a column whose name starts with Band still decodes.
    if (StartsWithI(owner, L"Band") && owner.size() > 4) {
      long long b = 0;
      if (TryParseInt(owner.substr(4), b) && b >= 0 && b < static_cast<long long>(layout.Bands.size())) {
        GridBand& band = layout.Bands[static_cast<std::size_t>(b)];
        if (SameTextI(prop, L"Width") && ReadNumber(value, 0, MaxPixels, n)) band.Width = n;
        if (SameTextI(prop, L"Visible") && ReadFlag(value, on)) band.Visible = on;
        continue;
      }
    }
    // Owners that name no column of the design are skipped.
    const int col = layout.ColumnNamed(owner);
    if (col < 0) continue;
    GridColumn& c = layout.Columns[static_cast<std::size_t>(col)];
    // The band must exist in the design; with no bands the upper bound is -1 and no value passes.
    // A width below the column's MinWidth is raised to it.
    if (SameTextI(prop, L"Band") && ReadNumber(value, 0, static_cast<int>(layout.Bands.size()) - 1, n))
      c.Band = n;
    else if (SameTextI(prop, L"Position") && ReadNumber(value, 0, MaxIndex, n))
      c.Position = n;
    else if (SameTextI(prop, L"Width") && ReadNumber(value, 0, MaxPixels, n))
      c.Width = std::max(n, c.MinWidth);
    else if (SameTextI(prop, L"Visible") && ReadFlag(value, on))
      c.Visible = on;
    else if (SameTextI(prop, L"Sort") && ReadNumber(value, 0, 2, n))
      c.Sort = static_cast<SortOrder>(n);
    else if (SameTextI(prop, L"SortIndex") && ReadNumber(value, -1, MaxIndex, n))
      c.SortIndex = n;
    else if (SameTextI(prop, L"GroupIndex") && ReadNumber(value, -1, MaxIndex, n))
      c.GroupIndex = n;
  }
  layout.Normalize();
}

std::wstring GridRegistryPath(std::wstring_view exeName, const std::vector<std::wstring>& parentsInnermostFirst,
                              std::wstring_view gridName) {
  // Folders go first, so a dot in a folder cannot cut the name; then only the last extension:
  // "a.b.exe" gives "a.b".
  std::wstring_view exe = exeName;
  const std::size_t slash = exe.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) exe.remove_prefix(slash + 1);
  const std::size_t dot = exe.rfind(L'.');
  if (dot != std::wstring_view::npos) exe = exe.substr(0, dot);
  std::wstring path = L"\\" + std::wstring(exe) + L"\\GRILLES\\";
  for (const std::wstring& parent : parentsInnermostFirst) path += parent + L"_";
  path += gridName;
  return path;
}

}  // namespace vexa::grid
