// A page bitmap: 8 bits per component, the first row in memory is the top
// row of the image. The buffer belongs to whoever made the bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pictavel::platform {

// Colour space model numbers as the writers know them.
enum class ColorSpaceModel : int { Gray = 0, RGB = 1, CMYK = 2 };

// Byte layouts:
//   Gray: 1 byte per pixel, 0 black .. 255 white.
//   CMYK: 4 bytes per pixel, C M Y K, 0 no ink .. 255 full ink.
//   RGB:  4 bytes per pixel, premultiplied alpha stored first: A R G B;
//         or, when packedRgb is set, 3 bytes per pixel, R G B, opaque.
struct PageBitmap {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t bytesPerRow = 0;
  ColorSpaceModel model = ColorSpaceModel::RGB;
  // Set by whoever knows every alpha byte is 255 (a page drawn over opaque
  // white), so writers need not scan the page to find out.
  bool knownOpaque = false;
  // RGB without the alpha byte. Only the writers that say they take it
  // (AcceptsPackedRgb) are given such a bitmap: a page drawn for one of them
  // skips spreading every pixel out to four bytes and back again.
  bool packedRgb = false;
};

inline int BytesPerPixel(ColorSpaceModel model) {
  return model == ColorSpaceModel::Gray ? 1 : 4;
}

inline int BytesPerPixel(const PageBitmap& bitmap) {
  return bitmap.packedRgb && bitmap.model == ColorSpaceModel::RGB ? 3 : BytesPerPixel(bitmap.model);
}

}  // namespace pictavel::platform
