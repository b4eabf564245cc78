/*
 * Turns a frontend key code into the byte a PC keyboard port would hold, in two stages. The first
 * looks up the make code: contiguous runs of key codes go through small tables or plain
 * arithmetic, and a switch takes the codes that stand alone. The second builds on that result and
 * adds the release bit. Neither keeps any state, so calls may come in any order, and 0 means no
 * code at both stages.
 */
#include "host/libretro/frontend_keys.h"

#include "host/libretro/libretro_api.h"

namespace {

// The letters a to z in their keyboard rows' scan codes.
constexpr std::uint8_t kLetterCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                           0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                           0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// The keypad's 0 to 9.
constexpr std::uint8_t kKeypadDigitCodes[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
// F1 to F15.
constexpr std::uint8_t kFunctionKeyCodes[15] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
                                                0x43, 0x44, 0x57, 0x58, 0x64, 0x65, 0x66};

}  // namespace

std::uint8_t set1_make_code_of_retro_key(unsigned keycode) {
  // The lower bound is tested first because keycode is unsigned: a smaller code would wrap to a
  // huge index. 'c' is 99, so index 2 gives 0x2E.
  if (keycode >= kRetroKeyA && keycode < kRetroKeyA + 26) return kLetterCodes[keycode - kRetroKeyA];
  // Digits 1 to 9 have consecutive codes, so no table is needed: '1' is 49 and gives 49 - 48 + 1 =
  // 2, '9' gives 0x0A. 0 follows 9 with 0x0B and is left to the switch.
  if (keycode >= kRetroKey0 + 1 && keycode <= kRetroKey0 + 9)
    return static_cast<std::uint8_t>(keycode - kRetroKey0 + 1);
  if (keycode >= kRetroKeyKeypad0 && keycode < kRetroKeyKeypad0 + 10)
    return kKeypadDigitCodes[keycode - kRetroKeyKeypad0];
  // A table, since the codes are not one run: F10 is 0x44 but F11 is 0x57.
  if (keycode >= kRetroKeyF1 && keycode < kRetroKeyF1 + 15) return kFunctionKeyCodes[keycode - kRetroKeyF1];
  // Different keys may share a value, as Return and keypad Enter share 0x1C, so a byte can't be
  // mapped back to one key.
  switch (keycode) {
    case kRetroKeyEscape: return 0x01;
    case kRetroKey0: return 0x0B;
    case kRetroKeyMinus: return 0x0C;
    case kRetroKeyEquals: return 0x0D;
    case kRetroKeyBackspace: return 0x0E;
    case kRetroKeyTab: return 0x0F;
    case kRetroKeyLeftBracket: return 0x1A;
    case kRetroKeyRightBracket: return 0x1B;
    case kRetroKeyReturn: return 0x1C;
    case kRetroKeyLeftCtrl: return 0x1D;
    case kRetroKeySemicolon: return 0x27;
    case kRetroKeyQuote: return 0x28;
    case kRetroKeyBackquote: return 0x29;
    case kRetroKeyLeftShift: return 0x2A;
    case kRetroKeyBackslash: return 0x2B;
    case kRetroKeyComma: return 0x33;
    case kRetroKeyPeriod: return 0x34;
    case kRetroKeySlash: return 0x35;
    case kRetroKeyRightShift: return 0x36;
    case kRetroKeyKeypadMultiply: return 0x37;
    case kRetroKeyLeftAlt: return 0x38;
    case kRetroKeySpace: return 0x39;
    case kRetroKeyCapsLock: return 0x3A;
    case kRetroKeyNumLock: return 0x45;
    case kRetroKeyScrollLock: return 0x46;
    case kRetroKeyKeypadMinus: return 0x4A;
    case kRetroKeyKeypadPlus: return 0x4E;
    case kRetroKeyKeypadPeriod: return 0x53;
    case kRetroKeySysReq: return 0x54;
    case kRetroKeyLess: return 0x56;
    case kRetroKeyKeypadEquals: return 0x59;

    // Sent as E0 xx: the port is left holding xx.
    case kRetroKeyKeypadEnter: return 0x1C;
    case kRetroKeyRightCtrl: return 0x1D;
    case kRetroKeyKeypadDivide: return 0x35;
    case kRetroKeyPrint: return 0x37;  // E0 2A E0 37
    case kRetroKeyRightAlt: return 0x38;
    case kRetroKeyPause: return 0x45;  // E1 1D 45
    case kRetroKeyBreak: return 0x45;  // Ctrl-Break: E0 46 E0 C6 on a PC, read here as Pause, as on the desktop
    case kRetroKeyHome: return 0x47;
    case kRetroKeyUp: return 0x48;
    case kRetroKeyPageUp: return 0x49;
    case kRetroKeyLeft: return 0x4B;
    case kRetroKeyRight: return 0x4D;
    case kRetroKeyEnd: return 0x4F;
    case kRetroKeyDown: return 0x50;
    case kRetroKeyPageDown: return 0x51;
    case kRetroKeyInsert: return 0x52;
    case kRetroKeyDelete: return 0x53;
    case kRetroKeyLeftSuper: return 0x5B;
    case kRetroKeyRightSuper: return 0x5C;
    case kRetroKeyMenu: return 0x5D;
    case kRetroKeyPower: return 0x5E;
    default: return 0;
  }
}

std::uint8_t port_byte_of_retro_key(unsigned keycode, bool down) {
  const std::uint8_t make = set1_make_code_of_retro_key(keycode);
  // Without this early return, releasing a key that has no code would give 0x80 instead of 0.
  if (make == 0) return 0;
  // Up has make code 0x48, so its release gives 0x48 | 0x80 = 0xC8.
  return down ? make : static_cast<std::uint8_t>(make | 0x80);
}
