#include "core/HintTiming.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexa {
namespace {

using A = HintTiming::Action;

struct Step {
  char op;  // 'o' over, 't' tick, 'b' block, 'r' restart
  HintTiming::Source source;
  std::uint64_t at;
  A expected;
};

void Play(const char* name, const std::vector<Step>& steps) {
  HintTiming timing;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    const A got = s.op == 'o'   ? timing.Over(s.source, s.at)
                  : s.op == 'b' ? timing.Block(s.at)
                  : s.op == 'r' ? timing.Restart(s.at)
                                : timing.Tick(s.at);
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(s.expected)) << name << ", step " << i;
  }
}

TEST(HintTiming, WaitsShowsAndHidesAsTheMouseGoes) {
  // 1: the first hint after 1500 ms, on screen for 5 s.
  Play("first", {{'o', 1, 0, A::None}, {'t', 0, 1499, A::None}, {'t', 0, 1500, A::Show}, {'t', 0, 6499, A::None},
                {'t', 0, 6500, A::Hide}, {'t', 0, 20000, A::None}});
  // 2: the next control while one shows: hidden at once, the next after 500 ms.
  Play("next", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'o', 2, 2000, A::Hide}, {'t', 0, 2499, A::None},
               {'t', 0, 2500, A::Show}});
  // 3: across a gap without hint, shortly after: still the short wait.
  Play("gap", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'o', 0, 1600, A::Hide}, {'o', 2, 2500, A::None},
              {'t', 0, 3000, A::Show}});
  // 4: long after the last hint went: the first wait again.
  Play("late", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'o', 0, 1600, A::Hide}, {'o', 2, 2700, A::None},
               {'t', 0, 3200, A::None}, {'t', 0, 4200, A::Show}});
  // 5: leaving before the wait is over shows nothing; coming back starts again.
  Play("leave", {{'o', 1, 0, A::None}, {'o', 0, 1000, A::None}, {'t', 0, 1600, A::None}, {'o', 1, 2000, A::None},
                {'t', 0, 3000, A::None}, {'t', 0, 3500, A::Show}});
  // 6: a click hides it, and nothing shows for that control again; the next waits long.
  Play("click", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'b', 0, 1700, A::Hide}, {'t', 0, 9000, A::None},
                {'o', 2, 9100, A::None}, {'t', 0, 9600, A::None}, {'t', 0, 10600, A::Show}});
  // 7: a click while waiting: no hint at all for that control.
  Play("early click", {{'o', 1, 0, A::None}, {'b', 0, 500, A::None}, {'t', 0, 5000, A::None}});
  // 8: after the 5 s on screen, moving on at once gives the short wait.
  Play("after expiry", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'t', 0, 6500, A::Hide},
                       {'o', 2, 6800, A::None}, {'t', 0, 7300, A::Show}});
  // 9: while the window is inactive the hint goes and the wait starts again.
  Play("inactive", {{'o', 1, 0, A::None}, {'t', 0, 1500, A::Show}, {'r', 0, 2000, A::Hide}, {'r', 0, 2600, A::None},
                    {'t', 0, 4099, A::None}, {'t', 0, 4100, A::Show}});
  // 10: staying over the same control changes nothing.
  Play("same", {{'o', 1, 0, A::None}, {'o', 1, 1000, A::None}, {'t', 0, 1500, A::Show}, {'o', 1, 2000, A::None}});
}

}  // namespace
}  // namespace vexa
