// Row access and per-pixel conversions shared by the codec writers. Codecs
// want packed rows in their own sample order, so every writer converts one
// row at a time into a small buffer instead of copying the whole page.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// A bitmap the writers can read: data present, positive size, and rows long
// enough for their pixels.
inline bool IsReadableBitmap(const PageBitmap& image) {
  if (image.data == nullptr || image.width <= 0 || image.height <= 0) return false;
  switch (image.model) {
    case ColorSpaceModel::Gray:
    case ColorSpaceModel::RGB:
    case ColorSpaceModel::CMYK:
      break;
    default:
      return false;
  }
  return image.bytesPerRow >=
         static_cast<std::size_t>(image.width) * static_cast<std::size_t>(BytesPerPixel(image));
}

inline const std::uint8_t* BitmapRow(const PageBitmap& image, int row) {
  return image.data + static_cast<std::size_t>(row) * image.bytesPerRow;
}

// Undoes alpha premultiplication with integer arithmetic only:
// factor = 255 * 256 / alpha, colour = colour * factor / 256. Alpha 0 gives
// black. A colour above its alpha (not valid premultiplied data) saturates.
inline std::uint8_t Unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
  const unsigned factor = alpha == 0 ? 0u : 65280u / alpha;
  const unsigned value = (colour * factor) / 256u;
  return static_cast<std::uint8_t>(value > 255u ? 255u : value);
}

// A R G B premultiplied -> R G B A straight (or R G B when withAlpha is off).
// `out` may alias `argb` (the write position never passes the read position).
inline void ArgbToStraightRgb(const std::uint8_t* argb, std::uint8_t* out, int pixels, bool withAlpha) {
  for (int i = 0; i < pixels; ++i, argb += 4) {
    const std::uint8_t a = argb[0];
    const std::uint8_t r = Unpremultiply(argb[1], a);
    const std::uint8_t g = Unpremultiply(argb[2], a);
    const std::uint8_t b = Unpremultiply(argb[3], a);
    *out++ = r;
    *out++ = g;
    *out++ = b;
    if (withAlpha) *out++ = a;
  }
}

// A R G B premultiplied -> R G B A premultiplied, or R G B (the colour as
// composited over black, which for an opaque pixel is the colour itself).
inline void ArgbToPremultipliedRgb(const std::uint8_t* argb, std::uint8_t* out, int pixels, bool withAlpha) {
  for (int i = 0; i < pixels; ++i, argb += 4) {
    *out++ = argb[1];
    *out++ = argb[2];
    *out++ = argb[3];
    if (withAlpha) *out++ = argb[0];
  }
}

// Packed R G B (opaque) -> R G B A with alpha 255.
inline void RgbToOpaqueRgba(const std::uint8_t* rgb, std::uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, rgb += 3) {
    *out++ = rgb[0];
    *out++ = rgb[1];
    *out++ = rgb[2];
    *out++ = 255;
  }
}

// Device CMYK -> RGB without a colour profile: each ink removes its share of
// light and black removes from all three.
inline void CmykToRgb(const std::uint8_t* cmyk, std::uint8_t* out, int pixels) {
  for (int i = 0; i < pixels; ++i, cmyk += 4) {
    const unsigned white = 255u - cmyk[3];
    *out++ = static_cast<std::uint8_t>((255u - cmyk[0]) * white / 255u);
    *out++ = static_cast<std::uint8_t>((255u - cmyk[1]) * white / 255u);
    *out++ = static_cast<std::uint8_t>((255u - cmyk[2]) * white / 255u);
  }
}

inline bool IsOpaque(const PageBitmap& image) {
  if (image.knownOpaque || image.packedRgb) return true;
  for (int row = 0; row < image.height; ++row) {
    const std::uint8_t* pixel = BitmapRow(image, row);
    for (int i = 0; i < image.width; ++i, pixel += 4) {
      if (pixel[0] != 255) return false;
    }
  }
  return true;
}

}  // namespace pictavel::platform
