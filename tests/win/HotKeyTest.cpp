#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "WinTestUtil.h"
#include "core/HotkeyCodes.h"
#include "win/GlobalHotKey.h"
#include "win/Window.h"

using namespace vexa;
using namespace vexa::win;

namespace {
constexpr ShortcutCode kCtrlAlt = kScCtrl | kScAlt;
constexpr ShortcutCode kCtrlAltF8 = MakeShortcut(VK_F8, kCtrlAlt);
constexpr ShortcutCode kCtrlAltQ = MakeShortcut('Q', kCtrlAlt);

INPUT KeyInput(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// Presses and releases the combination through the system's input queue,
// as a keyboard would, with the modifiers around the key.
void Press(ShortcutCode code) {
  std::vector<WORD> mods;
  if (code & kScShift) mods.push_back(VK_SHIFT);
  if (code & kScCtrl) mods.push_back(VK_CONTROL);
  if (code & kScAlt) mods.push_back(VK_MENU);
  std::vector<INPUT> in;
  for (WORD m : mods) in.push_back(KeyInput(m, false));
  in.push_back(KeyInput(ShortcutKey(code), false));
  in.push_back(KeyInput(ShortcutKey(code), true));
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) in.push_back(KeyInput(*it, true));
  ASSERT_EQ(::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)), in.size());
}

// Lets the system deliver what it has queued; false when nothing came in time.
bool WaitForCount(const int& count, int expected, int timeoutMs = 2000) {
  return test::WaitUntil([&] { return count >= expected; }, timeoutMs);
}
void Settle() { test::WaitUntil([] { return false; }, 300); }

struct Counted {
  GlobalHotKey key;
  int count = 0;
  explicit Counted(ShortcutCode code) : key(code) {
    key.OnKeyDown = [this] { ++count; };
  }
};
}  // namespace

TEST(GlobalHotKey, PressFiresWhileActiveOnly) {
  Counted hk(kDefaultHotkeyD);
  EXPECT_FALSE(hk.key.Active());
  Press(kDefaultHotkeyD);
  Settle();
  EXPECT_EQ(hk.count, 0);  // not yet activated

  hk.key.Activate();
  EXPECT_TRUE(hk.key.Active());
  EXPECT_TRUE(hk.key.Registered());
  Press(kDefaultHotkeyD);
  EXPECT_TRUE(WaitForCount(hk.count, 1));
  Press(MakeShortcut('D', kScCtrl));  // other modifiers: not this hotkey
  Press(MakeShortcut('E', kCtrlAlt));
  Press(kDefaultHotkeyD);
  EXPECT_TRUE(WaitForCount(hk.count, 2));
  Settle();
  EXPECT_EQ(hk.count, 2);

  hk.key.Deactivate();
  EXPECT_FALSE(hk.key.Active());
  EXPECT_FALSE(hk.key.Registered());
  Press(kDefaultHotkeyD);
  Settle();
  EXPECT_EQ(hk.count, 2);

  hk.key.Activate();  // registers the same key again
  Press(kDefaultHotkeyD);
  EXPECT_TRUE(WaitForCount(hk.count, 3));
}

TEST(GlobalHotKey, SetKeyRecordsWhileInactiveAndMovesWhileActive) {
  Counted hk(kDefaultHotkeyD);
  hk.key.SetKey(kDefaultHotkeyW);
  EXPECT_EQ(hk.key.Key(), kDefaultHotkeyW);
  EXPECT_FALSE(hk.key.Registered());
  Press(kDefaultHotkeyW);
  Settle();
  EXPECT_EQ(hk.count, 0);

  hk.key.Activate();
  Press(kDefaultHotkeyW);
  EXPECT_TRUE(WaitForCount(hk.count, 1));

  hk.key.SetKey(kCtrlAltF8);
  EXPECT_TRUE(hk.key.Registered());
  Press(kDefaultHotkeyW);
  Settle();
  EXPECT_EQ(hk.count, 1);  // the old key does nothing
  Press(kCtrlAltF8);
  EXPECT_TRUE(WaitForCount(hk.count, 2));

  // The old key is free at system level: another component takes it.
  Counted other(kDefaultHotkeyW);
  other.key.Activate();
  EXPECT_TRUE(other.key.Registered());

  // No key: active, nothing registered, the previous key released.
  hk.key.SetKey(0);
  EXPECT_TRUE(hk.key.Active());
  EXPECT_FALSE(hk.key.Registered());
  Counted third(kCtrlAltF8);
  third.key.Activate();
  EXPECT_TRUE(third.key.Registered());
}

