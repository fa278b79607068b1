// Which option controls an image type uses, and which resolution a request
// for it carries, as the image format table says. The windows keep image
// types as the integer codes their lists and preference files hold.
#pragma once

#include <cstdint>

#include "pictavel/ImageConversion.h"
#include "pictavel/ImageFormats.h"

namespace pictavel {

// Resolution every request carries for the types that do not take the
// user's choice.
inline constexpr std::int64_t kFixedRequestResolution = 200;

// The type a list's tag or a preference file's code stands for.
inline ImageType ImageTypeOfCode(int code) { return static_cast<ImageType>(code); }

// The resolution control is enabled for these types...
inline bool TypeEnablesResolutionControl(ImageType type) { return ImageTypeHas(type, kImageResolutionControl); }

// ...and its value reaches the request for these; the CMYK TIFF type
// validates the control yet always carries the fixed resolution.
inline bool TypeUsesChosenResolution(ImageType type) {
  return TypeEnablesResolutionControl(type) && !ImageTypeHas(type, kImageFixedResolution);
}

// Only the lossy types have a compression quality.
inline bool TypeUsesQuality(ImageType type) { return ImageTypeHas(type, kImageLossy); }

// The types the windows offer: the multi-page TIFF type is not offered,
// and neither are the types the engine has no writer for.
inline bool IsOfferedImageType(int code) {
  const ImageFormat* format = FindImageFormat(ImageTypeOfCode(code));
  return format != nullptr && format->menuPosition > 0;
}

}  // namespace pictavel
