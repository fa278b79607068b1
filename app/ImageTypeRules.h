// Which option controls an image type uses, and which resolution a request
// for it carries.
#pragma once

#include "ImageConversion.h"

namespace pictavel {

// Resolution every request carries for the types that do not take the
// user's choice.
inline constexpr std::int64_t kFixedRequestResolution = 200;

// The resolution control is enabled for these types...
constexpr bool TypeEnablesResolutionControl(int type) {
  switch (type) {
    case 1: case 4: case 7: case 8: case 10: case 11: case 13: case 23: return true;
    default: return false;
  }
}

// ...and its value reaches the request for these; the CMYK TIFF type
// validates the control yet always carries the fixed resolution.
constexpr bool TypeUsesChosenResolution(int type) {
  return type != kImageTypeTIFFCMYK && TypeEnablesResolutionControl(type);
}

// Only the two lossy types have a compression quality.
constexpr bool TypeUsesQuality(int type) { return type == kImageTypeJPEG2000 || type == kImageTypeJPEG; }

}  // namespace pictavel
