/*
 * A single message dialog serves several kinds of prompt (yes/no, notice, wait, progress,
 * copy-or-move, choice, acknowledge) from one design made of a row of four buttons, a read-only
 * message memo and optional strips along its foot. For each kind, Prepare sets the buttons, their
 * answers, the size, caption, focus target and position; AlignPanels then lays out the strips from
 * the bottom up, and subclass hooks together with owner-drawn buttons handle the painting and the
 * clicks. Modal routines go through DlgRoutines::RunModal, which creates, prepares, runs and frees
 * a dialog. A wait message instead lives in the static WaitDlg from ShowWaitMessage to
 * CloseWaitMessage, and it keeps its owner disabled the whole time. The globals ActiveDlg and
 * DlgOwner name the dialog that is up and the owner of the latest routine, and every routine first
 * discards any dialog that is still open.
 */
#include "toolkit/Dlg_Frm.h"

#include "toolkit/HelpRouter.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ColorTools.h"
#include "core/TextTools.h"
#include "toolkit/DialogFrame.h"
#include "toolkit/ResStrings.h"
#include "toolkit/WinTools.h"

namespace vexa {

// Names the dialog that is up, whether modal or a wait message; it is cleared by the destructor,
// DiscardSelf, FreeWait, RunModal and DiscardDialog whenever the dialog it names goes.
TFrm_Dlg* ActiveDlg = nullptr;
// Set by Open to the owner of the most recent routine.
win::Form* DlgOwner = nullptr;

using namespace win::design;

namespace {

// Drawn for the smallest dialog: one line of a Oui/Non question.
constexpr int kDesignW = 390, kDesignH = 80;
// Bounds on the client size, in design pixels; kMaxW also caps the outer width in SetClientSize.
constexpr int kMinW = 390, kMinH = 70, kMaxW = 650;
constexpr int kLineH = 15;         // one message line
// Also the height kept clear for the button row when AlignPanels sizes the message panel.
constexpr int kStripH = 32;        // the continue strip and the button row
constexpr int kProgressPanH = 30;  // Pan_GGE
constexpr int kMargin = 4;

constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kMessageColor = 0x6F0000;  // dark blue
constexpr ColorRef kButtonTextColor = 0x400040;
constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kContinueColor = 0x0000D5;

// Posted from WM_SHOWWINDOW, so OnShown runs from the message queue after the show itself has been
// handled.
constexpr UINT kMsgShown = WM_APP + 0x51;

// Design pixels. The buttons sit right to left by index: Nbt_0 at 271 is the rightmost, and Nbt_3
// starts at -86.
const win::ControlDesign kDesign[] = {
    {Kind::Panel, L"Pan_Fd", nullptr, 0, 0, 390, 80, L"", L"", win::akAll},
    // Out of sight: it holds the focus when no button of the row shows.
    {Kind::Button, L"Nbt_Bidon", L"Pan_Fd", 0, -500, 115, 24, L"", L"", akTopLeft, win::kfNoTab},
    {Kind::Button, L"Nbt_3", L"Pan_Fd", -86, 52, 115, 24, L"", L"", akRight | akBottom},
    {Kind::Button, L"Nbt_2", L"Pan_Fd", 33, 52, 115, 24, L"", L"", akRight | akBottom},
    {Kind::Button, L"Nbt_1", L"Pan_Fd", 152, 52, 115, 24, L"", L"", akRight | akBottom},
    {Kind::Button, L"Nbt_0", L"Pan_Fd", 271, 52, 115, 24, L"", L"", akRight | akBottom},
    {Kind::Panel, L"Pan_Text", L"Pan_Fd", 0, 0, 390, 48},
    {Kind::Memo, L"Chp_Text", L"Pan_Text", 8, 16, 374, 30, L"", L"", akTopLeft,
     win::kfReadOnly | win::kfNoBorder | win::kfCentre | win::kfNoTab},
    {Kind::Label, L"Lab_Mess", L"Pan_Fd", 0, 0, 10, 15, L"", L"", akTopLeft, win::kfHidden},
    {Kind::Panel, L"Pan_NePlus", L"Pan_Fd", 0, 24, 390, 24, L"", L"", akTopLeft, win::kfHidden},
    {Kind::CheckBox, L"Chp_NePlus", L"Pan_NePlus", 8, 2, 300, 20, L"  Ne plus poser cette question"},
    {Kind::Panel, L"Pan_GGE", L"Pan_Fd", 0, 50, 390, kProgressPanH, L"", L"", akTopLeft, win::kfHidden},
    {Kind::ProgressBar, L"gge_1", L"Pan_GGE", 8, 7, 374, 16, L"", L"", akLeft | akTop | akRight},
    {Kind::Label, L"Lab_Continue", L"Pan_Fd", 0, 48, 390, kStripH, L"Clic ou pressez une touche pour continuer...",
     L"", akLeft | akRight | akBottom, win::kfHidden | win::kfCentre},
};

// The dialog a wait message leaves up between its two routines.
std::unique_ptr<TFrm_Dlg>& WaitDlg() {
  // This is a function-local static, so the wait dialog outlives ShowWaitMessage and any modal
  // dialog that opens while it is up.
  static std::unique_ptr<TFrm_Dlg> dlg;
  return dlg;
}

// A form without a window handle has the application's main window as the dialog's owner.
HWND OwnerWindowFor(win::Form& owner) { return owner.Hwnd() ? owner.Hwnd() : AppMainWindow(); }

// Where a window is, or where it comes back to when minimised.
bool WindowPlace(HWND hwnd, RECT& r) {
  if (!hwnd || !::IsWindow(hwnd)) return false;
  // For a minimised window GetWindowRect gives its parked minimised position, so the restored
  // rectangle is used instead.
  if (::IsIconic(hwnd)) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!::GetWindowPlacement(hwnd, &wp)) return false;
    r = wp.rcNormalPosition;
    return true;
  }
  return ::GetWindowRect(hwnd, &r) != 0;
}

