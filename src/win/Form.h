// Forms built in code from a design table of named controls.
//
// A design gives each control a kind, a unique name, its parent (another
// container control of the table, or the form), a rectangle in design pixels
// (96 DPI, relative to the parent's client area), a caption, a hint and its
// anchors. The form scales the design to its DPI, routes control events to
// std::function members of each Control, keeps anchored controls in place on
// resize, shows the hint of the control under the mouse in its hint status
// bar and owns its timers.
#pragma once
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/ColorTools.h"
#include "win/ControlKinds.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/Window.h"

namespace vexa::win {

enum Anchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr unsigned akTopLeft = akLeft | akTop;
constexpr unsigned akAll = akLeft | akTop | akRight | akBottom;

// A column of a list view; the width in design pixels.
struct ListColumn {
  std::wstring Caption;
  int Width = 100;
  int Align = 0;  // 0 left, 1 centre, 2 right (the first column stays left)
};

struct ControlDesign {
  Kind kind;
  const wchar_t* name;
  const wchar_t* parent;  // nullptr or L"" for the form
  int left, top, width, height;
  const wchar_t* caption = L"";
  const wchar_t* hint = L"";
  unsigned anchors = akTopLeft;
  unsigned flags = 0;
  const wchar_t* items = nullptr;  // lists: the items, one per line
};

class Form;
class Control;

// A text a form's code shows elsewhere than on a control of its design (a
// menu item, the tray icon), by its key under the form's name.
struct FormText {
  const wchar_t* key;  // "Bar_Cap.Nbt_Save.Caption"
  const wchar_t* text;
};

// The texts of a form, for the language files: the form's name, its caption
// (nullptr when its code sets it), its design tables and its code's texts.
struct FormTexts {
  const wchar_t* name;
  const wchar_t* caption;
  std::vector<std::span<const ControlDesign>> designs;
  std::span<const FormText> texts = {};
};
// A text of `form.texts` in the language in force; throws for a key the
// table lacks.
std::wstring TextOf(const FormTexts& form, std::wstring_view key);
// Adds the native texts of a form's design to `texts`, by key.
void CollectNativeTexts(const FormTexts& form, std::map<std::wstring, std::wstring>& texts);

// A member of a form that names one of its controls; see Form::Bind.
struct ControlSlot {
  Control*& slot;
  const wchar_t* name;
};

class Control {
 public:
  const std::wstring& Name() const { return name_; }
  Kind GetKind() const { return kind_; }
  HWND Hwnd() const { return hwnd_; }
  Control* Parent() const { return parent_; }
  Form& Owner() const { return *form_; }

  std::wstring Text() const;
  void SetText(const std::wstring& text);
  const std::wstring& Hint() const { return hint_; }
  void SetHint(const std::wstring& hint) { hint_ = hint; }
  bool Enabled() const;
  void SetEnabled(bool on);
  // The control's own visibility flag (its parents may still hide it).
  bool Visible() const;
  void SetVisible(bool on);
  bool Focused() const;
  bool CanFocus() const;  // visible and enabled up to the form
  void Focus();

  // Check boxes.
  bool Checked() const;
  void SetChecked(bool on);
  // Combo boxes, list boxes, list views and radio groups. For a list view
  // the items are the first column and the index is the current row (set:
  // scrolled into view).
  void SetItems(const std::vector<std::wstring>& items);
  std::vector<std::wstring> Items() const;
  int ItemCount() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  // List views.
  void SetColumns(const std::vector<ListColumn>& columns);
  void SetRows(const std::vector<std::vector<std::wstring>>& rows);
  std::wstring CellText(int row, int column) const;
  bool ItemChecked(int row) const;
  void SetItemChecked(int row, bool on);
  void DeleteItem(int row);
  int TopIndex() const;  // the first row in view
  void SetTopIndex(int row);
  // Spin edits, track bars and progress bars.
  int Value() const;
  void SetValue(int value);
  void SetRange(int low, int high);
  // Hotkey editors: virtual key in the low byte, HOTKEYF_* flags in the high byte.
  WORD HotKeyCode() const;
  void SetHotKeyCode(WORD code);
  // Page controls: the visible pages in tab order and the active one.
  Control* ActivePage() const;
  void SetActivePage(Control* page);
  void SetPageVisible(Control* page, bool on);
  bool PageVisible(const Control* page) const;

  // Colours and fonts; nullopt-like defaults come from the form.
  void SetColor(ColorRef color);
  bool HasColor() const { return hasColor_; }
  ColorRef Color() const { return color_; }  // meaningful when HasColor()
  void SetFontColor(ColorRef color);
  void SetFont(const std::wstring& face, int pixelHeight, bool bold = false);

