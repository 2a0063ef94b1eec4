// A grid layout as the name/value strings stored under its registry key,
// and the key itself.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/grid/GridLayout.h"

namespace vexa::grid {

using LayoutValues = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr int LayoutVersion = 1;

// "Version"; per column, by component name, "<Name>.Band", ".Position",
// ".Width", ".Visible", ".Sort" (0 none, 1 ascending, 2 descending),
// ".SortIndex", ".GroupIndex"; per band "Band<i>.Width", "Band<i>.Visible";
// the flags "ShowGroupPanel", "ShowFooter", "ShowRowFooter", "ShowPreview",
// "AutoWidth". Numbers in decimal, flags "0" or "1".
LayoutValues EncodeLayout(const GridLayout& layout);

// Applies stored values over `layout` (the design): unknown names, values
// that do not read and columns the design lacks are skipped; columns absent
// from the values keep their design. A newer version is read as far as it
// is understood. Normalises the result.
void DecodeLayout(const LayoutValues& values, GridLayout& layout);

// The registry path of a grid's layout: "\" + executable name without its
// extension (and folders) + "\GRILLES\" + the parents' names from the
// innermost outwards, each followed by "_", + the grid's name.
// ("VexaCap.exe", {"RzPanel1", "Frm_Rename"}, "Dbg_1") gives
// "\VexaCap\GRILLES\RzPanel1_Frm_Rename_Dbg_1".
std::wstring GridRegistryPath(std::wstring_view exeName, const std::vector<std::wstring>& parentsInnermostFirst,
                              std::wstring_view gridName);

}  // namespace vexa::grid
