// The form: its window, the controls of its design, their layout, colours
// and hints, and the routing of their notifications to events. What each
// kind of control is lives in ControlKinds; DPI in FormDpi; the loops in
// MessageLoop.
#include "win/Form.h"

#include <algorithm>
#include <stdexcept>

#include "core/LanguageFile.h"
#include "core/TextTools.h"
#include "win/FormInternal.h"
#include "win/HintWindow.h"
#include "win/Localizer.h"

namespace vexa::win {

namespace {

// The class name WindowClassName returns, with which CreateForm makes the form window.
constexpr wchar_t kFormClass[] = L"TVexaForm";
// Control ids start here: the n-th control created (from zero) gets 1000 + n, its position in
// controls_, passed as the child window's menu id.
constexpr UINT kFirstControlId = 1000;

void EnsureCommonControls() {
  // The common control classes are registered once per process, before the first form makes any
  // control.
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                            ICC_HOTKEY_CLASS | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS |
                                            ICC_BAR_CLASSES | ICC_TREEVIEW_CLASSES};
  ::InitCommonControlsEx(&icc);
  done = true;
}

}  // namespace

UniqueFont MakeFont(const std::wstring& face, int pixelHeight, bool bold) {
  LOGFONTW lf{};
  // A negative height asks GDI for the character height in pixels, without internal leading.
  lf.lfHeight = -pixelHeight;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  // Face names longer than LF_FACESIZE - 1 characters are cut, keeping the terminator.
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return UniqueFont(::CreateFontIndirectW(&lf));
}

SIZE ClientSize(HWND hwnd) {
  RECT rc{};
  ::GetClientRect(hwnd, &rc);
  // A client rectangle starts at 0,0, so right and bottom are the width and height.
  return {rc.right - rc.left, rc.bottom - rc.top};
}

Form::Form() {
  EnsureCommonControls();
  // Before the window exists a switch does nothing; Build applies the texts later.
  languageListener_ = Localizer::Instance().Subscribe([this] {
    if (Hwnd()) ApplyLanguage(true);
  });
}

Form::~Form() {
  // Unsubscribed first, so no language switch reaches a form being torn down.
  Localizer::Instance().Unsubscribe(languageListener_);
  // Timers are members of derived forms and are gone by now; controls die with the window.
  DestroyWnd();
}

