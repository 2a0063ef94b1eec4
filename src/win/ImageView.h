// The image view control: shows a picture with its alpha at any zoom from
// 0.01 % to 3000 %, scrolls, draws a pixel grid at high zoom, smooths the
// display with a filter once zooming has stopped, keeps an undo list and a
// selection in picture coordinates drawn by the mouse.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <vector>

#include "core/ColorTools.h"
#include "imaging/Image.h"
#include "imaging/PackedImage.h"
#include "imaging/Selection.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa::win {

enum class ZoomFilter { Nearest, Linear, Lanczos3 };
enum class BackgroundStyle { Solid, Chessboard, PhotoLike };
enum class ScrollBarSetting { None, Horizontal, Vertical, Both };
// What the left button does on the picture: draw a rectangle, a free-hand
// lasso, a polygon point by point (a double click finishes it), an ellipse,
// or pick the pixels of the clicked colour. Shift (MK_SHIFT) held when an area
// starts adds it to the selection instead of replacing it. Lasso and polygon
// points are the centres of the pixels under the mouse, at every zoom; they
// select the pixels whose centres lie inside or on the shape, and the pixels
// clicked or gone over.
enum class MouseInteraction { None, SelectRect, SelectLasso, SelectPolygon, SelectEllipse, SelectMagicWand };

// The selection's outline, the runs img::Selection::Outline gives (in another
// order), read from the mask a machine word at a time: a 4K mask after a magic
// wand is outlined in milliseconds instead of a tenth of a second.
std::vector<img::OutlineRun> SelectionOutline(const img::Selection& selection);

class ImageView : public Window {
 public:
  ImageView();
  ~ImageView() override;

  bool Create(HWND parent, int x, int y, int w, int h, int id);
  void DpiChanged(int newDpi) override;

  // The picture and its file parameters. After changing the picture itself
  // call Update(), which also fits the selection to the new size.
  img::ImageHolder& Holder() { return holder_; }
  img::Image& Bitmap() { return holder_.Image; }
  const img::Image& Bitmap() const { return holder_.Image; }
  img::FileParams& Params() { return holder_.Params; }
  void Update();

  // Zoom in percent, kept within the limits; the point of the view under
  // (anchorX, anchorY), in client pixels, stays in place (centre by default).
  double Zoom() const { return zoom_; }
  void SetZoom(double percent);
  void SetZoomAt(double percent, int anchorX, int anchorY);
  double ZoomMin() const { return zoomMin_; }
  double ZoomMax() const { return zoomMax_; }
  void SetZoomLimits(double minPercent, double maxPercent);
  // The zoom that shows the whole picture in the client area without scroll bars.
  double FitZoom() const;
  void Fit();
  // Wheel zoom on or off (DisableNewZoom in the selection screen).
  bool WheelZoom = true;
  // Wheel zoom factor per notch.
  double WheelZoomStep = 1.25;

  // Scroll position: display pixels from the picture's left/top edge.
  POINT ViewOrigin() const { return {originX_, originY_}; }
  void SetViewOrigin(int x, int y);
  void ScrollBy(int dx, int dy);
  ScrollBarSetting ScrollBars() const { return scrollBars_; }
  void SetScrollBars(ScrollBarSetting setting);
  // Shows the scroll bars allowed by ScrollBars even when nothing scrolls.
  bool KeepScrollBarsVisible() const { return keepScrollBars_; }
  void SetKeepScrollBarsVisible(bool on);
  // Scrolls by itself while the mouse rests near an edge the picture goes beyond.
  bool AutoScroll = true;
  // In 96-DPI units, as the grips' size: scaled to the window's DPI.
  int AutoScrollStep = 3;
  int AutoScrollMargin = 10;

  // Picture pixel of a client point (may lie outside the picture) and back.
  POINT ViewToPicture(int x, int y) const;
  POINT PictureToView(int x, int y) const;
  // Where the picture is drawn in client coordinates.
  RECT PictureRect() const;

  // Display filter, applied DelayZoomFilterMs after the last zoom or scroll;
  // until then the nearest pixel is shown so zooming stays fluid.
  ZoomFilter Filter() const { return filter_; }
  void SetFilter(ZoomFilter filter);
  bool DelayZoomFilter = true;
  int DelayZoomFilterMs = 200;
  // Pixel grid from this many display pixels per picture pixel on; the
  // filter is off while it shows.
  bool ShowGridPixel = true;
  int GridPixelZoom = 13;
  bool GridDisablesFilter = true;
  bool GridShowing() const;
  // The filter brought back when the grid goes away, if one is pending.
  bool FilterPending() const { return GridShowing() && GridDisablesFilter && filter_ != ZoomFilter::Nearest; }

