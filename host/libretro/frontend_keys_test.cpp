/*
 * Checks the key translation in three ways: chosen keys against their expected make codes, a sweep
 * over a whole range of key codes for rules that must hold throughout, and the port byte for
 * presses and releases. The tests share no state.
 */
#include "host/libretro/frontend_keys.h"

#include <gtest/gtest.h>

#include "host/libretro/libretro_api.h"

namespace {

TEST(FrontendKeys, MakeCodesOfTheMainBlockKeypadAndExtendedKeys) {
  // Character literals serve as key codes because the letter codes equal lowercase ASCII: 'q' is
  // 113, index 16 of the letter table, giving 0x10. 'A' is 65, outside that range, so it expects
  // 0.
  const struct {
    unsigned key;
    std::uint8_t make;
  } cases[] = {
      {kRetroKeyEscape, 0x01},
      {kRetroKey0 + 1, 0x02},
      {kRetroKey0 + 9, 0x0A},
      {kRetroKey0, 0x0B},
      {kRetroKeyMinus, 0x0C},
      {kRetroKeyBackspace, 0x0E},
      {kRetroKeyTab, 0x0F},
      {'q', 0x10},
      {'p', 0x19},
      {kRetroKeyReturn, 0x1C},
      {kRetroKeyLeftCtrl, 0x1D},
      {kRetroKeyA, 0x1E},
      {'c', 0x2E},
      {'l', 0x26},
      {kRetroKeyBackquote, 0x29},
      {kRetroKeyLeftShift, 0x2A},
      {kRetroKeyBackslash, 0x2B},
      {'z', 0x2C},
      {'m', 0x32},
      {kRetroKeySlash, 0x35},
      {kRetroKeyRightShift, 0x36},
      {kRetroKeySpace, 0x39},
      {kRetroKeyCapsLock, 0x3A},
      {kRetroKeyF1, 0x3B},
      {kRetroKeyF1 + 9, 0x44},
      {kRetroKeyF1 + 10, 0x57},
      {kRetroKeyF1 + 11, 0x58},
      {kRetroKeyF1 + 14, 0x66},
      {kRetroKeyNumLock, 0x45},
      {kRetroKeyKeypad0 + 7, 0x47},
      {kRetroKeyKeypad0, 0x52},
      {kRetroKeyKeypadPeriod, 0x53},
      {kRetroKeyKeypadMinus, 0x4A},
      {kRetroKeyLess, 0x56},
      {kRetroKeySysReq, 0x54},
      // E0-prefixed keys read as the byte after the prefix, as on the desktop.
      {kRetroKeyKeypadEnter, 0x1C},
      {kRetroKeyRightCtrl, 0x1D},
      {kRetroKeyRightAlt, 0x38},
      {kRetroKeyKeypadDivide, 0x35},
      {kRetroKeyUp, 0x48},
      {kRetroKeyLeft, 0x4B},
      {kRetroKeyRight, 0x4D},
      {kRetroKeyDown, 0x50},
      {kRetroKeyInsert, 0x52},
      {kRetroKeyDelete, 0x53},
      {kRetroKeyHome, 0x47},
      {kRetroKeyPageDown, 0x51},
      {kRetroKeyLeftSuper, 0x5B},
      {kRetroKeyMenu, 0x5D},
      {kRetroKeyPrint, 0x37},
      {kRetroKeyPause, 0x45},
      {kRetroKeyBreak, 0x45},
      // Codes with no PC key: unknown, the characters typed with Shift, the last ones defined.
      {0, 0x00},
      {'!', 0x00},
      {'A', 0x00},
      {kRetroKeyRightSuper + 1, 0x00},
      {1000, 0x00},
  };
  for (const auto& c : cases) {
    // Names the key code in a failure, since every case fails on the same line.
    SCOPED_TRACE(c.key);
    EXPECT_EQ(set1_make_code_of_retro_key(c.key), c.make);
  }
}

TEST(FrontendKeys, OnlyEscReadsOneAndEveryCodeLeavesBitSevenForTheRelease) {
  // 400 lies past the highest key code declared, 320, so the sweep also crosses the gaps between
  // codes.
  for (unsigned key = 0; key < 400; ++key) {
    const std::uint8_t make = set1_make_code_of_retro_key(key);
    SCOPED_TRACE(key);
    // A make code with bit 7 already set would give the same byte for press and release.
    EXPECT_LT(make, 0x80);
    // Comparing the two conditions tests both directions: Esc must give 1, and no other key in the
    // range may.
    EXPECT_EQ(make == 0x01, key == kRetroKeyEscape);
  }
}

TEST(FrontendKeys, PortByteIsTheMakeCodeDownAndTheBreakCodeUp) {
  // Key 0 is tried both down and up because a missing code must stay 0 on release too, not become
  // 0x80.
  const struct {
    unsigned key;
    bool down;
    std::uint8_t byte;
  } cases[] = {
      {kRetroKeyEscape, true, 0x01}, {kRetroKeyEscape, false, 0x81}, {'c', true, 0x2E}, {'c', false, 0xAE},
      {kRetroKeyUp, false, 0xC8},    {kRetroKeyPause, false, 0xC5},  {0, true, 0x00},   {0, false, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(port_byte_of_retro_key(c.key, c.down), c.byte);
  }
}

}  // namespace