RECT DesktopRect() {
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcMonitor;
}

POINT CentredOn(const RECT& area, int w, int h) {
  // For an area from 0 to 1920 and w = 400, left = (1920 - 400) / 2 = 760; a window wider than the
  // area gets a left edge before the area's own.
  return {area.left + ((area.right - area.left) - w) / 2, area.top + ((area.bottom - area.top) - h) / 2};
}

POINT CentredOnMainWindow(int w, int h) {
  RECT r;
  if (!WindowPlace(AppMainWindow(), r)) r = DesktopRect();
  return CentredOn(r, w, h);
}

// Brings a window forward without showing a hidden one; failures do not matter.
void BringForward(HWND hwnd) {
  // Only a visible, restored and enabled window is raised. Without SWP_SHOWWINDOW, SetWindowPos
  // does not show a hidden window, and its failure is ignored.
  if (!hwnd || !::IsWindow(hwnd) || !::IsWindowVisible(hwnd) || ::IsIconic(hwnd) || !::IsWindowEnabled(hwnd))
    return;
  ::SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HCURSOR WaitCursor() { return ::LoadCursorW(nullptr, IDC_WAIT); }

}  // namespace

// The routines' access to the dialog's inner state.
struct DlgRoutines {
  // Frees the wait message, its owner enabled first so that it takes the activation back.
  static void FreeWait() {
    std::unique_ptr<TFrm_Dlg>& wait = WaitDlg();
    if (!wait) return;
    wait->RestoreOwner();
    if (ActiveDlg == wait.get()) ActiveDlg = nullptr;
    wait.reset();
  }

  // Ends a dialog that its own routine frees: the loop of a modal one stops.
  static void EndModal(TFrm_Dlg& dlg) {
    // Only a dialog still inside its modal loop and without a result gets Cancel, so that its
    // ShowModal returns and its own routine frees it; the hide covers a dialog outside any loop.
    if (dlg.InModalLoop() && dlg.ModalResultValue() == win::mrNone) dlg.SetModalResult(win::mrCancel);
    if (dlg.Hwnd()) dlg.Hide();
  }

  static void Align(TFrm_Dlg& dlg) { dlg.AlignPanels(); }
  static void DisableOwner(TFrm_Dlg& dlg) { dlg.DisableOwner(); }
  static void RestoreOwner(TFrm_Dlg& dlg) { dlg.RestoreOwner(); }

  static void Open(win::Form& owner) {
    // Any dialog or wait message still up is ended before the new owner is recorded.
    DiscardDialog(owner);
    DlgOwner = &owner;
  }

  template <typename Setup>
  static int RunModal(win::Form& owner, TDlgKind kind, const std::wstring& text, const DlgOptions& options, int focus,
                      int delay, Setup&& setup) {
    Open(owner);
    std::unique_ptr<TFrm_Dlg> dlg;
    // Cancel is the answer whenever creating, preparing or running the dialog throws.
    int result = win::mrCancel;
    try {
      dlg = std::make_unique<TFrm_Dlg>(owner);
      ActiveDlg = dlg.get();
      // The never-ask-again strip is hidden before Prepare, so that AlignPanels and
      // ShowContinueStrip treat it as absent.
      dlg->Pan_NePlus->SetVisible(false);
      if (options.noBorderIcons) dlg->RemoveBorderIcons();
      dlg->Prepare(kind, text, options.title, focus, delay, options.place, false);
      // The routine's own adjustments come after Prepare's layout and before the dialog shows.
      setup(*dlg);
      result = win::ShowModal(*dlg);
    } catch (...) {
      win::TraceDroppedError(__func__);
      result = win::mrCancel;
    }
    // Once the loop has ended, the form is hidden and forgotten here; the unique_ptr frees it when
    // the function returns, after the owner has been raised.
    if (dlg && dlg->Hwnd()) dlg->Hide();
    if (ActiveDlg == dlg.get()) ActiveDlg = nullptr;
    win::ProcessPendingMessages();
    BringForward(owner.Hwnd());
    // A wait message opened meanwhile keeps its owner disabled.
    if (const auto& wait = WaitDlg(); wait && wait->ownerDisabled_) ::EnableWindow(wait->ownerHwnd_, FALSE);
    return result;
  }
};

// ---------------------------------------------------------------- TFrm_Dlg

const win::FormTexts& TFrm_Dlg::Texts() {
  // The texts of the design, under the form name Frm_Dlg, for the language files.
  static const win::FormTexts texts{L"Frm_Dlg", nullptr, {kDesign}};
  return texts;
}

