/*
 * Runs tables of command lines through read_hack_switches and compares the fields of the result,
 * then checks fixed parts of the usage text. Each row holds the arguments and the values expected,
 * and the loops put the arguments in the failure trace, as the rows have no names. The speed
 * fields have a table of their own, so the first one leaves them unchecked.
 */
#include "host/sdl/hack_switches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The vector dies on return, yet the result stays usable: window_id and refused_speed point at the
// string literals, not into the vector. With no arguments the count is 0 and data() is never read
// through.
HackSwitches read(std::vector<const char*> arguments) {
  return read_hack_switches(static_cast<int>(arguments.size()), arguments.data());
}

TEST(HackSwitches, ReadsTheSwitchesAHackTakes) {
  const struct {
    std::vector<const char*> arguments;
    bool help, version, root;
    const char* window_id;
    bool window_id_missing;
  } cases[] = {
      {{}, false, false, false, nullptr, false},
      {{"-root"}, false, false, true, nullptr, false},
      {{"--root"}, false, false, true, nullptr, false},
      {{"-window-id", "0x400001"}, false, false, false, "0x400001", false},
      {{"--window-id", "4194305", "-root"}, false, false, true, "4194305", false},
      {{"-window-id", "1", "-window-id", "2"}, false, false, false, "2", false},  // the last one counts
      {{"-root", "-window-id"}, false, false, true, nullptr, true},
      {{"-window-id", "--help"}, false, false, false, "--help", false},  // a switch's value, not a switch
      {{"--help"}, true, false, false, nullptr, false},
      {{"-help"}, true, false, false, nullptr, false},
      {{"-h"}, true, false, false, nullptr, false},
      {{"--version"}, false, true, false, nullptr, false},
      {{"-version"}, false, true, false, nullptr, false},
      {{"--version", "--help"}, false, true, false, nullptr, false},  // the first one given answers
      {{"--help", "--version"}, true, false, false, nullptr, false},
      // What screensavers pass that the programs do not use stays ignored.
      {{"-install", "-visual", "default", "-mono", "-fps", "--unknown", "x"}, false, false, false, nullptr, false},
      {{"-Root", "-root=1", "help", "-windowid", "7"}, false, false, false, nullptr, false},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* argument : c.arguments) trace += std::string(argument) + " ";
    SCOPED_TRACE(trace);
    const HackSwitches switches = read(c.arguments);
    EXPECT_EQ(switches.help, c.help);
    EXPECT_EQ(switches.version, c.version);
    EXPECT_EQ(switches.root, c.root);
    // Null is compared apart from the text, so an id missing on one side fails here and the
    // strings are left alone.
    EXPECT_EQ(switches.window_id == nullptr, c.window_id == nullptr);
    if (switches.window_id != nullptr && c.window_id != nullptr) {
      EXPECT_STREQ(switches.window_id, c.window_id);
    }
    EXPECT_EQ(switches.window_id_missing, c.window_id_missing);
  }
}

// Speeds are in thousandths, so 0.5 reads as 500. The rows that expect a refusal have no good
// speed before it, so they expect the 1000 that no switch at all gives.
TEST(HackSwitches, SpeedIsTheLastOneGivenAndOneThatIsNoSpeedIsKeptToBeRefused) {
  const struct {
    std::vector<const char*> arguments;
    int speed;
    const char* refused;
  } cases[] = {
      {{}, 1000, nullptr},
      {{"--speed", "0.5"}, 500, nullptr},
      {{"-root", "-speed", ".25"}, 250, nullptr},
      {{"--speed", "0.5", "--speed", "1"}, 1000, nullptr},
      {{"--speed", "fast", "--speed", "0.75"}, 750, nullptr},
      {{"--speed", "0"}, 1000, "0"},
      {{"--speed", "1.5"}, 1000, "1.5"},
      {{"--speed", "-root"}, 1000, "-root"},  // a switch's value, not a switch
      {{"--speed"}, 1000, ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const char* argument : c.arguments) trace += std::string(argument) + " ";
    SCOPED_TRACE(trace);
    const HackSwitches switches = read(c.arguments);
    EXPECT_EQ(switches.speed, c.speed);
    EXPECT_EQ(switches.refused_speed == nullptr, c.refused == nullptr);
    if (switches.refused_speed != nullptr && c.refused != nullptr) {
      EXPECT_STREQ(switches.refused_speed, c.refused);
    }
  }
}

TEST(HackSwitches, UsageNamesTheProgramSwitchesKeysAndExitCodes) {
  const std::string usage = usage_text("bumpsoft");
  // A search by rfind from position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(usage.rfind("usage: bumpsoft [-root] [-window-id ID] [--speed S]\n", 0), 0u);
  // The exit codes are sought with the line break and indent before them, so the 0 of 0.5 or
  // 320x200 cannot stand in for one.
  for (const char* part : {"--help | --version", "XSCREENSAVER_WINDOW", "Esc", "F11", "F12", "bumpsoft-FRAME.png",
                           "--speed S", "\n  0 ", "\n  1 ", "\n  203 ", "\n  255 "})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
