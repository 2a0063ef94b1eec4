// The thumbnail strip: one column of picture files shown small, each in a
// framed box with its file name below, scrolled vertically. The user selects
// a thumbnail with the mouse; the program fills, edits and scrolls the strip.
//
// Layout, in client pixels, with n thumbnails and the view scrolled down by
// ScrollPos() pixels:
//   cell height   CellHeight() = UpperGap + ThumbHeight + LabelHeight() + BottomGap
//   cell i        left = max(HorizBorder, (client width - ThumbWidth) / 2), width ThumbWidth,
//                 top  = VertBorder + i * (CellHeight() + VertBorder) - ScrollPos()
//   box           ThumbWidth x ThumbHeight from UpperGap below the cell's top, framed by a
//                 one-pixel line; the picture, fitted inside the frame, is centred in it
//   file name     the LabelHeight() pixels under the box, centred; a name too long for the
//                 width loses its beginning ("...d_name.png")
//   content       VertBorder + n * (CellHeight() + VertBorder) high
// The selection is a frame in SelectionColor drawn just outside the selected cell.
//
// Thumbnails are made once per file (in parallel when filling) and kept ready
// to copy, composed over a checkerboard where the picture is transparent.
// Only a bounded number are held: those on screen and the most recently
// used; the others are made again from their files when they come back into
// view, so a strip of thousands of files takes little memory.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "imaging/Image.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa::win {

enum class Visibility { None, Partly, Wholly };

struct StripLayout {
  int ThumbWidth = 150, ThumbHeight = 150;  // the framed box
  int HorizBorder = 8, VertBorder = 8;      // around and between cells
  int UpperGap = 2, BottomGap = 2;          // inside a cell, above the box and below the name
};

class ThumbStrip : public Window {
 public:
  ThumbStrip();
  ~ThumbStrip() override;

  // A child window with a vertical scroll bar (shown when the thumbnails do
  // not all fit).
  bool Create(HWND parent, int x, int y, int w, int h, int id);

  // ---- settings ----
  // Sizes are given in 96-DPI units and used scaled to the window's DPI;
  // Layout() answers them in pixels.
  const StripLayout& Layout() const { return layout_; }
  // A new thumbnail size makes every thumbnail again from its file as it
  // is shown.
  void SetLayout(const StripLayout& layout);
  void DpiChanged(int newDpi) override;
  // Font of the file names, in points at the window's DPI. A face the
  // system lacks gives way to a small sans-serif face.
  void SetLabelFont(const std::wstring& face, int points);
  std::wstring LabelFontFace() const;  // the face actually in use
  ColorRef Color() const { return color_; }
  void SetColor(ColorRef color);
  // A second background colour: the view then shades from Color() at its
  // top to this one at its bottom. nullopt gives a plain background.
  void SetGradientColor(std::optional<ColorRef> color);
  const std::optional<ColorRef>& GradientColor() const { return gradient_; }
  ColorRef SelectionColor = 213;             // RGB(213, 0, 0)
  int SelectionThickness = 2;
  ColorRef FrameColor = 0xA0A0A0;            // the box's one-pixel frame
  ColorRef TextColor = 0x000000;
  // Scrolls by itself while the mouse rests within AutoScrollMargin (96-DPI
  // units) of the top or bottom edge and more thumbnails lie beyond it.
  bool AutoScroll = true;
  int AutoScrollStep = 10;
  int AutoScrollMargin = 10;
  int AutoScrollIntervalMs = 40;
  // The width that shows the column with its borders and the scroll bar.
  int IdealWidth() const;

  // ---- contents ----
  // Replaces the contents with thumbnails of `files`, in order, made in
  // parallel; files that cannot be read are left out. Thumbnails of files
  // already shown and unchanged on disk (same time and size) are kept
  // rather than made again. Nothing is selected afterwards and the view is
  // at the top. Answers Count().
  int Fill(const std::vector<std::wstring>& files);
  // Adds a thumbnail of `path` at position `at` (0..Count()), the selection
  // moving with its thumbnail; false when the file cannot be read.
  bool Insert(int at, const std::wstring& path);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  const std::wstring& PathOf(int i) const;  // i must be within 0..Count()-1
  std::vector<std::wstring> Paths() const;
  // The fitted picture, alpha kept (not the checkerboard composition); an
  // empty one when the file could no longer be read.
  const img::Image& ThumbnailOf(int i) const;
  // How many thumbnails are in memory now, and whether i's is.
  int HeldThumbnails() const;
  bool ThumbnailHeld(int i) const { return items_.at(static_cast<std::size_t>(i)).made; }
  // The file name as written under thumbnail i, cut to the width.
  std::wstring LabelText(int i) const;
  // Removes thumbnail i; when it was the selected one nothing is selected.
  bool Remove(int i);
  // Makes thumbnail i again from its file; false (old thumbnail kept) when
  // the file cannot be read.
  bool RefreshThumbnail(int i);

