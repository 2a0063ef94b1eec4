// The program's icon in the notification area: hint, static or animated
// image, balloon, mouse events, and the trip of the owner window to the tray
// and back.
//
// The icon talks to the shell through a hidden top-level window of its own
// (a message-only window would miss the "TaskbarCreated" broadcast), so it
// keeps working while the owner window is hidden. When Explorer restarts the
// icon is added again with its current image, hint and state.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "win/Handles.h"
#include "win/Subclass.h"
#include "win/Window.h"

namespace vexa::win {

class TrayIcon : public Window {
 public:
  // The message the shell sends to Hwnd() for mouse and balloon events
  // (wParam: the icon's id, lParam: WM_LBUTTONDOWN, NIN_BALLOONUSERCLICK...).
  static constexpr UINT kCallbackMessage = WM_APP + 0x5A1;
  static constexpr UINT kIconId = 1;
  // The shell keeps 127 characters of a hint, 63 of a balloon title and 255
  // of a balloon text.
  static constexpr std::size_t kMaxHint = 127, kMaxBalloonTitle = 63, kMaxBalloonText = 255;

  TrayIcon() = default;
  ~TrayIcon() override;  // removes the icon

  // Creates the hidden window. `owner` is the window that MinimizeToTray and
  // RestoreFromTray hide and show; it may be null (then they only fire events).
  bool Create(HWND owner);
  HWND Owner() const { return owner_; }

  // Adds the icon to the notification area, or removes it. Show() answers
  // whether the shell took the icon; when it did not (no taskbar yet), the
  // icon is added as soon as a taskbar announces itself.
  bool Show();
  void Hide();
  bool Visible() const { return visible_; }
  // True while the shell holds the icon.
  bool Added() const { return added_; }

  // The tooltip; a longer text is cut (never inside a surrogate pair).
  void SetHint(const std::wstring& hint);
  const std::wstring& Hint() const { return hint_; }

  // The images, owned by the icon. Without animation the first is shown.
  void SetIcons(std::vector<UniqueIcon> icons);
  std::size_t IconCount() const { return icons_.size(); }
  // The image the shell was last given (null when none).
  HICON CurrentIcon() const { return current_; }
  std::size_t CurrentIconIndex() const { return frame_; }

  // Animation: the next image every IntervalMs; stopping shows the first again.
  UINT IntervalMs() const { return intervalMs_; }
  void SetIntervalMs(UINT ms);
  void Animate(bool on);
  bool Animating() const { return animate_; }

  // The balloon over the icon, with the information icon. Title and text are
  // cut to what the shell keeps. False when the icon is not in the tray.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, UINT timeoutMs);
  void HideBalloon();

  // The tray trip of the owner window. MinimizeToTray minimises and hides
  // it (no taskbar button) and gives the foreground back to the window of
  // another program that had it before ours, then fires OnMinimize.
  // RestoreFromTray shows it as it was, brings it to the foreground and
  // fires OnRestore.
  void MinimizeToTray();
  void RestoreFromTray();
  // The owner's minimise command (title-bar button, system menu) goes to
  // the tray instead of the taskbar.
  void TakeOverMinimize(bool on);

  // OnLeftClick fires when the left button is pressed on the icon (once per
  // double click: the second press comes as OnDblClick). OnRightClick fires
  // when the right button is released, with the mouse position on screen.
  std::function<void()> OnLeftClick, OnDblClick, OnBalloonClick;
  std::function<void(POINT)> OnRightClick;
  std::function<void()> OnMinimize, OnRestore;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  NOTIFYICONDATAW BaseData(UINT flags) const;
  bool Add();
  void UpdateIcon();
  void ShowFrame(std::size_t index);
  void ArmTimer();

  HWND owner_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool visible_ = false, added_ = false;
  bool animate_ = false;
  Subclass minimizeHook_;  // the owner's minimise command, while taken over
  UINT intervalMs_ = 500;
  std::wstring hint_;
  std::vector<UniqueIcon> icons_;
  std::size_t frame_ = 0;
  HICON current_ = nullptr;
};

// Loads an icon resource at the size the notification area shows (the small
// icon size of the system).
UniqueIcon LoadTrayIcon(HINSTANCE instance, int resourceId);

// Cuts text to at most `maxUnits` UTF-16 units without splitting a surrogate pair.
std::wstring CutText(const std::wstring& text, std::size_t maxUnits);

// Hands the foreground to the first window of another process, in z-order,
// that could take it (visible, enabled, not minimised, not a tool window).
// Does nothing when the foreground belongs to another process already.
void GiveAwayForeground();

}  // namespace vexa::win
