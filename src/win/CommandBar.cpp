#include "win/CommandBar.h"

#include <stdexcept>

#include "core/ScopeGuard.h"
#include "win/Handles.h"
#include "win/HintWindow.h"

namespace vexa::win {

namespace {
// In 96-DPI units, scaled to the bar's DPI.
constexpr int kPadX = 10;  // either side of a caption
constexpr int kGap = 2;    // between items
}  // namespace

bool CommandBar::Create(HWND parent, int x, int y, int w, int h, int id) {
  return CreateWnd(L"VexaCommandBar", 0, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, L"", x, y, w, h, parent,
                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

CommandBar::Item& CommandBar::Add(const std::wstring& name, const std::wstring& caption, const std::wstring& hint) {
  if (Find(name)) throw std::invalid_argument("bar item name already used");
  auto item = std::make_unique<Item>();
  item->Name = name;
  item->Caption = caption;
  item->Hint = hint;
  Item* raw = item.get();
  if (look_) raw->Menu.SetLook(*look_);
  raw->Menu.OnHighlight = [this, raw](const MenuItem* m) {
    if (OnHint) OnHint(m ? (m->Hint.empty() ? m->Caption : m->Hint) : raw->Hint);
  };
  items_.push_back(std::move(item));
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
  return *raw;
}

CommandBar::Item* CommandBar::Find(const std::wstring& name) const {
  for (const auto& item : items_)
    if (item->Name == name) return item.get();
  return nullptr;
}

CommandBar::Item& CommandBar::operator[](const std::wstring& name) const {
  Item* item = Find(name);
  if (!item) throw std::out_of_range("no bar item of that name");
  return *item;
}

void CommandBar::SetEnabled(const std::wstring& name, bool on) {
  Item& item = (*this)[name];
  if (item.Enabled == on) return;
  item.Enabled = on;
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CommandBar::SetColor(ColorRef color) {
  color_ = color;
  hasColor_ = true;
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CommandBar::SetTextColor(ColorRef color) {
  textColor_ = color;
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

void CommandBar::SetMenuLook(const MenuLook& look) {
  look_ = look;
  for (auto& item : items_) item->Menu.SetLook(look);
  if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
}

std::vector<RECT> CommandBar::Layout() const {
  std::vector<RECT> rects;
  RECT client{};
  if (Hwnd()) ::GetClientRect(Hwnd(), &client);
  WindowDC dc(Hwnd());
  SelectObjectScope use(dc.get(), font_ ? static_cast<HGDIOBJ>(font_) : ::GetStockObject(DEFAULT_GUI_FONT));
  const int dpi = WindowDpi(Hwnd()), gap = ScaleToDpi(kGap, dpi);
  int x = gap;
  for (const auto& item : items_) {
    RECT text{0, 0, 0, 0};
    ::DrawTextW(dc.get(), item->Caption.c_str(), -1, &text, DT_SINGLELINE | DT_CALCRECT);
    const int w = text.right + 2 * ScaleToDpi(kPadX, dpi);
    rects.push_back({x, 1, x + w, client.bottom - 1});
    x += w + gap;
  }
  return rects;
}

RECT CommandBar::ItemRect(const std::wstring& name) const {
  const std::vector<RECT> rects = Layout();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Name == name) return rects[i];
  throw std::out_of_range("no bar item of that name");
}

int CommandBar::ItemAt(POINT client) const {
  const std::vector<RECT> rects = Layout();
  for (std::size_t i = 0; i < rects.size(); ++i)
    if (::PtInRect(&rects[i], client)) return static_cast<int>(i);
  return -1;
}

void CommandBar::SetHot(int index) {
  if (index == hot_) return;
  hot_ = index;
  ::InvalidateRect(Hwnd(), nullptr, TRUE);
  if (OnHint) OnHint(index >= 0 ? items_[static_cast<std::size_t>(index)]->Hint : std::wstring());
  // Each item is a thing of its own for the hint window.
  const Item* item = index >= 0 ? items_[static_cast<std::size_t>(index)].get() : nullptr;
  const bool hinted = item && item->Hint.find_first_not_of(L' ') != std::wstring::npos;
  if (hinted)
    TrackHint(Hwnd(), item, [item] { return item->Hint; });
  else
    LeaveHint(Hwnd());
}

MenuItem* CommandBar::Open(const std::wstring& name) {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Name == name) return OpenAt(static_cast<int>(i));
  throw std::out_of_range("no bar item of that name");
}

MenuItem* CommandBar::OpenAt(int index) {
  MenuItem* chosen = nullptr;
  // Moving over another item, or Left/Right, closes this menu and opens that one.
  while (index >= 0 && !open_) {
    Item& item = *items_[static_cast<std::size_t>(index)];
    if (!item.Enabled) break;
    if (item.OnPopup) item.OnPopup();
    const std::vector<RECT> rects = Layout();
    RECT r = rects[static_cast<std::size_t>(index)];
    ::MapWindowPoints(Hwnd(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    int next = -1;
    const int count = static_cast<int>(items_.size());
    item.Menu.OnMenuMessage = [&, index](const MSG& msg) {
      int target = -1;
      if (msg.message == WM_MOUSEMOVE) {
        POINT p = msg.pt;
        ::ScreenToClient(Hwnd(), &p);
        target = ItemAt(p);
      } else if (msg.message == WM_KEYDOWN && (msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT)) {
        for (int step = 1; step < count; ++step) {
          const int i = (index + (msg.wParam == VK_RIGHT ? step : count - step)) % count;
          if (items_[static_cast<std::size_t>(i)]->Enabled) {
            target = i;
            break;
          }
        }
      }
      if (target < 0 || target == index || !items_[static_cast<std::size_t>(target)]->Enabled) return false;
      next = target;
      ::EndMenu();
      return true;
    };
    {
      // The filter refers to this frame: it goes however the menu ends.
      ScopeExit closed([&] {
        item.Menu.OnMenuMessage = nullptr;
        open_ = nullptr;
      });
      open_ = &item;
      hot_ = index;
      ::InvalidateRect(Hwnd(), nullptr, TRUE);
      ::UpdateWindow(Hwnd());
      chosen = item.Menu.Popup(Hwnd(), {r.left, r.bottom});
    }
    index = next;
    hot_ = next;
    if (Hwnd()) ::InvalidateRect(Hwnd(), nullptr, TRUE);
  }
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(Hwnd(), &p);
  hot_ = -1;
  SetHot(ItemAt(p));
  return chosen;
}

void CommandBar::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(Hwnd(), &client);
  UniqueBrush back(::CreateSolidBrush(hasColor_ ? color_ : ::GetSysColor(COLOR_BTNFACE)));
  ::FillRect(dc, &client, back.get());
  SelectObjectScope use(dc, font_ ? static_cast<HGDIOBJ>(font_) : ::GetStockObject(DEFAULT_GUI_FONT));
  ::SetBkMode(dc, TRANSPARENT);
  const std::vector<RECT> rects = Layout();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& item = *items_[i];
    RECT r = rects[i];
    const bool pressed = open_ == &item;
    const bool hot = static_cast<int>(i) == hot_ && item.Enabled;
    // With a menu look the items are marked in its highlight, as the menus' items are.
    const ColorRef mark = look_ ? look_->Highlight : ::GetSysColor(COLOR_HIGHLIGHT);
    if (pressed || hot) {
      const ColorRef fillColor =
          look_ ? (pressed ? BlendColor(mark, 0, 1, 8) : mark)
                : (pressed ? mark : BlendColor(mark, ::GetSysColor(COLOR_WINDOW), 5, 8));
      UniqueBrush fill(::CreateSolidBrush(fillColor));
      ::FillRect(dc, &r, fill.get());
      UniqueBrush frame(::CreateSolidBrush(look_ ? BlendColor(mark, 0, 3, 8) : mark));
      ::FrameRect(dc, &r, frame.get());
    }
    const ColorRef text = textColor_ ? *textColor_ : ::GetSysColor(COLOR_BTNTEXT);
    ::SetTextColor(dc, !item.Enabled                 ? ::GetSysColor(COLOR_GRAYTEXT)
                       : pressed && !look_           ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                     : text);
    ::DrawTextW(dc, item.Caption.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
}

LRESULT CommandBar::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) ::InvalidateRect(Hwnd(), nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PaintDC dc(Hwnd());
      RECT client;
      ::GetClientRect(Hwnd(), &client);
      // Drawn off screen: hot-tracking repaints often.
      UniqueMemoryDC mem(::CreateCompatibleDC(dc.get()));
      UniqueBitmap bmp(::CreateCompatibleBitmap(dc.get(), client.right, client.bottom));
      SelectObjectScope sel(mem.get(), bmp.get());
      Paint(mem.get());
      ::BitBlt(dc.get(), 0, 0, client.right, client.bottom, mem.get(), 0, 0, SRCCOPY);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!tracking_) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, Hwnd(), 0};
        tracking_ = ::TrackMouseEvent(&t) != FALSE;
      }
      const int at = ItemAt({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
      if (!open_) SetHot(at >= 0 && items_[static_cast<std::size_t>(at)]->Enabled ? at : -1);
      break;
    }
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!open_) SetHot(-1);
      return 0;
    case WM_LBUTTONDOWN: {
      const int at = ItemAt({static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
      if (at >= 0 && !open_) OpenAt(at);
      return 0;
    }
    default:
      break;
  }
  return DefaultProc(msg, wp, lp);
}

}  // namespace vexa::win
