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

}  // namespace pictavel::platform