  // Puts the control above its overlapping siblings (children are stacked
  // in creation order, the first on top).
  void BringToFront();

  // Size in device pixels, relative to the parent's client area.
  RECT Bounds() const;
  void SetBounds(int x, int y, int w, int h);

  // The object behind a control of our own kinds (image view, thumbnail strip).
  Window* Custom() const { return custom_.get(); }
  template <typename T>
  T& As() const {
    T* t = dynamic_cast<T*>(custom_.get());
    if (!t) throw std::logic_error("control of another kind");
    return *t;
  }

  int Tag = 0;

  // Events. OnClick: buttons, check boxes, labels, radio groups (selection).
  // OnChange: edits, memos, spin edits, combos and lists (selection or text),
  // list views (a new current row, no row left, or a check box, by the user), track bars, hotkey
  // editors, page controls (active page). OnDblClick: list boxes, list views.
  std::function<void()> OnClick, OnChange, OnEnter, OnExit, OnDblClick;

 private:
  friend class Form;
  friend class ContainerWindow;
  friend struct KindTable;
  Control() = default;
  Form* form_ = nullptr;
  Control* parent_ = nullptr;
  Kind kind_ = Kind::Label;
  const KindInfo& Info() const { return InfoOf(kind_); }
  std::wstring name_, hint_;
  // The design's texts, in the native language: a language switch starts
  // from them.
  std::wstring designCaption_, designHint_;
  std::vector<std::wstring> designItems_;
  HWND hwnd_ = nullptr;
  HWND textHwnd_ = nullptr;  // where the caption shows: the window, or a group's frame
  HWND buddy_ = nullptr;  // the up-down of a spin edit
  std::unique_ptr<Window> custom_;
  unsigned anchors_ = akTopLeft;
  unsigned flags_ = 0;
  RECT placed_{};          // rectangle at creation or last explicit SetBounds, device pixels
  SIZE parentClient_{};    // parent client size that placed_ refers to
  SIZE designSize_{};      // design width and height, design pixels
  bool hasColor_ = false, hasFontColor_ = false;
  ColorRef color_ = 0, fontColor_ = 0;
  UniqueBrush brush_;
  UniqueFont font_;
  std::wstring fontFace_;  // the font asked for, made again at a new DPI
  int fontHeight_ = 0;
  bool fontBold_ = false;
  std::vector<HWND> radios_;       // radio group items
  std::vector<Control*> pages_;    // page control: all pages in design order
  std::vector<bool> pageVisible_;
  Control* activePage_ = nullptr;
  bool inOwnChange_ = false;       // set while code changes a value
};

// A timer owned by a form; its events run on the form's thread.
class Timer {
 public:
  Timer(Form& form, UINT intervalMs, std::function<void()> onTimer = {});
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  UINT Interval() const { return interval_; }
  void SetInterval(UINT ms);
  int Tag = 0;
  std::function<void()> OnTimer;