bool Form::CreateForm(const std::wstring& caption, int designWidth, int designHeight, HWND owner, DWORD style,
                      DWORD exStyle) {
  // The owner's DPI sizes the window before it exists; a null owner gives the system's DPI.
  dpi_ = WindowDpi(owner);
  designCaption_ = caption;
  const int w = Scale(designWidth), h = Scale(designHeight);
  // Centre on the owner's monitor, or the primary one.
  HMONITOR mon = ::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ::GetMonitorInfoW(mon, &mi);
  const RECT& wa = mi.rcWork;
  // Centred in the work area: an area 1920 wide starting at 0 and a window 800 wide give x = 560.
  const int x = wa.left + ((wa.right - wa.left) - w) / 2, y = wa.top + ((wa.bottom - wa.top) - h) / 2;
  // Only a named form looks up a translated caption; otherwise the code's caption is shown.
  const std::wstring shown =
      formName_.empty() ? caption : Localizer::Instance().Text(TextKey(formName_, L"", L"Caption"), caption);
  if (!CreateWnd(WindowClassName(), exStyle | WS_EX_CONTROLPARENT, style, shown, x, y, w, h, owner, nullptr))
    return false;
  // The window may open on a monitor whose DPI differs from the owner's; it is then resized at the
  // actual DPI, keeping its position.
  const int actual = WindowDpi(Hwnd());
  if (actual != dpi_) {
    dpi_ = actual;
    ::SetWindowPos(Hwnd(), nullptr, 0, 0, Scale(designWidth), Scale(designHeight),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  KeepInWorkArea();
  // The default font, when none was set, is made after the DPI has settled, so it has the right
  // scale.
  if (!font_) SetFormFont(L"Arial", 13);
  // Each timer in timers_ is armed now that the window exists; WM_TIMER later finds it by id.
  for (auto& [id, t] : timers_) t->Arm();
  OnCreated();
  return true;
}

void Form::SetFormFont(const std::wstring& face, int pixelHeight) {
  // Both weights are made at the form's current scale from the same design height.
  font_ = MakeFont(face, Scale(pixelHeight), false);
  boldFont_ = MakeFont(face, Scale(pixelHeight), true);
  // Controls with a font of their own keep it; the others get the bold or normal font their kind
  // asks for, and so do their radio buttons.
  for (auto& c : controls_)
    if (!c->font_) {
      HFONT f = c->Info().boldFont ? boldFont_.get() : font_.get();
      ::SendMessageW(c->hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
      for (HWND r : c->radios_) ::SendMessageW(r, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
    }
}

void Form::SetColor(ColorRef color) {
  hasColor_ = true;
  color_ = color;
  // The erase flag of InvalidateRect makes WM_ERASEBKGND fill the client area with the new brush.
  brush_.reset(::CreateSolidBrush(color));
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

// Kept in design units and scaled at each WM_GETMINMAXINFO, so it follows DPI changes.
void Form::SetMinTrackSize(int designWidth, int designHeight) { minTrack_ = {designWidth, designHeight}; }

std::wstring Form::Caption() const {
  wchar_t buf[512];
  // Captions are read up to 511 characters; a failed read returns an empty string.
  int n = ::GetWindowTextW(Hwnd(), buf, 512);
  return std::wstring(buf, static_cast<size_t>(n > 0 ? n : 0));
}

void Form::SetCaption(const std::wstring& caption) { ::SetWindowTextW(Hwnd(), caption.c_str()); }

void Form::Show(int cmd) { ::ShowWindow(Hwnd(), cmd); }

void Form::Hide() { ::ShowWindow(Hwnd(), SW_HIDE); }

void Form::Build(std::span<const ControlDesign> design) {
  // Controls are created in design order, so a parent must come before its children.
  for (const auto& d : design) CreateControl(d);
  LayoutChildren(Hwnd());
  for (auto& c : controls_) {
    const KindInfo& k = c->Info();
    // Each kind's built hook runs after the form's top level is laid out; a container then lays
    // out its own children.
    if (k.built) k.built(*this, *c);
    if (k.container) LayoutChildren(c->hwnd_);
  }
  // false: the native texts are already on the controls, so only translations are set.
  ApplyLanguage(false);
}

// The key is the form's name, a dot and the text's key; a key missing from the table throws
// logic_error.
std::wstring TextOf(const FormTexts& form, std::wstring_view key) {
  for (const FormText& t : form.texts)
    if (key == t.key) return Localizer::Instance().Text(std::wstring(form.name) + L"." + t.key, t.text);
  throw std::logic_error("no text of that key in the form's table");
}

// Gathers the native texts under the same keys that ApplyLanguage, TextOf and CreateForm look up,
// overwriting any entry already in texts.
void CollectNativeTexts(const FormTexts& form, std::map<std::wstring, std::wstring>& texts) {
  if (form.caption && *form.caption) texts[TextKey(form.name, L"", L"Caption")] = form.caption;
  for (const FormText& t : form.texts) texts[std::wstring(form.name) + L"." + t.key] = t.text;
  for (const auto& design : form.designs)
    for (const ControlDesign& d : design) {
      if (d.caption && *d.caption) texts[TextKey(form.name, d.name, L"Caption")] = d.caption;
      if (d.hint && *d.hint) texts[TextKey(form.name, d.name, L"Hint")] = d.hint;
      if (!d.items) continue;
      std::vector<std::wstring> items;
      // Items are split at line breaks, and item i is stored under ItemKey with index i.
      SplitToList(d.items, L'\n', items, false);
      for (size_t i = 0; i < items.size(); ++i)
        texts[ItemKey(form.name, d.name, L"Items", static_cast<int>(i))] = items[i];
    }
}

void Form::ApplyLanguage(bool atSwitch) {
  const Localizer& lang = Localizer::Instance();
  // At Build the native texts are already on the controls: only a
  // translation is worth setting. At a switch the native ones come back too.
  auto shown = [&](const std::wstring& key, const std::wstring& native) -> const std::wstring* {
    const std::wstring* t = formName_.empty() ? nullptr : lang.Find(key);
    // With no translation: the native text at a switch, and null at Build, so nothing is set.
    return t ? t : atSwitch ? &native : nullptr;
  };
  // The form's caption is the code's to set at Build.
  if (atSwitch && !designCaption_.empty())
    SetCaption(*shown(TextKey(formName_, L"", L"Caption"), designCaption_));
  for (auto& c : controls_) {
    if (!c->designCaption_.empty())
      if (const std::wstring* t = shown(TextKey(formName_, c->name_, L"Caption"), c->designCaption_)) c->SetText(*t);
    if (!c->designHint_.empty())
      if (const std::wstring* t = shown(TextKey(formName_, c->name_, L"Hint"), c->designHint_)) c->hint_ = *t;
    if (!c->designItems_.empty()) {
      std::vector<std::wstring> items;
      // Items are rebuilt in full from the design items, translated one by one; the index is read
      // before and restored after, so the selection survives.
      for (size_t i = 0; i < c->designItems_.size(); ++i)
        items.push_back(lang.Text(ItemKey(formName_, c->name_, L"Items", static_cast<int>(i)), c->designItems_[i]));
      const int index = c->ItemIndex();
      c->SetItems(items);
      c->SetItemIndex(index);
    }
  }
  // Tabs show their pages' captions.
  for (auto& c : controls_)
    if (!c->pages_.empty()) ShowPages(*c);
  // Called last, after every caption, hint, item list and page has been updated.
  OnLanguageChanged();
}

Control* Form::CreateControl(const ControlDesign& d) {
  // Names are required and unique; byName_ is the index that Find, Bind and operator[] use.
  if (!d.name || !*d.name || byName_.count(d.name))
    throw std::logic_error("control without a unique name in a form design");
  auto ctl = std::unique_ptr<Control>(new Control());
  Control& c = *ctl;
  c.form_ = this;
  c.kind_ = d.kind;
  c.name_ = d.name;
  c.hint_ = c.designHint_ = d.hint ? d.hint : L"";
  c.designCaption_ = d.caption ? d.caption : L"";
  if (d.items) SplitToList(d.items, L'\n', c.designItems_, false);
  c.anchors_ = d.anchors;
  c.flags_ = d.flags;
  // A parent is found by name among the controls already made.
  c.parent_ = d.parent && *d.parent ? Find(d.parent) : nullptr;
  if (d.parent && *d.parent && !c.parent_) throw std::logic_error("control designed before its parent");
  HWND parent = c.parent_ ? c.parent_->hwnd_ : Hwnd();

  const KindInfo& k = c.Info();
  // Edges are scaled, not sizes, so neighbours stay flush at every DPI.
  const int x = Scale(d.left), y = Scale(d.top), w = Scale(d.left + d.width) - x, h = Scale(d.top + d.height) - y;
  const UINT id = kFirstControlId + static_cast<UINT>(controls_.size());
  if (k.make) {
    // A kind with its own maker builds an object whose window becomes hwnd_; a null object leaves
    // hwnd_ null, which throws below.
    c.custom_ = k.make(parent, x, y, w, h, static_cast<int>(id));
    if (c.custom_) c.hwnd_ = c.custom_->Hwnd();
  } else {
    const DWORD common = WS_CHILD | WS_CLIPSIBLINGS | ((d.flags & kfHidden) ? 0 : WS_VISIBLE) |
                         ((d.flags & kfDisabled) ? WS_DISABLED : 0);
    c.hwnd_ = ::CreateWindowExW(k.exStyle(d.flags), k.windowClass(), d.caption ? d.caption : L"",
                                k.style(common, d.flags), x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), AppInstance(), nullptr);
  }
  if (!c.hwnd_) throw std::runtime_error("control window could not be created");
  c.textHwnd_ = c.hwnd_;
  // Repeats the hidden state for windows a maker built, which do not get the common styles.
  if (d.flags & kfHidden) ::ShowWindow(c.hwnd_, SW_HIDE);
  // placed_ is the scaled design rectangle; LayoutChildren always starts from it, so repeated
  // resizes do not pile up rounding.
  c.placed_ = {x, y, x + w, y + h};
  c.designSize_ = {d.width, d.height};
  // Anchors measure from the size the design was drawn for.
  if (c.parent_)
    c.parentClient_ = {Scale(c.parent_->designSize_.cx), Scale(c.parent_->designSize_.cy)};
  else if (designClient_.cx > 0)
    c.parentClient_ = {Scale(designClient_.cx), Scale(designClient_.cy)};
  else
    c.parentClient_ = ClientSize(parent);
  ::SendMessageW(c.hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(k.boldFont ? boldFont_.get() : font_.get()), FALSE);
  // The kind's setUp hook runs with the font set but before the control is registered, so
  // ControlOf and Find cannot see it yet.
  if (k.setUp) k.setUp(*this, c, d);
  // The maps hold raw pointers to the Control that controls_ owns; moving the unique_ptr into the
  // vector does not move the Control itself.
  byHwnd_[c.hwnd_] = &c;
  byName_[c.name_] = &c;
  controls_.push_back(std::move(ctl));
  return &c;
}

void Form::Bind(std::initializer_list<ControlSlot> slots) const {
  // An unknown name throws out_of_range through operator[].
  for (const ControlSlot& s : slots) s.slot = &(*this)[s.name];
}

Control* Form::Find(const std::wstring& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

Control& Form::operator[](const std::wstring& name) const {
  Control* c = Find(name);
  if (!c) throw std::out_of_range("no control named " + ToUtf8(name));
  return *c;
}

Control* Form::ControlOf(HWND hwnd) const {
  // Climbs from the window towards the form, so a child window inside a control, such as a combo
  // box's edit, maps to that control; reaching the form gives null.
  for (HWND h = hwnd; h && h != Hwnd(); h = ::GetParent(h)) {
    auto it = byHwnd_.find(h);
    if (it != byHwnd_.end()) return it->second;
  }
  return nullptr;
}

void Form::LayoutChildren(HWND parent) {
  const SIZE now = ClientSize(parent);
  for (auto& c : controls_) {
    const KindInfo& k = c->Info();
    // Only direct children of parent are placed here; ByParent kinds are left to their parent.
    if (::GetParent(c->hwnd_) != parent || k.placement == KindInfo::Placement::ByParent) continue;
    // A SizesItself kind gets a WM_SIZE with zero size and places itself.
    if (k.placement == KindInfo::Placement::SizesItself) {
      ::SendMessageW(c->hwnd_, WM_SIZE, 0, 0);
      continue;
    }
    // The parent's growth since the reference size the anchors measure from.
    const int dx = now.cx - c->parentClient_.cx, dy = now.cy - c->parentClient_.cy;
    RECT r = c->placed_;
    const unsigned a = c->anchors_;
    // Both anchors stretch, the far side alone moves, neither centres by half the change, and the
    // near side alone stays. For dx = 100, an akRight control moves 100, akLeft | akRight widens
    // by 100, and an unanchored one moves 50.
    auto apply = [](LONG& lo, LONG& hi, bool nearSide, bool farSide, int delta) {
      if (nearSide && farSide) {
        hi += delta;
      } else if (farSide) {
        lo += delta;
        hi += delta;
      } else if (!nearSide) {
        lo += delta / 2;
        hi += delta / 2;
      }
    };
    apply(r.left, r.right, a & akLeft, a & akRight, dx);
    apply(r.top, r.bottom, a & akTop, a & akBottom, dy);
    // A parent shrunk below its reference size can turn the rectangle inside out; it is clamped to
    // zero width or height.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    ::SetWindowPos(c->hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (k.laidOut) k.laidOut(*this, *c);
  }
}

void Form::PaintStatusText(const DRAWITEMSTRUCT& dis, const std::wstring& text) {
  RECT rc = dis.rcItem;
  ::FillRect(dis.hDC, &rc, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetBkMode(dis.hDC, TRANSPARENT);
  ::SetTextColor(dis.hDC, RGB(255, 0, 0));
  // Uses the hint bar's own font when it has one.
  HFONT f = hintBar_ && hintBar_->font_ ? hintBar_->font_.get() : font_.get();
  SelectObjectScope sel(dis.hDC, f);
  // The text is inset by 4 design units from the left edge.
  rc.left += Scale(4);
  ::DrawTextW(dis.hDC, text.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void Form::ShowHint(const std::wstring& text) {
  // A blank hint shows the form's caption instead.
  const std::wstring shown = IsBlank(text) ? Caption() : text;
  // Unchanged text skips the repaint; without a hint bar the text is still stored.
  if (shown == currentHint_ && hintBar_) return;
  currentHint_ = shown;
  if (hintBar_) ::InvalidateRect(hintBar_->hwnd_, nullptr, TRUE);
}

void Form::TrackHint(HWND under) {
  // WM_SETCURSOR comes with each mouse move; only a change of window is acted on.
  if (under == lastHintHwnd_) return;
  lastHintHwnd_ = under;
  Control* c = ControlOf(under);
  ShowHint(c ? c->hint_ : std::wstring());
  const bool hinted = c && !IsBlank(c->hint_);
  win::TrackHint(under, hinted ? c : nullptr, [c] { return c->Hint(); });
}

bool Form::PreviewKey(const MSG&) { return false; }

const wchar_t* Form::WindowClassName() const { return kFormClass; }

bool Form::RouteCommand(HWND from, WORD code) {
  Control* c = ControlOf(from);
  if (!c) return false;
  // Notifications caused by the code's own changes are swallowed: true stops default handling, and
  // no event fires.
  if (c->inOwnChange_) return true;
  // Every command event of the kind whose code matches fires, when its member event is set.
  for (const CommandEvent& e : c->Info().commands)
    if (e.code == code && c->*e.event) (c->*e.event)();
  return true;
}

LRESULT Form::RouteNotify(const NMHDR& nm, bool& handled) {
  Control* c = ControlOf(nm.hwndFrom);
  // Any notification from one of our controls counts as handled, even when no event is attached.
  handled = c != nullptr;
  if (!c) return 0;
  if (nm.code == NM_SETFOCUS) {
    if (c->OnEnter) c->OnEnter();
  } else if (nm.code == NM_KILLFOCUS) {
    if (c->OnExit) c->OnExit();
  } else if (const auto notify = c->Info().notify) {
    // Other codes go to the kind's notify handler, and its result is returned.
    return notify(*this, *c, nm);
  }
  return 0;
}

LRESULT Form::ControlColor(HDC dc, HWND ctl, bool& handled) {
  Control* c = ControlOf(ctl);
  handled = false;
  if (!c) return 0;
  // A control without a colour of its own takes its container's.
  const Control* bg = c;
  while (bg && !bg->hasColor_) bg = bg->parent_;
  // The nearest control up the parent chain that has a colour gives the brush; with none, the
  // form's own colour is used when it has one.
  HBRUSH brush = bg ? bg->brush_.get() : hasColor_ ? brush_.get() : nullptr;
  const bool editLike = c->Info().fieldColours;
  if (editLike && !c->hasColor_) brush = nullptr;  // fields keep the window colour
  // With neither a brush nor a font colour, the message goes to default handling.
  if (!brush && !c->hasFontColor_) return 0;
  handled = true;
  if (c->hasFontColor_) ::SetTextColor(dc, c->fontColor_);
  // The text background takes the brush's colour so text cells match the fill.
  if (brush) {
    LOGBRUSH lb{};
    ::GetObjectW(brush, sizeof lb, &lb);
    ::SetBkColor(dc, lb.lbColor);
    return reinterpret_cast<LRESULT>(brush);
  }
  ::SetBkColor(dc, ::GetSysColor(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
  // With only a font colour, the system's window or button-face colour fills the background.
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(editLike ? COLOR_WINDOW : COLOR_BTNFACE));
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  // Checked before the switch because a case label needs a constant; lp carries the list's window.
  if (msg == ListLeftMessage()) {
    if (Control* c = ControlOf(reinterpret_cast<HWND>(lp))) ListRowLeft(*c);
    return 0;
  }
  switch (msg) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lp);
      // Commands from our controls are consumed here.
      if (from && RouteCommand(from, HIWORD(wp))) return 0;
      if (!from && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        // Enter and Esc from dialog navigation: the default button, if any.
        if (LOWORD(wp) == IDOK)
          for (auto& c : controls_)
            if ((c->flags_ & kfDefault) && c->CanFocus() && c->OnClick) {
              // Only the first default control that can take focus and has OnClick is clicked.
              c->OnClick();
              return 0;
            }
        // IDCANCEL, and IDOK with no default button, are consumed without closing the form.
        return 0;
      }
      break;
    }
    case WM_NOTIFY: {
      bool handled = false;
      LRESULT r = RouteNotify(*reinterpret_cast<const NMHDR*>(lp), handled);
      if (handled) return r;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      Control* c = ControlOf(reinterpret_cast<HWND>(lp));
      // A scroll changes a value only for kinds that say so, and not during the code's own
      // changes.
      if (c && c->Info().changeOnScroll && !c->inOwnChange_ && c->OnChange) c->OnChange();
      // Scroll messages from our controls never reach DefaultProc.
      if (c) return 0;
      break;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      Control* c = ControlOf(dis->hwndItem);
      if (const auto draw = c ? c->Info().drawItem : nullptr) {
        draw(*this, *c, *dis);
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      bool handled = false;
      LRESULT r = ControlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), handled);
      if (handled) return r;
      break;
    }
    case WM_ERASEBKGND:
      if (hasColor_) {
        RECT rc;
        ::GetClientRect(Hwnd(), &rc);
        ::FillRect(reinterpret_cast<HDC>(wp), &rc, brush_.get());
        return 1;
      }
      break;
    case WM_SETCURSOR:
      // wp is the window under the cursor; break lets DefaultProc still set the cursor.
      TrackHint(reinterpret_cast<HWND>(wp));
      break;
    case WM_HELP: {
      // F1 comes from our loops with the keyboard's context; a click of the
      // help button's "what's this" comes from the system with the mouse's.
      const auto& info = *reinterpret_cast<const HELPINFO*>(lp);
      // Help for menu items is consumed and ignored.
      if (info.iContextType != HELPINFO_WINDOW) return TRUE;
      HWND item = static_cast<HWND>(info.hItemHandle);
      // A popup only while the system's what's-this mode runs and the click hit a window;
      // otherwise a topic for the item or for the form.
      const bool mouse = inWhatsThis_ && item != nullptr;
      AskContextHelp(*this, {mouse ? HelpAsk::Popup : HelpAsk::Topic, item ? item : Hwnd(), info.MousePos});
      return TRUE;
    }
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CONTEXTHELP) {
        // The flag is saved and restored around DefaultProc, which runs the what's-this mode and
        // sends WM_HELP from within it.
        const bool was = inWhatsThis_;
        inWhatsThis_ = true;
        const LRESULT r = DefaultProc(msg, wp, lp);
        inWhatsThis_ = was;
        return r;
      }
      break;
    case WM_CONTEXTMENU: {
      // Signed shorts keep negative screen coordinates on monitors left of or above the primary
      // one.
      POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      HWND from = reinterpret_cast<HWND>(wp);
      // -1 marks a request from the keyboard: the context menu key or Shift+F10.
      if (lp == -1) {
        // From the keyboard: the focused control, at its top-left corner.
        from = ::GetFocus();
        RECT r{};
        ::GetWindowRect(from, &r);
        at = {r.left, r.top};
      } else if (HWND under = ::WindowFromPoint(at); under && ::GetAncestor(under, GA_ROOT) == Hwnd()) {
        // By mouse, the deepest window at the point is used when it belongs to this form;
        // otherwise the one wp names.
        from = under;
      }
      // Unanswered requests go on to DefaultProc.
      if (from && AskContextHelp(*this, {HelpAsk::Menu, from, at})) return 0;
      break;
    }
    case WM_DESTROY:
      DropHintsWithin(Hwnd());  // the hint window must not outlive our controls
      break;
    case WM_SIZE:
      // A minimized window's client size is zero; a layout then would squeeze every anchored
      // control.
      if (wp != SIZE_MINIMIZED) LayoutChildren(Hwnd());
      return 0;
    case WM_GETMINMAXINFO:
      if (minTrack_.cx > 0) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        // Never more than the work area holds, or the window could not fit it.
        const RECT wa = WorkArea();
        // The minimum is scaled at each call, so it follows the current DPI.
        mmi->ptMinTrackSize = {std::min<LONG>(Scale(minTrack_.cx), wa.right - wa.left),
                               std::min<LONG>(Scale(minTrack_.cy), wa.bottom - wa.top)};
        return 0;
      }
      break;
    case WM_DPICHANGED:
      // HIWORD holds the new DPI (both axes are equal) and lp holds the suggested window
      // rectangle.
      ApplyDpi(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    case WM_TIMER: {
      auto it = timers_.find(static_cast<UINT>(wp));
      if (it != timers_.end()) {
        Timer* t = it->second;
        // A disabled timer's ticks are still consumed, without firing.
        if (t->enabled_ && t->OnTimer) t->OnTimer();
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      // OnCloseQuery may veto the close.
      if (!OnCloseQuery()) return 0;
      if (inModal_) {
        // In a modal run the window is kept; a close with no result yet becomes mrCancel.
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return 0;
      }
      ::DestroyWindow(Hwnd());  // the object hears WM_DESTROY, then unbinds
      return 0;
    default:
      break;
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace vexa::win
