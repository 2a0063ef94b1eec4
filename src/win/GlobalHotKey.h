// A system-wide hotkey: while active, its key combination calls OnKeyDown
// whichever program has the focus. All hotkeys of the process register on
// one hidden message-only window of the user-interface thread.
#pragma once
#include <functional>

#include "core/HotkeyCodes.h"

namespace vexa::win {

class GlobalHotKey {
 public:
  GlobalHotKey();
  explicit GlobalHotKey(ShortcutCode key);
  ~GlobalHotKey();  // unregisters
  GlobalHotKey(const GlobalHotKey&) = delete;
  GlobalHotKey& operator=(const GlobalHotKey&) = delete;

  ShortcutCode Key() const { return key_; }
  // Inactive: only records the key. Active: moves the registration to it
  // (0 leaves the component active without a key).
  void SetKey(ShortcutCode key);

  // Registers the recorded key. A combination that another program (or
  // another component) holds is not registered and nothing is reported:
  // Active() still says true, Registered() says false. Activating an active
  // component tries such a failed registration again.
  void Activate();
  void Deactivate();
  bool Active() const { return active_; }
  bool Registered() const { return registered_; }

  // Called on the user-interface thread when the combination is pressed. The
  // component may be deleted from inside the handler.
  std::function<void()> OnKeyDown;

 private:
  friend class HotKeyWindow;
  void Register();
  void Unregister();
  void Fire();

  ShortcutCode key_ = 0;
  bool active_ = false;
  bool registered_ = false;
  int id_ = 0;
};

}  // namespace vexa::win
