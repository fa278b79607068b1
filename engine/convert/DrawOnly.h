// The conversion with the encoders left out: every page is drawn and then
// dropped, and counts as written. Benchmarks measure the renderer alone with
// it; no front end calls it.
#pragma once

#include "pictavel/ImageConversion.h"

namespace pictavel {

ConversionReport DrawPagesOnly(const ImageConversion& request);

}  // namespace pictavel
