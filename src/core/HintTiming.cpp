/*
 * Moves the current hint source through the phases Idle, Waiting, Showing and Spent as the window
 * reports the mouse, clicks and elapsed time. EndShowing is the one place that hides a hint and
 * records whether the next wait may be the short one.
 */
#include "core/HintTiming.h"

namespace vexa {

HintTiming::Action HintTiming::EndShowing(std::uint64_t now, bool keepGrace) {
  const bool was = phase_ == Phase::Showing;
  if (keepGrace) {
    if (was) lastHidden_ = now;
  } else {
    lastHidden_.reset();
  }
  return was ? Action::Hide : Action::None;
}

HintTiming::Action HintTiming::Over(Source source, std::uint64_t now) {
  // Repeated reports for the same source neither restart its wait nor revive a spent one.
  if (source == source_) return Action::None;
  const bool wasShowing = phase_ == Phase::Showing;
  const Action action = EndShowing(now, true);
  source_ = source;
  if (source == 0) {
    phase_ = Phase::Idle;
    return action;
  }
  // Example with the defaults: a hint hidden at 10000 and a new source at 10800 falls within
  // Grace, so the wait is Next, 500.
  const bool recent = wasShowing || (lastHidden_ && now - *lastHidden_ <= delays_.Grace);
  wait_ = recent ? delays_.Next : delays_.First;
  phase_ = Phase::Waiting;
  since_ = now;
  return action;
}

HintTiming::Action HintTiming::Block(std::uint64_t now) {
  const Action action = EndShowing(now, false);
  if (source_ != 0) phase_ = Phase::Spent;
  return action;
}

HintTiming::Action HintTiming::Restart(std::uint64_t now) {
  if (phase_ != Phase::Waiting && phase_ != Phase::Showing) return Action::None;
  const Action action = EndShowing(now, false);
  phase_ = Phase::Waiting;
  since_ = now;
  wait_ = delays_.First;
  return action;
}

HintTiming::Action HintTiming::Tick(std::uint64_t now) {
  if (phase_ == Phase::Waiting && now - since_ >= wait_) {
    phase_ = Phase::Showing;
    since_ = now;
    return Action::Show;
  }
  if (phase_ == Phase::Showing && now - since_ >= delays_.Shown) {
    const Action action = EndShowing(now, true);
    phase_ = Phase::Spent;
    return action;
  }
  return Action::None;
}

}  // namespace vexa