  // ---- selection ----
  int Selected() const { return selected_; }  // -1 when none
  // Selects i (-1 for none) without raising OnImageSelect; other values are ignored.
  void SetSelected(int i);

  // ---- geometry and scrolling (client pixels) ----
  int GridWidth() const { return 1; }       // a fixed column count: scrolling is vertical
  int ViewSize() const;                     // client height
  int CellHeight() const;                   // a thumbnail's extent in the scrolling direction
  int LabelHeight() const { return labelHeight_; }
  int ContentHeight() const;
  int ScrollPos() const { return scrollPos_; }
  int MaxScrollPos() const;
  // Moves the view; positive shows later thumbnails. Answers the pixels
  // actually moved (0 at either end).
  int ScrollBy(int pixels);
  void ScrollTo(int pos);
  RECT ThumbRect(int i) const;  // the cell
  RECT BoxRect(int i) const;    // the framed box
  RECT LabelRect(int i) const;
  int IndexAt(int x, int y) const;  // the cell under a client point, or -1
  // Along the scrolling direction.
  Visibility VisibilityOf(int i) const;
  // Scrolls the least that shows cell i whole (with its border when there
  // is room); its top wins when the view is too short.
  void ScrollIntoView(int i);

  // ---- painting ----
  // Painting stays suspended while locked (nested); the last picture stays
  // on screen. The final unlock repaints. UpdateLock does both for one
  // scope: `auto lock = strip.SuspendUpdate();`.
  class UpdateLock {
   public:
    explicit UpdateLock(ThumbStrip& strip) : strip_(strip) { strip_.LockUpdate(); }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock() { strip_.UnlockUpdate(); }

   private:
    ThumbStrip& strip_;
  };
  [[nodiscard]] UpdateLock SuspendUpdate() { return UpdateLock(*this); }
  void LockUpdate();
  void UnlockUpdate();
  bool IsLocked() const { return locks_ > 0; }

  // ---- events ----
  std::function<void(int index)> OnImageSelect;  // the user clicked thumbnail `index`
  std::function<void()> OnMouseMove;
  std::function<void(int index)> OnDblClick;      // double click on thumbnail `index`

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct Item {
    std::wstring path;
    FILETIME written{};
    std::uint64_t size = 0;
    // The cache: made on demand, dropped when least recently used.
    mutable img::Image thumb;  // fitted, alpha kept
    mutable img::Image ready;  // opaque, over the checkerboard
    mutable bool made = false;
    mutable bool unreadable = false;  // its file failed when it was to be shown
    mutable std::uint64_t used = 0;
  };
  // Thumbnails held beyond those on screen.
  static constexpr std::size_t kThumbnailCache = 48;
  // Reads and makes one thumbnail; false when the file cannot be read.
  bool MakeItem(Item& item) const;
  void MakeItems(std::vector<Item*>& todo, std::vector<char>& ok) const;
  void EnsureThumbnails(int first, int last) const;
  void TrimThumbnails() const;
  void MakeFont();
  int CellLeft() const;
  int ClientWidth() const;
  void UpdateScrollBar();
  void ClampScroll();
  void Invalidate();
  void Paint(HDC dc);
  void PaintBackground();
  std::wstring FitLabel(HDC dc, const std::wstring& path) const;
  void OnVScroll(WORD code);
  void AutoScrollTick();
  int AutoScrollDirection(POINT p) const;

  int Px(int units) const { return ::MulDiv(units, dpi_, 96); }
  void ApplyLayout();

  StripLayout design_;  // as given, in 96-DPI units
  StripLayout layout_;  // in pixels
  int dpi_ = 96;
  std::vector<Item> items_;
  int selected_ = -1;
  int scrollPos_ = 0;
  int locks_ = 0;
  bool inScrollUpdate_ = false;
  int wheelRest_ = 0;
  bool mouseInside_ = false;

  ColorRef color_ = 0xFFFFFF;
  std::optional<ColorRef> gradient_;
  std::wstring fontFace_ = L"Small Fonts";
  int fontPoints_ = 7;
  UniqueFont font_;
  int labelHeight_ = 14;
  mutable std::atomic<std::uint64_t> useClock_{0};

  UniqueBitmap backBuffer_;
  std::uint32_t* backBits_ = nullptr;
  int backW_ = 0, backH_ = 0;
};

}  // namespace vexa::win