 private:
  friend class Form;
  void Arm();
  Form& form_;
  UINT id_;
  UINT interval_;
  bool enabled_ = false;
};

enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class Form : public Window {
 public:
  Form();
  ~Form() override;

  // Creates the window: outer size in design pixels, centred on the owner's
  // monitor (or the primary one), hidden. Returns false when creation failed.
  bool CreateForm(const std::wstring& caption, int designWidth, int designHeight, HWND owner = nullptr,
                  DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0);
  // The client size the design table was drawn for; the controls are then
  // moved by their anchors to the real client size. Defaults to the real one.
  void SetDesignClientSize(int designWidth, int designHeight) { designClient_ = {designWidth, designHeight}; }
  // Creates the controls of a design table, in order, then applies anchors.
  void Build(std::span<const ControlDesign> design);

  // The form's name in language files ("Frm_MainCap"); set before Build.
  // A form without one keeps its built-in texts.
  void SetFormName(const std::wstring& name) { formName_ = name; }
  const std::wstring& FormName() const { return formName_; }

  // Fills the form's control members once, after Build: a name the design
  // lacks throws here, when the form is built, not at its first use.
  void Bind(std::initializer_list<ControlSlot> slots) const;
  Control* Find(const std::wstring& name) const;
  Control& operator[](const std::wstring& name) const;  // throws when missing
  Control* ControlOf(HWND hwnd) const;                 // the control for a window or its parts

  std::wstring Caption() const;
  void SetCaption(const std::wstring& caption);
  void Show(int cmd = SW_SHOWNORMAL);
  void Hide();

  // Device pixels for design pixels at this form's DPI.
  int Scale(int designPx) const { return ::MulDiv(designPx, dpi_, 96); }
  int Dpi() const { return dpi_; }
  void SetMinTrackSize(int designWidth, int designHeight);
  // The work area of the window's monitor.
  RECT WorkArea() const;
  // Moves the window inside its monitor's work area, shrunk to it when the
  // scaled design is larger (the controls then follow their anchors).
  void KeepInWorkArea();

  // The form's font: every control gets it unless given its own.
  void SetFormFont(const std::wstring& face, int pixelHeight);
  HFONT FormFont() const { return font_.get(); }
  void SetColor(ColorRef color);

  // Hints: the status bar panel 0 shows the hint of the control under the
  // mouse, or the caption when that hint is blank.
  void SetHintBar(Control* statusBar) { hintBar_ = statusBar; }
  const std::wstring& CurrentHint() const { return currentHint_; }
  void ShowHint(const std::wstring& text);

  // Key preview: sees keys before the focused control; return true to eat it.
  bool KeyPreview = false;
  virtual bool PreviewKey(const MSG& msg);

  // Modal state.
  int ModalResultValue() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  bool InModalLoop() const { return inModal_; }

  // Status bar owner-drawn text; forms may override to paint their own way.
  virtual void PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
  // Called for WM_CLOSE; return false to refuse.
  virtual bool OnCloseQuery() { return true; }
  // Called once the window exists and before controls are built.
  virtual void OnCreated() {}
  // Called after the design's texts took the language now in force (at
  // Build and at every switch): texts the form's code sets go here.
  virtual void OnLanguageChanged() {}
  // Window class of the form; the main window has its own so another
  // instance can find it.
  virtual const wchar_t* WindowClassName() const;

 private:
  friend class Control;
  friend class Timer;
  friend class ContainerWindow;
  friend struct KindTable;
  friend int ShowModal(Form& form);
  Control* CreateControl(const ControlDesign& d);
  void LayoutChildren(HWND parent);
  bool RouteCommand(HWND from, WORD code);
  LRESULT RouteNotify(const NMHDR& nm, bool& handled);
  LRESULT ControlColor(HDC dc, HWND ctl, bool& handled);
  void TrackHint(HWND under);
  void ApplyDpi(int newDpi, const RECT& suggested);
  // The design's texts in the language in force, at Build and at a switch.
  void ApplyLanguage(bool atSwitch);

  std::vector<std::unique_ptr<Control>> controls_;
  std::map<std::wstring, Control*> byName_;
  std::map<HWND, Control*> byHwnd_;
  std::map<UINT, Timer*> timers_;
  UINT nextTimerId_ = 100;
  UniqueFont font_, boldFont_;
  UniqueBrush brush_;
  ColorRef color_ = 0;
  bool hasColor_ = false;
  int dpi_ = 96;
  SIZE minTrack_{};
  SIZE designClient_{};
  Control* hintBar_ = nullptr;
  std::wstring currentHint_;
  HWND lastHintHwnd_ = nullptr;
  int modalResult_ = mrNone;
  bool inModal_ = false;
  std::wstring formName_, designCaption_;
  int languageListener_ = 0;
  bool inWhatsThis_ = false;  // in the help button's "what's this" mode
};

// Shows the form modally: its owner is disabled, messages (timers, paints of
// other windows) keep flowing, and the loop ends when the form sets a modal
// result or closes. The owner is enabled again before the form is hidden.
int ShowModal(Form& form);

// Tests drive modal forms through this hook, called once each time a modal
// form has been shown and before its loop runs.
void SetModalShownHook(std::function<void(Form&)> hook);

// Context help. F1 (the focused control, or the form when none has the
// focus), the title bar's help button and a right click reach the handler
// installed here; without one, or when it declines (returns false), the
// form goes on as if none were installed.
enum class HelpAsk {
  Topic,  // F1 or WM_HELP from the keyboard: the control's page
  Popup,  // the help button's "what's this" click: the control's pop-up
  Menu,   // a right click (WM_CONTEXTMENU): may offer "what's this"
};
struct HelpRequest {
  HelpAsk ask;
  HWND control;  // the control asked about, or the form
  POINT at;      // screen point of the mouse or of the control
};
void SetContextHelpHandler(std::function<bool(Form&, const HelpRequest&)> handler);

// Called for every message taken from the queue by any of our loops, before
// it is dispatched (the main window tracks the mouse there). Keep it cheap.
void SetQueuedMessageHook(std::function<void(const MSG&)> hook);

// The application's message loop; returns the WM_QUIT exit code.
int RunMessageLoop();
// Dispatches what is queued now (keys previewed, dialog navigation kept).
void ProcessPendingMessages();

// The names of design tables, for a form's unit: `using namespace win::design;`.
namespace design {
using win::akAll;
using win::akBottom;
using win::akLeft;
using win::akRight;
using win::akTop;
using win::akTopLeft;
using win::Kind;
}  // namespace design

}  // namespace vexa::win
