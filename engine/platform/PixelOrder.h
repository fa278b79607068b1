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

inline void ArgbToRgba(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    v = std::endian::native == std::endian::little ? std::rotr(v, 8) : std::rotl(v, 8);
    std::memcpy(pixels + 4 * i, &v, 4);
  }
}

}  // namespace pictavel::platform
