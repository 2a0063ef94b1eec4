// A flat bar of drop-down menus, as at the top of a page: each item opens
// its pop-up menu under itself, like a window's menu bar, and gives its
// hint while the mouse is over it.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "win/PopupMenu.h"
#include "win/Window.h"

namespace vexa::win {

class CommandBar : public Window {
 public:
  struct Item {
    std::wstring Name, Caption, Hint;
    bool Enabled = true;
    PopupMenu Menu;
    // Runs just before the menu opens, so its items can be brought up to date.
    std::function<void()> OnPopup;
  };

  bool Create(HWND parent, int x, int y, int w, int h, int id);

  Item& Add(const std::wstring& name, const std::wstring& caption, const std::wstring& hint = L"");
  Item* Find(const std::wstring& name) const;
  Item& operator[](const std::wstring& name) const;  // throws when missing
  std::size_t Count() const { return items_.size(); }
  Item& At(std::size_t i) const { return *items_.at(i); }
  void SetEnabled(const std::wstring& name, bool on);

  // Opens an item's menu under it, as a click does, and returns the chosen
  // menu item (nullptr when dismissed or when the item is disabled).
  MenuItem* Open(const std::wstring& name);
  // The item whose menu is open, or nullptr.
  const Item* OpenItem() const { return open_; }
  // The item's rectangle in the bar's client area.
  RECT ItemRect(const std::wstring& name) const;

  void SetColor(ColorRef color);
  ColorRef Color() const { return color_; }  // meaningful once set
  void SetTextColor(ColorRef color);
  // The look of every item's drop-down menu; its highlight also marks the
  // item under the mouse.
  void SetMenuLook(const MenuLook& look);
  const std::optional<MenuLook>& MenuLookOf() const { return look_; }
  // The hint of what is under the mouse: an item, a menu entry, or blank.
  std::function<void(const std::wstring&)> OnHint;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  int ItemAt(POINT client) const;
  std::vector<RECT> Layout() const;
  void Paint(HDC dc);
  void SetHot(int index);
  MenuItem* OpenAt(int index);

  std::vector<std::unique_ptr<Item>> items_;
  HFONT font_ = nullptr;  // the form's, not ours
  ColorRef color_ = 0;
  bool hasColor_ = false;
  std::optional<ColorRef> textColor_;
  std::optional<MenuLook> look_;
  int hot_ = -1;
  Item* open_ = nullptr;
  bool tracking_ = false;
};

}  // namespace vexa::win
