/*
 * Checks set1_make_code and port_byte from two sides: tables of keys with the bytes expected of
 * them, and a sweep over the whole scancode range for the rules that hold for every key. The
 * tables pin single values; the sweep catches a wrong entry for a key no table lists, if it breaks
 * one of those rules.
 */
#include "host/sdl/scan_codes.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

namespace {

struct KeyCase {
  SDL_Scancode key;
  std::uint8_t make;
};

TEST(ScanCodes, MakeCodesOfTheMainBlockKeypadAndExtendedKeys) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_C, 0x2E},
      {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_SLASH, 0x35},
      {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      {SDL_SCANCODE_KP_7, 0x47},
      {SDL_SCANCODE_KP_PERIOD, 0x53},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},
      // E0-prefixed keys read as the byte after the prefix.
      {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_RCTRL, 0x1D},
      {SDL_SCANCODE_RALT, 0x38},
      {SDL_SCANCODE_KP_DIVIDE, 0x35},
      {SDL_SCANCODE_UP, 0x48},
      {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D},
      {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_INSERT, 0x52},
      {SDL_SCANCODE_DELETE, 0x53},
      {SDL_SCANCODE_HOME, 0x47},
      {SDL_SCANCODE_PAGEDOWN, 0x51},
      {SDL_SCANCODE_LGUI, 0x5B},
      {SDL_SCANCODE_APPLICATION, 0x5D},
      {SDL_SCANCODE_PRINTSCREEN, 0x37},
      {SDL_SCANCODE_PAUSE, 0x45},
      {SDL_SCANCODE_VOLUMEUP, 0x30},
      // Keys no PC keyboard sends.
      {SDL_SCANCODE_UNKNOWN, 0x00},
      {SDL_SCANCODE_AGAIN, 0x00},
      {SDL_SCANCODE_APP1, 0x00},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(set1_make_code(c.key), c.make);
  }
}

TEST(ScanCodes, OnlyEscReadsOneAndEveryCodeLeavesBitSevenForTheRelease) {
  // Runs over every number below SDL_NUM_SCANCODES, those without a named key included.
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    const std::uint8_t make = set1_make_code(static_cast<SDL_Scancode>(key));
    SCOPED_TRACE(key);
    // Bit 7 marks a release, so a make code of 0x80 or more could not be told from one.
    EXPECT_LT(make, 0x80);
    // Comparing two truths checks both ways: Esc has to give 1, and any other key giving 1 fails.
    EXPECT_EQ(make == 0x01, key == SDL_SCANCODE_ESCAPE);
  }
}

// A release is the make code plus 0x80: Up is 0x48, so 0xC8. A key without a code gives 0 both
// ways, not 0x80 when it comes up.
TEST(ScanCodes, PortByteIsTheMakeCodeDownAndTheBreakCodeUp) {
  const struct {
    SDL_Scancode key;
    bool pressed;
    std::uint8_t byte;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, true, 0x01}, {SDL_SCANCODE_ESCAPE, false, 0x81}, {SDL_SCANCODE_C, true, 0x2E},
      {SDL_SCANCODE_C, false, 0xAE},     {SDL_SCANCODE_UP, false, 0xC8},     {SDL_SCANCODE_PAUSE, false, 0xC5},
      {SDL_SCANCODE_AGAIN, true, 0x00},  {SDL_SCANCODE_AGAIN, false, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(port_byte(c.key, c.pressed), c.byte) << "pressed " << c.pressed;
  }
}

}  // namespace
