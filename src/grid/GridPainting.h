// What the grid's painting and its behaviour share: its colours, fonts and
// the alignment of a cell's text.
#pragma once
#include <windows.h>

#include <utility>
#include <vector>

#include "core/MemTable.h"
#include "core/grid/CellRules.h"
#include "core/grid/GridLayout.h"
#include "grid/dxDBGridQV.h"
#include "win/Handles.h"

namespace vexa::gridpaint {

constexpr COLORREF kSystem = 0xFFFFFFFF;  // a colour left to the system's
constexpr COLORREF kHighlight = 16305854, kNavy = 0x800000, kPreviewText = 0xFF0000, kLines = 0xD8D8D8;

inline grid::CellAlign AlignOf(grid::CellAlignment a) {
  switch (a) {
    case grid::CellAlignment::Right: return grid::CellAlign::Right;
    case grid::CellAlignment::Center: return grid::CellAlign::Center;
    default: return grid::CellAlign::Left;
  }
}

inline UINT DrawTextFormat(grid::CellAlign a) {
  const UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  switch (a) {
    case grid::CellAlign::Right: return base | DT_RIGHT;
    case grid::CellAlign::Center: return base | DT_CENTER;
    default: return base | DT_LEFT;
  }
}

inline bool IsNumericKind(FieldKind k) { return k == FieldKind::Integer || k == FieldKind::Float; }

}  // namespace vexa::gridpaint

namespace vexa {

// The grid's fonts at its DPI, made again at each font or DPI change.
struct TdxDBGridQV::Fonts {
  win::UniqueFont normal, bold;
  // Sizes an owner's drawing asked for: (points, bold) and the font.
  std::vector<std::pair<std::pair<int, bool>, win::UniqueFont>> extra;
};

}  // namespace vexa