// Tmr_Delai starts with interval 0 and only runs once Prepare gives a notice a positive delay.
// Timer1 calls DiscardSelf 200 ms after it is enabled, so an acknowledge dialog is discarded
// outside the handler that asked for it.
TFrm_Dlg::TFrm_Dlg(win::Form& owner) : Tmr_Delai(*this, 0), Timer1(*this, 200) {
  Tmr_Delai.OnTimer = [this] {
    Tmr_Delai.SetEnabled(false);
    // The notice's delay has run out, and it closes as if it had been dismissed.
    RequestClose(win::mrCancel);
  };
  Timer1.OnTimer = [this] { DiscardSelf(); };

  // The owner is resolved before the window is created, so the dialog is created as an owned
  // popup.
  ownerHwnd_ = OwnerWindowFor(owner);
  SetDesignClientSize(kDesignW, kDesignH);
  SetFormName(Texts().name);
  // A failed creation throws; RunModal and ShowWaitMessage catch it.
  if (!CreateForm(L"", kDesignW, kDesignH, ownerHwnd_, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                  WS_EX_DLGMODALFRAME | WS_EX_CONTEXTHELP))
    throw std::runtime_error("message dialog could not be created");
  ::SetWindowContextHelpId(Hwnd(), help::MessageDialog);
  SetFormFont(L"Arial", 12);
  KeyPreview = true;
  Build(kDesign);
  Bind({{Pan_Fd, L"Pan_Fd"},
        {Nbt_Bidon, L"Nbt_Bidon"},
        {Nbt_3, L"Nbt_3"},
        {Nbt_2, L"Nbt_2"},
        {Nbt_1, L"Nbt_1"},
        {Nbt_0, L"Nbt_0"},
        {Pan_Text, L"Pan_Text"},
        {Chp_Text, L"Chp_Text"},
        {Lab_Mess, L"Lab_Mess"},
        {Pan_NePlus, L"Pan_NePlus"},
        {Chp_NePlus, L"Chp_NePlus"},
        {Pan_GGE, L"Pan_GGE"},
        {gge_1, L"gge_1"},
        {Lab_Continue, L"Lab_Continue"}});
  // The class's own SetClientSize, which also caps the width at kMaxW.
  SetClientSize(kDesignW, kDesignH);

  // The background and the strips use two different blends of white with the theme colour; the top
  // line of the strip uses the theme colour itself.
  const ColorRef back = BlendColor(kWhite, ThemeColor, 4, 8);
  const ColorRef strip = BlendColor(kWhite, ThemeColor, 6, 8);
  stripLineColor_ = ThemeColor;
  SetColor(back);
  Pan_Fd->SetColor(back);
  Pan_Text->SetColor(back);
  Pan_NePlus->SetColor(strip);
  Pan_GGE->SetColor(strip);

  Chp_Text->SetColor(back);
  Chp_Text->SetFontColor(kMessageColor);
  Chp_Text->SetFont(L"Arial", 13, true);
  Lab_Mess->SetFont(L"Arial", 13, true);

  Lab_Continue->SetColor(strip);
  Lab_Continue->SetFontColor(kContinueColor);
  Lab_Continue->SetFont(L"Arial", 12, true);
  // SS_CENTERIMAGE centres the single line vertically in the strip, and SS_NOPREFIX shows '&' as
  // it is.
  const LONG contStyle = ::GetWindowLongW(Lab_Continue->Hwnd(), GWL_STYLE);
  ::SetWindowLongW(Lab_Continue->Hwnd(), GWL_STYLE, contStyle | SS_CENTERIMAGE | SS_NOPREFIX);
  // The strip draws its top border line over the static's own painting.
  stripHook_.Attach(Lab_Continue->Hwnd(), [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The static paints first and its top pixel row is painted over afterwards, so the line is
    // redrawn on every repaint.
    const LRESULT r = win::Subclass::Next(hwnd, msg, wp, lp);
    if (msg == WM_PAINT) {
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      if (win::WindowDC dc(hwnd); dc) {
        rc.bottom = rc.top + 1;
        win::UniqueBrush line(::CreateSolidBrush(stripLineColor_));
        ::FillRect(dc.get(), &rc, line.get());
      }
    }
    return r;
  });
  memoHook_.Attach(Chp_Text->Hwnd(), [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    // In a notice, a click in the read-only memo closes the dialog instead of placing the caret;
    // the memo of every other kind keeps its usual behaviour.
    if (msg == WM_LBUTTONDOWN && Kind == dkNotice) {
      NoticeClick();
      return 0;
    }
    return win::Subclass::Next(hwnd, msg, wp, lp);
  });

  for (int i = 0; i < 4; ++i) {
    win::Control& b = *Button(i);
    b.SetFont(L"Arial", 12, true);
    ::SendMessageW(b.Hwnd(), BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    // The lambda captures the index, so ButtonClick looks the press up in results_.
    b.OnClick = [this, i] { ButtonClick(i); };
    buttonTextColor_[static_cast<size_t>(i)] = kButtonTextColor;
  }
  // Nbt_Bidon sits out of sight; a click on it, for instance Space while it has the focus,
  // cancels.
  Nbt_Bidon->OnClick = [this] { RequestClose(win::mrCancel); };
  Pan_Text->OnClick = [this] { NoticeClick(); };
  Lab_Continue->OnClick = [this] { NoticeClick(); };
  // Ticking the box moves the focus from the checkbox to the form and lets the resulting messages
  // run.
  Chp_NePlus->OnClick = [this] {
    ::SetFocus(Hwnd());
    win::ProcessPendingMessages();
  };
  gge_1->SetRange(0, 100);
  gge_1->SetValue(0);
}

TFrm_Dlg::~TFrm_Dlg() {
  // Whatever way the dialog goes, its owner is never left disabled.
  RestoreOwner();
  if (ActiveDlg == this) ActiveDlg = nullptr;
  Tmr_Delai.SetEnabled(false);
  Timer1.SetEnabled(false);
}

win::Control* TFrm_Dlg::Button(int index) const {
  const std::array<win::Control*, 4> buttons{Nbt_0, Nbt_1, Nbt_2, Nbt_3};
  // index must be from 0 to 3, where 0 is Nbt_0, the rightmost button.
  return buttons[static_cast<size_t>(index)];
}

int TFrm_Dlg::ButtonIndexOf(HWND hwnd) const {
  for (int i = 0; i < 4; ++i)
    if (Button(i)->Hwnd() == hwnd) return i;
  // -1 for any other window, Nbt_Bidon included.
  return -1;
}

void TFrm_Dlg::RemoveBorderIcons() {
  const LONG style = ::GetWindowLongW(Hwnd(), GWL_STYLE);
  // Without WS_SYSMENU the caption loses its close and help buttons; the SWP_FRAMECHANGED call
  // then has Windows recompute and redraw the frame with the new style.
  if (!(style & WS_SYSMENU)) return;
  ::SetWindowLongW(Hwnd(), GWL_STYLE, style & ~WS_SYSMENU);
  ::SetWindowPos(Hwnd(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFrm_Dlg::SetClientSize(int designWidth, int designHeight) {
  RECT r{0, 0, Scale(designWidth), Scale(designHeight)};
  ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongW(Hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(Hwnd(), GWL_EXSTYLE)));
  // Only the width is capped: at 100 % scale the outer width, frame included, goes no higher than
  // 650 pixels, while the height is never capped.
  const int w = std::min<int>(r.right - r.left, Scale(kMaxW));
  ::SetWindowPos(Hwnd(), nullptr, 0, 0, w, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Places the panels the way aligned panels sit: the background fills the
// dialog, the strips lie at its foot and the message panel takes the rest.
void TFrm_Dlg::AlignPanels() {
  RECT client;
  ::GetClientRect(Hwnd(), &client);
  // The client rectangle starts at 0,0, so its right and bottom edges are its width and height.
  const int cw = client.right, ch = client.bottom;
  Pan_Fd->SetBounds(0, 0, cw, ch);
  // border_ is 5 for wait and progress dialogs and 0 for all others.
  const int b = Scale(border_);
  const int left = b, width = std::max(0, cw - 2 * b);
  int bottom = ch - b;
  const int buttonsTop = ch - Scale(kStripH);
  struct Strip {
    win::Control* control;
    int height;
  };
  // The strips stack upward from the foot in this order: the continue strip lowest, then the
  // progress panel, then the never-ask-again strip. Hidden strips take no room.
  for (const Strip& s : {Strip{Lab_Continue, kStripH}, Strip{Pan_GGE, kProgressPanH}, Strip{Pan_NePlus, 24}}) {
    if (!s.control->Visible()) continue;
    bottom -= Scale(s.height);
    s.control->SetBounds(left, bottom, width, Scale(s.height));
  }
  // The button row overlaps the strips, so the message panel stops at the higher of the two tops;
  // at scale 1 with a height of 80, buttonsTop is 48, the same top a visible continue strip gives.
  if (buttonRow_) bottom = std::min(bottom, buttonsTop);
  const int top = b;
  const int ph = std::max(0, bottom - top);
  Pan_Text->SetBounds(left, top, width, ph);
  // The message block sits in the middle of its panel; wrapped lines have the room below.
  const int block = Scale(kLineH) * std::max(textLines_, 1);
  // For example, with ph = 48 and one line, block = 15 and memoTop = (48 - 15) / 2 = 16, the
  // design's own top for Chp_Text.
  const int memoTop = std::max(Scale(2), (ph - block) / 2);
  Chp_Text->SetBounds(Scale(8), memoTop, std::max(0, width - Scale(16)), std::max(0, ph - memoTop - Scale(2)));
}

int TFrm_Dlg::MeasureWidest(const std::wstring& text) const {
  HWND label = Lab_Mess->Hwnd();
  win::WindowDC dc(label);
  if (!dc) return 0;
  // The width is measured with the font of the hidden label, which is set to the same bold Arial
  // 13 as the memo.
  HGDIOBJ old = ::SelectObject(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  std::vector<std::wstring> lines;
  SplitToList(text, L'\n', lines, false);
  int widest = 0;
  for (std::wstring& line : lines) {
    // Line ends of "\r\n" leave a '\r' on each piece once the text is split on '\n'.
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    SIZE sz{};
    if (!line.empty() && ::GetTextExtentPoint32W(dc.get(), line.c_str(), static_cast<int>(line.size()), &sz))
      widest = std::max<int>(widest, sz.cx);
  }
  ::SelectObject(dc.get(), old);
  // The measured device pixels go back to design pixels at 96 DPI; for example, 300 pixels at 144
  // DPI give 200.
  return ::MulDiv(widest, 96, Dpi());
}

void TFrm_Dlg::Prepare(TDlgKind kind, const std::wstring& text, const std::wstring& title, int focus, int delay,
                       const DlgPlace& place, bool wide) {
  // 1. Buttons and answers of the kind.
  Kind = kind;
  // The caption used unless the kind picks another one or a title is given.
  int captionId = IDS_DLG_CONFIRM;
  std::array<int, 4> captions{};
  std::array<bool, 4> shown{};
  results_ = {};
  buttonTextColor_.fill(kButtonTextColor);
  auto set = [&](int i, int textId, int result) {
    shown[static_cast<size_t>(i)] = true;
    captions[static_cast<size_t>(i)] = textId;
    results_[static_cast<size_t>(i)] = result;
  };
  switch (kind) {
    // Yes is button 1 on the left and No is button 0 on the right, drawn in red.
    case dkYesNo:
      set(1, IDS_DLG_YES, win::mrOk);
      set(0, IDS_DLG_NO, win::mrCancel);
      buttonTextColor_[0] = kRed;
      break;
    case dkNotice:
      set(0, IDS_DLG_OK, win::mrCancel);
      captionId = IDS_DLG_ANY_KEY;
      break;
    case dkWait:
    case dkProgress:
      captionId = IDS_DLG_WAIT;
      break;
    case dkCopyMove:
      set(2, IDS_DLG_COPY, win::mrOk);
      set(1, IDS_DLG_MOVE, win::mrOk);
      set(0, IDS_DLG_ABANDON, win::mrCancel);
      captionId = IDS_DLG_COPY_OR_MOVE;
      break;
    case dkOk:
      set(0, IDS_DLG_OK, win::mrOk);
      captionId = IDS_DLG_CHOOSE;
      break;
    case dkChoice:
      // Choice buttons get no caption here, since id 0 gives empty text; a fourth button shows
      // only in the wide layout.
      if (wide) set(3, 0, win::mrOk);
      set(2, 0, win::mrOk);
      set(1, 0, win::mrOk);
      set(0, IDS_DLG_ABANDON, win::mrCancel);
      break;
    // OK maps to mrOk, but ButtonClick intercepts button 0 of this kind and closes it through
    // Timer1.
    case dkAcknowledge:
      set(0, IDS_DLG_OK, win::mrOk);
      break;
  }
  for (int i = 0; i < 4; ++i) {
    win::Control& b = *Button(i);
    b.SetText(captions[static_cast<size_t>(i)] ? LoadResString(captions[static_cast<size_t>(i)]) : std::wstring());
    b.SetVisible(shown[static_cast<size_t>(i)]);
    ::InvalidateRect(b.Hwnd(), nullptr, TRUE);
  }
  // The height needed beyond the message lines, in design pixels: 45 with the button row, 15 for a
  // wait message and 50 with the progress panel.
  int h = 45;
  buttonRow_ = true;
  border_ = 0;
  Tmr_Delai.SetEnabled(false);
  if (kind == dkNotice && delay > 0) {
    // Seconds become milliseconds; only a notice with a positive delay closes by itself.
    Tmr_Delai.SetInterval(static_cast<UINT>(delay) * 1000u);
    Tmr_Delai.SetEnabled(true);
  }
  Pan_GGE->SetVisible(kind == dkProgress);
  // Wait and progress dialogs have no button row and no close box, and OnCloseQuery refuses to
  // close them, so only their caller ends them.
  if (kind == dkWait || kind == dkProgress) {
    h = kind == dkWait ? 15 : kProgressPanH + 20;
    buttonRow_ = false;
    border_ = 5;
    Lab_Continue->SetVisible(false);
    gge_1->SetValue(0);
    RemoveBorderIcons();
  }

  // 2. Width from the widest line.
  const std::wstring measured = text.substr(0, 255);
  // Only the first 255 characters go into the label, and the width is measured from those alone.
  Lab_Mess->SetText(measured);
  const int w = MeasureWidest(measured);
  // A widest line of 300 gives cw = 350, which then rises to kMinW = 390; a widest line of 620
  // gives 650.
  int cw = w <= 600 ? w + 50 : kMaxW;
  if (wide && cw < 485) cw = 485;
  Lab_Mess->SetText(L"");
  Lab_Mess->SetVisible(false);

  // 3. One memo line per message line, 15 pixels each.
  std::vector<std::wstring> lines;
  SplitToList(text, L'\n', lines, false);
  for (std::wstring& line : lines)
    if (!line.empty() && line.back() == L'\r') line.pop_back();
  textLines_ = static_cast<int>(lines.size());
  cw = std::max(cw, kMinW);
  // The first sizing uses the raw line count: three lines with buttons give 3 * 15 + 45 + 20 =
  // 110. The memo is filled at that width, so its own line count shows any wrapping.
  SetClientSize(cw, std::max(textLines_ * kLineH + h + 20, kMinH));
  AlignPanels();
  std::wstring joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? L"\r\n" : L"") + lines[i];
  Chp_Text->SetText(joined);
  // A line too wide for the dialog wraps: its extra lines get room too.
  if (textLines_ > 0)
    textLines_ = std::max(textLines_, static_cast<int>(::SendMessageW(Chp_Text->Hwnd(), EM_GETLINECOUNT, 0, 0)));
  // The dialog is sized again with the wrapped line count from the memo.
  SetClientSize(cw, std::max(textLines_ * kLineH + h + 20, kMinH));
  AlignPanels();

  // 4. Controls kept inside the dialog's width.
  Chp_Text->SetEnabled(true);
  // The controls are kept within the dialog with a kMargin margin, and the panels are aligned
  // again after this fitting.
  FitControlsToForm(*this, Scale(kMargin));
  AlignPanels();

  // 5. Caption.
  std::wstring caption = LoadResString(captionId);
  // A given title replaces the kind's caption. The result is padded with two spaces, except for a
  // notice's own caption.
  if (!IsBlank(title))
    caption = L"  " + title;
  else if (kind != dkNotice)
    caption = L"  " + caption;
  SetCaption(caption);

  // 6. The button to focus once the dialog shows.
  focusTarget_ = nullptr;
  // A focus of 5 is taken as button 0. Any value outside 0 to 3, such as -1, leaves no target, and
  // OnShown then focuses nothing unless Nbt_0 is hidden.
  const int index = focus == 5 ? 0 : focus;
  if (index >= 0 && index <= 3) focusTarget_ = Button(index);

  // 7, 8. Place; hint; fit again; wholly on its monitor.
  Place(place);
  Hint = Caption();
  // After placing, the controls are fitted and aligned once more, and the dialog is then moved
  // onto its monitor's work area.
  FitControlsToForm(*this, Scale(kMargin));
  AlignPanels();
  KeepOnMonitor(Hwnd());
}

void TFrm_Dlg::Place(const DlgPlace& place) {
  RECT me;
  ::GetWindowRect(Hwnd(), &me);
  const int w = me.right - me.left, h = me.bottom - me.top;
  RECT owner;
  // The default is centred on the owner, or on the main window when there is no owner; each case
  // below may override it.
  POINT at = WindowPlace(ownerHwnd_, owner) ? CentredOn(owner, w, h) : CentredOnMainWindow(w, h);
  switch (place.on) {
    case DlgPlace::On::Owner: {
      // Near the top or left edge of its monitor, which may lie left of or above 0,0.
      const RECT centred{at.x, at.y, at.x + w, at.y + h};
      MONITORINFO mi{};
      mi.cbSize = sizeof mi;
      ::GetMonitorInfoW(::MonitorFromRect(&centred, MONITOR_DEFAULTTONEAREST), &mi);
      // If the centred top is, say, 50 pixels below the top of its monitor, 50 < 80 and the dialog
      // goes to the centre of the main window instead.
      if (at.y - mi.rcMonitor.top < 80 || at.x - mi.rcMonitor.left < 80) at = CentredOnMainWindow(w, h);
      break;
    }
    case DlgPlace::On::MainWindow:
      at = CentredOnMainWindow(w, h);
      break;
    case DlgPlace::On::Desktop:
      at = CentredOn(DesktopRect(), w, h);
      break;
    case DlgPlace::On::Screen:
      // Only the coordinates that are given are used; a missing one keeps the value centred on the
      // owner.
      at.y = place.top.value_or(at.y);
      at.x = place.left.value_or(at.x);
      break;
  }
  ::SetWindowPos(Hwnd(), nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFrm_Dlg::ShowContinueStrip() {
  // An already visible strip is left as it is, text included.
  if (Lab_Continue->Visible()) return;
  Lab_Continue->SetText(L"");
  // Only a dialog whose button 0 shows and whose progress and never-ask-again strips are hidden
  // gets the strip, with empty text.
  if (Button(0)->Visible() && !Pan_GGE->Visible() && !Pan_NePlus->Visible()) {
    Lab_Continue->SetVisible(true);
    AlignPanels();
  }
}

void TFrm_Dlg::DisableOwner() {
  // An owner that was already disabled is not recorded, so RestoreOwner leaves it disabled; the
  // hourglass hook below is attached either way.
  if (!ownerHwnd_ || ownerDisabled_) return;
  if (::IsWindowEnabled(ownerHwnd_)) {
    ::EnableWindow(ownerHwnd_, FALSE);
    ownerDisabled_ = true;
  }
  // While a wait message is up its disabled owner shows the hourglass too.
  const bool hooked = ownerCursor_.Attach(ownerHwnd_, [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_SETCURSOR) return win::Subclass::Next(hwnd, msg, wp, lp);
    ::SetCursor(WaitCursor());
    return TRUE;
  });
  // The flag records whether the hook was attached, so that RestoreOwner detaches only a hook that
  // exists.
  if (hooked) waitCursor_ = true;
  ::SetCursor(WaitCursor());
}

void TFrm_Dlg::RestoreOwner() {
  if (waitCursor_) {
    waitCursor_ = false;
    ownerCursor_.Detach();
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  }
  if (ownerDisabled_) {
    ownerDisabled_ = false;
    // The owner may have been destroyed in the meantime.
    if (::IsWindow(ownerHwnd_)) ::EnableWindow(ownerHwnd_, TRUE);
  }
}

void TFrm_Dlg::RequestClose(int result) {
  Tmr_Delai.SetEnabled(false);
  if (Kind == dkAcknowledge) {  // refused; the dialog goes by itself shortly
    pendingResult_ = result;
    Timer1.SetEnabled(true);
    return;
  }
  if (Kind == dkWait || Kind == dkProgress) return;  // its caller ends it
  SetModalResult(result);
}

void TFrm_Dlg::ButtonClick(int index) {
  if (index == 0 && Kind == dkAcknowledge) {
    // Acknowledge's OK switches the kind to dkYesNo, so later close requests are no longer
    // refused, and leaves the close to Timer1 with the result OK.
    Kind = dkYesNo;
    pendingResult_ = win::mrOk;
    Timer1.SetEnabled(true);
    return;
  }
  const int result = results_[static_cast<size_t>(index)];
  // A button with no answer ignores the press.
  if (result == win::mrNone) return;
  // ButtonCode records which of buttons 1 to 3 made the choice; in these kinds button 0 is
  // Abandon.
  if ((Kind == dkCopyMove || Kind == dkChoice) && index >= 1) ButtonCode = index;
  RequestClose(result);
}

void TFrm_Dlg::NoticeClick() {
  if (Kind == dkNotice) RequestClose(win::mrCancel);
}

void TFrm_Dlg::DiscardSelf() {
  Timer1.SetEnabled(false);
  const bool active = ActiveDlg == this;
  if (active) ActiveDlg = nullptr;
  RestoreOwner();
  // Freed by whoever runs it: a modal loop must end before its form goes.
  if (InModalLoop()) SetModalResult(pendingResult_ ? pendingResult_ : win::mrCancel);
  if (Hwnd()) Hide();
  // The owner is raised only when this was the active dialog.
  if (active) BringForward(ownerHwnd_);
}

void TFrm_Dlg::OnShown() {
  // With Nbt_0 hidden, as in a wait message or a notice with a delay, the out-of-sight Nbt_Bidon
  // takes the focus so that keys still reach the dialog.
  win::Control* target = Nbt_0->Visible() ? focusTarget_ : Nbt_Bidon;
  if (target && target->Visible() && target->Enabled()) FocusControlRetry(target, 10);
  ::UpdateWindow(Hwnd());
}

bool TFrm_Dlg::OnCloseQuery() {
  Tmr_Delai.SetEnabled(false);
  if (Kind == dkAcknowledge) {
    // A close from the caption of an acknowledge dialog is refused for now and carried out by
    // Timer1, with Cancel unless OK has already chosen.
    if (!pendingResult_) pendingResult_ = win::mrCancel;
    Timer1.SetEnabled(true);
    return false;
  }
  // Wait and progress dialogs refuse to close; every other kind closes.
  return Kind != dkWait && Kind != dkProgress;
}

bool TFrm_Dlg::PreviewKey(const MSG& msg) {
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  switch (Kind) {
    case dkNotice:
      if (!down) return false;
      // A key held since before the notice only repeats: a new press closes it.
      if (msg.lParam & (1 << 30)) return true;
      Tmr_Delai.SetEnabled(false);
      RequestClose(win::mrCancel);
      return true;
    case dkWait:
    case dkProgress:
      // Every key is swallowed while a wait or progress dialog is up.
      return true;
    default:
      // Only WM_KEYDOWN is handled here, so system keys pass on as usual.
      if (msg.message != WM_KEYDOWN) return false;
      if (msg.wParam == VK_ESCAPE) {
        RequestClose(win::mrCancel);
        return true;
      }
      if (msg.wParam == VK_RETURN) {
        // Enter acts on whichever row button has the focus, through ButtonClick.
        const int index = ButtonIndexOf(::GetFocus());
        if (index >= 0) {
          ButtonClick(index);
          return true;
        }
        if (::GetFocus() == Nbt_Bidon->Hwnd()) {
          RequestClose(win::mrCancel);
          return true;
        }
      }
      return false;
  }
}

void TFrm_Dlg::DrawButton(const DRAWITEMSTRUCT& dis) {
  const int index = ButtonIndexOf(dis.hwndItem);
  HDC dc = dis.hDC;
  RECT rc = dis.rcItem;
  const bool pushed = (dis.itemState & ODS_SELECTED) != 0;
  const bool focused = (dis.itemState & ODS_FOCUS) != 0;
  const bool disabled = (dis.itemState & ODS_DISABLED) != 0;
  // index is never -1 here, because HandleMessage calls this only for the four row buttons.
  const ColorRef textColor = disabled ? ::GetSysColor(COLOR_GRAYTEXT) : buttonTextColor_[static_cast<size_t>(index)];

  // A pushed face is a light theme blend and an unpushed one is white; a focused button gets a
  // dark theme frame two pixels thick.
  win::UniqueBrush face(::CreateSolidBrush(pushed ? BlendColor(kWhite, ThemeColor, 3, 8) : kWhite));
  ::FillRect(dc, &rc, face.get());
  win::UniqueBrush frame(::CreateSolidBrush(focused ? BlendColor(0x000000, ThemeColor, 5, 8) : 0xA0A0A0));
  ::FrameRect(dc, &rc, frame.get());
  if (focused) {
    RECT inner = rc;
    ::InflateRect(&inner, -1, -1);
    ::FrameRect(dc, &inner, frame.get());
  }
  // Captions longer than 127 characters are cut, and DT_END_ELLIPSIS shortens captions too wide
  // for the button.
  wchar_t text[128] = L"";
  ::GetWindowTextW(dis.hwndItem, text, 128);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dis.hwndItem, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, textColor);
  // While pushed, the text shifts one pixel right and down.
  if (pushed) ::OffsetRect(&rc, 1, 1);
  ::DrawTextW(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(dc, old);
}

LRESULT TFrm_Dlg::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      if (dis->CtlType == ODT_BUTTON && ButtonIndexOf(dis->hwndItem) >= 0) {
        DrawButton(*dis);
        return TRUE;
      }
      break;
    }
    case WM_SHOWWINDOW:
      // A non-zero wp means the window is being shown.
      if (wp) ::PostMessageW(Hwnd(), kMsgShown, 0, 0);
      break;
    case kMsgShown:
      if (::IsWindowVisible(Hwnd())) OnShown();
      return 0;
    case WM_SETCURSOR:
      // Only the current wait message shows the hourglass over itself; other dialogs fall back to
      // the form's default handling.
      if (Kind == dkWait && WaitDlg().get() == this) {
        ::SetCursor(WaitCursor());
        return TRUE;
      }
      break;
    default:
      break;
  }
  return Form::HandleMessage(msg, wp, lp);
}

// ---------------------------------------------------------------- routines

bool AskYesNo(win::Form& owner, const std::wstring& text, const DlgOptions& options) {
  // Only Yes gives true; No, Escape, closing and errors all give false.
  return DlgRoutines::RunModal(owner, dkYesNo, text, options, options.focus, -1,
                               [](TFrm_Dlg& d) { d.ShowContinueStrip(); }) == win::mrOk;
}

bool AskTwoChoices(win::Form& owner, const std::wstring& text, const std::wstring& noCaption,
                   const std::wstring& yesCaption, const DlgOptions& options) {
  // noCaption replaces the caption of the right button and yesCaption that of the left one, after
  // Prepare has set the defaults.
  return DlgRoutines::RunModal(owner, dkYesNo, text, options, options.focus, -1,
                               [&](TFrm_Dlg& d) {
                                 d.Nbt_0->SetText(noCaption);
                                 d.Nbt_1->SetText(yesCaption);
                                 d.ShowContinueStrip();
                               }) == win::mrOk;
}

void ShowNotice(win::Form& owner, const std::wstring& text, int delaySeconds, const DlgOptions& options) {
  DlgRoutines::RunModal(owner, dkNotice, text, options, 0, delaySeconds, [&](TFrm_Dlg& d) {
    // A delay of -1 means a notice with an OK button centred in the client area. Any other delay
    // hides the button, and a positive one also closes the notice after that many seconds.
    const bool withButton = delaySeconds == -1;
    d.Nbt_0->SetVisible(withButton);
    d.Lab_Continue->SetVisible(true);
    if (withButton) {
      d.Lab_Continue->SetText(L"");
      RECT client, b = d.Nbt_0->Bounds();
      ::GetClientRect(d.Hwnd(), &client);
      const int bw = b.right - b.left;
      d.Nbt_0->SetBounds((client.right - bw) / 2, b.top, bw, b.bottom - b.top);
    }
    // The strips are aligned again because the visibility of the continue strip may have changed.
    DlgRoutines::Align(d);
  });
}

void ShowWaitMessage(win::Form& owner, const std::wstring& text, const DlgOptions& options) {
  DlgRoutines::Open(owner);
  std::unique_ptr<TFrm_Dlg>& wait = WaitDlg();
  try {
    wait = std::make_unique<TFrm_Dlg>(owner);
    TFrm_Dlg& d = *wait;
    // The owner is disabled before the message shows, so it takes no input while the message is
    // up.
    DlgRoutines::DisableOwner(d);
    ActiveDlg = &d;
    // CloseWaitMessage uses ShownAt to keep the message up for a minimum time.
    d.ShownAt = std::chrono::steady_clock::now();
    d.Pan_NePlus->SetVisible(false);
    if (options.noBorderIcons) d.RemoveBorderIcons();
    d.Prepare(dkWait, text, options.title, -1, -1, options.place, false);
    d.ShowContinueStrip();
    d.Show(SW_SHOWNORMAL);
    SetWindowTopmost(d.Hwnd(), true);
  } catch (...) {
    win::TraceDroppedError(__func__);
    // A failed creation frees the half-built message and re-enables its owner.
    DlgRoutines::FreeWait();
    return;
  }
  // The message paints and settles; it may be gone when this returns.
  WaitPumping(500);
}

void CloseWaitMessage(win::Form& owner, int minVisibleMs) {
  if (TFrm_Dlg* d = WaitDlg().get()) {
    d->Tmr_Delai.SetEnabled(false);
    // With minVisibleMs = 800 and 300 ms elapsed, the call sleeps 500 ms; a message already shown
    // long enough closes at once, and 0 skips the check.
    if (minVisibleMs != 0) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - d->ShownAt)
                               .count();
      if (elapsed < minVisibleMs) ::Sleep(static_cast<DWORD>(minVisibleMs - elapsed));
    }
    // The owner is enabled and raised before the form is freed, so the activation goes back to it.
    DlgRoutines::RestoreOwner(*d);
    BringForward(owner.Hwnd());
    DlgRoutines::FreeWait();
  }
  // A question asked meanwhile stays open: only the wait message was ours to close.
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  win::ProcessPendingMessages();
}

void DiscardDialog(win::Form& owner) {
  // Recorded before anything is cleared, so the owner is raised only when a dialog was actually
  // up.
  const bool open = ActiveDlg || WaitDlg();
  // The wait message is left to FreeWait. Any other active dialog only has its loop ended and is
  // hidden, because its own routine frees it.
  if (ActiveDlg && ActiveDlg != WaitDlg().get()) {
    TFrm_Dlg* d = ActiveDlg;
    ActiveDlg = nullptr;
    DlgRoutines::EndModal(*d);
  }
  DlgRoutines::FreeWait();
  if (open) BringForward(owner.Hwnd());
  ActiveDlg = nullptr;
  win::ProcessPendingMessages();
}

}  // namespace vexa
