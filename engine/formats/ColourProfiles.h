// The ICC profiles the writers embed to say what a page's samples mean.
// MuPDF draws pages in sRGB, and its gray in sRGB's tone curve; its CMYK is
// the naive conversion from RGB with no profile behind it, so CMYK pages
// get none: a colour-managed viewer then falls back to its own default
// instead of applying a profile that would be wrong.
#pragma once

#include <cstdint>
#include <span>

#include "pictavel/PageBitmap.h"

namespace pictavel::platform {

// ICC v2 display profiles, made once on first use and shared by every
// thread: sRGB (Bradford-adapted primaries, D50 white, the sRGB tone
// curve), and gray with sRGB's tone curve and D50 white.
std::span<const std::uint8_t> SrgbProfile();
std::span<const std::uint8_t> SrgbGrayProfile();

// The profile for pages drawn in `model`; empty for CMYK.
std::span<const std::uint8_t> ProfileFor(ColorSpaceModel model);

}  // namespace pictavel::platform
