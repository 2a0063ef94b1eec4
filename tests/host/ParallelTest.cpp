// Built for the host and for Windows: the two use different thread code.
#include "core/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using vexa::RunParallel;

TEST(RunParallel, RunsEveryJobOnceAndWaitsForAll) {
  for (int count : {0, 1, 2, 7}) {
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
    RunParallel(count, [&](int i) {
      // Some work so the threads overlap.
      volatile unsigned sink = 0;
      for (int k = 0; k < 200000; ++k) sink = sink + static_cast<unsigned>(k);
      ++runs[static_cast<std::size_t>(i)];
    });
    for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << count << " jobs, job " << i;
  }
  EXPECT_GE(vexa::ProcessorCount(), 1);
}

TEST(RunParallel, ProcessorCountCanBeSet) {
  const int all = vexa::ProcessorCount();
  vexa::SetProcessorCount(1);
  EXPECT_EQ(vexa::ProcessorCount(), 1);
  vexa::SetProcessorCount(all + 5);
  EXPECT_EQ(vexa::ProcessorCount(), all + 5);
  vexa::SetProcessorCount(0);
  EXPECT_EQ(vexa::ProcessorCount(), all);
}

TEST(RunParallel, RethrowsAJobsErrorAfterTheOthersEnd) {
  std::atomic<int> finished{0};
  try {
    RunParallel(4, [&](int i) {
      if (i == 2) throw std::runtime_error("job 2 failed");
      ++finished;
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "job 2 failed");
  }
  EXPECT_EQ(finished, 3);
}
