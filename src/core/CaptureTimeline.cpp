#include "core/CaptureTimeline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vexa::CaptureTimeline {

namespace {

struct Entry {
  const char* phase;
  long long micros;
};

struct State {
  const char* file = std::getenv("VEXA_TIMELINE");
  bool running = false;
  int count = 0;
  Entry entries[32];
};

State& Timeline() {
  static State state;
  return state;
}

long long Now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Start(const char* phase) {
  State& s = Timeline();
  if (!s.file || !*s.file) return;
  s.running = true;
  s.count = 0;
  Mark(phase);
}

void Mark(const char* phase) {
  State& s = Timeline();
  if (!s.running || s.count == static_cast<int>(std::size(s.entries))) return;
  s.entries[s.count++] = {phase, Now()};
}

void Flush(const char* phase) {
  State& s = Timeline();
  if (!s.running) return;
  Mark(phase);
  s.running = false;
  if (std::FILE* f = std::fopen(s.file, "a")) {
    for (int i = 0; i < s.count; ++i) std::fprintf(f, "%s%s=%lld", i ? " " : "", s.entries[i].phase, s.entries[i].micros);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace vexa::CaptureTimeline
