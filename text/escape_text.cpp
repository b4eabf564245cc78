/*
 * Walks the text once from front to back, copying, escaping or doubling as it goes; a byte that
 * starts no accepted sequence is escaped alone, and the walk resumes at the very next byte.
 */
#include "text/escape_text.h"

#include <cstddef>

namespace {

void append_hex_byte(std::string& shown, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  shown += "\\x";
  shown += kDigits[byte >> 4];
  shown += kDigits[byte & 0xFu];
}

// The length of a well-formed UTF-8 sequence starting at `at`, or 0.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  std::size_t length = byte >= 0xC2 && byte <= 0xDF   ? 2
                       : byte >= 0xE0 && byte <= 0xEF ? 3
                       : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                      : 0;
  for (std::size_t k = 1; k < length; ++k) {
    // The size test comes first, so a sequence cut off by the end of the text is not read past it.
    if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) length = 0;
  }
  return length;
}

}  // namespace

std::string escape_text(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\\') shown += "\\\\";
      else if (byte == '\n') shown += "\\n";
      else if (byte == '\t') shown += "\\t";
      else if (byte == '\r') shown += "\\r";
      else if (byte < 0x20 || byte == 0x7F) append_hex_byte(shown, byte);
      else shown += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(text, i);
    // U+0080 to U+009F are C2 80 to C2 9F, and length 2 means text[i + 1] exists. Only the C2 is
    // escaped now; the second byte fails as a lead byte next round, so C2 9B becomes \xc2\x9b.
    const bool c1_control = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1_control) {
      append_hex_byte(shown, byte);
      ++i;
      continue;
    }
    shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}
