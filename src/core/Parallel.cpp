#include "core/Parallel.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <system_error>
#include <thread>
#endif

namespace vexa {

namespace {

struct Shared {
  const std::function<void(int)>* job = nullptr;
  std::exception_ptr failure;
#ifdef _WIN32
  CRITICAL_SECTION lock;
  Shared() { InitializeCriticalSection(&lock); }
  ~Shared() { DeleteCriticalSection(&lock); }
#else
  std::mutex lock;
#endif

  void Run(int index) {
    try {
      (*job)(index);
    } catch (...) {
#ifdef _WIN32
      EnterCriticalSection(&lock);
      if (!failure) failure = std::current_exception();
      LeaveCriticalSection(&lock);
#else
      std::lock_guard<std::mutex> hold(lock);
      if (!failure) failure = std::current_exception();
#endif
    }
  }
};

#ifdef _WIN32
struct Start {
  Shared* shared;
  int index;
};

unsigned __stdcall ThreadMain(void* arg) {
  const Start* start = static_cast<Start*>(arg);
  start->shared->Run(start->index);
  return 0;
}
#endif

}  // namespace

namespace {
std::atomic<int> g_count{0};

int HardwareCount() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
#else
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
#endif
}
}  // namespace

int ProcessorCount() {
  const int set = g_count.load(std::memory_order_relaxed);
  return set > 0 ? set : HardwareCount();
}

void SetProcessorCount(int count) { g_count.store(count > 0 ? count : 0, std::memory_order_relaxed); }

void RunParallel(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  Shared shared;
  shared.job = &job;
#ifdef _WIN32
  std::vector<Start> starts(static_cast<std::size_t>(count));
  std::vector<HANDLE> threads;
  for (int i = 1; i < count; ++i) {
    starts[static_cast<std::size_t>(i)] = {&shared, i};
    const auto h = _beginthreadex(nullptr, 0, ThreadMain, &starts[static_cast<std::size_t>(i)], 0, nullptr);
    // Without a thread the job still runs, on the caller's.
    if (h)
      threads.push_back(reinterpret_cast<HANDLE>(h));
    else
      shared.Run(i);
  }
  shared.Run(0);
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
#else
  std::vector<std::thread> threads;
  for (int i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&shared, i] { shared.Run(i); });
    } catch (const std::system_error&) {
      shared.Run(i);
    }
  }
  shared.Run(0);
  for (auto& t : threads) t.join();
#endif
  if (shared.failure) std::rethrow_exception(shared.failure);
}

}  // namespace vexa
