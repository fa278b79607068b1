/*
 * Scales the page into a square ARGB image and has the PNG encoder compress the result, giving up
 * at the first step that fails.
 */
#include "formats/IconPng.h"

#include "formats/ImageEncoder.h"
#include "formats/ImageScaling.h"
#include "formats/PngEncoder.h"

namespace pictavel::platform {

bool EncodeSquareIconPng(const PageBitmap& page, int side, std::vector<std::uint8_t>& out) {
  ArgbImage square;
  if (!FitIntoSquare(page, side, square)) return false;
  ImageProperties properties;
  properties.hasAlpha = true;  // the letterbox bands are transparent
  return EncodePNGImage(square.bitmap, properties, out);
}

}  // namespace pictavel::platform
