// In-place conversion between the renderer's R G B A byte order and the
// page bitmap's A R G B order (both premultiplied).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pictavel::platform {

inline void RgbaToArgb(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    v = std::endian::native == std::endian::little ? std::rotl(v, 8) : std::rotr(v, 8);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

// As RgbaToArgb, with alpha set to 255 (for bitmaps known to be opaque).
inline void RgbaToOpaqueArgb(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    v = std::endian::native == std::endian::little ? (std::rotl(v, 8) | 0xFFu) : (std::rotr(v, 8) | 0xFF000000u);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

// Returns whether every pixel was opaque.
inline bool ArgbToRgba(std::uint8_t* pixels, std::size_t count) {
  std::uint8_t alphas = 255;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    alphas &= pixels[4 * i];
    v = std::endian::native == std::endian::little ? std::rotr(v, 8) : std::rotl(v, 8);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
  return alphas == 255;
}

// Packed R G B (count pixels from the start of the buffer) -> opaque
// A R G B over the same buffer, which must hold 4 * count bytes. Runs from
// the last pixel down, so no pixel is overwritten before it is read.
inline void RgbToOpaqueArgbInPlace(std::uint8_t* pixels, std::size_t count) {
  if (count == 0) return;
  // The last pixel byte by byte: a 4-byte read would run past 3 * count.
  std::size_t i = count - 1;
  const std::uint8_t r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
  pixels[4 * i] = 255;
  pixels[4 * i + 1] = r;
  pixels[4 * i + 2] = g;
  pixels[4 * i + 3] = b;
  // The rest with one 4-byte load and store each; the load's extra byte
  // belongs to the next pixel, which has not been overwritten yet
  // (3i + 3 < 4(i + 1)).
  while (i-- > 0) {
    std::uint32_t v;
    std::memcpy(&v, pixels + 3 * i, 4);
    if constexpr (std::endian::native == std::endian::little) {
      v = (v << 8) | 0xFFu;
    } else {
      v = (v >> 8) | 0xFF000000u;
    }
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

}  // namespace pictavel::platform
