// Which option controls an image type uses, and which resolution a request
// for it carries.
#pragma once

#include <algorithm>
#include <array>

#include "pictavel/ImageConversion.h"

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

// The image types the windows offer, in the order of their lists. The
// multi-page TIFF type is not offered, and neither are the types the engine
// has no writer for.
struct OfferedType {
  int code;
  const char* title;
};
inline constexpr std::array<OfferedType, 19> kOfferedTypes{{
    {kImageTypeJPEG, "JPEG"},
    {kImageTypePNG, "PNG"},
    {kImageTypeTIFF, "TIFF"},
    {kImageTypeTIFFCMYK, "TIFF (CMYK)"},
    {kImageTypeGIF, "GIF"},
    {kImageTypeBMP, "BMP"},
    {kImageTypeJPEG2000, "JPEG 2000"},
    {kImageTypePDF, "PDF"},
    {kImageTypePhotoshop, "Photoshop"},
    {kImageTypeTarga, "Targa"},
    {kImageTypeOpenEXR, "OpenEXR"},
    {kImageTypeSGI, "SGI"},
    {kImageTypePICT, "PICT"},
    {kImageTypeIllustrator, "Illustrator"},
    {kImageTypeMacPaint, "MacPaint"},
    {kImageTypeAppleIcon, "Apple icon"},
    {kImageTypeWindowsIcon, "Windows icon"},
    {kImageTypeXBitmap, "X bitmap"},
    {kImageTypeFax, "Fax"},
}};

constexpr bool IsOfferedImageType(int code) {
  return std::any_of(kOfferedTypes.begin(), kOfferedTypes.end(),
                     [code](const OfferedType& type) { return type.code == code; });
}

}  // namespace pictavel
