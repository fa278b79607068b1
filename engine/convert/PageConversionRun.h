// Plans the pages of one request (range, names, resolution) and hands each
// page to RenderPage, sequentially or on a pool of workers.
#pragma once

#include <cstdint>
#include <string>

#include "convert/ConversionJob.h"
#include "pictavel/ConvertPDFToImages.h"

namespace pictavel {

// Converts the planned pages of the job's open document; false when a page
// failed or the run could not start (the job says why).
bool RunPageConversion(ConversionJob& job, const ImageConversionOptions& options, bool resizeEnabled,
                       ImageResizeOptions resizeOptions);

// A size in the given unit, in points; pixels and points are passed through
// by the caller, every unit but centimetres and millimetres counts as inches.
double ToPoints(SizeUnit sizeUnit, double value);

}  // namespace pictavel
