// The kinds of control a form design may ask for, and one table that says
// what each kind is: its window class and styles, what is set up once its
// window exists, which of its notifications raise which events, and how its
// items and value are read and set. Form and Control ask the table and never
// switch on a kind: a new kind is an entry here and its own files.
#pragma once
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vexa::win {

enum class Kind {
  Button,
  Label,
  Edit,
  Memo,
  CheckBox,
  RadioGroup,  // a framed group of radio buttons; items set with SetItems
  ComboBox,    // drop-down list; with kfEditable the text can be typed
  ListBox,
  SpinEdit,     // edit with up-down arrows, integer value
  HotKey,       // the Windows hotkey editor
  Panel,        // a container with a background colour and an optional bevel
  PageControl,  // tabs; its pages are TabSheet controls whose parent it is
  TabSheet,
  StatusBar,
  TrackBar,
  ProgressBar,
  TreeView,
  GroupBox,
  ImageView,   // win::ImageView; reach it with As<ImageView>()
  ThumbStrip,  // win::ThumbStrip
  CommandBar,  // win::CommandBar
  ListView,    // report-style list: columns, whole-row selection, optional check boxes
  Grid,         // the list grid; its library registers the kind (RegisterKind)
  ButtonPanel,  // the grid's button panel (TPanelDbg), registered by the grid library
};

// Kind-specific design flags.
enum : unsigned {
  kfEditable = 1,     // ComboBox: the text may be typed
  kfBevel = 2,        // Panel: raised border
  kfTabsBottom = 4,   // PageControl: tabs under the pages
  kfReadOnly = 8,     // Edit, Memo
  kfRightAlign = 16,  // Label, Edit
  kfHidden = 32,      // created invisible
  kfDisabled = 64,
  kfWordWrap = 128,         // Label, Memo
  kfDefault = 256,          // Button: default push button
  kfNoTab = 512,            // not a tab stop
  kfCentre = 1024,          // Label, Edit, Memo: centred text
  kfNoBorder = 2048,        // Edit, Memo: no frame (and a memo without scroll bar)
  kfCheckBoxes = 4096,      // ListView: a check box on each row
  kfNoHeader = 8192,        // ListView: no column header
  kfBoldSelection = 16384,  // ListView: the selected row drawn in bold
};

class Control;
class Form;
class Window;
struct ControlDesign;

using Event = std::function<void()> Control::*;

// A WM_COMMAND notification code and the event it raises.
struct CommandEvent {
  WORD code;
  Event event;
};

// Lists of text items with a current one (combo and list boxes, list views,
// radio groups).
struct ItemOps {
  int (*count)(const Control&);
  int (*index)(const Control&);
  void (*setIndex)(Control&, int index);
  void (*setItems)(Control&, const std::vector<std::wstring>& items);
  std::vector<std::wstring> (*items)(const Control&);
};

// An integer value in a range (spin edits, track bars, progress bars).
struct ValueOps {
  int (*get)(const Control&);
  void (*set)(Control&, int value);
  void (*setRange)(Control&, int low, int high);
};

struct KindInfo {
  Kind kind;
  // The window class of a system control; nullptr for our own kinds, which
  // `make` creates instead.
  const wchar_t* (*windowClass)();
  std::unique_ptr<Window> (*make)(HWND parent, int x, int y, int w, int h, int id);
  // Style and extended style from the common style and the design's flags.
  DWORD (*style)(DWORD common, unsigned flags);
  DWORD (*exStyle)(unsigned flags);
  // Once the window exists and has the form's font.
  void (*setUp)(Form&, Control&, const ControlDesign&);
  // Once the whole design is built.
  void (*built)(Form&, Control&);
  // After the form moved the control by its anchors.
  void (*laidOut)(Form&, Control&);
  // The form moved to a screen of another DPI: what the kind sized itself.
  void (*dpiChanged)(Form&, Control&, int oldDpi);
  std::span<const CommandEvent> commands;
  // WM_NOTIFY beyond focus changes; nullptr when the kind has none.
  LRESULT (*notify)(Form&, Control&, const NMHDR&);
  // WM_DRAWITEM of an owner-drawn kind; nullptr when it draws itself.
  void (*drawItem)(Form&, Control&, const DRAWITEMSTRUCT&);
  const ItemOps* items;
  const ValueOps* value;
  enum class Placement { Anchored, SizesItself, ByParent } placement;
  bool container;       // holds controls: its children are laid out when it is
  bool fieldColours;    // keeps the window colour unless given one of its own
  bool boldFont;        // takes the form's bold font
  bool repaintOnText;   // a new text does not erase the old by itself
  bool changeOnScroll;  // WM_HSCROLL and WM_VSCROLL are changes of its value
};

const KindInfo& InfoOf(Kind kind);

// Kinds whose code lives in a layer above this one register here before a
// form asks for them; asking for one not registered throws.
void RegisterKind(const KindInfo& info);

// Posted by a list view whose row lost the selection, to report a list left
// with no row once the change is over.
UINT ListLeftMessage();
void ListRowLeft(Control& list);

// Shows the tabs of a page control's visible pages and its active page.
void ShowPages(Control& pageControl);

}  // namespace vexa::win
