// The progress line's text, and its life on a stream that stands for a terminal.
#include "tools/bumpshot/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Checks the wording of the progress line and then its behaviour on a stream. The first two tests
// compare text built from plain numbers, so no clock is involved. The last one runs two
// ProgressLine objects side by side on temporary files, one told that its stream is a terminal and
// one told that it is not, and reads the bytes back after both have been destroyed.
TEST(ProgressLine, TextGivesCountRateAndTimeLeft) {
  struct Case {
    std::uint64_t done, total;
    double seconds;
    const char* expected;
  };
  // Row two: 3 frames in 1.5 s is 2 a second, so the 997 left need 498.5 s, shown as 499 s or 8
  // min 19 s. With nothing done there is no rate to give, and with a total of 0 the percentage
  // goes too.
  const Case cases[] = {
      {50'000'000, 100'000'000, 1.0,
       "bumpshot: seeking 50,000,000 of 100,000,000 frames (50%), 50.0 M frames/s, 1 s left"},
      {3, 1000, 1.5, "bumpshot: seeking 3 of 1,000 frames (0%), 2.0 frames/s, 8 min 19 s left"},
      {1'000'000, 9'223'372'036'854'775'807ull, 0.02,
       "bumpshot: seeking 1,000,000 of 9,223,372,036,854,775,807 frames (0%), 50.0 M frames/s, "
       "5,845 years left"},
      {0, 10, 2.0, "bumpshot: seeking 0 of 10 frames (0%)"},
      {0, 0, 1.0, "bumpshot: seeking 0 of 0 frames"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_text("seeking", "frames", c.done, c.total, c.seconds), c.expected);
}

TEST(ProgressLine, DurationsReadAsAPersonWouldSayThem) {
  struct Case {
    double seconds;
    const char* expected;
  };
  // A year counts as 365.25 days: 3.1e12 s / 31,557,600 s gives 98,233.
  const Case cases[] = {{0, "0 s"},
                        {59.4, "59 s"},
                        {61, "1 min 1 s"},
                        {7322, "2 h 2 min"},
                        {86400 * 12, "12 days"},
                        {3.1e12, "98,233 years"},
                        {1e300, "ages"},
                        {-5, "0 s"}};
  for (const Case& c : cases) EXPECT_EQ(duration_text(c.seconds), c.expected) << c.seconds;
  EXPECT_EQ(grouped_count(0), "0");
  EXPECT_EQ(grouped_count(999), "999");
  EXPECT_EQ(grouped_count(1000), "1,000");
  EXPECT_EQ(rate_text(1.5e9), "1.5 G");
  EXPECT_EQ(rate_text(2500), "2.5 k");
}

// Reading runs to the end of the file, so a later write to the same stream lands after what is
// already there.
std::string contents(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Short work prints nothing; longer work draws the line in place and wipes it at the end; off a
// terminal nothing is printed however long it takes.
TEST(ProgressLine, AppearsAfterASecondOnATerminalOnlyAndIsClearedAtTheEnd) {
  std::FILE* terminal = std::tmpfile();
  std::FILE* log = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  ASSERT_NE(log, nullptr);
  {
    // The inner block ends both lines' lives, because the wipe is written on destruction and must
    // be in the file before it is read.
    ProgressLine on_terminal("writing", "frames", 10, terminal, true);
    ProgressLine elsewhere("writing", "frames", 10, log, false);
    on_terminal.update(1);
    elsewhere.update(1);
    EXPECT_EQ(contents(terminal), "") << "nothing in the first second";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    on_terminal.update(5);
    elsewhere.update(5);
  }
  const std::string text = contents(terminal);
  EXPECT_EQ(contents(log), "") << "never off a terminal";
  std::fclose(terminal);
  std::fclose(log);
  ASSERT_EQ(text.rfind("\rbumpshot: writing 5 of 10 frames (50%), ", 0), 0u) << text;
  // The search starts at 1 to skip the opening carriage return. If the next one is at index 60, 59
  // characters were drawn, and 59 spaces must cover them.
  const std::size_t drawn = text.find('\r', 1) - 1;
  EXPECT_EQ(text.substr(drawn + 1), "\r" + std::string(drawn, ' ') + "\r") << "wiped to its width";
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

}  // namespace
