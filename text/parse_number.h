// Whole numbers read from text a user or another program wrote: frame numbers, picture sides,
// window ids. One reader for all of them, so every caller refuses the same malformed text and
// none can wrap around on a number that is too large.
#pragma once

#include <cstdint>
#include <string_view>

enum class NumberForms {
  kDecimal,       // digits 0-9 only
  kDecimalOrHex,  // those, or 0x / 0X and hexadecimal digits (X window ids are written either way)
};

enum class NumberRead {
  kNumber,
  kNotANumber,  // empty, a sign, a space, a point, any character the forms do not allow
  kTooLarge,    // digits only, but above `largest`
};

// Reads all of `text` as a number from 0 to `largest`, nothing before or after it. `value` is
// set only when the result is kNumber. A leading zero is still decimal ("017" is 17).
NumberRead parse_number(std::string_view text, std::uint64_t largest, std::uint64_t& value,
                        NumberForms forms = NumberForms::kDecimal);
