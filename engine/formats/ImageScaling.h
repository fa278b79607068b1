// Resampling of page bitmaps for the writers that store fixed sizes (icons).
// Works on premultiplied colour, so transparent pixels never bleed their
// colour into their neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// A premultiplied A R G B image (ColorSpaceModel::RGB) that owns its pixels.
struct ArgbImage {
  std::vector<std::uint8_t> pixels;
  PageBitmap bitmap;
};

// Scales `source` (any colour model; CMYK and gray become RGB) to the size of
// `target`, an RGB bitmap whose pixels are overwritten. Shrinking averages
// the covered area of every target pixel; enlarging interpolates bilinearly.
// False when either bitmap is unusable.
bool ScaleBitmap(const PageBitmap& source, const PageBitmap& target);

// `source` fitted into a side × side square with its aspect ratio kept and
// centred; the uncovered bands are fully transparent. False when the sizes
// are unusable or memory runs out.
bool FitIntoSquare(const PageBitmap& source, int side, ArgbImage& out);

}  // namespace pictavel::platform
