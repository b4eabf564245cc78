/*
 * Builds small PNG streams from hand-made chunks, passes them to with_pixel_shape asking for 6 by
 * 5 and compares the whole result. Input and expected output are joined from the same chunk
 * constants, so they can differ only in which chunks appear and where. The image data need not
 * decode, because the function looks only at the signature and at chunk lengths and types.
 */
#include "host/win32/png_pixel_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A chunk with `data` and a made-up CRC: the chunks the function only copies keep theirs as they are.
Bytes chunk(const std::string& type, const Bytes& data, std::uint32_t crc = 0x01020304u) {
  // As in a real PNG, the length leaves out the type and the CRC, so a chunk with 5 data bytes
  // states 5 and takes 17.
  const auto size = static_cast<std::uint32_t>(data.size());
  Bytes out = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
               static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The count must not exceed the size, or the unsigned subtraction wraps and resize is asked for a
// huge length.
Bytes without_last(Bytes bytes, std::size_t count) {
  bytes.resize(bytes.size() - count);
  return bytes;
}

// The header's 13 bytes say 0x140 by 0xC8, that is 320 by 200 pixels, with 8-bit palette indices.
const Bytes kIhdr = chunk("IHDR", {0, 0, 1, 0x40, 0, 0, 0, 0xC8, 8, 3, 0, 0, 0});
const Bytes kIdat = chunk("IDAT", {0x78, 0x9C, 1, 2, 3});
const Bytes kIend = chunk("IEND", {}, 0xAE426082u);
// 3402 by 2835 pixels a metre, as the encoder writes 86.4 by 72 dots an inch.
const Bytes kMetres = chunk("pHYs", {0, 0, 0x0D, 0x4A, 0, 0, 0x0B, 0x13, 1}, 0x48CBF01Du);
// 6 by 5 pixels a unit, the unit unknown; its CRC as zlib's crc32 gives it.
const Bytes kSixByFive = chunk("pHYs", {0, 0, 0, 6, 0, 0, 0, 5, 0}, 0x364C316Au);

TEST(PngPixelShape, OnePhysOfSixByFiveRightAfterIhdrAndNothingElseChanged) {
  struct Case {
    const char* what;
    Bytes png, expected;  // expected empty: refused
  };
  // In the case cut short, IDAT keeps 14 of its 17 bytes: its stated length of 5 is more than the
  // 14 - 12 = 2 bytes left for data, so the stream is refused.
  const Case cases[] = {
      {"no pHYs", join({kSignature, kIhdr, kIdat, kIend}), join({kSignature, kIhdr, kSixByFive, kIdat, kIend})},
      {"the encoder's pHYs in metres", join({kSignature, kIhdr, kMetres, kIdat, kIend}),
       join({kSignature, kIhdr, kSixByFive, kIdat, kIend})},
      {"a pHYs after the data", join({kSignature, kIhdr, kIdat, kMetres, kIend}),
       join({kSignature, kIhdr, kSixByFive, kIdat, kIend})},
      {"not a PNG", join({{'G', 'I', 'F', '8', '9', 'a', 0, 0}, kIhdr, kIend}), {}},
      {"the signature alone", kSignature, {}},
      {"a chunk cut short", without_last(join({kSignature, kIhdr, kIdat}), 3), {}},
      {"no IHDR first", join({kSignature, kIdat, kIhdr, kIend}), {}},
      {"a second IHDR", join({kSignature, kIhdr, kIhdr, kIend}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(with_pixel_shape(c.png.data(), c.png.size(), 6, 5), c.expected);
  }
}

}  // namespace
