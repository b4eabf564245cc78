// The program's own start-up failures inside bumpshot: no floating-point unit (the variable 87)
// and no memory for a map, which runs in-process where the allocator can be made to fail.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "host/memory/memory_host.h"
#include "tests/support/effect_harness.h"
#include "tests/support/bumpshot_process.h"
#include "tools/bumpshot/bumpshot.h"

namespace {

TEST(BumpshotProgramFailure, MissingCoprocessorEndsWith255AndNoFile) {
  struct Case {
    const char* value;
    int exit_code;
  };
  const Case cases[] = {{"N", 255}, {"", 255}, {"no", 255}, {"Y", 0}, {"yes", 0}};
  for (const Case& c : cases) {
    Scratch scratch;
    const ProcessResult run = bumpshot({"bumpxy", "0", scratch.dir / "a.png"}, {{"87", c.value}});
    EXPECT_EQ(run.exit_code, c.exit_code) << "87=" << c.value;
    if (c.exit_code == 255) {
      EXPECT_EQ(run.out, "Numeric co-processor required\r\n") << "87=" << c.value;
      EXPECT_TRUE(scratch.entries().empty()) << "87=" << c.value;
    } else {
      EXPECT_EQ(scratch.entries(), std::set<std::string>{"a.png"}) << "87=" << c.value;
    }
  }
}

TEST(BumpshotProgramFailure, MapFailureEndsWith203AndNoFile) {
  for (int failing_request = 1; failing_request <= 3; ++failing_request) {
    Scratch scratch;
    std::ofstream(scratch.dir / "kept.gif") << "old";
    const std::string output = (scratch.dir / "kept.gif").string();
    const char* argv[] = {"bumpshot", "bumpdiag", "0-2", output.c_str()};
    memory_host::reset();
    memory_host::use_map_pool(failing_request);
    testing::internal::CaptureStdout();
    const int code = bumpshot_main(4, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 203) << "request " << failing_request;
    EXPECT_EQ(out.rfind("Runtime error 203 at ", 0), 0u) << out;
    EXPECT_EQ(memory_host::mode(), memory_host::Mode::kText) << "the display never changed";
    EXPECT_EQ(scratch.entries(), std::set<std::string>{"kept.gif"});
    EXPECT_EQ(read_file(output), "old");
  }
  memory_host::reset();  // the tests after this one get the heap's maps again
}

}  // namespace
