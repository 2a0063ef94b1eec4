// When the hint of the thing under the mouse appears and goes, apart from
// any window: the hint window feeds it what the mouse is over and the time,
// and does what it answers.
//
// The first hint waits `First`; moving on to the next thing with a hint
// while one shows, or within `Grace` of one going, waits only `Next`. A hint
// stays `Shown` at most; after that, or after a click, the same thing shows
// no hint again until the mouse has moved on to another one.
#pragma once
#include <cstdint>
#include <optional>

namespace vexa {

class HintTiming {
 public:
  struct Delays {
    std::uint32_t First = 1500;
    std::uint32_t Next = 500;
    std::uint32_t Shown = 5000;
    std::uint32_t Grace = 1000;
  };
  enum class Action { None, Show, Hide };
  // What the mouse can be over; 0 is nothing with a hint.
  using Source = std::uintptr_t;

  HintTiming() = default;
  explicit HintTiming(const Delays& delays) : delays_(delays) {}

  // The mouse is now over `source`, at `now` milliseconds.
  Action Over(Source source, std::uint64_t now);
  // A mouse button went down or the window is no longer active: the hint
  // goes and the next one waits the first delay.
  Action Block(std::uint64_t now);
  // The window is not the active one: the hint goes, and the thing under the
  // mouse waits the first delay again, counted from now.
  Action Restart(std::uint64_t now);
  // Time has passed.
  Action Tick(std::uint64_t now);

  bool Showing() const { return phase_ == Phase::Showing; }
  Source Current() const { return source_; }
  // Whether ticks still have something to do.
  bool Pending() const { return phase_ == Phase::Waiting || phase_ == Phase::Showing; }
  // The wait the current source was given.
  std::uint32_t Wait() const { return wait_; }

 private:
  enum class Phase { Idle, Waiting, Showing, Spent };
  Action EndShowing(std::uint64_t now, bool keepGrace);

  Delays delays_;
  Phase phase_ = Phase::Idle;
  Source source_ = 0;
  std::uint64_t since_ = 0;  // the wait's or the showing's start
  std::uint32_t wait_ = 0;
  std::optional<std::uint64_t> lastHidden_;
};

}  // namespace vexa
