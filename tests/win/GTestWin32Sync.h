// GoogleTest needs std::mutex and std::condition_variable, which the win32
// thread model of mingw-w64 does not provide; these small ones over SRW locks
// serve the test programs only.
#pragma once
#include <condition_variable>
#include <mutex>

#include <windows.h>

#if !defined(_GLIBCXX_HAS_GTHREADS)
namespace std {
class mutex {
 public:
  mutex() = default;
  mutex(const mutex&) = delete;
  mutex& operator=(const mutex&) = delete;
  void lock() { ::AcquireSRWLockExclusive(&lock_); }
  void unlock() { ::ReleaseSRWLockExclusive(&lock_); }
  bool try_lock() { return ::TryAcquireSRWLockExclusive(&lock_) != 0; }
  SRWLOCK* native_handle() { return &lock_; }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};

class condition_variable {
 public:
  condition_variable() = default;
  condition_variable(const condition_variable&) = delete;
  condition_variable& operator=(const condition_variable&) = delete;
  void notify_one() { ::WakeConditionVariable(&cv_); }
  void notify_all() { ::WakeAllConditionVariable(&cv_); }
  void wait(unique_lock<mutex>& lock) { ::SleepConditionVariableSRW(&cv_, lock.mutex()->native_handle(), INFINITE, 0); }
  template <typename Pred>
  void wait(unique_lock<mutex>& lock, Pred pred) {
    while (!pred()) wait(lock);
  }

 private:
  CONDITION_VARIABLE cv_ = CONDITION_VARIABLE_INIT;
};
}  // namespace std
#endif
