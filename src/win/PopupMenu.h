// A pop-up menu of named items: the tray menu and the context menus.
//
// The menu is built afresh from its items each time it pops up, so captions,
// shortcut texts and states can be changed freely between showings. Hidden
// items leave no trace; separators that would end up first, last or next to
// another separator are left out.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ColorTools.h"
#include "win/Dpi.h"
#include "win/Handles.h"
#include "win/Subclass.h"

namespace vexa::win {

struct MenuItem {
  std::wstring Name;
  std::wstring Caption;   // "&" marks the access key
  std::wstring ShortCut;  // shown right-aligned; display only, no key is bound
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  bool Default = false;  // drawn in bold
  bool Separator = false;
  // A two-state item: a click flips Checked and runs OnClick while the menu
  // stays open.
  bool KeepOpen = false;
  std::wstring Hint;  // shown while the item is highlighted
  int Tag = 0;
  std::function<void()> OnClick;
};

// Menus painted with a horizontal gradient instead of the system's look.
struct MenuLook {
  ColorRef GradientFrom = 0xFFFFFF;  // left edge
  ColorRef GradientTo = 0xFFFFFF;    // right edge
  ColorRef Highlight = 0xFFFFFF;     // the item under the mouse
  ColorRef Text = 0x000000;          // enabled items
};

class PopupMenu {
 public:
  PopupMenu() = default;
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Appends an item; names are unique among named items.
  MenuItem& Add(const std::wstring& name, const std::wstring& caption, std::function<void()> onClick = {});
  MenuItem& AddSeparator(const std::wstring& name = L"");

  MenuItem* Find(const std::wstring& name) const;
  MenuItem& operator[](const std::wstring& name) const;  // throws when missing
  std::size_t Count() const { return items_.size(); }
  MenuItem& At(std::size_t index) const { return *items_.at(index); }

  // Painting: the system's look (the default) or a gradient.
  void SetLook(const MenuLook& look) { look_ = look; }
  void SetSystemLook() { look_.reset(); }
  const std::optional<MenuLook>& Look() const { return look_; }

  // Shows the menu at a point on the screen and returns once it has closed:
  // the chosen item, whose OnClick has then run, or nullptr when the menu was
  // dismissed. The owner is brought to the foreground first so that a click
  // elsewhere closes the menu, as a menu opened from the notification area
  // needs. An OnClick may change the menu but must not destroy it.
  MenuItem* Popup(HWND owner, POINT screen);
  bool IsOpen() const { return open_; }

  // The item under the mouse or keyboard while the menu is open, nullptr
  // when it leaves the items; the hint bar follows it.
  std::function<void(const MenuItem*)> OnHighlight;
  // Sees the messages of the menu's loop while it is open; true eats one.
  // A menu bar uses it to move to its next menu.
  std::function<bool(const MSG&)> OnMenuMessage;

 private:
  int Px(int units) const { return ScaleToDpi(units, dpi_); }
  UniqueMenu BuildMenu(bool drawn) const;
  void PrepareLook();
  // The owner's messages while the menu is open.
  LRESULT OwnerMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  bool HandleOwnerDraw(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  bool Ours(ULONG_PTR itemData) const;
  static LRESULT CALLBACK MenuFilter(int code, WPARAM wp, LPARAM lp) noexcept;
  bool ToggleKeptOpen(const MSG& msg);
  void ToggleItem(MenuItem& item, UINT pos);
  SIZE MeasureItem(const MenuItem& item) const;
  void DrawItem(const DRAWITEMSTRUCT& dis) const;

  std::vector<std::unique_ptr<MenuItem>> items_;
  std::optional<MenuLook> look_;
  bool open_ = false;
  Subclass ownerHook_;
  // While the menu is open with the gradient look.
  UniqueFont font_, boldFont_;
  UniqueBrush background_;
  HMENU shown_ = nullptr;
  int dpi_ = 96;  // the owner window's, while open
};

}  // namespace vexa::win
