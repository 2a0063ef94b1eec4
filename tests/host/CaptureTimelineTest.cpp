/*
 * Checks that CaptureTimeline writes to the file named by VEXA_TIMELINE only for marks made
 * between Start and Flush. It writes one line per capture, holding one label=value word per call,
 * with values that never go down. The variable is set before any mark because the test relies on
 * it being read once, at the first mark.
 */
#include "core/CaptureTimeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

TEST(CaptureTimeline, WritesOneLineOfMarksPerCaptureOnlyWhenAsked) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vexa-timeline-test.txt";
  // A file left over from an earlier run would break both the existence check and the line count.
  std::filesystem::remove(file);
  // Read once, at the first mark.
  ::setenv("VEXA_TIMELINE", file.string().c_str(), 1);
  vexa::CaptureTimeline::Mark("before");  // outside a capture: ignored
  vexa::CaptureTimeline::Flush("nothing");
  EXPECT_FALSE(std::filesystem::exists(file));
  for (int capture = 0; capture < 2; ++capture) {
    vexa::CaptureTimeline::Start("handler");
    vexa::CaptureTimeline::Mark("grab");
    vexa::CaptureTimeline::Flush("restore");
  }
  std::ifstream in(file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    std::istringstream words(line);
    std::string word;
    long long previous = 0;
    // rfind(want, 0) == 0 is a prefix test: the words must appear in the order Start, Mark, Flush
    // were called.
    for (const char* want : {"handler=", "grab=", "restore="}) {
      ASSERT_TRUE(words >> word) << line;
      ASSERT_EQ(word.rfind(want, 0), 0u) << line;
      const long long at = std::stoll(word.substr(std::string(want).size()));
      EXPECT_GE(at, previous);
      previous = at;
    }
    EXPECT_FALSE(words >> word) << line;
  }
  // Only the two loop captures count; the Mark and Flush made before any Start added no line.
  EXPECT_EQ(lines, 2);
  std::filesystem::remove(file);
}
