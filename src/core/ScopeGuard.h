// Undo steps that must run however a scope ends (return, exception).
#pragma once
#include <utility>

namespace vexa {

// Runs `fn` when the scope ends, unless dismissed.
template <typename Fn>
class ScopeExit {
 public:
  explicit ScopeExit(Fn fn) : fn_(std::move(fn)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (armed_) fn_();
  }
  void Dismiss() { armed_ = false; }

 private:
  Fn fn_;
  bool armed_ = true;
};

// Sets a flag for one scope and gives it back its earlier value, so nested
// scopes do not clear an outer one's flag.
class FlagScope {
 public:
  explicit FlagScope(bool& flag, bool value = true) : flag_(flag), old_(std::exchange(flag, value)) {}
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  ~FlagScope() { flag_ = old_; }

 private:
  bool& flag_;
  bool old_;
};

}  // namespace vexa
