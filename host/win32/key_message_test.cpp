/*
 * Checks the key message decoding with lParams built by hand, so no window or real keyboard is
 * needed. The key_lparam helper packs the fields, and tables of named cases pass the result to the
 * functions under test. One test sweeps all the byte-sized scan codes instead, to show that no
 * other key can be read as Esc. The direction of a key is passed separately as a KeyTransition,
 * since the helper sets no release bit.
 */
#include "host/win32/key_message.h"

#include <gtest/gtest.h>

namespace {

// A key message's lParam: repeat count 1, the scan code, and the flags Windows sets.
std::uint32_t key_lparam(std::uint32_t scan_code, bool extended = false, bool alt = false, bool was_down = false) {
  // Shifts bind tighter than the bitwise or, so each field lands in its own bits: Alt+X, scan code
  // 0x2D, gives 0x202D0001. A scan code above 0xFF would spill into the extended flag at bit 24.
  return 1u | scan_code << 16 | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) | (was_down ? 1u << 30 : 0);
}

struct PortCase {
  const char* what;
  std::uint32_t lparam;
  KeyTransition transition;
  // The expected port byte; 0 stands for a message that gives the port nothing.
  std::uint8_t byte;
};

TEST(KeyMessage, ThePortHoldsTheScanCodeAndTheReleaseSetsBitSeven) {
  const PortCase cases[] = {
      {"Esc down", key_lparam(0x01), KeyTransition::kDown, 0x01},
      {"Esc up", key_lparam(0x01), KeyTransition::kUp, 0x81},
      {"A down", key_lparam(0x1E), KeyTransition::kDown, 0x1E},
      {"A auto-repeat", key_lparam(0x1E, false, false, true), KeyTransition::kDown, 0x1E},
      {"C with Ctrl held", key_lparam(0x2E), KeyTransition::kDown, 0x2E},
      {"Alt+X, a system key", key_lparam(0x2D, false, true), KeyTransition::kDown, 0x2D},
      {"F12 up", key_lparam(0x58), KeyTransition::kUp, 0xD8},
      // Extended keys give the byte after their E0 prefix, as on the desktop host.
      {"Up arrow", key_lparam(0x48, true), KeyTransition::kDown, 0x48},
      {"right Ctrl up", key_lparam(0x1D, true), KeyTransition::kUp, 0x9D},
      {"keypad Enter", key_lparam(0x1C, true), KeyTransition::kDown, 0x1C},
      {"Ctrl+Break", key_lparam(0x46, true), KeyTransition::kDown, 0x46},
      {"Pause", key_lparam(0x45), KeyTransition::kDown, 0x45},
      // No scan code: nothing reaches the port.
      {"made-up message", key_lparam(0x00), KeyTransition::kDown, 0x00},
      {"made-up release", key_lparam(0x00), KeyTransition::kUp, 0x00},
      {"a byte with bit 7 set", key_lparam(0x81), KeyTransition::kDown, 0x00},
  };
  for (const PortCase& c : cases) {
    // Adds the row's name to a failure; EXPECT_EQ then lets the remaining rows run.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(port_byte_from_key(c.lparam, c.transition), c.byte);
  }
}

TEST(KeyMessage, OnlyEscGoingDownReadsOne) {
  for (std::uint32_t code = 0; code < 0x100; ++code)
    for (const KeyTransition transition : {KeyTransition::kDown, KeyTransition::kUp}) {
      const std::uint8_t byte = port_byte_from_key(key_lparam(code), transition);
      // Comparing two truths checks both directions at once: Esc going down must give 0x01, and
      // the other 511 combinations must not. Esc going up, for example, gives 0x81.
      EXPECT_EQ(byte == 0x01, code == 0x01 && transition == KeyTransition::kDown) << code;
    }
}

TEST(KeyMessage, FullScreenTogglesOnF11AndAltEnterButNotOnRepeats) {
  // Each row goes through both functions, so it also shows that a toggling key does not close the
  // window and that Alt+F4 does not toggle.
  struct ToggleCase {
    const char* what;
    std::uint32_t virtual_key, lparam;
    bool toggles, closes;
  };
  const ToggleCase cases[] = {
      {"F11", kVirtualKeyF11, key_lparam(0x57), true, false},
      {"F11 auto-repeat", kVirtualKeyF11, key_lparam(0x57, false, false, true), false, false},
      {"Alt+Enter", kVirtualKeyReturn, key_lparam(0x1C, false, true), true, false},
      {"Alt+keypad Enter", kVirtualKeyReturn, key_lparam(0x1C, true, true), true, false},
      {"Alt+Enter auto-repeat", kVirtualKeyReturn, key_lparam(0x1C, false, true, true), false, false},
      {"Enter alone", kVirtualKeyReturn, key_lparam(0x1C), false, false},
      {"Alt+F4", kVirtualKeyF4, key_lparam(0x3E, false, true), false, true},
      {"F4 alone", kVirtualKeyF4, key_lparam(0x3E), false, false},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toggles_full_screen(c.virtual_key, c.lparam), c.toggles);
    EXPECT_EQ(is_alt_f4(c.virtual_key, c.lparam), c.closes);
  }
}

// One press of either key must save once, though it sends several messages. F12 counts on its
// first down message, and its repeats and release do not; Print Screen counts on the release
// alone.
TEST(KeyMessage, F12GoingDownAndPrintScreenComingUpSaveOneScreenshot) {
  struct ScreenshotCase {
    const char* what;
    std::uint32_t virtual_key, lparam;
    KeyTransition transition;
    bool saves;
  };
  const ScreenshotCase cases[] = {
      {"F12 down", kVirtualKeyF12, key_lparam(0x58), KeyTransition::kDown, true},
      {"F12 auto-repeat", kVirtualKeyF12, key_lparam(0x58, false, false, true), KeyTransition::kDown, false},
      {"F12 up", kVirtualKeyF12, key_lparam(0x58), KeyTransition::kUp, false},
      {"Print Screen down", kVirtualKeyPrintScreen, key_lparam(0x37, true), KeyTransition::kDown, false},
      {"Print Screen up", kVirtualKeyPrintScreen, key_lparam(0x37, true), KeyTransition::kUp, true},
      {"F11 down", kVirtualKeyF11, key_lparam(0x57), KeyTransition::kDown, false},
  };
  for (const ScreenshotCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_screenshot_key(c.virtual_key, c.lparam, c.transition), c.saves);
  }
}

}  // namespace
