// The strip of small flat buttons above a list grid: layout, tree
// navigation, filter, selection, display toggles, column widths and saved
// layouts. Connected to a grid, every button runs the grid's action
// dispatcher, takes its hint from the grid's texts, and is enabled or
// disabled after each paint of the grid to match its state.
#pragma once
#include <windows.h>

#include <array>
#include <string>

#include "core/grid/GridModel.h"
#include "core/grid/PanelRules.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa {

class TdxDBGridQV;

class TPanelDbg : public win::Window {
 public:
  TPanelDbg();
  ~TPanelDbg() override;

  bool Create(HWND parent, int x, int y, int w, int h, int id);
  void DpiChanged(int newDpi) override;

  // The Btn...Show properties. The configuration expert, the export, the
  // printing and the group synthesis have no window yet: their buttons start hidden.
  bool ButtonVisible(grid::PanelButton b) const { return visible_[Index(b)]; }
  void SetButtonVisible(grid::PanelButton b, bool on);
  // The Btn...Hint properties; a connected grid fills the blank ones.
  const std::wstring& ButtonHint(grid::PanelButton b) const { return hints_[Index(b)]; }
  void SetButtonHint(grid::PanelButton b, const std::wstring& hint);
  bool ButtonEnabled(grid::PanelButton b) const { return enabled_[Index(b)]; }
  // Design pixels from the panel's left; kPanelHiddenX when hidden.
  int ButtonX(grid::PanelButton b) const { return placement_.x[Index(b)]; }
  // Client pixels; empty when hidden.
  RECT ButtonRect(grid::PanelButton b) const;

  // Hints in the program's hint window unless this is set (the grid's
  // ButtonsShowHint switches them on again); the form's status line always has them.
  bool ActiveShowHint = false;
  // The width follows the visible buttons.
  void SetAutosizePanel(bool on);
  bool AutosizePanel() const { return autosize_; }
  // Copies the master's hints now; cleared when the master goes.
  void SetMasterHintPanel(TPanelDbg* master);
  TPanelDbg* MasterHintPanel() const { return master_; }

  // Binds the panel to `grid` (nullptr unbinds): every button disabled until
  // the grid draws its rows, hints from its texts.
  void Connect(TdxDBGridQV* grid);
  TdxDBGridQV* Grid() const { return grid_; }

  // The dispatcher, as a click on the button named `buttonName`: the
  // before-action event may stop it; false when it was stopped or the
  // action did nothing (a layout not saved or not loaded).
  bool Dispatch(const std::wstring& buttonName);
  bool Click(grid::PanelButton b) { return Dispatch(std::wstring(grid::InfoOf(b).name)); }
  // Enables the buttons as the grid's state says; only changed ones are drawn again.
  void RefreshStates();
  grid::PanelFacts Facts() const;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  static std::size_t Index(grid::PanelButton b) { return static_cast<std::size_t>(b); }
  void Place();
  void Paint(HDC dc);
  void PaintButton(HDC dc, std::size_t i);
  int HitButton(int x, int y) const;
  void SetHot(int index);
  bool Perform(std::wstring_view action);

  TdxDBGridQV* grid_ = nullptr;
  TPanelDbg* master_ = nullptr;
  std::array<bool, grid::kPanelButtonCount> visible_{}, enabled_{};
  std::array<std::wstring, grid::kPanelButtonCount> hints_;
  grid::PanelPlacement placement_;
  bool autosize_ = false;
  int dpi_ = 96;
  int hot_ = -1, pressed_ = -1;
  bool tracking_ = false;
};

// Draws the glyph of `b`, `size` device pixels square, at (x, y); greyed
// when disabled.
void DrawPanelGlyph(HDC dc, grid::PanelButton b, int x, int y, int size, bool enabled);

// Makes the panel a kind forms can ask for (win::Kind::ButtonPanel).
void RegisterButtonPanelKind();

}  // namespace vexa
