#include "win/GlobalHotKey.h"

#include <map>
#include <memory>

#include "win/Window.h"

namespace vexa::win {

namespace {
// Identifiers an application may give RegisterHotKey.
constexpr int kFirstId = 1;
constexpr int kLastId = 0xBFFF;
}  // namespace

// The hidden window that owns every registration of the process and hands
// WM_HOTKEY to the component of the same identifier.
class HotKeyWindow : public Window {
 public:
  static HotKeyWindow* Get() {
    Registry& r = Reg();
    if (!r.window) {
      auto w = std::make_unique<HotKeyWindow>();
      if (!w->CreateWnd(L"VexaHotKeyWindow", 0, 0, L"", 0, 0, 0, 0, HWND_MESSAGE, nullptr)) return nullptr;
      r.window = std::move(w);
    }
    return r.window.get();
  }

  static int Add(GlobalHotKey* key) {
    Registry& r = Reg();
    // Ids go round rather than restart, so a message still queued for a
    // destroyed component finds no one instead of a newer component.
    int id = r.nextId;
    while (r.keys.count(id)) id = id == kLastId ? kFirstId : id + 1;
    r.nextId = id == kLastId ? kFirstId : id + 1;
    r.keys[id] = key;
    return id;
  }

  static void Remove(int id) {
    Registry& r = Reg();
    r.keys.erase(id);
    // Never destroyed from inside its own window procedure: a handler that
    // deletes the last component leaves the window for the next one or the exit.
    if (r.keys.empty() && r.dispatching == 0) r.window.reset();
  }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != WM_HOTKEY) return DefaultProc(msg, wp, lp);
    Registry& r = Reg();
    auto it = r.keys.find(static_cast<int>(wp));
    if (it == r.keys.end()) return 0;
    GlobalHotKey* key = it->second;
    // A press queued before the key moved or was switched off is dropped.
    const ShortcutCode pressed = SystemHotkeyToShortcut(LOWORD(lp) & (kModAlt | kModControl | kModShift), HIWORD(lp));
    if (!key->registered_ || pressed != key->key_) return 0;
    ++r.dispatching;
    Firewall(0, [key] {
      key->Fire();
      return 0;
    });
    --r.dispatching;
    return 0;
  }

 private:
  struct Registry {
    std::unique_ptr<HotKeyWindow> window;
    std::map<int, GlobalHotKey*> keys;
    int nextId = kFirstId;
    int dispatching = 0;
  };
  static Registry& Reg() {
    static Registry r;
    return r;
  }
};

GlobalHotKey::GlobalHotKey() : id_(HotKeyWindow::Add(this)) {}

GlobalHotKey::GlobalHotKey(ShortcutCode key) : GlobalHotKey() { key_ = key; }

GlobalHotKey::~GlobalHotKey() {
  Unregister();
  HotKeyWindow::Remove(id_);
}

void GlobalHotKey::SetKey(ShortcutCode key) {
  if (key == key_ && (!active_ || registered_)) return;
  key_ = key;
  if (!active_) return;
  Unregister();
  Register();
}

void GlobalHotKey::Activate() {
  active_ = true;
  if (!registered_) Register();
}

void GlobalHotKey::Deactivate() {
  active_ = false;
  Unregister();
}

void GlobalHotKey::Register() {
  if (registered_ || ShortcutKey(key_) == 0) return;
  HotKeyWindow* w = HotKeyWindow::Get();
  if (!w) return;
  const SystemHotkey sys = ShortcutToSystemHotkey(key_);
  // One press, one event: holding the keys down does not repeat the command.
  registered_ = ::RegisterHotKey(w->Hwnd(), id_, sys.modifiers | MOD_NOREPEAT, sys.vk) != 0;
}

void GlobalHotKey::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (HotKeyWindow* w = HotKeyWindow::Get()) ::UnregisterHotKey(w->Hwnd(), id_);
}

void GlobalHotKey::Fire() {
  // A copy: the handler may delete this component.
  std::function<void()> handler = OnKeyDown;
  if (handler) handler();
}

}  // namespace vexa::win
