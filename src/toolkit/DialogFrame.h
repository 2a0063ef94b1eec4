// The frame and placement the toolkit's fixed dialogs share: window styles,
// the client area from the design size, the usual body of such a dialog and
// where it opens.
#pragma once
#include <windows.h>

#include <span>

#include "win/Form.h"

namespace vexa {

constexpr DWORD kFixedDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The help button in the title bar: Windows shows it beside the close box
// of a window without minimise and maximise buttons.
constexpr DWORD kFixedDialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP;
// Gives the form a client area of the design size, whatever its frame.
void SizeClientArea(win::Form& form, int designWidth, int designHeight);
// The body of a fixed dialog: its client size, the dialogs' colour, the
// controls of `design`, keys seen before its controls, and "Stb_1" as its
// hint bar.
void BuildFixedDialog(win::Form& form, std::span<const win::ControlDesign> design, int designWidth,
                      int designHeight);
// Moves a window `offset` pixels right and down of its owner's top-left
// corner, when an offset is given and the owner stands clear of its monitor's
// top-left corner (more than 100 pixels), then onto its monitor.
void PlaceByOwner(HWND hwnd, HWND owner, int offset);
// Centres a window on another one (the main window, or the given fallback).
void CentreOnWindow(HWND hwnd, HWND on);
// Moves a window as little as needed to lie wholly on its monitor's work area.
void KeepOnMonitor(HWND hwnd);
// Lets pending messages run and brings the owner back to the front.
void ReturnToOwner(win::Form& owner);

}  // namespace vexa
