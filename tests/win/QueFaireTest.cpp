// The existing-file question: the focused button follows the carried code,
// the answer comes back with the for-all flag, cancel changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "WinTestUtil.h"
#include "browser/QueFaire_Frm.h"
#include "core/TextTools.h"

using namespace vexa;

namespace {

// A window creation failure shows up as a test failure rather than an exception.
class Owner : public win::Form {
 public:
  Owner() { EXPECT_TRUE(CreateForm(L"Owner", 400, 300)); }
};

// Holds what the hook reads from the dialog while it is on screen, because the dialog is gone by
// the time ShowQueFaire returns.
struct Seen {
  std::wstring focused, message, caption;
  RECT rect{};
};

// Shows the question, lets `act` answer it once the dialog has settled.
bool Ask(Owner& owner, const std::wstring& path, int& choice, const std::wstring& caption, int top, int left,
         const std::function<void(TFrm_QueFaire&)>& act, Seen& seen) {
  win::SetModalShownHook([&](win::Form& f) {
    auto& dlg = dynamic_cast<TFrm_QueFaire&>(f);
    // Focus is set after the dialog is shown. The hook therefore waits, for up to a second, until
    // a child control and not the dialog window itself holds focus.
    test::WaitUntil([&] { return ::GetFocus() != nullptr && ::GetFocus() != dlg.Hwnd(); }, 1000);
    win::Control* c = dlg.ControlOf(::GetFocus());
    // The name stays empty when the focused window is not one of the dialog's controls.
    seen.focused = c ? c->Name() : L"";
    seen.message = dlg[L"Lab_Mess"].Text();
    seen.caption = dlg.Caption();
    ::GetWindowRect(dlg.Hwnd(), &seen.rect);
    act(dlg);
  });
  const bool answered = ShowQueFaire(owner, path, choice, caption, top, left);
  // The hook captures locals of this call by reference, so it is cleared before they go out of
  // scope.
  win::SetModalShownHook(nullptr);
  return answered;
}

void Click(TFrm_QueFaire& d, const wchar_t* name) { ::PostMessageW(d[name].Hwnd(), BM_CLICK, 0, 0); }

}  // namespace

TEST(ExistingFileQuestion, FocusFollowsTheCarriedCodeAndAnswersComeBack) {
  Owner owner;
  owner.Show();
  // The table fits the for-all flag adding 10 to the button's code: Replace 2 becomes 12 and
  // Rename 3 becomes 13. Cancel returns false and leaves the carried code as it was.
  struct Case {
    int incoming;
    const wchar_t* focused;
    bool forAll;
    const wchar_t* pressed;
    bool answered;
    int outgoing;
  } cases[] = {
      {2, L"Nbt_Replace", false, L"Nbt_Sauter", true, 1},
      {1, L"Nbt_Sauter", false, L"Nbt_Replace", true, 2},
      {3, L"Nbt_Rename", true, L"Nbt_Rename", true, 13},
      {12, L"Nbt_Rename", true, L"Nbt_Replace", true, 12},
      {2, L"Nbt_Replace", true, L"Nbt_Cancel", false, 2},
  };
  for (const Case& c : cases) {
    int choice = c.incoming;
    Seen seen;
    const bool answered = Ask(
        owner, L"C:\\Images\\Vacances\\Photo.jpg", choice, L"", 0, 0,
        [&](TFrm_QueFaire& d) {
          // The check box click is posted before the button click, so it is handled first.
          if (c.forAll) ::PostMessageW(d[L"Chp_Tous"].Hwnd(), BM_CLICK, 0, 0);
          Click(d, c.pressed);
        },
        seen);
    EXPECT_EQ(seen.focused, c.focused) << c.incoming;
    EXPECT_EQ(answered, c.answered) << c.incoming;
    EXPECT_EQ(choice, c.outgoing) << c.incoming;
  }
}

TEST(ExistingFileQuestion, EscapeCancelsAndTheMessageNamesOnlyTheFile) {
  Owner owner;
  owner.Show();
  int choice = 3;
  Seen seen;
  const bool answered = Ask(
      owner, L"C:\\Images\\Vacances\\Photo.jpg", choice, L"", 0, 0,
      [](TFrm_QueFaire&) { ::PostMessageW(::GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }, seen);
  EXPECT_FALSE(answered);
  EXPECT_EQ(choice, 3);
  // Line breaks are normalised before comparing, and the message shows "Photo.jpg" without its
  // folder.
  EXPECT_EQ(ReplaceAllOf(seen.message, L"\r\n", L"\n", true),
            L"Le fichier \" Photo.jpg \" \nexiste d\u00E9j\u00E0 dans le dossier de destination...");
  EXPECT_EQ(seen.caption, L"  Confirmation...");
  // No position given: centred on the screen.
  const int w = seen.rect.right - seen.rect.left, h = seen.rect.bottom - seen.rect.top;
  // A tolerance of one pixel allows for the rounding of the halved difference.
  EXPECT_NEAR(seen.rect.left, (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, 1);
  EXPECT_NEAR(seen.rect.top, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2, 1);
}

TEST(ExistingFileQuestion, CaptionAndPositionFromTheCaller) {
  Owner owner;
  owner.Show();
  int choice = 3;
  Seen seen;
  Ask(owner, L"Photo.jpg", choice, L"Copie", 120, 140, [](TFrm_QueFaire& d) { Click(d, L"Nbt_Rename"); }, seen);
  EXPECT_EQ(seen.caption, L"Copie");
  // The caller's top of 120 and left of 140 are used as they are.
  EXPECT_EQ(seen.rect.top, 120);
  EXPECT_EQ(seen.rect.left, 140);
  // Far off the screen: back on it, centred.
  Ask(owner, L"Photo.jpg", choice, L"", -400, 0, [](TFrm_QueFaire& d) { Click(d, L"Nbt_Rename"); }, seen);
  // A top of -400 is moved back onto the screen.
  EXPECT_GE(seen.rect.top, 0);
}
