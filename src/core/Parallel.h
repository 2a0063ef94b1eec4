#pragma once

#include <functional>

namespace vexa {

// Worker threads the machine can run at once (at least 1), unless set below.
int ProcessorCount();

// Makes ProcessorCount give `count` from now on (0: the machine's own), so
// that work split by processors can be measured on one core, or split more
// ways than the machine has.
void SetProcessorCount(int count);

// Runs job(0) .. job(count-1), each on its own thread (job 0 on the caller's),
// and returns when all have ended. The first exception a job throws is
// rethrown here once every thread has finished.
// The Windows toolchain has no std::thread, hence this small shim.
void RunParallel(int count, const std::function<void(int)>& job);

}  // namespace vexa