  ColorRef BackgroundColor() const { return background_; }
  void SetBackgroundColor(ColorRef color);
  BackgroundStyle Background() const { return backgroundStyle_; }
  void SetBackgroundStyle(BackgroundStyle style);

  // Painting stays suspended while locked (nested); unlocking repaints.
  // PaintLock does both for one scope: `auto lock = view.SuspendPaint();`.
  class PaintLock {
   public:
    explicit PaintLock(ImageView& view) : view_(view) { view_.LockPaint(); }
    PaintLock(const PaintLock&) = delete;
    PaintLock& operator=(const PaintLock&) = delete;
    ~PaintLock() { view_.UnlockPaint(); }

   private:
    ImageView& view_;
  };
  [[nodiscard]] PaintLock SuspendPaint() { return PaintLock(*this); }
  void LockPaint();
  void UnlockPaint();
  bool PaintLocked() const { return paintLocks_ > 0; }
  void Refresh();

  // Undo list of whole pictures, newest last, at most UndoLimit kept. The
  // pictures are kept compressed: ten levels of a 4K capture would otherwise
  // hold over 300 MiB of a 32-bit address space. When memory runs out,
  // SaveUndo and Undo throw and leave the list and the picture as they were.
  // Each step may carry a record of the caller's (the file bytes the step
  // replaced), handed back by the Undo that takes the step back.
  int UndoLimit = 10;
  void SaveUndo(img::Bytes record = {});
  bool CanUndo() const { return !undo_.empty(); }
  int UndoCount() const { return static_cast<int>(undo_.size()); }
  // Restores the newest picture and drops it from the list.
  bool Undo(img::Bytes* record = nullptr);
  void ClearUndo();

  // Selection in picture coordinates.
  MouseInteraction Interaction = MouseInteraction::None;
  const img::Selection& Selection() const { return selection_; }
  img::Selection& MutableSelection() { return selection_; }
  bool HasSelection() const { return !selection_.Empty(); }
  void Select(const img::PixRect& r, img::SelectOp op = img::SelectOp::Replace);
  void Deselect();
  // Call after changing MutableSelection().
  void SelectionChanged();
  // Selects what was not selected, within the picture; when nothing remains
  // there is no selection.
  void InvertSelection();

  // Dragging inside the selection (Shift not held) moves it; it stops at the
  // picture's edges, so nothing is lost.
  bool SelectionMovable = false;
  // Dragging a corner grip (or a mid-edge one, with SelectionGrips.MidEdges)
  // resizes the last rectangle, ellipse, polygon or lasso when the selection
  // is that one shape; the others (magic wand, inverted, several areas) only
  // move. The grips are caught within SelectionGrips.Size + GripCatchMargin
  // display pixels, so that invisible grips (size 0) still work.
  bool SelectionSizeable = false;
  static constexpr int GripCatchMargin = 4;

  // A polygon has points and waits for more (the polygon tool).
  bool PolygonInProgress() const;
  // Closes the polygon in progress into the selection (fewer than 3 points
  // select nothing: a replacing polygon then leaves no selection).
  void FinishPolygon();

  // Magic wand of the mouse: tolerance 0..255 per channel, connected area or
  // every pixel of the colour.
  int MagicWandTolerance = 15;
  bool MagicWandConnected = true;
  // The magic wand at picture pixel (x, y), with MagicWandConnected.
  void MagicWandAt(int x, int y, int tolerance, img::SelectOp op);

  // Covers what is outside the selection with a tint (colour, opacity 0..255).
  bool MarkOuter = false;
  ColorRef OuterColor = 0xFFE0C1;
  int OuterOpacity = 80;
  // Grips at the selection's corners: half-width in pixels, colours.
  struct Grips {
    int Size = 3;
    ColorRef Outline = 0x808080;
    ColorRef Fill = 0xFFFF00;
    bool MidEdges = true;
    bool Hollow = false;
  } SelectionGrips;
  // Crops the picture to the selection's bounding box; outside a
  // non-rectangular selection the background colour fills in.
  bool CropToSelection();

  void SetCursor(HCURSOR cursor);