TEST(GlobalHotKey, ACombinationHeldElsewhereFailsSilently) {
  Counted first(kCtrlAltQ);
  Counted second(kCtrlAltQ);
  first.key.Activate();
  second.key.Activate();
  EXPECT_TRUE(first.key.Registered());
  EXPECT_TRUE(second.key.Active());
  EXPECT_FALSE(second.key.Registered());
  Press(kCtrlAltQ);
  EXPECT_TRUE(WaitForCount(first.count, 1));
  Settle();
  EXPECT_EQ(second.count, 0);

  // Once the holder lets go, activating again takes the key.
  first.key.Deactivate();
  second.key.Activate();
  EXPECT_TRUE(second.key.Registered());
  Press(kCtrlAltQ);
  EXPECT_TRUE(WaitForCount(second.count, 1));
  EXPECT_EQ(first.count, 1);

  // A registration made outside the components blocks them the same way.
  second.key.Deactivate();
  ASSERT_TRUE(::RegisterHotKey(nullptr, 0x7000, MOD_CONTROL | MOD_ALT, 'Q'));
  first.key.Activate();
  EXPECT_TRUE(first.key.Active());
  EXPECT_FALSE(first.key.Registered());
  ::UnregisterHotKey(nullptr, 0x7000);
}

TEST(GlobalHotKey, DestructionReleasesTheKey) {
  {
    Counted gone(kDefaultHotkeyI);
    gone.key.Activate();
    ASSERT_TRUE(gone.key.Registered());
  }
  Counted next(kDefaultHotkeyI);
  next.key.Activate();
  EXPECT_TRUE(next.key.Registered());
  Press(kDefaultHotkeyI);
  EXPECT_TRUE(WaitForCount(next.count, 1));
}

TEST(GlobalHotKey, SeveralComponentsEachGetTheirOwnPresses) {
  Counted d(kDefaultHotkeyD), o(kDefaultHotkeyO), r(MakeShortcut(VK_ADD, kScShift | kCtrlAlt));
  for (Counted* c : {&d, &o, &r}) c->key.Activate();
  Press(kDefaultHotkeyO);
  Press(MakeShortcut(VK_ADD, kScShift | kCtrlAlt));
  Press(kDefaultHotkeyO);
  EXPECT_TRUE(WaitForCount(o.count, 2));
  EXPECT_TRUE(WaitForCount(r.count, 1));
  Settle();
  EXPECT_EQ(d.count, 0);
  EXPECT_EQ(o.count, 2);
  EXPECT_EQ(r.count, 1);
}

TEST(GlobalHotKey, HandlerFaultsStayInsideAndAHandlerMayDeleteItsComponent) {
  std::vector<std::string> errors;
  SetCallbackErrorHandler([&](const char* what) { errors.push_back(what); });
  Counted hk(kDefaultHotkeyR);
  hk.key.OnKeyDown = [&] {
    ++hk.count;
    throw std::runtime_error("handler failed");
  };
  hk.key.Activate();
  Press(kDefaultHotkeyR);
  EXPECT_TRUE(WaitForCount(hk.count, 1));
  Press(kDefaultHotkeyR);
  EXPECT_TRUE(WaitForCount(hk.count, 2));  // still registered and working
  EXPECT_EQ(errors, (std::vector<std::string>{"handler failed", "handler failed"}));
  SetCallbackErrorHandler(nullptr);

  // The only component left deletes itself from its handler.
  hk.key.Deactivate();
  auto self = std::make_unique<GlobalHotKey>(kCtrlAltQ);
  int fired = 0;
  self->OnKeyDown = [&] {
    ++fired;
    self.reset();
  };
  self->Activate();
  Press(kCtrlAltQ);
  EXPECT_TRUE(WaitForCount(fired, 1));
  EXPECT_EQ(self, nullptr);
  // Gone means unregistered: the key is free again.
  Counted after(kCtrlAltQ);
  after.key.Activate();
  EXPECT_TRUE(after.key.Registered());
}
