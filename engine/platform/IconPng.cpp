/*
 * Fits a page into a transparent-edged square and encodes that as PNG, leaving the output
 * untouched if the fitting fails.
 */
#include "IconPng.h"

#include "ImageEncoder.h"
#include "ImageScaling.h"
#include "PngEncoder.h"

namespace pictavel::platform {

bool EncodeSquareIconPng(const PageBitmap& page, int side, std::vector<std::uint8_t>& out) {
  ArgbImage square;
  if (!FitIntoSquare(page, side, square)) return false;
  ImageProperties properties;
  properties.hasAlpha = true;  // the letterbox bands are transparent
  return EncodePNGImage(square.bitmap, properties, out);
}

}  // namespace pictavel::platform