  // Events.
  std::function<void()> OnSelectionChange;    // a drag ended or code changed it
  std::function<void()> OnSelectionChanging;  // during a drag
  std::function<void()> OnZoomWheel;          // after a wheel zoom
  std::function<void()> OnPainted;
  std::function<void()> OnDblClick;
  std::function<void()> OnMouseLeave;
  std::function<void(int x, int y, WPARAM keys)> OnMouseMove;
  std::function<void(int button, int x, int y, WPARAM keys)> OnMouseDown, OnMouseUp;

  // Timing of the last paint, for benchmarks.
  double LastPaintMs() const { return lastPaintMs_; }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  struct Layout {
    int clientW = 0, clientH = 0;
    int dispW = 0, dispH = 0;  // picture size on screen
    int offX = 0, offY = 0;    // client position of the picture's corner
  };
  Layout ComputeLayout() const;
  void ClampOrigin();
  void UpdateScrollBars();
  void OnScroll(int bar, WORD code);
  void Paint(HDC dc);
  void RenderPicture(const Layout& l, std::uint32_t* dst, int dstStride);
  void PrepareFiltered();
  void InvalidateFiltered();
  void MotionStarted();
  void DrawOutline(const Layout& l);
  void DrawPath(HDC dc, const Layout& l);
  void RebuildOutline();
  void StartAutoScrollTimer();
  void AutoScrollTick();

  // A shape drawn by one gesture, kept while it is the whole selection so
  // that its grips can resize it (Tool None: not resizable).
  struct Shape {
    MouseInteraction Tool = MouseInteraction::None;
    img::PixRect Box;                   // the rectangle, the ellipse's box, the frame of the points
    std::vector<img::PixPoint> Points;  // polygon and lasso
  };
  enum class Gesture { None, Pending, Area, Lasso, Move, Resize };
  void ApplyShape(const Shape& shape, img::SelectOp op);
  void FillPolygon(const std::vector<img::PixPoint>& points, img::SelectOp op);
  Shape ResizedShape(int x, int y) const;
  int GripAt(int x, int y) const;
  HCURSOR HintCursor() const;
  img::PixPoint PathPoint(int x, int y) const;
  bool OnPicture(POINT p) const;
  void BeginGesture(int x, int y, WPARAM keys);
  void StartTool(int x, int y);
  void ContinueGesture(int x, int y);
  void EndGesture(int x, int y, bool captureLost);
  bool Captured() const { return gesture_ != Gesture::None; }
  void PreviewSelection();
  void CommitSelection();

  img::ImageHolder holder_;
  img::Selection selection_;
  std::vector<img::OutlineRun> outline_;
  bool outlineDirty_ = false;  // rebuilt at the next paint, not at every change
  struct UndoStep {
    img::PackedImage picture;
    img::Bytes record;
  };
  std::deque<UndoStep> undo_;

  double zoom_ = 100.0, zoomMin_ = 0.01, zoomMax_ = 3000.0;
  int originX_ = 0, originY_ = 0;
  ScrollBarSetting scrollBars_ = ScrollBarSetting::Both;
  bool keepScrollBars_ = false;
  bool inScrollUpdate_ = false;

  ZoomFilter filter_ = ZoomFilter::Nearest;
  bool filterArmed_ = true;  // false while zooming or scrolling
  // The whole picture resampled at the current zoom (reductions only).
  img::Image filtered_;
  double filteredZoom_ = 0;
  ZoomFilter filteredWith_ = ZoomFilter::Nearest;

  ColorRef background_ = 0xF0F0F0;
  BackgroundStyle backgroundStyle_ = BackgroundStyle::Solid;
  int paintLocks_ = 0;

  UniqueBitmap backBuffer_;
  std::uint32_t* backBits_ = nullptr;
  int backW_ = 0, backH_ = 0;

  HCURSOR cursor_ = nullptr;
  Gesture gesture_ = Gesture::None;
  img::SelectOp gestureOp_ = img::SelectOp::Replace;
  POINT dragStart_{};  // picture coordinates
  POINT pressAt_{};    // client coordinates
  POINT lastMouse_{-1, -1};
  bool dragged_ = false;
  int grip_ = 0;
  int dpi_ = 96;
  int Px(int units) const { return ScaleToDpi(units, dpi_); }
  img::Selection base_;  // the selection before the gesture
  Shape shape_, baseShape_;
  std::vector<img::PixPoint> path_;  // lasso or polygon being drawn
  bool polygonActive_ = false;
  img::SelectOp polygonOp_ = img::SelectOp::Replace;
  img::PixPoint rubber_{};
  bool rubberShown_ = false;
  bool mouseInside_ = false;
  bool antsPhase_ = false;
  double lastPaintMs_ = 0;
};

}  // namespace vexa::win
