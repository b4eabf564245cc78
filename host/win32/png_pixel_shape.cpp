/*
 * Copies a PNG chunk by chunk into a new buffer, leaving out each pHYs it meets and writing a new
 * one straight after IHDR. A chunk's stated length is checked against the bytes left before the
 * chunk is copied, and a failed check returns an empty vector, dropping what was built so far. The
 * CRCs of copied chunks are carried over unchecked; only the new chunk's is computed here.
 */
#include "host/win32/png_pixel_shape.h"

#include <cstring>

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t read_be32(const std::uint8_t* at) {
  // The top byte is widened before its shift, since 0x80 or more moved up 24 bits would run into
  // an int's sign bit.
  return static_cast<std::uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// CRC-32 as PNG computes it, over a chunk's type and data; a bit at a time, for a 13-byte chunk.
std::uint32_t chunk_crc(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

std::vector<std::uint8_t> with_pixel_shape(const std::uint8_t* png, std::size_t size, std::uint32_t across,
                                           std::uint32_t down) {
  if (size < sizeof kSignature || std::memcmp(png, kSignature, sizeof kSignature) != 0) return {};
  std::vector<std::uint8_t> out(png, png + sizeof kSignature);
  // The new chunk takes 21 bytes: 4 of length, 4 of type, 9 of data and 4 of CRC.
  out.reserve(size + 21);
  std::size_t at = sizeof kSignature;
  bool first = true;
  while (at < size) {
    // A chunk without data still takes 12 bytes, and this check also keeps the subtraction in the
    // length test below from wrapping.
    if (size - at < 12) return {};
    const std::uint32_t length = read_be32(png + at);
    if (length > size - at - 12) return {};
    const std::size_t chunk_size = 12 + static_cast<std::size_t>(length);
    const bool is_ihdr = std::memcmp(png + at + 4, "IHDR", 4) == 0;
    if (first != is_ihdr) return {};  // IHDR comes first, and only there
    if (std::memcmp(png + at + 4, "pHYs", 4) != 0) out.insert(out.end(), png + at, png + at + chunk_size);
    if (is_ihdr) {
      std::uint8_t chunk[13] = {'p', 'H', 'Y', 's'};
      for (int i = 0; i < 4; ++i) {
        chunk[4 + i] = static_cast<std::uint8_t>(across >> (24 - 8 * i));
        chunk[8 + i] = static_cast<std::uint8_t>(down >> (24 - 8 * i));
      }
      chunk[12] = 0;  // the unit unknown: only the ratio counts
      // The length counts the 9 data bytes alone, while the CRC covers all 13 with the type.
      append_be32(out, 9);
      out.insert(out.end(), chunk, chunk + sizeof chunk);
      append_be32(out, chunk_crc(chunk, sizeof chunk));
    }
    first = false;
    at += chunk_size;
  }
  return first ? std::vector<std::uint8_t>{} : out;
}
